#include "engine/engine_unpack.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/shell.h"
#include "platform/clock.h"
#include "platform/contained_file.h"
#include "platform/file_handle.h"
#include "platform/folders.h"
#include "platform/mount_bounds.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/process.h"

namespace ombrel::EngineUnpack {

namespace fs = std::filesystem;

namespace {

// A legitimate engine lists a few thousand names; far more than this is no engine.
constexpr std::size_t maxListingBytes = 64 * 1024 * 1024;

bool nameStaysInside(std::string_view name) {
  if (name.starts_with("/")) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

enum class Listing { inside, outside, failed };

// Lists the archive's member names as written (leading "/" kept) and checks each as it
// arrives, stopping tar at the first that would leave the folder.
Listing listMembers(const Request& request, Clock::Duration deadline, std::stop_token stop,
                    Clock& clock) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  FileHandle readEnd(fds[0]);
  FileHandle writeEnd(fds[1]);
  std::optional<FileHandle> log = Shell::openLog(
      request.log,
      Shell::logHeader(std::string(tar), {"--list", request.archive.string()}, request.label),
      true);
  Process process = Process::start({
      .executable = std::string(tar),
      .arguments = {"--list", "--absolute-names", "--quoting-style=escape", "-zf",
                    request.archive.string()},
      .directory = request.directory,
      .standardOutput = writeEnd.fd(),
      .standardError = log ? log->fd() : -1,
      .lifetime = ChildLifetime::endsWithApp,
  });
  writeEnd.reset();

  auto end = [&](auto error) {
    Shell::stop(process, Shell::runGrace);
    throw error;
  };
  std::string pending;
  std::size_t total = 0;
  for (;;) {
    if (stop.stop_requested()) end(CancellationError());
    if (clock.now() >= deadline) end(OmbrelError::tookTooLong(request.label));
    pollfd ready{readEnd.fd(), POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(Shell::runPollInterval.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[65536];
    ssize_t got = ::read(readEnd.fd(), buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t lineEnd;
    while ((lineEnd = pending.find('\n')) != std::string::npos) {
      bool inside = nameStaysInside(std::string_view(pending).substr(0, lineEnd));
      pending.erase(0, lineEnd + 1);
      if (!inside || total > maxListingBytes) {
        Shell::stop(process, Shell::runGrace);
        return Listing::outside;
      }
    }
  }
  if (!pending.empty() && !nameStaysInside(pending)) {
    Shell::stop(process, Shell::runGrace);
    return Listing::outside;
  }
  // The output is closed; tar is about to end.
  for (;;) {
    if (std::optional<ExitStatus> status = process.exitStatus()) {
      return status->rawValue() == 0 ? Listing::inside : Listing::failed;
    }
    if (stop.stop_requested()) end(CancellationError());
    if (clock.now() >= deadline) end(OmbrelError::tookTooLong(request.label));
    clock.sleep(Shell::runPollInterval, stop);
  }
}

}  // namespace

bool namesStayInside(std::string_view listing) {
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    if (!nameStaysInside(listing.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

namespace {

// Far deeper than any engine's tree.
constexpr std::size_t deepestFolder = 256;

using Linked = std::map<std::pair<dev_t, ino_t>, std::pair<nlink_t, nlink_t>>;

// As many links as the system follows in one lookup.
constexpr int mostLinkHops = 40;

std::deque<std::string> piecesOf(std::string_view text) {
  std::deque<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

fs::path joined(const std::vector<std::string>& pieces) {
  fs::path path;
  for (const std::string& piece : pieces) path /= piece;
  return path;
}

// Whether the link's destination, taken from the folder the link lies in (at, its pieces
// below the root), ends inside the root: the tree's own links on the way are followed as the
// system would follow them, looked up through the held root, and what doesn't exist is taken
// as plain names.
bool destinationStaysInside(const FileHandle& root, std::vector<std::string> at,
                            const std::string& destination) {
  if (destination.empty() || destination.front() == '/') return false;
  std::deque<std::string> pending = piecesOf(destination);
  int hops = 0;
  bool lookedUp = true;
  while (!pending.empty()) {
    const std::string piece = std::move(pending.front());
    pending.pop_front();
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    if (lookedUp) {
      std::error_code error;
      const std::optional<FileHandle> folder =
          OwnFile::openFolderWithin(root, joined(at), OwnFile::Create::no, error);
      if (!folder) return false;
      struct stat info {};
      if (::fstatat(folder->fd(), piece.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        lookedUp = false;
      } else if (S_ISLNK(info.st_mode)) {
        const std::optional<std::string> next = ContainedFile::readLink(*folder, piece, error);
        if (++hops > mostLinkHops || !next || next->empty() || next->front() == '/') return false;
        std::deque<std::string> inner = piecesOf(*next);
        pending.insert(pending.begin(), inner.begin(), inner.end());
        continue;
      } else if (!S_ISDIR(info.st_mode)) {
        lookedUp = false;
      }
    }
    at.push_back(piece);
  }
  return true;
}

// Checks every entry below the held folder, each subfolder opened from the one above it
// without following a link or crossing into another mount, so nothing put in a folder's
// place meanwhile is walked. at holds the folder's pieces below the root.
bool entriesStayInside(const FileHandle& root, const FileHandle& folder,
                       std::vector<std::string>& at, Linked& linked) {
  if (at.size() > deepestFolder) return false;
  std::error_code error;
  const std::optional<std::vector<OwnFile::FolderEntry>> entries = OwnFile::list(folder, error);
  if (!entries) return false;
  for (const OwnFile::FolderEntry& entry : *entries) {
    struct stat info {};
    if (::fstatat(folder.fd(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
      const std::optional<std::string> destination =
          ContainedFile::readLink(folder, entry.name, error);
      if (!destination || !destinationStaysInside(root, at, *destination)) return false;
      continue;
    }
    // A folder or file bound in from elsewhere is no part of what was unpacked.
    if (!OwnFile::openOnSameMount(folder.fd(), entry.name, O_PATH)) return false;
    if (S_ISDIR(info.st_mode)) {
      const std::optional<FileHandle> inner =
          OwnFile::openFolderAt(folder, entry.name, error, OwnFile::Mounts::refuse);
      if (!inner) return false;
      at.push_back(entry.name);
      const bool inside = entriesStayInside(root, *inner, at, linked);
      at.pop_back();
      if (!inside) return false;
      continue;
    }
    if (!S_ISREG(info.st_mode)) return false;
    if ((info.st_mode & (S_ISUID | S_ISGID)) != 0) return false;
    if (info.st_nlink > 1) {
      auto& [links, found] = linked[{info.st_dev, info.st_ino}];
      links = info.st_nlink;
      ++found;
    }
  }
  return true;
}

}  // namespace

bool staysInside(const fs::path& folder) {
  const FileHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return held && staysInside(held);
}

bool staysInside(const FileHandle& folder) {
  if (!folder) return false;
  // Hard-linked files by device and inode: their link count and the links found here.
  Linked linked;
  std::vector<std::string> at;
  if (!entriesStayInside(folder, folder, at, linked)) return false;
  for (const auto& [file, counts] : linked) {
    if (counts.second != counts.first) return false;
  }
  return true;
}

Outcome unpack(const Request& request, std::stop_token stop, Clock& clock) {
  // Held from here on: tar unpacks into this folder and the checks read it, whatever takes its
  // name meanwhile. A link in its place is refused.
  std::error_code error;
  const std::optional<FileHandle> into = OwnFile::openFolder(request.into, error);
  if (!into) return Outcome::failed;
  return unpack(request, *into, std::move(stop), clock);
}

Outcome unpack(const Request& request, const FileHandle& into, std::stop_token stop, Clock& clock) {
  std::error_code error;
  if (request.held) request.held();
  // tar works in the held folder, so a relative archive name is made whole first.
  Request resolved = request;
  resolved.archive = fs::absolute(request.directory / request.archive, error);
  if (error) return Outcome::failed;
  // The listing and the extraction share the one time limit.
  const Clock::Duration deadline = clock.now() + request.timeout;
  switch (listMembers(resolved, deadline, stop, clock)) {
    case Listing::outside:
      return Outcome::refused;
    case Listing::failed:
      return Outcome::failed;
    case Listing::inside:
      break;
  }
  const Clock::Duration left = deadline - clock.now();
  if (left <= Clock::Duration::zero()) throw OmbrelError::tookTooLong(request.label);
  std::int32_t status = Shell::run(std::string(tar),
                                   {.arguments = {"--no-same-owner", "--no-same-permissions",
                                                  "-xzf", resolved.archive.string(), "-C", "."},
                                    // The child enters the held folder before it becomes tar.
                                    .directoryFolder = into.fd(),
                                    .lifetime = ChildLifetime::endsWithApp},
                                   request.log, std::chrono::ceil<std::chrono::milliseconds>(left),
                                   request.label, stop, clock);
  if (status != 0) return Outcome::failed;
  if (!staysInside(into)) return Outcome::refused;
  // The umask, which tar applies, may leave the archive's group and world write in place.
  removeSharedWrite(into);
  return Outcome::unpacked;
}

}  // namespace ombrel::EngineUnpack
