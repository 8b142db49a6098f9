#include "bottles/bottle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/scan_fence.h"
#include "base/unicode.h"
#include "platform/file_handle.h"

namespace ombrel::BottleFile {

namespace {

// The file opened below `within` with every link on the way refused, checked before and
// after the open to be a regular file within the limit.
FileHandle openChecked(const std::filesystem::path& file, std::uint64_t limit,
                       const std::filesystem::path& within) {
  struct stat facts {};
  if (::lstat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return FileHandle();
  if (facts.st_size < 0 || static_cast<std::uint64_t>(facts.st_size) > limit) return FileHandle();

  const std::filesystem::path folder = within.empty() ? file.parent_path() : within;
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return FileHandle();
  // The file's place below the folder as written, its parts then taken below the real root.
  const std::filesystem::path relative =
      file.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return FileHandle();
  FileHandle handle =
      ScanFence{root.native() == "/" ? std::string() : root.native()}.openNoLinks(root / relative);
  if (!handle) return FileHandle();

  // The file may have been swapped between the look and the open.
  if (::fstat(handle.fd(), &facts) != 0 || !S_ISREG(facts.st_mode)) return FileHandle();
  if (facts.st_size < 0 || static_cast<std::uint64_t>(facts.st_size) > limit) return FileHandle();
  return handle;
}

// Reads to the end in buffer-sized steps; false on a read error or when the file grows
// past the limit.
bool readAll(const FileHandle& handle, std::uint64_t limit,
             const std::function<bool(Chunk)>& each) {
  std::array<std::uint8_t, bufferBytes> buffer;
  std::uint64_t total = 0;
  while (true) {
    const ssize_t count = ::read(handle.fd(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    total += static_cast<std::uint64_t>(count);
    if (total > limit) return false;
    if (!each(Chunk(buffer.data(), static_cast<std::size_t>(count)))) return false;
  }
}

bool writeAll(int fd, Chunk bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

bool read(const std::filesystem::path& file, std::uint64_t limit,
          const std::function<bool(Chunk)>& each, const std::filesystem::path& within) {
  FileHandle handle = openChecked(file, limit, within);
  if (!handle) return false;
  return readAll(handle, limit, each);
}

std::optional<std::vector<std::uint8_t>> data(const std::filesystem::path& file,
                                              std::uint64_t limit,
                                              const std::filesystem::path& within) {
  std::vector<std::uint8_t> bytes;
  const bool complete = read(
      file, limit,
      [&bytes](Chunk chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return true;
      },
      within);
  if (!complete) return std::nullopt;
  return bytes;
}

bool copy(const std::filesystem::path& source, const std::filesystem::path& destination,
          std::uint64_t limit, const std::filesystem::path& within) {
  FileHandle out(
      // by-path: the system's folders
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out) return false;
  bool copied = false;
  if (FileHandle in = openChecked(source, limit, within)) {
    copied = readAll(in, limit, [&out](Chunk chunk) { return writeAll(out.fd(), chunk); });
  }
  out.reset();
  if (!copied) ::unlink(destination.c_str());  // by-path: the system's folders
  return copied;
}

bool isDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::optional<std::filesystem::path> child(std::string_view name,
                                           const std::filesystem::path& folder) {
  std::error_code error;
  // by-path: Wine's tree inside a bottle
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (const auto& entry : entries) {
    const std::string own = entry.path().filename().string();
    if (Unicode::equalIgnoringCase(own, name)) return folder / own;
  }
  return std::nullopt;
}

}  // namespace ombrel::BottleFile
