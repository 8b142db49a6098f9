/*
 * Builds small PE images in memory and checks what the reader makes of them, from the headers up
 * to import and export names. A test sets fields on a PEBuilder, turns it into bytes with build()
 * and hands them to parse(), which gives an empty optional when the headers are refused. Section
 * data usually sits at RVA 0x1000, so an RVA in a test is 0x1000 plus an index into its buffer.
 * The PESource tests work one layer lower, on the range limits and page cache behind those reads.
 */
#include "formats/pe_file.h"

#include <gtest/gtest.h>

#include "formats/pe_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::Bytes;
using testing::PEBuilder;
using testing::putText;
using testing::putU32;

std::optional<PEFile> parse(const Bytes& bytes) { return PEFile::fromData(SharedBytes(bytes)); }

// One section at RVA 0x1000 whose bytes the test fills in.
PEBuilder withDataSection(Bytes data, std::uint32_t virtualSize = 0) {
  PEBuilder builder;
  // Taken before data is moved into the section, since the vector's size cannot be relied on
  // afterwards.
  auto size = static_cast<std::uint32_t>(data.size());
  builder.sections.push_back({".data", 0x1000, virtualSize ? virtualSize : size, std::move(data)});
  return builder;
}

// Offsets count from the PE header at 128. The signature (4 bytes) and COFF header (20) put the
// optional header at 152, and CheckSum lies 64 bytes into it, at 216. PE32+ has 112 fixed bytes
// before its directories, so entry 4 is at 152 + 112 + 32 = 296.
TEST(PEFile, HeaderFields) {
  PEBuilder builder = withDataSection(Bytes(0x200, 0));
  builder.characteristics = 0x2022;
  builder.subsystem = 2;
  builder.directories[4] = {0x5000, 0x300};
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->machine, PEFile::Machine{PEFile::MachineX64{}});
  EXPECT_TRUE(pe->is64Bit);
  EXPECT_TRUE(pe->isDLL);
  EXPECT_EQ(pe->subsystem, 2);
  EXPECT_EQ(pe->imageBase, 0x140000000u);
  EXPECT_EQ(pe->sizeOfHeaders, 0x400u);
  EXPECT_EQ(pe->checksumOffset, 128 + 88);
  EXPECT_EQ(pe->fileSize, pe->source->count());
  ASSERT_EQ(pe->directories.size(), 16u);
  // The certificate table's entry, where a signature check finds and skips it.
  EXPECT_EQ(pe->directory(PEFile::securityDirectory),
            (PEFile::Directory{0x5000, 0x300, 128 + 24 + 112 + 8 * 4}));
  // An entry that was not filled in reads as absent, the same as index 16 past the end of the
  // table.
  EXPECT_EQ(pe->directory(PEFile::exportDirectory), std::nullopt);
  EXPECT_EQ(pe->directory(16), std::nullopt);
  ASSERT_EQ(pe->sections.size(), 1u);
  EXPECT_EQ(pe->sections[0], (PEFile::Section{".data", 0x1000, 0x200, 0x400, 0x200}));

  // PE32 has 96 fixed bytes before its directories instead of 112, so the certificate entry moves
  // from 296 to 280.
  builder.pe32Plus = false;
  builder.imageBase = 0x400000;
  builder.machine = 0x014C;
  pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_FALSE(pe->is64Bit);
  EXPECT_EQ(pe->imageBase, 0x400000u);
  EXPECT_EQ(pe->machine, PEFile::Machine{PEFile::MachineX86{}});
  EXPECT_EQ(pe->directory(PEFile::securityDirectory)->entryOffset, 128 + 24 + 96 + 8 * 4);
}

TEST(PEFile, MachineWords) {
  const std::pair<std::uint16_t, PEFile::Machine> cases[] = {
      {0x014C, PEFile::MachineX86{}},         {0x8664, PEFile::MachineX64{}},
      {0xAA64, PEFile::MachineARM64{}},       {0x01C4, PEFile::MachineOther{0x01C4}},
      {0x0000, PEFile::MachineOther{0x0000}},
  };
  for (const auto& [word, machine] : cases) {
    PEBuilder builder;
    builder.machine = word;
    auto pe = parse(builder.build());
    ASSERT_TRUE(pe) << word;
    EXPECT_EQ(pe->machine, machine) << word;
  }
  // An unknown machine does not make an image unreadable. Its word is kept and takes part in
  // comparison.
  EXPECT_NE(PEFile::Machine{PEFile::MachineOther{0x01C4}},
            PEFile::Machine{PEFile::MachineOther{0x01C5}});
  EXPECT_EQ(PEFile::machineName(PEFile::MachineOther{0x01C4}), "other (0x01C4)");
}

// After the first two cases, each image would be read but for one wrong value. A fresh builder
// between groups keeps an earlier wrong value from being the reason a later image is refused.
TEST(PEFile, ImagesThatAreNotRead) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"shorter than 64 bytes", Bytes{'M', 'Z', 0, 0}});
  Bytes good = PEBuilder().build();
  Bytes notMZ = good;
  notMZ[0] = 'Z';
  cases.push_back({"no MZ", notMZ});
  Bytes noSignature = good;
  noSignature[128] = 'Q';
  cases.push_back({"no PE signature", noSignature});

  PEBuilder builder;
  // One below the smallest offset accepted: the PE header may not start inside the 64-byte DOS
  // header.
  builder.headerOffset = 63;
  cases.push_back({"header offset 63", builder.build()});
  builder.headerOffset = 0x1000000;
  cases.push_back({"header offset at 16 MiB", builder.build()});
  builder = PEBuilder();
  builder.magic = 0x107;
  cases.push_back({"magic 0x107", builder.build()});
  builder = PEBuilder();
  // The fixed part is 112 bytes in PE32+ and 96 in PE32, so 111 and 95 each fall one byte short.
  builder.optionalHeaderSize = 111;
  cases.push_back({"optional header too short for PE32+", builder.build()});
  builder.pe32Plus = false;
  builder.optionalHeaderSize = 95;
  cases.push_back({"optional header too short for PE32", builder.build()});
  builder = PEBuilder();
  builder.optionalHeaderSize = 0;
  cases.push_back({"no optional header", builder.build()});
  builder = PEBuilder();
  builder.sections = std::vector<PEBuilder::Section>(97, {".s", 0x1000, 0x10, {}});
  cases.push_back({"97 sections", builder.build()});
  builder = withDataSection(Bytes(16, 1));
  builder.sectionCount = 40;
  builder.sizeOfHeaders = 0;
  Bytes cut = builder.build();
  // The headers declare 40 sections, 1,600 bytes of table, but the file ends at 512, after three
  // of them. The image is refused rather than read with the three that fit.
  cut.resize(128 + 24 + 240 + 40 * 3);
  cases.push_back({"section table cut short", cut});

  for (const Case& c : cases) EXPECT_EQ(parse(c.bytes), std::nullopt) << c.what;
}

TEST(PEFile, HeaderOffsetBounds) {
  PEBuilder builder;
  builder.headerOffset = 64;
  EXPECT_TRUE(parse(builder.build()));
  // Just below 16 MiB is still read.
  builder.headerOffset = 0xFFFFF0;
  builder.sizeOfHeaders = 0;
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  // This is 0x1000048, past 16 MiB: the limit applies to where the header starts, not to the
  // fields inside it.
  EXPECT_EQ(pe->checksumOffset, 0xFFFFF0 + 88);
}

// The count is the smallest of the declared number, 16, and the whole 8-byte entries that fit
// after the fixed part. PE32+ with 112 + 8 * 3 bytes gives 3 although 16 are declared. With 117
// bytes the 5 spare ones hold no whole entry, which gives 0 but still a readable image.
TEST(PEFile, DirectoryCountIsCapped) {
  struct Case {
    bool pe32Plus;
    std::uint32_t declared;
    std::uint16_t optionalSize;
    std::size_t expected;
  };
  const Case cases[] = {
      {true, 20, 240, 16}, {true, 2, 240, 2},   {true, 16, 112 + 8 * 3, 3},
      {true, 16, 112, 0},  {true, 16, 117, 0},  {false, 20, 224, 16},
      {false, 5, 224, 5},  {true, 0, 240, 0},   {true, 0xFFFFFFFF, 240, 16},
      {true, 20, 400, 16}, {false, 16, 100, 0},
  };
  for (const Case& c : cases) {
    PEBuilder builder;
    builder.pe32Plus = c.pe32Plus;
    builder.declaredDirectories = c.declared;
    builder.optionalHeaderSize = c.optionalSize;
    builder.directories = std::vector<PEBuilder::DirectoryEntry>(16, {0x1000, 8});
    auto pe = parse(builder.build());
    ASSERT_TRUE(pe) << c.declared << " " << c.optionalSize;
    EXPECT_EQ(pe->directories.size(), c.expected) << c.declared << " " << c.optionalSize;
  }
}

TEST(PEFile, SectionTable) {
  PEBuilder builder;
  // The name field is 8 bytes wide and ends at the first NUL or, as with ABCDEFGH, where the field
  // ends. 0xFF is not valid UTF-8 and becomes U+FFFD. Its literal is split because the hex escape
  // would otherwise take a and b as further digits.
  builder.sections = {
      {std::string(".text\0\0\0", 8), 0x1000, 0x10, Bytes(0x10, 1)},
      {"ABCDEFGH", 0x2000, 0x10, Bytes(0x10, 2)},
      {std::string("\xFF"
                   "ab",
                   3),
       0x3000, 0x10, Bytes(0x10, 3)},
      {"/4", 0x4000, 0x10, Bytes(0x10, 4)},
  };
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  ASSERT_EQ(pe->sections.size(), 4u);
  EXPECT_EQ(pe->sections[0].name, ".text");
  EXPECT_EQ(pe->sections[1].name, "ABCDEFGH");
  EXPECT_EQ(pe->sections[2].name,
            "\xEF\xBF\xBD"
            "ab");
  // Long names in the COFF string table are not looked up.
  EXPECT_EQ(pe->sections[3].name, "/4");

  builder.sections = std::vector<PEBuilder::Section>(96, {".s", 0x1000, 0x10, {}});
  pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->sections.size(), 96u);

  builder.sections.clear();
  pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_TRUE(pe->sections.empty());
  // Without sections only the headers map, one to one.
  EXPECT_EQ(pe->offsetOfRVA(0x3FF), 0x3FF);
  EXPECT_EQ(pe->offsetOfRVA(0x400), std::nullopt);
}

// Raw data follows the headers in section order: .a at 0x400, .b at 0x600, .c at 0x800. An offset
// is the section's raw offset plus the distance into the section, so 0x31FF is 0x1FF into .c and
// maps to 0x800 + 0x1FF = 0x9FF.
TEST(PEFile, RVAMapping) {
  PEBuilder builder;
  builder.sizeOfHeaders = 0x400;
  builder.sections = {
      // Raw data shorter than the virtual size: the rest has no file data.
      {".a", 0x1000, 0x1000, Bytes(0x200, 1)},
      // Covers the same RVAs again; the first section still decides.
      {".b", 0x1800, 0x800, Bytes(0x200, 2)},
      // Raw size larger than the virtual size counts too.
      {".c", 0x3000, 0x10, Bytes(0x200, 3)},
      // Claims file data past the end of the file.
      {".d", 0x4000, 0x200, {}, 0x200, 0x100000},
  };
  Bytes image = builder.build();
  auto pe = parse(image);
  ASSERT_TRUE(pe);
  struct Case {
    std::uint32_t rva;
    std::optional<std::int64_t> offset;
  };
  // 0x1900 is 0x900 into .a, beyond its 0x200 raw bytes, so it has no offset although .b holds a
  // byte for it at 0x700. 0x400 falls between the headers and the first section.
  const Case cases[] = {
      {0x0, 0x0},
      {0x3FF, 0x3FF},
      {0x400, std::nullopt},
      {0x1000, 0x400},
      {0x11FF, 0x5FF},
      {0x1200, std::nullopt},
      {0x1900, std::nullopt},
      {0x1FFF, std::nullopt},
      {0x2000, std::nullopt},
      {0x2100, std::nullopt},
      {0x3000, 0x800},
      {0x31FF, 0x9FF},
      {0x3200, std::nullopt},
      {0x4000, std::nullopt},
      {0xFFFFFFFF, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pe->offsetOfRVA(c.rva), c.offset) << std::hex << c.rva;

  // A file shorter than the headers claim: header RVAs past the end do not map.
  builder.sections.clear();
  builder.sizeOfHeaders = 0x10000;
  Bytes small = builder.build();
  small.resize(0x500);
  pe = parse(small);
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->offsetOfRVA(0x4FF), 0x4FF);
  EXPECT_EQ(pe->offsetOfRVA(0x500), std::nullopt);
}

// A name is taken or refused as a whole: a byte such as 0x80 or a tab gives no result instead of a
// name cut at that point.
TEST(PEFile, StringsAtRVA) {
  Bytes data(0x300, 0);
  putText(data, 0x00, "kernel32.dll");
  putText(data, 0x20, "bad\x80name");
  putText(data, 0x40, "tab\tname");
  putText(data, 0x80, std::string(300, 'a'));
  PEBuilder builder = withDataSection(data);
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->stringAtRVA(0x1000), "kernel32.dll");
  EXPECT_EQ(pe->stringAtRVA(0x1020), std::nullopt);
  EXPECT_EQ(pe->stringAtRVA(0x1040), std::nullopt);
  EXPECT_EQ(pe->stringAtRVA(0x1010), std::nullopt);  // empty
  // Names are read up to 256 bytes.
  EXPECT_EQ(pe->stringAtRVA(0x1080), std::string(256, 'a'));
  // A name that runs into the end of the file is read up to it.
  EXPECT_EQ(pe->stringAtRVA(0x12FF), std::nullopt);
  EXPECT_EQ(pe->stringAtRVA(0x9000), std::nullopt);
}

// Imports come first, then delay-loaded DLLs, each name where it first appears. Names are
// lower-cased before they are compared, so the delay-loaded kernel32.DLL adds nothing. An
// unreadable name costs its own entry and the walk goes on, which is how d3d11.dll is still found.
TEST(PEFile, ImportedDLLsAreLowerCasedAndDeduplicated) {
  Bytes data(0x400, 0);
  // Import descriptors at 0x000 (20 bytes each, name RVA at 12).
  putU32(data, 0 * 20 + 12, 0x1200);  // KERNEL32.dll
  putU32(data, 1 * 20 + 12, 0x1220);  // USER32.dll
  putU32(data, 2 * 20 + 12, 0x1240);  // a name with a tab: passed over
  putU32(data, 3 * 20 + 12, 0x1200);  // KERNEL32.dll again
  putU32(data, 4 * 20 + 12, 0x9000);  // unmapped: passed over
  putU32(data, 5 * 20 + 12, 0x1260);  // d3d11.dll
  // Delay-load descriptors at 0x100 (32 bytes each, attributes at 0, name at 4).
  putU32(data, 0x100 + 0, 1);
  putU32(data, 0x100 + 4, 0x1280);  // kernel32.DLL
  putU32(data, 0x120 + 0, 1);
  putU32(data, 0x120 + 4, 0x12A0);  // XInput1_4.dll
  putText(data, 0x200, "KERNEL32.dll");
  putText(data, 0x220, "USER32.dll");
  putText(data, 0x240, "bad\tname.dll");
  putText(data, 0x260, "d3d11.dll");
  putText(data, 0x280, "kernel32.DLL");
  putText(data, 0x2A0, "XInput1_4.dll");
  PEBuilder builder = withDataSection(data);
  builder.directories[PEFile::importDirectory] = {0x1000, 120};
  builder.directories[PEFile::delayImportDirectory] = {0x1100, 96};
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->importedDLLs(),
            (std::vector<std::string>{"kernel32.dll", "user32.dll", "d3d11.dll", "xinput1_4.dll"}));

  // Without the tables there is nothing to list.
  builder.directories = std::vector<PEBuilder::DirectoryEntry>(16);
  EXPECT_TRUE(parse(builder.build())->importedDLLs().empty());
  // Two directories still hold the import entry, index 1, whose RVA maps nowhere. The delay-load
  // entry, index 13, no longer exists.
  builder.directories = std::vector<PEBuilder::DirectoryEntry>(2);
  builder.directories[PEFile::importDirectory] = {0x9000, 20};
  builder.declaredDirectories = 2;
  EXPECT_TRUE(parse(builder.build())->importedDLLs().empty());
}

// With attribute bit 0 clear the name field is a virtual address, so the image base comes off:
// 0x401100 - 0x400000 = 0x1100. Subtracting it from 0x1120 would go below zero, so that value is
// used as an RVA.
TEST(PEFile, OldDelayLoadDescriptorsHoldVirtualAddresses) {
  Bytes data(0x200, 0);
  putU32(data, 0x00 + 0, 0);                  // attributes: bit 0 clear
  putU32(data, 0x00 + 4, 0x400000 + 0x1100);  // a virtual address
  putU32(data, 0x20 + 0, 0);
  putU32(data, 0x20 + 4, 0x1120);  // below the image base: taken as it is
  putText(data, 0x100, "winmm.dll");
  putText(data, 0x120, "dsound.dll");
  PEBuilder builder = withDataSection(data);
  builder.pe32Plus = false;
  builder.imageBase = 0x400000;
  builder.directories[PEFile::delayImportDirectory] = {0x1000, 64};
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->importedDLLs(), (std::vector<std::string>{"winmm.dll", "dsound.dll"}));
}

TEST(PEFile, ImportTableStopsAtItsBound) {
  // 5,000 descriptors that all name a DLL: only the first 4,096 are read.
  const std::size_t count = 5000;
  Bytes data(count * 20 + 0x40, 0);
  std::size_t names = count * 20;
  for (std::size_t i = 0; i < count; ++i) {
    // The first 4,096 descriptors share one name and the rest point 0x20 bytes further, so
    // late.dll turns up in the list if the walk passes the bound.
    putU32(data, i * 20 + 12, static_cast<std::uint32_t>(0x1000 + names + (i < 4096 ? 0 : 0x20)));
  }
  putText(data, names, "first.dll");
  putText(data, names + 0x20, "late.dll");
  PEBuilder builder = withDataSection(data);
  builder.directories[PEFile::importDirectory] = {0x1000, 20};
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->importedDLLs(), (std::vector<std::string>{"first.dll"}));
}

// Names are reached in two steps: the directory gives the RVA of a table, whose 4-byte entries are
// the RVAs of the strings. Gamma, entry 2, is read through 0x1108 and lies at 0x1240.
TEST(PEFile, ExportNamesHonourTheLimit) {
  Bytes data(0x400, 0);
  putU32(data, 24, 5);       // number of names
  putU32(data, 32, 0x1100);  // name table
  const char* names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
  for (std::uint32_t i = 0; i < 5; ++i) {
    putU32(data, 0x100 + 4 * i, 0x1200 + 0x20 * i);
    putText(data, 0x200 + 0x20 * i, names[i]);
  }
  PEBuilder builder = withDataSection(data);
  builder.directories[PEFile::exportDirectory] = {0x1000, 40};
  auto pe = parse(builder.build());
  ASSERT_TRUE(pe);
  using List = std::vector<std::string>;
  EXPECT_EQ(pe->exportNames(0), List{});
  EXPECT_EQ(pe->exportNames(-1), List{});
  EXPECT_EQ(pe->exportNames(3), (List{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(pe->exportNames(16384), (List{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}));

  // A name that does not read is passed over; the order stays the table's.
  putU32(data, 0x100 + 4, 0x9000);
  // The earlier builder has its own copy of data, so the change needs a new builder with the
  // directory set again.
  builder = withDataSection(data);
  builder.directories[PEFile::exportDirectory] = {0x1000, 40};
  EXPECT_EQ(parse(builder.build())->exportNames(10), (List{"Alpha", "Gamma", "Delta", "Epsilon"}));

  // A name count far beyond the file gives nothing rather than a huge read.
  putU32(data, 24, 0xFFFFFFFF);
  builder = withDataSection(data);
  builder.directories[PEFile::exportDirectory] = {0x1000, 40};
  // The table would take almost 16 GiB. The largest limit is passed so that the limit is not what
  // holds the read back.
  EXPECT_EQ(parse(builder.build())->exportNames(INT64_MAX), List{});

  builder.directories[PEFile::exportDirectory] = {0x9000, 40};
  EXPECT_EQ(parse(builder.build())->exportNames(10), List{});
}

// A read gives the whole range or nothing, never a shorter run, and both kinds of source must
// agree on that.
TEST(PESource, ReadsAreBounded) {
  Bytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  testing::TempDir dir;
  testing::writeFile(dir / "image", std::string(bytes.begin(), bytes.end()));

  auto memory = PEFile::Source::inMemory(SharedBytes(bytes));
  auto file = PEFile::Source::open(dir / "image");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->data());
  for (const auto& source : {memory, file}) {
    EXPECT_EQ(source->count(), 1000);
    auto tail = source->read(990, 10);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->toVector(), Bytes(bytes.begin() + 990, bytes.end()));
    EXPECT_EQ(source->read(990, 11), std::nullopt);
    EXPECT_EQ(source->read(-1, 1), std::nullopt);
    EXPECT_EQ(source->read(0, -1), std::nullopt);
    EXPECT_EQ(source->read(0, 67108865), std::nullopt);
    // Zero bytes at the very end is a valid range: the result is present but empty.
    EXPECT_EQ(source->read(1000, 0), SharedBytes());
    // Offset plus length would overflow a signed 64-bit integer, so the bounds check cannot rest
    // on that sum.
    EXPECT_EQ(source->read(INT64_MAX, 1), std::nullopt);
  }
  EXPECT_EQ(PEFile::Source::open(dir / "missing"), nullptr);
  EXPECT_EQ(PEFile::fromFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(PEFile::fromFile(dir.path()), std::nullopt);
}

// The cache holds 32 pages. A new page that finds it full drops them all, not just the oldest, so
// page 32 is then the sole entry.
TEST(PESource, PageCacheIsEmptiedWholeWhenFull) {
  const std::int64_t page = PEFile::Source::pageSize;
  const std::int64_t pages = 34;
  std::string contents(static_cast<std::size_t>(page * pages - 100), '\0');
  // i * 7 repeats every 256 bytes, so the page number is added to make pages differ and a wrong
  // order show.
  for (std::size_t i = 0; i < contents.size(); ++i)
    contents[i] = static_cast<char>(i * 7 + i / page);
  testing::TempDir dir;
  testing::writeFile(dir / "image", contents);
  auto source = PEFile::Source::open(dir / "image");
  ASSERT_TRUE(source);

  // Each read asks for one byte but fetches its whole page, hence the 32 * page bytes counted
  // below.
  for (std::int64_t i = 0; i < 32; ++i) ASSERT_TRUE(source->read(i * page + 5, 1));
  EXPECT_EQ(source->cachedPages().size(), 32u);
  EXPECT_EQ(source->bytesReadFromFile(), 32 * page);
  // A cached page is not read again.
  ASSERT_TRUE(source->read(3 * page, 100));
  EXPECT_EQ(source->bytesReadFromFile(), 32 * page);

  ASSERT_TRUE(source->read(32 * page, 1));
  EXPECT_EQ(source->cachedPages(), std::vector<std::int64_t>{32});

  // A read across pages is put together in order; the short last page counts.
  auto across = source->read(33 * page - 10, page - 100 + 10);
  // The range took the last 10 bytes of page 32, already cached, and all page - 100 bytes of page
  // 33, up to the end of the file.
  ASSERT_TRUE(across);
  EXPECT_EQ(across->toVector(), Bytes(contents.begin() + 33 * page - 10, contents.end()));
  EXPECT_EQ(source->cachedPages(), (std::vector<std::int64_t>{32, 33}));
}

TEST(PESource, FileBackedImageReadsLikeTheSameBytesInMemory) {
  Bytes data(0x300, 0);
  putU32(data, 12, 0x1100);
  putText(data, 0x100, "ADVAPI32.dll");
  PEBuilder builder = withDataSection(data);
  builder.directories[PEFile::importDirectory] = {0x1000, 40};
  Bytes image = builder.build();
  testing::TempDir dir;
  testing::writeFile(dir / "game.exe", std::string(image.begin(), image.end()));

  auto fromFile = PEFile::fromFile(dir / "game.exe");
  auto fromMemory = parse(image);
  ASSERT_TRUE(fromFile && fromMemory);
  EXPECT_EQ(fromFile->sections, fromMemory->sections);
  EXPECT_EQ(fromFile->directories, fromMemory->directories);
  EXPECT_EQ(fromFile->importedDLLs(), (std::vector<std::string>{"advapi32.dll"}));
  EXPECT_EQ(fromFile->importedDLLs(), fromMemory->importedDLLs());
}

}  // namespace
}  // namespace ombrel
