/*
 * Turns the inputs a capture leaves in its folder into finished files, both for a capture that
 * ends normally and for one left behind by an earlier run. recording.json carries the client log's
 * identity and byte position; finishing reads on from there, writes the cleaned files, computes
 * the summary from them and removes recording.json last. The presence of that file therefore marks
 * a folder as unfinished. The leftover pass looks for this mark and skips folders in two
 * process-wide tables, each behind its own mutex: captures being recorded and folders already
 * being finished. A capture must be in the first table before such a pass meets its
 * recording.json, or it is finished while still running.
 */
#include "play/capture_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/data_folders.h"
#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/read_at.h"
#include "base/utf8.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "play/frame_statistics.h"
#include "play/hud_lines.h"

namespace ombrel::PerformanceCapture {

namespace {

// Capture files are the app's own; these caps only keep a damaged one from filling memory.
constexpr std::uint64_t rawCap = 512ull * 1024 * 1024;
// Applied to each log file separately, so a log read across its three files can reach 768 MiB.
constexpr std::uint64_t clientLogCap = 256ull * 1024 * 1024;

// Guards `active`: the captures this run records into, by folder path.
std::mutex activeLock;
// Allocated once and never deleted, so the map still exists when the exit handler reads it,
// whatever order static objects are destroyed in. Hold activeLock for as long as the reference is
// used.
std::map<std::string, std::int32_t>& active() {
  static auto* captures = new std::map<std::string, std::int32_t>();
  return *captures;
}

// Guards `claims`: the folders a leftover pass is finishing now.
std::mutex claimsLock;
std::set<std::string>& claims() {
  static auto* folders = new std::set<std::string>();
  return *folders;
}

// Accepts integers of zero or more, in either of the parser's integer forms: 5 is taken, while -5,
// 5.0, "5" and null give none.
std::optional<std::uint64_t> unsignedValue(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// Writes the whole file in place (not atomically) inside the held folder; false when it can't.
bool replaceFileAt(const std::optional<FileHandle>& folder, std::string_view name,
                   std::string_view bytes) {
  // A folder that could not be held ends here as an ordinary failure, so callers need no check of
  // their own.
  if (!folder) return false;
  std::error_code error;
  const std::optional<FileHandle> file =
      OwnFile::openAt(*folder, name,
                      {.access = OwnFile::Access::readWrite,
                       .create = true,
                       .foreign = OwnFile::Foreign::replace,
                       .truncate = true},
                      error);
  return file && file->write(bytes);
}

std::optional<std::string> readOwn(const std::filesystem::path& path, std::uint64_t cap) {
  std::error_code error;
  return OwnFile::readText(path, cap, error);
}

}  // namespace

std::string Recording::encoded() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (clientLog) object["clientLog"] = *clientLog;
  object["offset"] = offset;
  if (inode) object["inode"] = *inode;
  if (end) object["end"] = *end;
  if (stream) object["stream"] = *stream;
  if (streamStarted) object["streamStarted"] = *streamStarted;
  // The replace handler swaps invalid UTF-8 for U+FFFD. A log path may hold any bytes, and the
  // default handler would throw on them.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Recording> Recording::decoded(std::string_view text) {
  const std::optional<nlohmann::json> object = JSONRead::object(text);
  if (!object) return std::nullopt;
  Recording recording;
  const std::optional<std::uint64_t> offset = unsignedValue(JSONRead::member(*object, "offset"));
  if (!offset) return std::nullopt;
  recording.offset = *offset;
  bool good = true;
  // Null leaves the field unset, but a value of the wrong type clears `good`. The lambda can't
  // return from the outer function, so that flag is tested once at the end.
  const auto optionalUnsigned = [&](const char* key, std::optional<std::uint64_t>& into) {
    const nlohmann::json& value = JSONRead::member(*object, key);
    if (value.is_null()) return;
    into = unsignedValue(value);
    if (!into) good = false;
  };
  optionalUnsigned("inode", recording.inode);
  optionalUnsigned("end", recording.end);
  optionalUnsigned("streamStarted", recording.streamStarted);
  if (const nlohmann::json& log = JSONRead::member(*object, "clientLog"); !log.is_null()) {
    if (!log.is_string()) return std::nullopt;
    recording.clientLog = log.get<std::string>();
  }
  if (const nlohmann::json& stream = JSONRead::member(*object, "stream"); !stream.is_null()) {
    const std::optional<std::int64_t> pid = JSONRead::integer(stream);
    // Checked before the narrowing cast, which would otherwise turn 2147483648 into a different
    // process id.
    if (!pid || *pid < INT32_MIN || *pid > INT32_MAX) return std::nullopt;
    recording.stream = static_cast<std::int32_t>(*pid);
  }
  if (!good) return std::nullopt;
  return recording;
}

std::optional<Recording> recording(const std::filesystem::path& folder) {
  const std::optional<std::string> text = readOwn(folder / "recording.json", 1024 * 1024);
  if (!text) return std::nullopt;
  return Recording::decoded(*text);
}

void writeRecording(const Recording& recording, const std::filesystem::path& folder) {
  try {
    Paths::writeOwnFile(folder / "recording.json", recording.encoded());
  } catch (const std::exception&) {
    // Best-effort: the capture goes on; finishing reads what the folder holds.
  }
}

// Zero means either an empty file or one that can't be examined; callers can't tell the two apart.
std::uint64_t fileSize(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// A rename within a file system keeps the inode, so this number still finds a log after it has
// been rotated to ".1" or ".2".
std::optional<std::uint64_t> inode(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_ino);
}

// Finds the file the recording began in, reads it from the offset, then reads each newer file from
// its start. With offset 1000 and the inode now at ".1", the result is ".1" from byte 1000 on,
// followed by the current log from byte 0 up to `end` when that is set.
std::string clientLogData(const std::filesystem::path& clientLog, const Recording& since) {
  const std::vector<std::filesystem::path> candidates{
      clientLog, std::filesystem::path(clientLog.string() + ".1"),
      std::filesystem::path(clientLog.string() + ".2")};
  std::size_t recorded = 0;
  // When no candidate matches, `recorded` stays 0 and just the current log is read. Its inode then
  // differs from the recorded one, so it is read from byte 0.
  if (since.inode) {
    for (std::size_t at = 0; at < candidates.size(); ++at) {
      if (inode(candidates[at]) == since.inode) {
        recorded = at;
        break;
      }
    }
  }
  std::string data;
  // Walks from the oldest needed file down to the current one, for example 2, 1, 0. Testing before
  // decrementing keeps the unsigned index from wrapping below zero.
  for (std::size_t at = recorded + 1; at-- > 0;) {
    const std::filesystem::path& file = candidates[at];
    std::error_code error;
    const std::optional<FileHandle> handle = OwnFile::open(file, {}, error);
    if (!handle) continue;
    struct stat info {};
    std::uint64_t size = ::fstat(handle->fd(), &info) == 0
                             ? static_cast<std::uint64_t>(info.st_size)
                             : 0;
    // The offset means something only in the file it was measured in. Another file, or the same
    // one cut shorter than the offset (1200 bytes against 5000), is read from the beginning.
    const bool madeOn =
        !since.inode || static_cast<std::uint64_t>(info.st_ino) == *since.inode;
    const std::uint64_t start = madeOn && size >= since.offset ? since.offset : 0;
    // `end` was measured on the current log, so it limits that file alone. It is raised to `start`
    // first: with start 300 and end 200, the size becomes 300 and the check below skips the file.
    if (at == 0 && since.end) {
      const std::uint64_t stop = std::max(*since.end, start);
      if (stop < size) size = stop;
    }
    // Also keeps the unsigned subtraction below from wrapping.
    if (size <= start) continue;
    const std::uint64_t length = std::min<std::uint64_t>(size - start, clientLogCap);
    if (auto bytes = readAt(handle->fd(), start, static_cast<std::size_t>(length)))
      data += *bytes;
  }
  return data;
}

Summary finish(const std::filesystem::path& folder, const Recording& recording,
               const Options& options, std::string_view zone) {
  // Files go through the folder held as the app's own, never through a link in its place.
  std::error_code heldError;
  // Without a held folder, the steps that go through it are skipped, but the summary is still
  // computed and returned.
  const std::optional<FileHandle> held =
      DataFolders::openPath(folder, OwnFile::Create::no, heldError);
  const auto removeHere = [&](const char* name) {
    if (held) ::unlinkat(held->fd(), name, 0);
  };
  // The raw stream goes only once its clean copy is written, so it is never lost.
  std::error_code rawError;
  if (const std::optional<std::string> raw =
          held ? OwnFile::readTextAt(*held, "hud.raw", rawCap, rawError) : std::nullopt) {
    const std::string decoded = lossyUTF8(*raw);
    std::string cleaned;
    // Keeps the lines that open a JSON object, one per line, and drops whatever else the stream
    // printed.
    for (std::string_view line : lines(decoded)) {
      if (line.front() != '{') continue;
      cleaned += line;
      cleaned += '\n';
    }
    if (replaceFileAt(held, "hud.ndjson", cleaned)) removeHere("hud.raw");
  }
  if (recording.clientLog) {
    const std::string data = clientLogData(*recording.clientLog, recording);
    replaceFileAt(held, "frames.log", stampLines(lossyUTF8(data), zone).text);
  }
  // Computed from what is on disk, so it has to come after both cleaned files are written.
  const Summary made = summary(folder, options);
  if (const std::optional<std::string> text = made.encoded()) {
    try {
      Paths::writeOwnFile(folder / "summary.json", *text);
    } catch (const std::exception&) {
      // No new summary: the capture is then not listed.
    }
  }
  // Done last: a crash before this point leaves the mark, and a later pass finishes the folder
  // again. If hud.raw was already removed by then, the existing hud.ndjson is kept and used. The
  // mark goes even when summary.json couldn't be written, so that folder is not retried.
  removeHere("recording.json");
  return made;
}

std::vector<std::filesystem::path> finishLeftovers(const std::filesystem::path& root,
                                                   const Options& options) {
  std::vector<std::string> names;
  std::error_code error;
  // Listed through the captures' folder held as the app's own: a link in its place is
  // refused, so nothing it points at is finished or removed.
  const std::optional<FileHandle> held = DataFolders::openPath(root, OwnFile::Create::no, error);
  if (!held) return {};
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    if (entry.kind == OwnFile::FolderEntry::Kind::folder && !entry.name.starts_with('.'))
      names.push_back(entry.name);
  }
  // Directory order is unspecified; sorting makes the pass and its result repeatable.
  std::sort(names.begin(), names.end());
  std::vector<std::filesystem::path> finished;
  for (const std::string& name : names) {
    const std::filesystem::path folder = root / name;
    const std::string key = folder.string();
    {
      // Claimed before recording.json is read, so two passes running at once can't finish the same
      // folder. A failed insert means another pass holds it.
      std::scoped_lock lock(claimsLock);
      if (!claims().insert(key).second) continue;
    }
    const auto release = [&] {
      std::scoped_lock lock(claimsLock);
      claims().erase(key);
    };
    const std::optional<Recording> left = recording(folder);
    // No readable recording means the folder is already finished or can't be resumed; an active
    // one belongs to a capture still running.
    if (!left || isActive(folder)) {
      release();
      continue;
    }
    // Linux has no system-log stream of the overlay, so no capture starts one and a leftover
    // recording has no stream of ours to stop.
    finish(folder, *left, options, "");
    finished.push_back(folder);
    release();
  }
  return finished;
}

// Adding a folder again replaces its stream id. The key is the path's text, so later calls must
// spell the path the same way.
void addActive(const std::filesystem::path& folder, std::int32_t stream) {
  std::scoped_lock lock(activeLock);
  active()[folder.string()] = stream;
}

void removeActive(const std::filesystem::path& folder) {
  std::scoped_lock lock(activeLock);
  active().erase(folder.string());
}

bool isActive(const std::filesystem::path& folder) {
  std::scoped_lock lock(activeLock);
  return active().contains(folder.string());
}

void stopStreamsAtExit() {
  std::map<std::string, std::int32_t> copy;
  {
    // Copies the map so that the file work below runs without the lock.
    std::scoped_lock lock(activeLock);
    copy = active();
  }
  for (const auto& [path, stream] : copy) {
    std::optional<Recording> noted = recording(path);
    // A folder without a readable recording is passed over, so a finished capture doesn't get a
    // new recording.json and look unfinished.
    if (!noted) continue;
    // With offset 4000 and a log of 9000 bytes now, the next pass reads 5000 bytes, and lines a
    // later run appends stay out of this capture.
    noted->end = noted->clientLog ? std::optional(fileSize(*noted->clientLog)) : std::nullopt;
    writeRecording(*noted, path);
  }
}

}  // namespace ombrel::PerformanceCapture
