// What the game page facts read of services that later parts of the app provide: play-time
// entries, the frame summaries the graphics layer writes, and a Steam game's screenshots.
// Their stand-ins know nothing until the app sets the real ones in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "platform/shared.h"

namespace ombrel {

struct PlaytimeEntry {
  double seconds = 0;
  std::optional<Date> lastPlayed;
  std::int64_t sessions = 0;
  // Day text ("yyyy-MM-dd") to seconds played that day.
  std::map<std::string, double> days;

  // Played at all: seconds or sessions above 0.
  bool played() const { return seconds > 0 || sessions > 0; }
  bool operator==(const PlaytimeEntry&) const = default;
};

class PlaytimeRecords {
 public:
  virtual ~PlaytimeRecords() = default;
  virtual std::optional<PlaytimeEntry> entry(std::string_view gameID) const = 0;

  static std::shared_ptr<const PlaytimeRecords> shared();
  static Shared<const PlaytimeRecords>& sharedHolder();
};

class NoPlaytimeRecords final : public PlaytimeRecords {
 public:
  std::optional<PlaytimeEntry> entry(std::string_view) const override { return std::nullopt; }
};

// One frame-statistics file of the graphics layer.
struct FrameSummary {
  std::string exe;
  std::int64_t pid = 0;
  Date started;
  Date updated;
  std::int64_t frames = 0;
  double seconds = 0;
  double pausedSeconds = 0;
  std::optional<double> averageFPS;
  std::optional<double> low1FPS;
  std::optional<double> low01FPS;
  std::optional<double> p50Milliseconds;
  std::optional<double> p99Milliseconds;
  std::optional<double> maxMilliseconds;
  // The frames over 50 and 100 ms; none where the file counted none.
  std::optional<std::int64_t> over50;
  std::optional<std::int64_t> over100;
  std::int64_t drawnWidth = 0;
  std::int64_t drawnHeight = 0;

  bool hasFrameRate() const { return frames > 0 && averageFPS.has_value(); }
  bool operator==(const FrameSummary&) const = default;

  // A program name as summaries are matched by it: the last piece of a path, lower-cased,
  // without ".exe".
  static std::string programName(std::string_view exe);
  // Among the summaries, the one of the programs that started between `from` and `to` (each
  // widened by the slack) with the most frames, ties to the later update; none without
  // names, when `to` is before `from`, or when none fits.
  static std::optional<FrameSummary> match(const std::vector<FrameSummary>& summaries,
                                           const std::vector<std::string>& exes, Date from, Date to,
                                           double slackSeconds);
};

class FrameSummaries {
 public:
  virtual ~FrameSummaries() = default;
  // The newest summary files of the folder, at most `limit`; unreadable ones left out.
  virtual std::vector<FrameSummary> recent(const std::filesystem::path& folder,
                                           std::int64_t limit) const = 0;

  static std::shared_ptr<const FrameSummaries> shared();
  static Shared<const FrameSummaries>& sharedHolder();
};

class NoFrameSummaries final : public FrameSummaries {
 public:
  std::vector<FrameSummary> recent(const std::filesystem::path&, std::int64_t) const override {
    return {};
  }
};

// Where a Steam game's screenshots live: the Steam bottle's user data folder and the app id.
struct SteamScreenshotSource {
  std::filesystem::path userdata;
  std::int64_t appID = 0;

  bool operator==(const SteamScreenshotSource&) const = default;
};

struct GamePageScreenshot {
  std::filesystem::path url;
  std::optional<std::filesystem::path> thumbnail;
  std::chrono::system_clock::time_point date;

  bool operator==(const GamePageScreenshot&) const = default;
};

class SteamScreenshotLister {
 public:
  struct Listing {
    // Newest first, at most the limit.
    std::vector<GamePageScreenshot> shots;
    // Every screenshot found.
    std::int64_t total = 0;

    bool operator==(const Listing&) const = default;
  };

  virtual ~SteamScreenshotLister() = default;
  virtual Listing list(const SteamScreenshotSource& source, std::int64_t limit) const = 0;

  static std::shared_ptr<const SteamScreenshotLister> shared();
  static Shared<const SteamScreenshotLister>& sharedHolder();
};

class NoSteamScreenshots final : public SteamScreenshotLister {
 public:
  Listing list(const SteamScreenshotSource&, std::int64_t) const override { return {}; }
};

}  // namespace ombrel
