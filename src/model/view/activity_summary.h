// What the toolbar's activity tag says about the running work and the reported problems: its
// words in the wide and narrow forms, its colour, its progress line, what a screen reader
// hears and the symbol of a single task. Plain values, worked out afresh from each view state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "model/view/activity_item.h"
#include "model/view/issue.h"

namespace ombrel {

struct ActivitySummary {
  // The words of the wide tag.
  std::string text;
  // The words of the narrow tag, and the words beside the symbol.
  std::string shortText;
  BrandColor tint;
  bool showsLine = false;
  // 0 to 1; absent draws the sweeping line of work of unknown length.
  std::optional<double> fraction;
  // The tooltip and the accessibility label.
  std::string spoken;
  // A symbol name, drawn by the narrow tag only.
  std::optional<std::string> symbol;

  // None when there is neither work nor an issue.
  static std::optional<ActivitySummary> of(const std::vector<ActivityItem>& activities,
                                           const std::vector<Issue>& issues);
  // The symbol of a single running task: store set-ups, bringing games over and engine work.
  static std::optional<std::string> symbolFor(const ActivityItem& activity);

  bool operator==(const ActivitySummary&) const = default;
};

// The task-key prefix of shader preparation after a game was played.
inline constexpr const char* shadersAfterPlayPrefix = "shaders-after-play:";

// The Help topic a task's row links to: "shaders-after-play" while that preparation runs;
// none for every other task and once it finished.
std::optional<std::string> activityHelpTopic(const ActivityItem& activity);

// The words of a row's follow-up button: "Show Installer", "Show <store>", "Open <store>",
// "Play".
std::string activityActionTitle(const ActivityAction& action);

}  // namespace ombrel
