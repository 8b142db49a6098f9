// Crash reports for support: the app's own crashes saved as payload files under the logs
// folder (on Linux from systemd-coredump, where it is installed), and the recent reports of
// a system crash-report folder that concern the app, its launchers or the engine's Wine
// processes, both copied, capped and masked, into the diagnostics archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/date.h"
#include "base/redaction.h"

namespace ombrel::CrashReports {

inline constexpr std::size_t keepPayloads = 20;
inline constexpr std::size_t reportsPerExport = 20;
inline constexpr std::size_t payloadsPerExport = 20;
inline constexpr int reportDays = 14;
inline constexpr std::size_t copyBytes = 2'000'000;
inline constexpr std::size_t headBytes = 65'536;

const std::vector<std::string>& wineNames();

// logs/metrickit in the data root.
std::filesystem::path payloadFolder();

// Saves one payload as "<yyyyMMdd-HHmmss of end>-<8 hex digits of its SHA-256>.json" in the
// folder (made 0700), then keeps the newest 20; the same payload twice is one file. None on
// failure, which is logged.
std::optional<std::filesystem::path> save(std::string_view payload, const Date& end,
                                          const std::filesystem::path& folder);
// Removes the oldest payload files (by name) beyond `keep`.
void prune(const std::filesystem::path& folder, std::size_t keep);

// The executable path a report's text names: its "procPath" member, else its "Path:" line.
std::optional<std::string> executablePath(std::string_view head);
// The JSON object on the report's first line; an empty object when there is none.
nlohmann::json header(std::string_view head);
// Whether a report concerns the app, its launchers or the engine's Wine processes.
bool matches(std::string_view reportName, const nlohmann::json& header,
             const std::optional<std::string>& executablePath,
             const std::vector<std::string>& names, const std::vector<std::string>& prefixes);
// The folder's path with links resolved and as given, each followed by "/".
std::vector<std::string> pathPrefixes(const std::filesystem::path& folder);
// The matching reports of the folder modified within the last `days` (and at most a day
// ahead), newest first.
std::vector<std::filesystem::path> recentReports(const std::filesystem::path& folder,
                                                 const Date& now, int days,
                                                 const std::vector<std::string>& names,
                                                 const std::vector<std::string>& prefixes);

struct Copy {
  // "crash/<name>" or "metrickit/<name>", not yet masked.
  std::string path;
  std::string text;
};
// The newest 20 matching reports (newest first) and the newest 20 saved payloads (oldest
// first), each capped at copyBytes and masked.
std::vector<Copy> collect(const Date& now, const std::optional<std::filesystem::path>& reports,
                          const std::filesystem::path& payloads,
                          const std::filesystem::path& engines, const Redaction& redaction);

// One crash of systemd-coredump's list: the entry as it was listed, its time and program.
struct Dump {
  std::string payload;
  Date end;
  std::string executable;
};
// The entries of "coredumpctl --json=short list" output whose executable is `executable`;
// anything that is no such list gives none.
std::vector<Dump> parseDumpList(std::string_view text, std::string_view executable);
// The entries whose executable lies under one of the prefixes: the engines' Wine loaders,
// which every Windows game runs as.
std::vector<Dump> parseEngineDumps(std::string_view text, const std::vector<std::string>& prefixes);

// systemd-coredump's list tool; none where it isn't installed.
std::optional<std::filesystem::path> collector();
// Runs "coredumpctl --json=short list" through the program runner (time-limited) and gives
// its output; none when coredumpctl is not installed, fails or is stopped. `tool` stands in
// for the installed one in tests.
std::optional<std::string> systemDumpList(std::stop_token stop = {},
                                          std::optional<std::filesystem::path> tool = collector());

// logs/system-reports in the data root: the engine's crashes written as reports.
std::filesystem::path systemReportsFolder();
// The system reports the export reads: that folder where systemd-coredump is installed.
std::optional<std::filesystem::path> systemReports();
// Writes the crash as "<program>-<yyyy-MM-dd-HHmmss>-<pid>.crash" (made 0700), a header line
// naming the program and its path, dated at the crash; the same crash twice is one file.
std::optional<std::filesystem::path> saveReport(const Dump& dump, const std::filesystem::path& folder);

// Once until stop(), off the main thread: saves every crash of the app the system's crash
// collector still holds, and the engine's crashes as system reports. `list` stands in for
// the collector in tests.
void start(std::function<std::optional<std::string>(std::stop_token)> list = {});
// Stops the collection and waits for it; start() may run again afterwards.
void stop();

}  // namespace ombrel::CrashReports
