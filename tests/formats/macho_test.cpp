#include "formats/macho.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

#include "support/byte_writer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::putName;
using testing::putU32;
using testing::putU64;

struct Section {
  std::string section;
  std::string segment;
  std::uint64_t size = 0;
  std::uint32_t offset = 0;
};

// Builds a thin 64-bit image: header, the given load commands, then payload bytes.
class ImageWriter {
 public:
  ImageWriter& command(std::uint32_t type, const Bytes& body,
                       std::optional<std::uint32_t> size = {}) {
    putU32(commands_, type);
    putU32(commands_, size.value_or(static_cast<std::uint32_t>(body.size() + 8)));
    commands_.insert(commands_.end(), body.begin(), body.end());
    ++count_;
    return *this;
  }
  ImageWriter& uuid(std::uint8_t fill, std::uint32_t size = 24) {
    Bytes body(16, fill);
    body.resize(size - 8, fill);
    return command(MachOImage::uuidCommand, body, size);
  }
  ImageWriter& segment(std::string_view name, const std::vector<Section>& sections) {
    Bytes body;
    putName(body, name);
    body.resize(body.size() + 40, 0);  // addresses, sizes, protections
    putU32(body, static_cast<std::uint32_t>(sections.size()));
    putU32(body, 0);  // flags
    for (const Section& s : sections) {
      putName(body, s.section);
      putName(body, s.segment);
      putU64(body, 0);  // address
      putU64(body, s.size);
      putU32(body, s.offset);
      body.resize(body.size() + 28, 0);  // alignment, relocations, flags, reserved
    }
    return command(MachOImage::segmentCommand64, body);
  }

  // The offset at which payload bytes start, for sections that point at them.
  std::uint32_t payloadOffset() const { return static_cast<std::uint32_t>(32 + commands_.size()); }

  Bytes build(const Bytes& payload = {}, std::optional<std::uint32_t> declaredCount = {},
              std::optional<std::uint32_t> declaredSize = {}) const {
    Bytes out;
    putU32(out, MachOImage::magic64);
    putU32(out, static_cast<std::uint32_t>(MachOImage::cpuTypeX86_64));
    putU32(out, 3);  // subtype
    putU32(out, 2);  // MH_EXECUTE
    putU32(out, declaredCount.value_or(count_));
    putU32(out, declaredSize.value_or(static_cast<std::uint32_t>(commands_.size())));
    putU32(out, 0);
    putU32(out, 0);
    out.insert(out.end(), commands_.begin(), commands_.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }

 private:
  Bytes commands_;
  std::uint32_t count_ = 0;
};

std::optional<MachOImage> open(const Bytes& bytes) { return MachOImage::from(SharedBytes(bytes)); }

TEST(MachOImage, ReadsHeaderAndCommands) {
  ImageWriter writer;
  writer.command(2, Bytes(16, 0)).uuid(0xAB);
  const auto image = open(writer.build());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->cpuType, MachOImage::cpuTypeX86_64);
  EXPECT_EQ(image->fileType, 2u);
  EXPECT_EQ(image->loadCommands, (std::vector<MachOImage::LoadCommand>{{2, 32, 24}, {27, 56, 24}}));
  EXPECT_EQ(image->uuidOffset(), 64);
  UUID expected;
  expected.bytes.fill(0xAB);
  EXPECT_EQ(image->uuid(), expected);
}

TEST(MachOImage, RefusesWhatIsNotAThin64BitImage) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  ImageWriter nine;
  for (int i = 0; i < 9; ++i) nine.command(0x99, {});
  ImageWriter shortCommand;
  shortCommand.command(0x99, {}, 4);
  ImageWriter pastArea;
  pastArea.command(0x99, Bytes(8, 0), 24);
  Bytes fat = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2};
  fat.resize(64, 0);
  Bytes bit32 = ImageWriter().build();
  bit32[0] = 0xCE;
  Bytes bigEndian = ImageWriter().build();
  Bytes headerCut = ImageWriter().build();
  headerCut.resize(20);
  std::reverse(bigEndian.begin(), bigEndian.begin() + 4);
  const Case cases[] = {
      {"Empty", {}},
      {"Fat", fat},
      {"ThirtyTwoBit", bit32},
      {"BigEndian", bigEndian},
      {"HeaderCut", headerCut},
      {"TenCommandsIn72Bytes", nine.build({}, 10)},
      {"CommandsPastFile", nine.build({}, 9, 80)},
      {"CommandSize4", shortCommand.build()},
      {"CommandPastArea", pastArea.build(Bytes(8, 0))},
  };
  for (const Case& c : cases) EXPECT_FALSE(open(c.bytes)) << c.name;
  const auto accepted = open(nine.build());
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->loadCommands.size(), 9u);
  // cmdsize need not be a multiple of 8.
  ImageWriter odd;
  odd.command(0x99, Bytes(5, 0));
  EXPECT_TRUE(open(odd.build()));
}

TEST(MachOImage, OnlyTheFirstUUIDCommandCounts) {
  ImageWriter writer;
  writer.uuid(0x11, 16).uuid(0x22);
  const auto image = open(writer.build());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->uuidOffset());
  EXPECT_FALSE(image->uuid());
  EXPECT_FALSE(image->replacingUUID(UUID{}));
  const auto none = open(ImageWriter().command(2, {}).build());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->uuid());
}

TEST(MachOImage, ReplacingUUIDChangesExactlySixteenBytes) {
  ImageWriter writer;
  writer.command(2, Bytes(20, 0x5A)).uuid(0x33);
  const Bytes original = writer.build(Bytes(64, 0x77));
  const auto image = open(original);
  ASSERT_TRUE(image);
  UUID replacement;
  for (std::size_t i = 0; i < 16; ++i) replacement.bytes[i] = static_cast<std::uint8_t>(0xC0 + i);
  const auto copy = image->replacingUUID(replacement);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->size(), original.size());
  const auto offset = static_cast<std::size_t>(*image->uuidOffset());
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (i >= offset && i < offset + 16) {
      EXPECT_EQ((*copy)[i], replacement.bytes[i - offset]) << i;
    } else {
      EXPECT_EQ((*copy)[i], original[i]) << i;
    }
  }
  EXPECT_EQ(image->data, SharedBytes(original));
  EXPECT_EQ(open(*copy)->uuid(), replacement);
}

std::string xmlPlist(std::string_view body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") +
         std::string(body) + "\n</plist>\n";
}

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// An image whose __TEXT,__info_plist section holds `contents` followed by `zeros` zero bytes.
Bytes imageWithPlist(const Bytes& contents, std::size_t zeros) {
  ImageWriter layout;
  layout.segment("__TEXT", {{"__text", "__TEXT", 0, 0}, {"__info_plist", "__TEXT", 0, 0}});
  const std::uint32_t at = layout.payloadOffset();
  ImageWriter writer;
  writer.segment("__TEXT", {{"__text", "__TEXT", 0, 0},
                            {"__info_plist", "__TEXT", contents.size() + zeros, at}});
  Bytes payload = contents;
  payload.resize(contents.size() + zeros, 0);
  return writer.build(payload);
}

TEST(MachOImage, InfoPlistSection) {
  const Bytes text(300, 'x');
  const auto image = open(imageWithPlist(text, 100));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->infoPlistData(), text);
  EXPECT_FALSE(image->infoPlist());  // not a property list

  const auto zeros = open(imageWithPlist({}, 400));
  ASSERT_TRUE(zeros);
  EXPECT_TRUE(zeros->sectionRange("__TEXT", "__info_plist"));
  EXPECT_FALSE(zeros->infoPlistData());
  EXPECT_FALSE(zeros->sectionRange("__TEXT", "__missing"));
  EXPECT_FALSE(zeros->sectionRange("__DATA", "__info_plist"));
}

TEST(MachOImage, FirstMatchingSectionDecidesEvenWhenBad) {
  ImageWriter layout;
  layout.segment("__TEXT", {{"__info_plist", "__TEXT", 0, 0}})
      .segment("__TEXT", {{"__info_plist", "__TEXT", 0, 0}});
  const std::uint32_t at = layout.payloadOffset();
  ImageWriter writer;
  writer.segment("__TEXT", {{"__info_plist", "__TEXT", 1000, at}})
      .segment("__TEXT", {{"__info_plist", "__TEXT", 4, at}});
  const auto image = open(writer.build(bytesOf("good")));
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->sectionRange("__TEXT", "__info_plist"));
}

TEST(MachOImage, SectionNameOfSixteenCharacters) {
  ImageWriter layout;
  layout.segment("__DATA_CONST_XYZ", {{"__sixteen_chars_", "__DATA_CONST_XYZ", 0, 0}});
  const std::uint32_t at = layout.payloadOffset();
  ImageWriter writer;
  writer.segment("__DATA_CONST_XYZ", {{"__sixteen_chars_", "__DATA_CONST_XYZ", 2, at}});
  const auto image = open(writer.build(bytesOf("ok")));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->name16(image->loadCommands[0].offset + 8), "__DATA_CONST_XYZ");
  EXPECT_EQ(image->sectionRange("__DATA_CONST_XYZ", "__sixteen_chars_"),
            (MachOImage::Range{at, at + 2}));
  EXPECT_FALSE(image->sectionRange("__DATA_CONST_XY", "__sixteen_chars_"));
}

TEST(MachOImage, Accessors) {
  const auto image = open(ImageWriter().build(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->u32(32), 0x04030201u);
  EXPECT_EQ(image->u64(32), 0x0807060504030201u);
  EXPECT_FALSE(image->u32(37));
  EXPECT_FALSE(image->u64(33));
  EXPECT_FALSE(image->u32(-1));
  EXPECT_FALSE(image->name16(30));
}

TEST(MachOImage, InfoPlistInXMLAndBinary) {
  const std::string xml = xmlPlist(
      "<dict><key>CFBundleIdentifier</key><string>com.example.loader</string>"
      "<key>LSMinimumSystemVersion</key><string>10.15</string>"
      "<key>Count</key><integer>3</integer><key>Flag</key><true/>"
      "<key>List</key><array><real>1.5</real></array></dict>");
  const auto image = open(imageWithPlist(bytesOf(xml), 16));
  ASSERT_TRUE(image);
  const auto plist = image->infoPlist();
  ASSERT_TRUE(plist);
  using PropertyList::Value;
  EXPECT_EQ(plist->at("CFBundleIdentifier"), Value{std::string("com.example.loader")});
  EXPECT_EQ(plist->at("Count"), Value{std::int64_t{3}});
  EXPECT_EQ(plist->at("Flag"), Value{true});
  EXPECT_EQ(plist->at("List"), Value{PropertyList::Array{Value{1.5}}});

  // The same dictionary in the binary form.
  plist_t root = nullptr;
  plist_from_memory(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  ASSERT_NE(root, nullptr);
  char* binary = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &binary, &length);
  plist_free(root);
  ASSERT_NE(binary, nullptr);
  const Bytes binaryBytes(binary, binary + length);
  std::free(binary);
  const auto fromBinary = open(imageWithPlist(binaryBytes, 0));
  ASSERT_TRUE(fromBinary);
  EXPECT_EQ(fromBinary->infoPlist(), plist);

  const auto array =
      open(imageWithPlist(bytesOf(xmlPlist("<array><string>a</string></array>")), 0));
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->infoPlistData());
  EXPECT_FALSE(array->infoPlist());
}

TEST(MachOImage, SampleFiles) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const auto folder = *fixtures / "macho";
  const auto good = MachOImage::read(folder / "santa_goodbinary_x86_64");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->cpuType, MachOImage::cpuTypeX86_64);
  EXPECT_EQ(good->fileType, 2u);
  ASSERT_TRUE(good->uuid());
  EXPECT_TRUE(good->sectionRange("__TEXT", "__text"));
  UUID fresh;
  fresh.bytes.fill(0x42);
  const auto copy = good->replacingUUID(fresh);
  ASSERT_TRUE(copy);
  EXPECT_EQ(MachOImage::from(SharedBytes(*copy))->uuid(), fresh);

  // Universal, 32-bit and damaged files are not read.
  for (const char* name : {"goblin_hello_world_fat_binaries", "santa_32bitplist",
                           "rubymacho_llvm_macho-invalid-fat-header",
                           "rubymacho_yaml2obj_truncated-load-commands.macho"}) {
    EXPECT_FALSE(MachOImage::read(folder / name)) << name;
  }
  EXPECT_FALSE(MachOImage::read(folder / "missing"));
}

}  // namespace
}  // namespace ombrel
