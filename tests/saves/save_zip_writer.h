// Zip archives written entry by entry for restore tests, hostile ones included: names with
// "..", absolute names, link entries, an entry that declares ten gigabytes, a zip bomb.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrel::testing {

// Meant for designated initializers: a name alone makes an empty file. A positive zeros wins over
// content and counts for files only; writeLyingZip reads just name and content.
struct ZipMember {
  enum class Kind { file, directory, symlink };
  std::string name;
  std::string content = {};  // a file's bytes, or a link's destination
  Kind kind = Kind::file;
  // A file of this many zero bytes instead of content (deflated: a bomb packs small).
  std::int64_t zeros = 0;
};

// Members go in as listed, with no sorting and no merging of names, so a test can name a file
// twice. Throws when the file can't be opened for writing.
inline void writeZip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  struct archive* out = archive_write_new();
  archive_write_set_format_zip(out);
  if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("can't write the zip");
  }
  // One block of zeros is written again and again, so a huge member takes a mebibyte of memory and
  // not its full size.
  const std::string chunk(1 << 20, '\0');
  for (const auto& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    if (member.kind == ZipMember::Kind::directory) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (member.kind == ZipMember::Kind::symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      // A link's destination travels in the entry itself, so no data is written for it after the
      // header.
      archive_entry_set_symlink(entry, member.content.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      // The size has to be set before the header is written, and must match the bytes that follow,
      // so it makes the same choice between zeros and content as the writing below.
      archive_entry_set_size(entry, member.zeros > 0 ? member.zeros
                                                     : static_cast<std::int64_t>(member.content.size()));
    }
    archive_write_header(out, entry);
    if (member.kind == ZipMember::Kind::file) {
      if (member.zeros > 0) {
        for (std::int64_t left = member.zeros; left > 0;) {
          // The last piece is cut to what is left: 2,500,000 zeros go out as two pieces of
          // 1,048,576 and one of 402,848.
          const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size()));
          archive_write_data(out, chunk.data(), n);
          left -= static_cast<std::int64_t>(n);
        }
      } else {
        archive_write_data(out, member.content.data(), member.content.size());
      }
    }
    archive_entry_free(entry);
  }
  // Closing writes the zip's central directory, without which readers can't list the members.
  archive_write_close(out);
  archive_write_free(out);
}

namespace zipdetail {
// The zip format's CRC-32, a bit at a time. The subtraction gives all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch. Empty content gives 0.
inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
// Low byte first, as zip fields are laid out: 45 becomes 2D 00. Higher bits are dropped, and the
// wider writers build on this, low half first.
inline void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
inline void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}
}  // namespace zipdetail

// A stored zip whose members are written as given, except that `liar` declares `declared`
// bytes (through the zip64 fields) while holding only its content.
inline void writeLyingZip(const std::filesystem::path& path, const std::vector<ZipMember>& members,
                          const std::string& liar, std::uint64_t declared) {
  using namespace zipdetail;
  // Local headers and contents gather in one string and directory records in the other, because
  // the directory must follow all the members.
  std::string out, central;
  std::uint16_t count = 0;
  for (const auto& member : members) {
    const bool lying = member.name == liar;
    // Taken before the local header is added, since the directory record must point at that
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(member.content);
    const auto size = static_cast<std::uint32_t>(member.content.size());
    std::string extra;
    if (lying) {
      // The zip64 field: id 1, then 16 bytes of data, the unpacked and the packed size, equal
      // because the member is stored.
      put16(extra, 1);
      put16(extra, 16);
      put64(extra, declared);
      put64(extra, declared);
    }
    // Builds both headers of a member from the same values, so the local one and the directory
    // agree on the declared size, too.
    const auto header = [&](std::string& into, bool isCentral) {
      put32(into, isCentral ? 0x02014b50u : 0x04034b50u);
      if (isCentral) put16(into, 0x031E);  // made by Unix
      put16(into, 45);
      put16(into, 0);
      put16(into, 0);  // stored
      put16(into, 0);
      put16(into, 0x21);
      put32(into, crc);
      // All ones sends the reader to the zip64 field for the real number; other members give their
      // true size twice.
      put32(into, lying ? 0xFFFFFFFFu : size);
      put32(into, lying ? 0xFFFFFFFFu : size);
      put16(into, static_cast<std::uint32_t>(member.name.size()));
      put16(into, static_cast<std::uint32_t>(extra.size()));
      if (isCentral) {
        put16(into, 0);
        put16(into, 0);
        put16(into, 0);
        // The upper half holds the Unix mode, here a regular file with 0644, whatever the member's
        // kind.
        put32(into, (0100644u) << 16);
        put32(into, offset);
      }
      into += member.name;
      into += extra;
    };
    header(out, false);
    out += member.content;
    header(central, true);
    ++count;
  }
  // Must be read before the directory is appended, as the end record gives the place where it
  // starts.
  const auto centralAt = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50u);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk, then entries in total; they are equal in a single-file archive.
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralAt);
  put16(out, 0);
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace ombrel::testing
