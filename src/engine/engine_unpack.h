// Unpacking an engine archive (gzip-compressed tar) into an ".incoming-" folder with the
// system's tar, so that nothing in the archive can land or point outside that folder. tar
// runs as work of the app's own: it is killed when the app ends, however it ends.
// tar would strip a leading "/" and skip ".." members on its own, but quietly; an archive
// that tries either is refused outright instead. Owners and permission bits beyond the
// user's are never taken from the archive (nothing unpacked is writable by group or
// world, whatever the archive and the umask say), and once unpacked the folder must hold
// only folders, regular files with no hard link to a file outside it, and links whose
// destination stays inside it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_handle.h"

namespace ombrel::EngineUnpack {

inline constexpr std::string_view tar = "/usr/bin/tar";

enum class Outcome {
  unpacked,
  // tar failed (a damaged archive, a full disk); the folder may hold part of it.
  failed,
  // The archive names a member outside the folder, or unpacks to something that points
  // outside it or is no file, folder or link.
  refused,
};

struct Request {
  std::filesystem::path archive;
  // An empty folder of the app's own to unpack into, where the caller holds none; a link in
  // its place is refused.
  std::filesystem::path into{};
  // The folder a relative archive name is taken in.
  std::filesystem::path directory;
  // The program log for tar's output and errors.
  std::string log;
  // For the listing and the extraction together.
  std::chrono::milliseconds timeout;
  // Names the step in a time-out's message ("Unpacking the engine took too long.").
  std::string label;
  // Runs once the folder is held, before tar reads the archive: where a test swaps the
  // folder's name for a link, which the work must never go through.
  std::function<void()> held{};
};

// Throws what the program runner throws: a launch failure, OmbrelError::tookTooLong(label)
// when the time limit passes, CancellationError when stop is requested (tar is stopped
// either way).
Outcome unpack(const Request& request, std::stop_token stop = {}, Clock& clock = Clock::system());
// The same into the held folder (the request's into is not used): tar starts in it and the
// checks walk it through its handle.
Outcome unpack(const Request& request, const FileHandle& into, std::stop_token stop = {},
               Clock& clock = Clock::system());

// Whether every member name of a listing (one name per line, escaped as tar escapes them)
// stays inside the folder: none begins with "/" and none has a ".." piece.
bool namesStayInside(std::string_view listing);

// Whether everything under the folder is a folder, a regular file whose hard links all lie
// inside it, or a link whose destination (followed through the folder's own links) stays
// inside it, all on the folder's own mount. Links are never followed out of the folder while
// checking.
bool staysInside(const std::filesystem::path& folder);
// The same for a held folder, walked through its handle.
bool staysInside(const FileHandle& folder);

}  // namespace ombrel::EngineUnpack
