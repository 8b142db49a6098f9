// A tuning session records, for one play of one game, what the engine compiled and how the
// frames went, and keeps it as a folder the player can send with a support request. These are
// its places, its plan file and the values the model keeps while a session is live; the
// folder's format belongs to the writer, which performance capture sets in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/redaction.h"
#include "core/game.h"
#include "core/preferences.h"
#include "core/tuning_switch.h"
#include "graphics/shader_cache.h"
#include "platform/online_displays.h"
#include "platform/power_state.h"

namespace ombrel {

// The notice that a session's folder was written; no folder when the write failed.
struct TuningSaved {
  std::string gameID;
  std::optional<std::filesystem::path> folder;
  bool operator==(const TuningSaved&) const = default;
};

namespace TuningSession {

// How many written session folders are kept.
inline constexpr int keep = 10;

// logs/tuning: the raw folders of live sessions.
std::filesystem::path rawRoot();
// "Tuning sessions" in the data root: the written session folders.
std::filesystem::path root();
// The game id lower-cased, every character other than a-z and 0-9 made "-"; "game" for an
// empty id.
std::string slug(std::string_view gameID);
// <root>/<slug>-<yyyyMMdd-HHmmss in local time>.
std::filesystem::path rawFolder(std::string_view gameID, const Date& startedAt,
                                const std::filesystem::path& root);

// The pending session, which the environments of store clients and games read to send the
// engine's logs to its raw folder.
struct Plan {
  std::string game;
  std::string bottle;
  std::filesystem::path raw;
  Date startedAt;
  bool operator==(const Plan&) const = default;

  // "tuning-session.json" in the data root.
  static std::filesystem::path file();
  // Writes the plan, or removes the file for none; a failure is logged ("plan.save-failed").
  static void save(const std::optional<Plan>& plan, const std::filesystem::path& to);
  // The plan in the file; none when it is missing or does not read.
  static std::optional<Plan> load(const std::filesystem::path& from);
};

// Most displays a session records.
inline constexpr std::size_t displaysKept = 8;

// Facts of this machine when the session began.
struct Machine {
  std::optional<std::string> engine;
  std::vector<std::string> features;
  // The online displays in the system's order, at most `displaysKept`.
  std::vector<OnlineDisplay> displays;
  PowerState power;
  bool operator==(const Machine&) const = default;
};

// Where a log stood when the session began.
struct LogMark {
  std::filesystem::path path;
  std::int64_t offset = 0;
  std::optional<std::uint64_t> inode;
  bool operator==(const LogMark&) const = default;
};

// What the writer is given at the end of a play.
struct Inputs {
  Game game;
  std::vector<std::string> settings;
  Machine machine;
  std::optional<OwnPipelineCache::Summary> cacheAtStart;
  std::optional<OwnPipelineCache::Summary> cacheAtEnd;
  std::optional<std::filesystem::path> clientLog;
  std::optional<LogMark> logMark;
  std::filesystem::path dxmtConfig;
  Redaction redaction;
  std::filesystem::path root;
  std::filesystem::path frameSummaries;
  Date started;
  Date ended;
  std::filesystem::path raw;
  std::optional<std::filesystem::path> capture;
  int keep = TuningSession::keep;
  // The app's preferences when the session began: the settings document's "global" part.
  std::optional<Preferences> preferences{};
};

// Removes a folder and what it holds without following any link inside it; a link in its
// place is removed as a link. Failures are ignored.
void removeTree(const std::filesystem::path& folder);

}  // namespace TuningSession

// One live session, from the start of the game to its exit.
struct TuningLive {
  TuningSession::Plan plan;
  Game game;
  // The game's settings report lines and the app's preferences, both as they were at the
  // start: what the player changes during play is not what the session ran with.
  std::vector<std::string> settings;
  std::optional<Preferences> preferences;
  TuningSession::Machine machine;
  std::optional<std::filesystem::path> pipelines;
  std::optional<OwnPipelineCache::Summary> cacheAtStart;
  std::optional<std::filesystem::path> clientLog;
  std::optional<TuningSession::LogMark> logMark;
  bool alsoPerformance = false;
  std::filesystem::path root;
  std::filesystem::path frameSummaries;
  std::filesystem::path dxmtConfig;
  Redaction redaction;
};

class TuningSessionWriter {
 public:
  virtual ~TuningSessionWriter() = default;
  // Writes the session's folder into the inputs' root and answers it. Throws when it can't.
  virtual std::filesystem::path write(const TuningSession::Inputs& inputs) const = 0;

  // Until performance capture sets its own: a folder named like the raw one, owner-only,
  // holding the raw folder's regular files and a summary, the oldest folders beyond `keep`
  // removed; the raw folder is removed after.
  static std::shared_ptr<const TuningSessionWriter> standIn();
};

}  // namespace ombrel
