/*
 * Checks how version strings and icons are read from the resource section of an image. The helpers
 * nest from the inside out: strings go into tables, tables into a version block, and that block or
 * a set of icon images into a .rsrc section, which imageWithResources() wraps in a PE file and
 * parses. The tests then ask the parsed image for its strings, leaves or rebuilt icon. Much of the
 * code damages one level of that nesting to show how much of the rest is still read.
 */
#include "formats/pe_resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "formats/byte_reader.h"
#include "formats/pe_builder.h"
#include "formats/pe_file.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::Bytes;
using testing::PEBuilder;
using testing::ResourceItem;
using testing::ResourceType;
using testing::versionBlock;
using testing::versionInfo;
using testing::versionString;
using Strings = std::map<std::string, std::string>;

// Resource data entries hold RVAs, not offsets into the section, so the section has to be built
// for the same address it is later placed at.
constexpr std::uint32_t kResourceBase = 0x3000;

std::optional<PEFile> imageWithResources(const std::vector<ResourceType>& types,
                                         std::size_t trailingBytes = 0) {
  Bytes section = testing::resourceSection(kResourceBase, types);
  PEBuilder builder;
  auto size = static_cast<std::uint32_t>(section.size());
  builder.sections.push_back({".rsrc", kResourceBase, size, std::move(section)});
  builder.directories[PEFile::resourceDirectory] = {kResourceBase, size};
  builder.trailingBytes = trailingBytes;
  return PEFile::fromData(SharedBytes(builder.build()));
}

Strings versionStringsOf(const Bytes& resource) {
  auto pe = imageWithResources({{PEFile::versionResource, {{1, std::nullopt, resource}}}});
  // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one. The
  // failure is recorded here and an empty map stands in for the strings.
  EXPECT_TRUE(pe);
  return pe ? pe->versionStrings() : Strings{};
}

Bytes table(const std::u16string& key, const std::vector<Bytes>& strings) {
  return versionBlock(key, 1, {}, 0, strings);
}

// A table key is eight hex digits, the language followed by the code page. English is chosen by
// its language part, 0409, so 040904E4 and 040904b0 both match. Without an English table the first
// one is used, which is why French wins over the German that follows it.
TEST(PEResources, VersionStringsPreferUSEnglish) {
  Bytes german = table(u"040704B0", {versionString(u"ProductName", u"Schattenspiel")});
  Bytes english = table(u"040904E4", {versionString(u"ProductName", u"Shadow Game"),
                                      versionString(u"CompanyName", u"Example Games")});
  Bytes french = table(u"040C04B0", {versionString(u"ProductName", u"Jeu d’ombre")});
  struct Case {
    const char* what;
    std::vector<Bytes> tables;
    Strings expected;
  };
  const Case cases[] = {
      {"German then English",
       {german, english},
       {{"CompanyName", "Example Games"}, {"ProductName", "Shadow Game"}}},
      {"English then German",
       {english, german},
       {{"CompanyName", "Example Games"}, {"ProductName", "Shadow Game"}}},
      {"only German", {german}, {{"ProductName", "Schattenspiel"}}},
      {"French then German", {french, german}, {{"ProductName", "Jeu d\xE2\x80\x99ombre"}}},
      {"no tables", {}, {}},
      {"lower-case key", {german, table(u"040904b0", {versionString(u"A", u"b")})}, {{"A", "b"}}},
      // The chosen table wins even when it is empty.
      {"empty English table", {german, table(u"040904B0", {})}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(versionStringsOf(versionInfo(c.tables)), c.expected) << c.what;
}

// Space is trimmed at both ends, including the zero-width space, while the no-break space inside
// the name stays. A string with an empty key is dropped, one with an empty value is kept, and the
// later of two equal keys wins.
TEST(PEResources, StringValues) {
  // Type 0 marks a binary value, so its text is not read and the key maps to an empty string. The
  // length counts bytes: seven characters and a NUL make 16.
  Bytes typeZero = versionBlock(u"Comments", 0, testing::utf16Value(u"ignored"), 16);
  Bytes resource = versionInfo({table(
      u"040904B0", {versionString(u"FileVersion", u"1.2.3 \r\n"), versionString(u"", u"no key"),
                    versionString(u"ProductName", u"\t Shadow\u00A0Game\u200B "), typeZero,
                    versionString(u"Twice", u"first"), versionString(u"Twice", u"second"),
                    versionString(u"Empty", u"")})});
  EXPECT_EQ(versionStringsOf(resource), (Strings{{"Comments", ""},
                                                 {"Empty", ""},
                                                 {"FileVersion", "1.2.3"},
                                                 {"ProductName", "Shadow\xC2\xA0Game"},
                                                 {"Twice", "second"}}));
}

TEST(PEResources, DamagedBlocksEndOnlyTheirPartOfTheWalk) {
  Bytes before = versionString(u"CompanyName", u"Example");
  Bytes after = versionString(u"ProductName", u"Lost");
  Bytes shortBlock = versionString(u"Broken", u"x");
  // The first word of a block is its length. 5 is less than the three words every block begins
  // with, so there is no next position to trust and the table ends here, losing ProductName.
  testing::putU16(shortBlock, 0, 5);
  Bytes english = table(u"040904B0", {before, shortBlock, after});
  EXPECT_EQ(versionStringsOf(versionInfo({english})), (Strings{{"CompanyName", "Example"}}));

  // A string whose length runs past its table ends that table, not the next one.
  Bytes overlong = versionString(u"Broken", u"x");
  testing::putU16(overlong, 0, 0x400);
  Bytes german = table(u"040704B0", {before, overlong});
  Bytes second = table(u"040904B0", {after});
  EXPECT_EQ(versionStringsOf(versionInfo({german, second})), (Strings{{"ProductName", "Lost"}}));
  // On its own the German table still gives the string that came before the damaged one.
  EXPECT_EQ(versionStringsOf(versionInfo({german})), (Strings{{"CompanyName", "Example"}}));

  // A block one level too deep is not read: its parent at the string level is taken as a
  // string, and the deeper block's key never becomes one.
  Bytes nested = table(u"040904B0", {table(u"Inner", {versionString(u"Deep", u"x")})});
  auto tables = PEResources::stringTables(SharedBytes(versionInfo({nested})));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].key, "040904B0");
  EXPECT_EQ(tables[0].strings.count("Deep"), 0u);
  EXPECT_EQ(tables[0].strings.count("Inner"), 1u);

  // "StringFileInfo" must match in case.
  Bytes wrongCase =
      versionBlock(u"VS_VERSION_INFO", 0, Bytes(52, 0), 52,
                   {versionBlock(u"stringfileinfo", 1, {}, 0, {table(u"040904B0", {before})})});
  EXPECT_EQ(versionStringsOf(wrongCase), Strings{});

  EXPECT_EQ(versionStringsOf({}), Strings{});
  // Three bytes cannot hold even the 6-byte start of a block, whatever length the first word
  // gives.
  EXPECT_EQ(versionStringsOf(Bytes{0x05, 0x00, 0x00}), Strings{});
}

// Leaves come back in the order of the directory, not sorted by id: 7, the named one, then 5. A
// named leaf reports id 0, so isNamed has to be checked before its id means anything. A leaf
// without data is still listed.
TEST(PEResources, ResourceLeavesKeepTheNameOrder) {
  auto pe = imageWithResources({
      {PEFile::iconResource,
       {{7, std::nullopt, Bytes(3, 7)}, {2, u"NAMED", Bytes(4, 2)}, {5, std::nullopt, {}}}},
      {PEFile::versionResource, {{1, std::nullopt, Bytes(10, 1)}}},
  });
  ASSERT_TRUE(pe);
  auto leaves = pe->resources(PEFile::iconResource);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0].id, 7u);
  EXPECT_FALSE(leaves[0].isNamed);
  EXPECT_EQ(leaves[0].size, 3u);
  EXPECT_EQ(pe->data(leaves[0].dataRVA, leaves[0].size)->toVector(), Bytes(3, 7));
  EXPECT_EQ(leaves[1].id, 0u);
  EXPECT_TRUE(leaves[1].isNamed);
  EXPECT_EQ(leaves[2].size, 0u);
  EXPECT_EQ(pe->resources(PEFile::versionResource).size(), 1u);
  EXPECT_TRUE(pe->resources(PEFile::groupIconResource).empty());

  // One byte over 16 MiB, the most that one call gives.
  EXPECT_EQ(pe->data(leaves[0].dataRVA, 16777217), std::nullopt);
  EXPECT_EQ(pe->data(0x9000, 1), std::nullopt);
}

// The type entry carries a name here, so the number given beside it must not make it match the
// version type.
TEST(PEResources, NamedVersionTypeIsNotTheVersionResource) {
  Bytes resource = versionInfo({table(u"040904B0", {versionString(u"ProductName", u"x")})});
  auto pe = imageWithResources({{PEFile::versionResource, {{1, std::nullopt, resource}}, u"V"}});
  ASSERT_TRUE(pe);
  EXPECT_TRUE(pe->versionStrings().empty());
}

// An icon image of `size` bytes, all `fill`.
Bytes image(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }

// A group directory naming image ids; each entry's header bytes are derived from its id.
Bytes group(const std::vector<std::uint16_t>& ids, std::uint16_t reserved = 0,
            std::uint16_t type = 1, std::optional<std::uint16_t> count = std::nullopt) {
  Bytes out(6, 0);
  testing::putU16(out, 0, reserved);
  testing::putU16(out, 2, type);
  testing::putU16(out, 4, count.value_or(static_cast<std::uint16_t>(ids.size())));
  for (std::uint16_t id : ids) {
    std::size_t at = out.size();
    out.resize(at + 14);
    out[at] = static_cast<std::uint8_t>(id * 16);
    out[at + 1] = static_cast<std::uint8_t>(id * 16);
    testing::putU16(out, at + 4, 1);
    testing::putU16(out, at + 6, 32);
    // Bytes 8 to 11, the image size in a group entry, stay zero. The sizes expected in a rebuilt
    // icon can therefore come from the image leaves alone. The id in the last two bytes is what
    // links an entry to its leaf.
    testing::putU16(out, at + 12, id);
  }
  return out;
}

// The first group decides and the second is not used. An .ico file has a 6-byte header and 16
// bytes per entry, so with two images the data starts at 38. Image 2 takes 24 bytes from there,
// image 1 follows at 62, and the file ends at 102.
TEST(PEResources, IconIsAssembledFromItsGroup) {
  auto pe = imageWithResources({
      {PEFile::iconResource,
       {{1, std::nullopt, image(40, 0xA1)},
        {2, std::nullopt, image(24, 0xB2)},
        {2, std::nullopt, image(8, 0xEE)},  // a later leaf of the same id loses
        {3, u"NAMED", image(8, 0xCC)}}},
      // Image 9 does not exist and image 3 is only named: both are left out.
      {PEFile::groupIconResource,
       {{1, std::nullopt, group({2, 9, 3, 1})}, {2, std::nullopt, group({1})}}},
  });
  ASSERT_TRUE(pe);
  auto icon = pe->iconData();
  ASSERT_TRUE(icon);
  ByteReader ico{SharedBytes(*icon)};
  EXPECT_EQ(ico.u16(0), 0);
  EXPECT_EQ(ico.u16(2), 1);
  // The count covers the images that were found, not the four the group names. The offsets below
  // hold for exactly two entries, so a different count ends the test.
  ASSERT_EQ(ico.u16(4), 2);
  std::uint32_t first = 6 + 16 * 2;
  // Image 2 first (the group's order), with its header bytes and offsets that close up.
  EXPECT_EQ(ico.u8(6), 32);
  EXPECT_EQ(ico.u16(6 + 4), 1);
  EXPECT_EQ(ico.u16(6 + 6), 32);
  EXPECT_EQ(ico.u32(6 + 8), 24u);
  EXPECT_EQ(ico.u32(6 + 12), first);
  EXPECT_EQ(ico.u8(22), 16);
  EXPECT_EQ(ico.u32(22 + 8), 40u);
  EXPECT_EQ(ico.u32(22 + 12), first + 24);
  EXPECT_EQ(icon->size(), first + 24 + 40);
  EXPECT_EQ(Bytes(icon->begin() + first, icon->begin() + first + 24), image(24, 0xB2));
  EXPECT_EQ(Bytes(icon->begin() + first + 24, icon->end()), image(40, 0xA1));
}

TEST(PEResources, GroupsThatAreNotIcons) {
  struct Case {
    const char* what;
    Bytes group;
  };
  // The group header must read reserved 0, type 1 and a count above 0; type 2 is a cursor. A valid
  // header is not enough either, as at least one entry has to lead to an image.
  const Case cases[] = {
      {"count 0", group({1}, 0, 1, 0)},
      {"type 2", group({1}, 0, 2)},
      {"reserved 1", group({1}, 1, 1)},
      {"cut short", Bytes{0, 0, 1, 0}},
      {"no image of the id", group({4})},
      // The count claims an entry the group's bytes do not hold.
      {"entry past the end", group({}, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    auto pe = imageWithResources({{PEFile::iconResource, {{1, std::nullopt, image(8, 1)}}},
                                  {PEFile::groupIconResource, {{1, std::nullopt, c.group}}}});
    ASSERT_TRUE(pe) << c.what;
    EXPECT_EQ(pe->iconData(), std::nullopt) << c.what;
  }
  auto noGroup = imageWithResources({{PEFile::iconResource, {{1, std::nullopt, image(8, 1)}}}});
  EXPECT_EQ(noGroup->iconData(), std::nullopt);
}

TEST(PEResources, IconIsBounded) {
  std::vector<ResourceItem> images;
  std::vector<std::uint16_t> ids;
  for (std::uint16_t id = 1; id <= 70; ++id) {
    images.push_back({id, std::nullopt, image(4, static_cast<std::uint8_t>(id))});
    ids.push_back(id);
  }
  auto many = imageWithResources({{PEFile::iconResource, images},
                                  {PEFile::groupIconResource, {{1, std::nullopt, group(ids)}}}});
  ASSERT_TRUE(many);
  auto icon = many->iconData();
  ASSERT_TRUE(icon);
  // The group names 70 images and the icon stops at 64.
  EXPECT_EQ(ByteReader{SharedBytes(*icon)}.u16(4), 64);

  // Two images of 10 MiB: the second would pass 16 MiB in all and is left out.
  const std::size_t tenMiB = 10 * 1024 * 1024;
  auto large = imageWithResources(
      {{PEFile::iconResource,
        {{1, std::nullopt, image(tenMiB, 1)}, {2, std::nullopt, image(tenMiB, 2)}}},
       {PEFile::groupIconResource, {{1, std::nullopt, group({1, 2})}}}});
  ASSERT_TRUE(large);
  icon = large->iconData();
  ASSERT_TRUE(icon);
  ByteReader reader{SharedBytes(*icon)};
  EXPECT_EQ(reader.u16(4), 1);
  EXPECT_EQ(reader.u32(6 + 8), tenMiB);
  EXPECT_EQ(icon->size(), 6 + 16 + tenMiB);
}

// Filled with 0xFF, the table claims 65,535 entries of each kind and offsets far outside its 0x200
// bytes. The image itself still opens, since resources are looked up when asked for and not during
// parsing.
TEST(PEResources, DamagedTablesGiveNothing) {
  PEBuilder builder;
  builder.sections.push_back({".rsrc", kResourceBase, 0x200, Bytes(0x200, 0xFF)});
  builder.directories[PEFile::resourceDirectory] = {kResourceBase, 0x200};
  auto pe = PEFile::fromData(SharedBytes(builder.build()));
  ASSERT_TRUE(pe);
  EXPECT_TRUE(pe->resources(PEFile::versionResource).empty());
  EXPECT_TRUE(pe->versionStrings().empty());
  EXPECT_EQ(pe->iconData(), std::nullopt);

  builder.directories[PEFile::resourceDirectory] = {0x9000, 0x200};
  pe = PEFile::fromData(SharedBytes(builder.build()));
  EXPECT_TRUE(pe->resources(PEFile::versionResource).empty());

  // Too few directories for a resource table.
  builder.declaredDirectories = 2;
  // The resource directory is index 2, and a table of two entries ends at index 1.
  pe = PEFile::fromData(SharedBytes(builder.build()));
  EXPECT_TRUE(pe->resources(PEFile::versionResource).empty());
}

TEST(PEResources, LargeFileIsReadOnlyWhereNeeded) {
  // Resources 96 MiB into a sparse file, as behind a large game's code and data.
  const std::uint32_t far = 96 * 1024 * 1024;
  Bytes resource = versionInfo(
      {versionBlock(u"040904B0", 1, {}, 0, {versionString(u"ProductName", u"Shadow Game")})});
  Bytes section = testing::resourceSection(
      kResourceBase, {{PEFile::versionResource, {{1, std::nullopt, resource}}}});
  PEBuilder builder;
  auto size = static_cast<std::uint32_t>(section.size());
  // The section header gives a size and a file offset but no data, so build() does not have to
  // produce 96 MiB. The real bytes are written at that offset below.
  builder.sections.push_back({".rsrc", kResourceBase, size, {}, size, far});
  builder.directories[PEFile::resourceDirectory] = {kResourceBase, size};
  Bytes headers = builder.build();

  testing::TempDir dir;
  {
    // The inner scope closes the stream, so everything is written out before the file is opened
    // for reading. Seeking past the end leaves a gap that reads as zeros.
    std::ofstream out(dir / "large.exe", std::ios::binary);
    out.write(reinterpret_cast<const char*>(headers.data()),
              static_cast<std::streamsize>(headers.size()));
    out.seekp(far);
    out.write(reinterpret_cast<const char*>(section.data()),
              static_cast<std::streamsize>(section.size()));
  }
  // The source is opened separately and kept, so that its cache and byte count can be looked at
  // after the image has used it.
  auto source = PEFile::Source::open(dir / "large.exe");
  auto pe = PEFile::fromSource(source);
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->fileSize, far + size);
  EXPECT_EQ(pe->versionStrings(), (Strings{{"ProductName", "Shadow Game"}}));
  // The first page for the headers and the one page that holds the resources.
  EXPECT_EQ(source->cachedPages(), (std::vector<std::int64_t>{0, far / PEFile::Source::pageSize}));
  // An upper bound and not an exact figure, because the file can end partway through its last
  // page.
  EXPECT_LE(source->bytesReadFromFile(), 2 * PEFile::Source::pageSize);
}

}  // namespace
}  // namespace ombrel
