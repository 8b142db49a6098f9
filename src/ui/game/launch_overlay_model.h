// What the launch overlay shows of one game's start at a moment: its header and clock, each
// step's title, mark and spoken state, the hints of a long wait, the battery tip, and whether
// "Show <store>" and "Skip" are offered. A pure function of the game, its launch progress and
// the moment, worked out again on every tick.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "core/launch_progress.h"
#include "model/view/pending_prompts.h"

namespace ombrel {

struct LaunchOverlayModel {
  enum class Mark { waiting, now, done };

  struct Row {
    std::string title;
    std::optional<std::string> detail;
    Mark mark = Mark::waiting;
    // Seconds before the tick draws itself.
    double delay = 0;
    // A progress line under the title.
    std::optional<double> fraction;
    std::string spoken;
    bool operator==(const Row&) const = default;
  };

  struct Inputs {
    bool finished = false;
    bool compact = false;
    // The library window's glass look, else the solid look of the TV.
    bool onGlass = true;
    // The moment drawn.
    Date now;
    // No engine was ever installed.
    bool freshEngine = false;
    std::optional<std::string> engineNote;
    // The debug-logging line while a plan is in force.
    std::optional<std::string> debugLoggingNote;
    std::optional<BatteryTip> batteryTip;
  };

  std::string header;
  bool untimed = false;
  double elapsed = 0;
  std::vector<Row> rows;
  std::vector<std::string> hints;
  bool dense = false;
  std::optional<Store> storeToShow;
  bool skippable = false;
  // The buttons keep their place but can't be pressed: finished, or only the window is
  // awaited.
  bool actionsActive = true;
  std::optional<BatteryTip> tip;
  std::size_t currentIndex = 0;

  static LaunchOverlayModel make(const GameItem& game, const LaunchProgress& progress,
                                 const Inputs& inputs);

  // Whether the launch's start time is the "no time known" date.
  static bool isUntimed(const LaunchProgress& progress);
  static std::vector<std::string> hintsFor(const GameItem& game, const LaunchProgress& progress,
                                        double elapsed, bool untimed,
                                        const std::optional<std::string>& debugLoggingNote,
                                        const std::optional<std::string>& engineNote);
  static std::string stepTitle(const GameItem& game, const LaunchProgress::Step& step,
                               bool freshEngine);
  struct StepText {
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const StepText&) const = default;
  };
  static StepText currentStepText(const GameItem& game, const LaunchProgress& progress,
                                  bool freshEngine);
  static std::string stepAccessibilityValue(bool done, bool now,
                                            const std::optional<std::string>& detail,
                                            std::optional<double> fraction);
  static std::optional<Store> storeToShowFor(const GameItem& game, const LaunchProgress& progress,
                                          double elapsed, bool untimed);
  // The line of a debug-logging plan with sessions left.
  static std::string debugLoggingNote(int sessionsLeft);

  bool operator==(const LaunchOverlayModel&) const = default;
};

}  // namespace ombrel
