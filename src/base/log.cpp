/*
 * Turns a log call into one line of JSON and hands it to the system log, when that is enabled for
 * the category, and, for info and error entries, to the event log file. write drives this: line
 * builds the text through the small append helpers, then append puts it in the file, shifting
 * older files aside when the limit would be passed. append and rotate take no lock themselves;
 * write holds eventLogLock around append. File-system errors cost a line at most and never reach
 * the caller.
 */
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <mutex>

#include "base/app_removing.h"
#include "base/brand.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "platform/file_handle.h"
#include "platform/folders.h"
#include "platform/mount_bounds.h"
#include "platform/own_file.h"
#include "platform/system_log.h"

namespace ombrel::Log {

namespace fs = std::filesystem;

namespace {

// Guards appending to the event log file and rotating it, and nothing else. Never
// destroyed, so entries logged while the process ends are still serialised.
std::mutex& eventLogLock() {
  // Created on first use, so entries logged during static initialisation elsewhere find it ready.
  static auto* lock = new std::mutex();
  return *lock;
}

// A removal in the platform layer that leaves another mount's folder reports it here, as
// soon as the log is loaded, before any removal can run.
[[maybe_unused]] const bool reportsWhatRemovalsLeave = [] {
  // The report goes through write and takes eventLogLock, so a removal must not run on a thread
  // that already holds that lock.
  OwnFile::setLeftOnAnotherMount([](const fs::path& left) {
    error("storage", "removal.left-another-mount", {{"path", left}});
  });
  return true;
}();

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends text as a quoted JSON string. Valid multi-byte sequences pass unchanged and each
// malformed run becomes one replacement character. The loop relies on malformed being at least 1
// when the length is 0, or it would never advance.
void appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t malformed = 0;
      std::size_t length = utf8SequenceLength(text.substr(i), malformed);
      if (length > 0) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        out.append(kReplacement);
        i += malformed;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// The text of a non-finite number: "nan", "inf" or "-inf".
std::string_view nonFiniteText(long double number) {
  // NaN has to be tested first: it compares false with 0 and would come out as "inf".
  if (std::isnan(number)) return "nan";
  return number < 0 ? "-inf" : "inf";
}

// The fewest digits that read back as the same double: 0.1 gives "0.1" and 1.0 gives "1". Empty
// when the conversion fails.
std::string shortestDouble(double number) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

void appendValue(std::string& out, const Value& value) {
  const Value::Storage& storage = value.storage();
  if (const auto* text = std::get_if<std::string>(&storage)) {
    appendString(out, *text);
  } else if (const auto* flag = std::get_if<bool>(&storage)) {
    out += *flag ? "true" : "false";
  } else if (const auto* integer = std::get_if<std::int64_t>(&storage)) {
    out += std::to_string(*integer);
  } else if (const auto* number = std::get_if<double>(&storage)) {
    // JSON has no number for these, so they are written as quoted text.
    if (!std::isfinite(*number)) {
      appendString(out, nonFiniteText(*number));
    } else if (std::string digits = shortestDouble(*number); !digits.empty()) {
      out += digits;
    } else {
      out += "null";
    }
  } else {
    out += "null";
  }
}

void appendMember(std::string& out, std::string_view key, const Value& value) {
  // out starts as "{", so a size of 1 means no member has been written yet and no comma is due.
  if (out.size() > 1) out += ',';
  appendString(out, key);
  out += ':';
  appendValue(out, value);
}

// The keys line writes itself. Keep the two in step, or a field could repeat a key within one
// object.
bool isReserved(std::string_view key) {
  return key == "t" || key == "lvl" || key == "cat" || key == "event";
}

SystemLog::Type systemLogType(Level level) {
  switch (level) {
    case Level::debug:
      return SystemLog::Type::debug;
    case Level::info:
      return SystemLog::Type::standard;
    case Level::error:
      return SystemLog::Type::error;
  }
  return SystemLog::Type::standard;
}

// Adds to the whole name instead of replacing the extension: "ombrel.jsonl" becomes
// "ombrel.jsonl.1".
fs::path withSuffix(const fs::path& file, std::string_view suffix) {
  std::string name = file.string();
  name += suffix;
  return fs::path(name);
}

}  // namespace

// The description is itself stored as text and escaped again when written: a list holding a reads
// ["a"] here and "[\"a\"]" in the log line.
std::string Value::elementDescription(const Value& value) {
  const Storage& storage = value.storage();
  if (const auto* text = std::get_if<std::string>(&storage)) {
    std::string quoted;
    appendString(quoted, *text);
    return quoted;
  }
  if (const auto* flag = std::get_if<bool>(&storage)) return *flag ? "true" : "false";
  if (const auto* integer = std::get_if<std::int64_t>(&storage)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&storage)) {
    if (!std::isfinite(*number)) return std::string(nonFiniteText(*number));
    return shortestDouble(*number);
  }
  return "nil";
}

std::string Value::describeFloating(long double number, bool single) {
  if (!std::isfinite(number)) return std::string(nonFiniteText(number));
  char buffer[128];
  // A float is narrowed back first so that 0.1f reads "0.1"; as a long double it would show the
  // extra digits of its binary value.
  auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(number))
                       : std::to_chars(buffer, buffer + sizeof buffer, number);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

std::string line(Level level, std::string_view category, std::string_view event,
                 const Fields& fields, const Date& at) {
  std::string out = "{";
  appendMember(out, "t", Value(at.iso8601()));
  appendMember(out, "lvl", Value(rawValue(level)));
  appendMember(out, "cat", Value(category));
  appendMember(out, "event", Value(event));
  for (const auto& [key, value] : fields) {
    if (!isReserved(key)) appendMember(out, key, value);
  }
  out += '}';
  return out;
}

fs::path fileURL() { return Paths::logs() / fileName; }

void append(std::string_view text, const fs::path& file, std::int64_t limit) {
  // Only a regular file of ours, in a folder of ours: a FIFO in its place would hold every
  // caller, a link (at the file or a folder on the way) would send the app's lines into the
  // player's files.
  std::error_code error;
  // A bare file name has an empty parent path, which stands for the current folder.
  const std::optional<FileHandle> folder =
      Paths::ownFolder(file.has_parent_path() ? file.parent_path() : fs::path("."),
                       OwnFile::Create::yes, error);
  if (!folder) return;
  const std::string name = file.filename().string();
  const OwnFile::Options options{.access = OwnFile::Access::append, .create = true};
  std::optional<FileHandle> out = OwnFile::openAt(*folder, name, options, error);
  if (!out) return;
  struct stat info {};
  // An empty file is never rotated, so a line longer than the limit still gets written instead of
  // shifting empty files along.
  if (::fstat(out->fd(), &info) == 0 && info.st_size >= 1) {
    // size + length > limit, without overflow.
    auto size = static_cast<std::int64_t>(info.st_size);
    auto length = static_cast<std::int64_t>(text.size());
    // With limit 100 and size 60, a line of 40 bytes still fits (60 > 60 is false), while 41 bytes
    // rotate (60 > 59). The test for a negative limit comes first so that the subtraction can't
    // overflow.
    if (limit < 0 || size > limit - length) {
      out->reset();
      // Oldest first: moving the current file to ".1" before ".1" has moved to ".2" would
      // overwrite it. A missing older file just makes its step fail, which is harmless.
      const std::string newer = name + ".1";
      const std::string older = name + ".2";
      ::unlinkat(folder->fd(), older.c_str(), 0);
      ::renameat(folder->fd(), newer.c_str(), folder->fd(), older.c_str());
      ::renameat(folder->fd(), name.c_str(), folder->fd(), newer.c_str());
      // Opened by name again, because the earlier handle belonged to the file now called ".1".
      out = OwnFile::openAt(*folder, name, options, error);
      if (!out) return;
    }
  }
  [[maybe_unused]] ssize_t written = ::write(out->fd(), text.data(), text.size());
}

// The same shift as in append, but whatever the size, and without creating a missing folder. A
// caller must keep it from running alongside append on the same file.
void rotate(const fs::path& file) {
  // Through the held folder, as append writes: a link in the folder's place is never followed.
  std::error_code error;
  const std::optional<FileHandle> folder =
      Paths::ownFolder(file.has_parent_path() ? file.parent_path() : fs::path("."),
                       OwnFile::Create::no, error);
  if (!folder) return;
  const std::string name = file.filename().string();
  const std::string newer = withSuffix(name, ".1").string();
  const std::string older = withSuffix(name, ".2").string();
  ::unlinkat(folder->fd(), older.c_str(), 0);
  ::renameat(folder->fd(), newer.c_str(), folder->fd(), older.c_str());
  ::renameat(folder->fd(), name.c_str(), folder->fd(), newer.c_str());
}

void write(Level level, std::string_view category, std::string_view event, const Fields& fields) {
  try {
    // Built before the lock is taken to keep the lock short, so lines from different threads may
    // land slightly out of time order.
    std::string text = line(level, category, event, fields, Date::now());

    std::shared_ptr<SystemLog> systemLog = SystemLog::shared();
    SystemLog::Type type = systemLogType(level);
    if (systemLog && systemLog->isEnabled(Brand::bundleID, category, type)) {
      systemLog->emit(
          SystemLog::Entry{Brand::bundleID, std::string(category), type, std::string(event), text});
    }

    // append creates a missing folder and file, so a line written during the app's removal could
    // bring back what was just deleted.
    if (level == Level::debug || AppRemoving::underway()) return;
    text += '\n';
    // Covers the size check, the shift and the write together; otherwise two threads could both
    // find the file full and rotate twice, losing an older file early.
    std::scoped_lock lock(eventLogLock());
    append(text, fileURL(), fileLimit);
  } catch (...) {
    // Logging never fails its caller.
  }
}

}  // namespace ombrel::Log
