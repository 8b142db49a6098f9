// The facts a game's page reads from files rather than the model: the state of its shader
// pipeline cache, its last run and the runs before it (from the launch timelines, with the
// frame summary of each run), and its Steam screenshots. Every missing or unreadable file is
// passed over; nothing here reports or logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/json_store.h"
#include "compat/game_page_sources.h"
#include "core/game.h"
#include "graphics/shader_cache.h"
#include "launch/timeline.h"

namespace ombrel {

struct GamePageInput {
  std::string gameID;
  // The game's process names, its main program's name added when it is not among them.
  std::vector<std::string> exes;
  std::optional<std::filesystem::path> program;
  // Given only when the engine keeps a pipeline cache and the folder may be shown as the
  // game's own.
  std::optional<std::filesystem::path> cacheRoot;
  std::optional<Date> lastSeen;
  // Stamp the program as the played one before comparing.
  bool recordProgram = false;
  std::optional<SteamScreenshotSource> screenshots;

  bool operator==(const GamePageInput&) const = default;

  // The exes of a game: its process names, then its main program when they lack it.
  static std::vector<std::string> exesOf(const Game& game);
};

struct ShaderStatus {
  enum class Kind { ready, gettingReady, nothingSaved, updated };

  Kind kind = Kind::nothingSaved;
  // ready: the pipelines prepared; gettingReady: the pipelines still to prepare.
  std::int64_t count = 0;

  static ShaderStatus ready(std::int64_t prepared) { return {Kind::ready, prepared}; }
  static ShaderStatus gettingReady(std::int64_t left) { return {Kind::gettingReady, left}; }
  static ShaderStatus nothingSaved() { return {Kind::nothingSaved, 0}; }
  static ShaderStatus updated() { return {Kind::updated, 0}; }

  static ShaderStatus from(const std::optional<OwnPipelineCache::Summary>& summary,
                           bool programChanged);

  bool operator==(const ShaderStatus&) const = default;
};

struct LastRun {
  Date started;
  Date ended;
  std::optional<FrameSummary> frames;
  std::optional<std::string> engine;

  // Never below 0.
  double duration() const;
  bool operator==(const LastRun&) const = default;
};

struct GamePageFacts {
  std::string gameID;
  std::optional<ShaderStatus> shaders;
  std::optional<LastRun> lastRun;
  std::vector<LastRun> history;
  std::vector<GamePageScreenshot> screenshots;
  std::int64_t screenshotCount = 0;

  // Without a history, the last run alone; a count below the screenshots given is raised to
  // them.
  static GamePageFacts make(std::string gameID, std::optional<ShaderStatus> shaders,
                            std::optional<LastRun> lastRun,
                            std::optional<std::vector<LastRun>> history = std::nullopt,
                            std::vector<GamePageScreenshot> screenshots = {},
                            std::optional<std::int64_t> screenshotCount = std::nullopt);

  bool operator==(const GamePageFacts&) const = default;
};

namespace RunHistory {

// Timeline files read at most; frame summaries read at most.
inline constexpr std::size_t timelineLimit = 50;
inline constexpr std::int64_t summaryLimit = 30;
// A run without an exit ends at the last sighting only within this many seconds.
inline constexpr double openRunLimit = 21'600;
// A last sighting this long after the newest recorded end means the timelines miss a play.
inline constexpr double unrecordedPlay = 600;
inline constexpr double summarySlack = 10;

std::vector<LastRun> runs(std::string_view gameID, const std::vector<std::string>& exes,
                          std::optional<Date> lastSeen, const std::filesystem::path& timelines,
                          const std::filesystem::path& frames, std::int64_t limit,
                          const FrameSummaries& summaries = *FrameSummaries::shared());
std::optional<LastRun> lastRun(std::string_view gameID, const std::vector<std::string>& exes,
                               std::optional<Date> lastSeen, const std::filesystem::path& timelines,
                               const std::filesystem::path& frames,
                               const FrameSummaries& summaries = *FrameSummaries::shared());

// From the game's process appearing to its exit (or, without an exit, the last sighting
// within six hours); none for a launch that never played.
std::optional<std::pair<Date, Date>> playSpan(const Timeline::Record& record,
                                              std::optional<Date> lastSeen);

// The average frame rates, oldest run first, only when three runs or more have one.
std::optional<std::vector<std::optional<double>>> frameRates(const std::vector<LastRun>& runs);
bool hasHistory(const std::vector<LastRun>& runs);

}  // namespace RunHistory

namespace GamePageReader {

inline constexpr std::int64_t historyLimit = 10;
inline constexpr std::int64_t screenshotLimit = 60;

struct Sources {
  const FrameSummaries& frames = *FrameSummaries::shared();
  const SteamScreenshotLister& screenshots = *SteamScreenshotLister::shared();
};

GamePageFacts read(const GamePageInput& input, const std::filesystem::path& timelines,
                   const std::filesystem::path& frames, const JSONStore& stamps,
                   const Sources& sources = {});

// Whether a cache folder's figures may be shown as the game's own: a folder of its own, or
// its bottle's shared one while no other game of that bottle has been played.
bool ownsCache(const std::filesystem::path& cache, const Game& game,
               const std::vector<Game>& library,
               const std::function<bool(std::string_view)>& hasPlayed);

}  // namespace GamePageReader

}  // namespace ombrel
