#include "formats/elf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/shell.h"
#include "support/elf_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElfBuilder;
using testing::ElfNote;

std::optional<ElfImage> parse(const ElfBuilder& builder) {
  return ElfImage::from(SharedBytes(builder.build()));
}

TEST(ElfImage, ReadsTypeMachineAndTheBuildIDOfANoteSegment) {
  std::optional<ElfImage> image = parse({});
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->type, ElfImage::typeExecutable);
  EXPECT_EQ(image->machine, ElfImage::machineX86_64);
  // The build id follows another GNU note of the segment.
  EXPECT_EQ(image->buildIDBytes(), ElfBuilder::buildID(20));
}

TEST(ElfImage, FindsTheBuildIDInEveryLayoutOfItsNote) {
  struct Case {
    const char* name;
    ElfBuilder builder;
    Bytes expected;
  };
  ElfBuilder section;
  section.inSegment = false;
  ElfBuilder wide;
  wide.noteAlignment = 8;
  ElfBuilder shortID;
  shortID.notes = {{"GNU", 3, ElfBuilder::buildID(8)}};
  ElfBuilder oddOwner;
  oddOwner.notes = {{"GNUX", 3, ElfBuilder::buildID(4, 1)}, {"GNU", 3, ElfBuilder::buildID(5)}};
  for (const Case& c : {Case{"section", section, ElfBuilder::buildID(20)},
                        Case{"8-aligned", wide, ElfBuilder::buildID(20)},
                        Case{"8 bytes", shortID, ElfBuilder::buildID(8)},
                        Case{"another owner first", oddOwner, ElfBuilder::buildID(5)}}) {
    std::optional<ElfImage> image = parse(c.builder);
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->buildIDBytes(), c.expected) << c.name;
  }
}

TEST(ElfImage, RefusesWhatIsNoWhole64BitLittleEndianImage) {
  ElfBuilder bit32;
  bit32.fileClass = 1;
  ElfBuilder bigEndian;
  bigEndian.byteOrder = 2;
  ElfBuilder truncated;
  truncated.cut = 150;  // the header stays, its tables are gone
  for (const ElfBuilder& builder : {bit32, bigEndian, truncated}) {
    EXPECT_EQ(parse(builder), std::nullopt);
  }
  EXPECT_EQ(ElfImage::from(SharedBytes(Bytes{0x7F, 'E', 'L', 'F', 2, 1, 1})), std::nullopt);
  EXPECT_EQ(ElfImage::from(SharedBytes(Bytes(64, 0))), std::nullopt);
  // A program header table that runs past the end.
  Bytes bytes = ElfBuilder{}.build();
  bytes[56] = 0xFF;  // program header count
  EXPECT_EQ(ElfImage::from(SharedBytes(bytes)), std::nullopt);
}

TEST(ElfImage, NoBuildIDWhereTheNoteIsMissingEmptyOrRunsPastItsSegment) {
  ElfBuilder none;
  none.notes = {{"GNU", 1, {0, 0, 0, 0}}};
  ElfBuilder empty;
  empty.notes = {{"GNU", 3, {}}};
  for (const ElfBuilder& builder : {none, empty}) {
    std::optional<ElfImage> image = parse(builder);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->buildID, std::nullopt);
    EXPECT_EQ(image->replacingBuildID(ElfBuilder::buildID(20)), std::nullopt);
  }
  // A descriptor size larger than the segment.
  Bytes bytes = ElfBuilder{}.build();
  const std::size_t note = 64 + 56 + 20;  // the second note, after the first's 20 bytes
  bytes[note + 4] = 0xFF;
  std::optional<ElfImage> image = ElfImage::from(SharedBytes(bytes));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->buildID, std::nullopt);
}

TEST(ElfImage, ReplacingTheBuildIDChangesOnlyItsBytes) {
  std::optional<ElfImage> image = parse({});
  ASSERT_TRUE(image.has_value());
  const Bytes replacement(20, 0x5A);
  std::optional<Bytes> copy = image->replacingBuildID(replacement);
  ASSERT_TRUE(copy.has_value());
  const Bytes original = image->data.toVector();
  ASSERT_EQ(copy->size(), original.size());
  for (std::size_t i = 0; i < copy->size(); ++i) {
    const bool inID = static_cast<std::int64_t>(i) >= image->buildID->start &&
                      static_cast<std::int64_t>(i) < image->buildID->end;
    EXPECT_EQ((*copy)[i], inID ? 0x5A : original[i]) << i;
  }
  EXPECT_EQ(ElfImage::from(SharedBytes(*copy))->buildIDBytes(), replacement);
  EXPECT_EQ(image->replacingBuildID(Bytes(19, 0)), std::nullopt);
}

TEST(ElfImage, ReadsThisSystemsPrograms) {
  // Debian builds every program with a build id; readelf says which.
  for (const char* program : {"/bin/true", "/usr/lib/wine/wine64"}) {
    if (!std::filesystem::exists(program)) continue;
    std::optional<ElfImage> image = ElfImage::read(program);
    ASSERT_TRUE(image.has_value()) << program;
    std::optional<std::string> notes = Shell::output("/usr/bin/readelf", {"-n", program});
    if (!notes) GTEST_SKIP() << "readelf is not installed";
    const std::size_t at = notes->find("Build ID: ");
    ASSERT_NE(at, std::string::npos) << *notes;
    const std::string expected = notes->substr(at + 10, notes->find('\n', at) - at - 10);
    std::string read;
    static constexpr char hex[] = "0123456789abcdef";
    const std::optional<Bytes> id = image->buildIDBytes();
    ASSERT_TRUE(id.has_value()) << program;
    for (std::uint8_t byte : *id) {
      read += hex[byte >> 4];
      read += hex[byte & 15];
    }
    EXPECT_EQ(read, expected) << program;
  }
}

}  // namespace
}  // namespace ombrel
