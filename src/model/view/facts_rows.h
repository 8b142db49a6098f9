// The short table of facts beside a game's hero panel (renderer, mouse, store, online play,
// state, play time, size and shaders) and the small texts it shares with the game rows: the
// support note, the status word of a game's state, the day word of a date, the play-time
// text and the shader sentences. Every function is pure apart from the shared date
// formatters; the table is rebuilt for every game on every view-state build.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/hashing.h"
#include "compat/compat_labels.h"
#include "core/game.h"
#include "core/game_item.h"
#include "core/store.h"
#include "engine/engine_features.h"
#include "library/disk_usage.h"

namespace ombrel {

namespace FactsRows {

// The case of the game row's state, without its payloads.
enum class State {
  storeNotSetUp,
  notInstalled,
  inCrossOver,
  downloading,
  importing,
  installed,
  waitingForStore,
  starting,
  playing,
  needsAttention,
  missing,
};

// What the table reads of the game's row.
struct Row {
  std::optional<Store> store{};
  Origin origin = Origin::catalog;
  State state = State::notInstalled;
  // The progress of downloading or importing, 0 to 1, when known.
  std::optional<double> fraction{};
  // The other Wine application's name, when the row has facts of a CrossOver bottle.
  std::optional<std::string> crossOverApp{};
  // The game is missing because its drive is not connected.
  bool driveNotConnected = false;
  // The game is missing because its program is gone from its folder.
  bool programMissing = false;
  // Seconds played in total.
  double playtime = 0;
  std::optional<Date> lastPlayed{};

  bool operator==(const Row&) const = default;
};

// What every row of one build shares.
struct Context {
  // The build time every day word is measured against.
  Date now{};
  EngineFeatures features{};
  // The model's disk-use report, none before one was measured; not copied per game.
  const DiskUsage::Report* diskUsage = nullptr;
  // The time zone whose calendar days count; the system's when empty.
  std::string timeZone{};
};

// Renderer, Mouse, Store, Online, Status, Played, Last played, Size and Shaders, in that
// order; a row without a value is left out.
std::vector<LabelRow> factsRows(const Game& game, const Row& row, const Context& context);

// The profile's note; else the line of the label's first "Has a Mac version" note; else, for
// a game the player added, the sentence that it runs with the standard settings.
std::optional<std::string> supportNote(const Game& game, const std::optional<CompatLabel>& label);

// The report's renderer text; else, for a game with a tuning profile, DirectX 11 to Metal.
std::optional<std::string> rendererLine(const Game& game, const EngineFeatures& features);

std::string mouseLine(bool rawMouse);

// Of the engine's features, the ones the rows read: the renderer's and raw mouse input.
EngineFeatures featuresRead(const EngineFeatures& features);

// The store's title; "From " and the other application for a game brought over; else
// "Added by you".
std::string sourceLine(const Row& row);

// The value and help of the Online row; none when online play works or is unknown.
std::optional<std::pair<std::string, std::string>> onlineFact(const TuningProfile& profile);

std::string statusWord(const Row& row);

// The word alone, or the word, a space and the fraction's percent text.
std::string progressWord(std::string_view word, std::optional<double> fraction);

// The fraction clamped to 0…1 as a percent without decimals, in the app's locale.
std::string percentText(double fraction);

// None without a report (nullptr).
std::optional<LabelRow> sizeRow(const Game& game, const DiskUsage::Report* usage);
std::string savedText(std::int64_t bytes);
std::string sharedShadersHelp(Store store);
std::optional<LabelRow> shadersRow(const Game& game, const DiskUsage::Report* usage);

// "Today" (also for a date after `now`), "Yesterday", the weekday for two to six calendar
// days back, day and month from seven on; calendar days of the time zone (the system's
// when empty).
std::string dayWord(Date date, Date now, std::string_view timeZone = {});

// The number of the date’s calendar day in the time zone (UTC when it is empty or unknown);
// none when the calendar fails.
std::optional<std::int64_t> calendarDay(Date date, std::string_view timeZone);

// The system's time zone id.
std::string systemTimeZone();

// "yyyy-MM-dd" of the date's calendar day in the time zone (the system's when empty), the
// key play time is counted under; empty when the calendar fails.
std::string dayKey(Date date, std::string_view timeZone);

}  // namespace FactsRows

namespace PlaytimeWords {

// "Under a minute", "12 min", "3 h" or "3 h 5 min"; negative or non-finite counts as 0.
std::string localizedDurationText(double seconds);

}  // namespace PlaytimeWords

}  // namespace ombrel
