// The files of run history: run-reports.json (the reports, the waiting question, the ask
// marks) and run-changes.json (the recent plays of every game), read leniently so that one
// damaged record never loses the rest.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/ports/run_reports.h"

namespace ombrel {

namespace RunRecords {

// Reading a record throws DecodingError when it can't be read; the file readers below drop
// such a record and keep the rest.
nlohmann::json encode(const RunContext& context);
RunContext decodeContext(const nlohmann::json& json);
nlohmann::json encode(const RunQuestion& question);
RunQuestion decodeQuestion(const nlohmann::json& json);
nlohmann::json encode(const RunReport& report);
RunReport decodeReport(const nlohmann::json& json);
nlohmann::json encode(const RunSession& session);
RunSession decodeSession(const nlohmann::json& json);
nlohmann::json encode(const RunExtras& extras);
RunExtras decodeExtras(const nlohmann::json& json);

// The standard 36-character form in upper case, as the stores write ids; reading takes
// either case.
std::string uuidText(const UUID& id);
std::optional<UUID> uuidFromText(const std::string& text);

// The whole of run-reports.json. Anything but an object throws DecodingError.
nlohmann::json encode(const RunReports& reports);
RunReports decodeReports(const nlohmann::json& json);

// A copy with every game id that the table maps to another id replaced by it; the same
// record when none does.
RunReports applyingAliases(const RunReports& reports,
                           const std::map<std::string, std::string>& aliases);

// "run-reports.json" in the data root.
std::filesystem::path reportsFile();

}  // namespace RunRecords

// The recent plays of every game, newest first, and the end of the bad play whose change
// card the player dismissed.
struct RunSessionLog {
  static constexpr std::int64_t currentSchema = 1;
  static constexpr std::size_t sessionsPerGame = 12;
  static constexpr std::size_t maxGames = 60;

  std::int64_t schema = currentSchema;
  std::map<std::string, std::vector<RunSession>> games{};
  std::map<std::string, Date> dismissed{};
  bool operator==(const RunSessionLog&) const = default;

  // "run-changes.json" in the data root.
  static std::filesystem::path fileURL();

  // First in its game's list, within the limits; does not sort.
  void add(const RunSession& session);
  // Keeps the 60 games whose newest plays are latest.
  void trim();
  // A copy with every id the table maps to another one replaced; the same log when none is.
  RunSessionLog remapped(const std::map<std::string, std::string>& aliases) const;

  static nlohmann::json encode(const RunSessionLog& log);
  // Lenient inside an object; anything else throws DecodingError.
  static RunSessionLog decode(const nlohmann::json& json);
};

}  // namespace ombrel
