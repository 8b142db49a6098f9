#include "base/report_zip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : hex)
    if (c != ' ' && c != '\n') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::uint16_t u16At(const std::vector<std::uint8_t>& zip, std::size_t at) {
  return static_cast<std::uint16_t>(zip.at(at) | zip.at(at + 1) << 8);
}

std::uint32_t u32At(const std::vector<std::uint8_t>& zip, std::size_t at) {
  return static_cast<std::uint32_t>(u16At(zip, at) | u16At(zip, at + 2) << 16);
}

TEST(ReportZip, Crc32IsTheZipFormatsChecksum) {
  struct Case {
    std::string_view data;
    std::uint32_t crc;
  };
  for (const Case& c : {Case{"", 0}, Case{"abc", 0x352441C2}, Case{"123456789", 0xCBF43926},
                        Case{"The quick brown fox jumps over the lazy dog", 0x414FA339}})
    EXPECT_EQ(ReportZip::crc32(bytes(c.data)), c.crc) << c.data;
}

// Lengths on both sides of 64 bytes and every byte value, so a checksum that goes wrong only
// past some block size or for high bytes shows. The values are zlib's crc32 of the same bytes.
TEST(ReportZip, Crc32OfLongerTextsIsZlibs) {
  const std::string fox = "The quick brown fox jumps over the lazy dog. ";
  const std::string three = fox + fox + fox;
  std::vector<std::uint8_t> everyByte;
  for (int round = 0; round < 4; ++round)
    for (int value = 0; value < 256; ++value) everyByte.push_back(static_cast<std::uint8_t>(value));
  EXPECT_EQ(ReportZip::crc32(bytes(three.substr(0, 64))), 0x915A5D0Fu);
  EXPECT_EQ(ReportZip::crc32(bytes(three.substr(0, 65))), 0x79428889u);
  EXPECT_EQ(ReportZip::crc32(bytes(three)), 0x001E0058u);
  EXPECT_EQ(ReportZip::crc32(everyByte), 0xB70B4C26u);
}

// Checked once with Python's zipfile and `unzip -t` when written: both read "abc" back.
TEST(ReportZip, OneSmallEntryGivesTheseBytesEveryTime) {
  const std::vector<std::uint8_t> golden = fromHex(
      // local entry: signature, needed 1.0, UTF-8 names, stored, 00:00 on 2026-01-01, CRC,
      // sizes, name length, no extra field, name, data
      "504B0304 0A00 0008 0000 0000 215C C2412435 03000000 03000000 0500 0000 612E747874 616263"
      // central directory: made by Unix 2.0, the same fields, no extra or comment, disk 0,
      // internal 0, mode 100644 in the upper half, local entry at 0, name
      "504B0102 1403 0A00 0008 0000 0000 215C C2412435 03000000 03000000 0500 0000 0000 0000"
      " 0000 0000A481 00000000 612E747874"
      // end record: one entry, directory of 51 bytes at 38
      "504B0506 0000 0000 0100 0100 33000000 26000000 0000");
  ASSERT_EQ(golden.size(), 111u);
  const std::vector<ReportZip::Entry> entries = {{"a.txt", bytes("abc")}};
  EXPECT_EQ(ReportZip::archive(entries), golden);
  EXPECT_EQ(ReportZip::archive(entries), ReportZip::archive(entries));
}

TEST(ReportZip, EmptyListsAndEntriesStillMakeAnArchive) {
  EXPECT_EQ(ReportZip::archive({}), fromHex("504B0506 0000 0000 0000 0000 00000000 00000000 0000"));

  const std::vector<std::uint8_t> zip = ReportZip::archive({{"empty.log", {}}});
  EXPECT_EQ(u32At(zip, 14), 0u);  // CRC
  EXPECT_EQ(u32At(zip, 18), 0u);  // compressed size
  EXPECT_EQ(u32At(zip, 22), 0u);  // size
  EXPECT_EQ(zip.size(), 30u + 9 + 46 + 9 + 22);
}

TEST(ReportZip, EntriesFollowEachOtherAndTheDirectoryPointsAtEach) {
  const std::string name = "journal-é.txt";  // UTF-8, written as it is
  const std::vector<ReportZip::Entry> entries = {{"about.txt", bytes("hello\n")},
                                                 {name, bytes("ünïcode")}};
  const std::vector<std::uint8_t> zip = ReportZip::archive(entries);

  const std::size_t second = 30 + 9 + 6;
  ASSERT_EQ(u32At(zip, second), 0x04034B50u);
  EXPECT_EQ(u16At(zip, second + 6), 0x0800);  // bit 11: the name is UTF-8
  EXPECT_EQ(u16At(zip, second + 26), name.size());
  EXPECT_EQ(std::string(zip.begin() + second + 30, zip.begin() + second + 30 + name.size()), name);
  EXPECT_EQ(u32At(zip, second + 14), ReportZip::crc32(entries[1].data));

  const std::size_t directory = second + 30 + name.size() + entries[1].data.size();
  const std::size_t end = zip.size() - 22;
  ASSERT_EQ(u32At(zip, end), 0x06054B50u);
  EXPECT_EQ(u16At(zip, end + 8), 2);
  EXPECT_EQ(u16At(zip, end + 10), 2);
  EXPECT_EQ(u32At(zip, end + 12), end - directory);
  EXPECT_EQ(u32At(zip, end + 16), directory);
  // The second header of the directory names the second local entry.
  const std::size_t header = directory + 46 + 9;
  ASSERT_EQ(u32At(zip, header), 0x02014B50u);
  EXPECT_EQ(u32At(zip, header + 42), second);
  EXPECT_EQ(u32At(zip, header + 38), 0100644u << 16);
}

}  // namespace
}  // namespace ombrel
