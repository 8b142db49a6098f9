/*
 * Builds gzipped tar archives for tests, either member by member from a list, with headers written
 * by hand, or from a folder by running tar. The handwritten path lays out a plain tar beside the
 * target, has gzip compress it and renames the result into place. Both paths run their program to
 * its end and throw when it fails or overruns.
 */
#include "support/test_archive.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/process.h"
#include "support/process_end.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

// Text that fills the width gets no terminator; shorter text ends in the NULs of the zeroed
// header.
void field(char* header, std::size_t offset, std::size_t width, const std::string& text) {
  if (text.size() > width) throw std::invalid_argument("tar field too long: " + text);
  std::memcpy(header + offset, text.data(), text.size());
}

// Writes width - 1 zero-padded digits and leaves the last byte NUL: mode 0644 in width 8 becomes
// "0000644".
void octal(char* header, std::size_t offset, std::size_t width, unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), value);
  std::memcpy(header + offset, text, width - 1);
}

char typeFlag(TarMember::Kind kind) {
  switch (kind) {
    case TarMember::Kind::file:
      return '0';
    case TarMember::Kind::hardlink:
      return '1';
    case TarMember::Kind::symlink:
      return '2';
    case TarMember::Kind::fifo:
      return '6';
    case TarMember::Kind::directory:
      return '5';
  }
  return '0';
}

void runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
  Process process = Process::start(
      {.executable = program, .arguments = arguments, .lifetime = ChildLifetime::endsWithApp});
  const std::optional<ExitStatus> status = endsWithin(process, std::chrono::minutes(2));
  if (!status) throw std::runtime_error(program + " didn't end within 2 minutes.");
  if (*status != ExitStatus::exited(0)) throw std::runtime_error(program + " failed");
}

}  // namespace

void writeTarGz(const fs::path& archive, const std::vector<TarMember>& members) {
  fs::path plain = archive;
  plain += ".tar-plain";
  {
    // The inner scope closes the stream, so the whole tar is flushed before gzip reads it.
    std::ofstream out(plain, std::ios::binary | std::ios::trunc);
    for (const TarMember& member : members) {
      char header[512] = {};
      bool hasData = member.kind == TarMember::Kind::file;
      field(header, 0, 100, member.name);
      octal(header, 100, 8, static_cast<unsigned>(member.mode));
      octal(header, 108, 8, 0);
      octal(header, 116, 8, 0);
      octal(header, 124, 12, hasData ? member.content.size() : 0);
      octal(header, 136, 12, 0);
      // The checksum counts its own field as spaces, so every other field must be set before the
      // sum.
      std::memset(header + 148, ' ', 8);
      header[156] = typeFlag(member.kind);
      if (!hasData) field(header, 157, 100, member.content);
      std::memcpy(header + 257, "ustar", 6);
      std::memcpy(header + 263, "00", 2);
      unsigned sum = 0;
      // Plain char may be signed; the cast keeps bytes above 127 from being subtracted.
      for (char c : header) sum += static_cast<unsigned char>(c);
      char checksum[8];
      std::snprintf(checksum, sizeof checksum, "%06o", sum);
      std::memcpy(header + 148, checksum, 7);
      header[155] = ' ';
      out.write(header, sizeof header);
      if (hasData) {
        out.write(member.content.data(), static_cast<std::streamsize>(member.content.size()));
        // 700 bytes need 324 of padding; the outer modulo gives 0, not 512, for an exact multiple.
        std::size_t padding = (512 - member.content.size() % 512) % 512;
        out.write(std::string(padding, '\0').data(), static_cast<std::streamsize>(padding));
      }
    }
    // Two zero blocks mark a tar's end.
    out.write(std::string(1024, '\0').data(), 1024);
  }
  // -n keeps name and time out of the gzip header; -f overwrites a leftover .gz.
  runToEnd("/usr/bin/gzip", {"-n", "-f", plain.string()});
  fs::path compressed = plain;
  compressed += ".gz";
  fs::rename(compressed, archive);
}

void packFolder(const fs::path& folder, const fs::path& archive) {
  runToEnd("/usr/bin/tar", {"-czf", archive.string(), "-C", folder.string(), "."});
}

}  // namespace ombrel::testing
