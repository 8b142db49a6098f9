/*
 * Collects files as (device, inode) pairs in one set, so a file held many times counts once. For
 * each process folder, all() takes the current and root folders and the descriptors through stat,
 * and the mapped files through mappedFiles(), which parses text alone and touches no file.
 */
#include "platform/open_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace ombrel::OpenFiles {

namespace {

void add(std::set<FileID>& files, const std::filesystem::path& path) {
  struct stat info {};
  // The entries under /proc are links, and stat follows them, so the pair is that of the held
  // file.
  if (::stat(path.c_str(), &info) != 0 || info.st_ino == 0) return;
  files.insert({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
}

bool isNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view nextField(std::string_view& line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const std::size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

}  // namespace

std::set<FileID> mappedFiles(std::string_view maps) {
  std::set<FileID> files;
  while (!maps.empty()) {
    const std::size_t end = maps.find('\n');
    std::string_view line = maps.substr(0, end);
    maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
    nextField(line);  // addresses
    nextField(line);  // permissions
    nextField(line);  // offset
    const std::string_view device = nextField(line);
    const std::string_view inodeText = nextField(line);
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos) continue;
    unsigned major = 0;
    unsigned minor = 0;
    std::uint64_t inode = 0;
    // Succeeds only when the whole text is a number, so "12x" is refused.
    auto parse = [](std::string_view text, auto& value, int base) {
      auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
      return error == std::errc() && stop == text.data() + text.size();
    };
    // Device numbers are hexadecimal in maps, the inode decimal; memory with no file behind it has
    // inode 0.
    if (!parse(device.substr(0, colon), major, 16) || !parse(device.substr(colon + 1), minor, 16) ||
        !parse(inodeText, inode, 10) || inode == 0) {
      continue;
    }
    // makedev gives the form stat uses in st_dev: "08:01" becomes makedev(8, 1), which is 0x801.
    files.insert({static_cast<std::uint64_t>(makedev(major, minor)), inode});
  }
  return files;
}

std::set<FileID> all(const std::filesystem::path& proc) {
  std::set<FileID> files;
  std::error_code error;
  // by-path: the file system of /proc
  for (std::filesystem::directory_iterator it(proc, error), end; !error && it != end;
       it.increment(error)) {
    if (!isNumber(it->path().filename().string())) continue;
    const std::filesystem::path process = it->path();
    add(files, process / "cwd");
    add(files, process / "root");
    // Has its own error, so an unreadable fd folder doesn't end the walk over the other processes.
    std::error_code fdError;
    // by-path: the file system of /proc
    for (std::filesystem::directory_iterator fd(process / "fd", fdError), fdEnd;
         !fdError && fd != fdEnd; fd.increment(fdError)) {
      add(files, fd->path());
    }
    std::ifstream maps(process / "maps");
    if (maps) {
      std::stringstream text;
      text << maps.rdbuf();
      files.merge(mappedFiles(text.str()));
    }
  }
  return files;
}

}  // namespace ombrel::OpenFiles
