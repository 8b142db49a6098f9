// The DLLs a program lacked, read from the engine loader's error lines in a program log:
// "import_dll Library X (which is needed by L"…") not found" names a missing DLL and the
// program that needed it, "status c0000135" a program that failed to start for want of one.
// Only root causes are reported: a DLL that is missing because one of its own dependencies is
// missing is left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::MissingLibraries {

struct Report {
  // Normalised DLL names (lower case, with extension), unique, in order of first appearance.
  std::vector<std::string> names;
  // Program file names (lower case) that failed to start, unique, in order of appearance.
  std::vector<std::string> failedPrograms;

  static Report empty() { return {}; }
  bool operator==(const Report&) const = default;
};

// Read window of the missing-files evidence.
inline constexpr std::int64_t evidenceWindow = 1'000'000;
// Read window of the scan after a game ended quickly.
inline constexpr std::int64_t quickExitWindow = 250'000;
// Only games that ended sooner than this are scanned after play.
inline constexpr std::chrono::seconds quickExitLimit{20};
inline constexpr std::size_t maxLineLength = 2000;
inline constexpr std::size_t maxNameLength = 64;
inline constexpr std::size_t maxReported = 8;

// The report of a log file: the whole file, or, when it is larger than two windows, its
// first and last `window` bytes (a window below 1 counts as 1). A symbolic link, a folder,
// an empty or unreadable file give the empty report.
Report read(const std::filesystem::path& log, std::int64_t window);

Report scan(std::string_view text);

// The text as a DLL name in lower case: 1 to 64 bytes of ASCII letters, digits, "+", "-",
// "." and "_", starting with a letter or digit, holding a "." but not ending with one and
// no "..".
std::optional<std::string> dllName(std::string_view text);
// The last part of a Windows or Unix path, lower-cased, when it is at most 260 bytes long.
std::optional<std::string> programName(std::string_view path);
// A DLL name already in its normalised form.
bool isDLLName(std::string_view text);

}  // namespace ombrel::MissingLibraries
