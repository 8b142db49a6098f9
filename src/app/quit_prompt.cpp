#include "app/quit_prompt.h"

#include <string_view>
#include <vector>

#include "base/brand.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

const LaunchProgress* startingProgress(const GameItem& game) {
  const auto* starting = game.state.as<GameState::Starting>();
  return starting ? &starting->progress : nullptr;
}

}  // namespace

std::string QuitPrompt::title() { return std::string("Quit ") + Brand::name + "?"; }

std::optional<QuitPrompt> QuitPrompt::make(const ViewState& view) {
  std::vector<const ActivityItem*> work;
  for (const ActivityItem& activity : view.activities) {
    // Shaders after play and quitting a store after play end by themselves.
    if (activity.finished || startsWith(activity.id, "shaders-after-play:") ||
        startsWith(activity.id, "store-quit:"))
      continue;
    work.push_back(&activity);
  }
  std::vector<const GameItem*> starting;
  std::vector<const GameItem*> playing;
  for (const GameItem& game : view.games) {
    if (const LaunchProgress* progress = startingProgress(game)) {
      // A game that only waits for its window has started: it plays on after the quit.
      (progress->waitingForWindow ? playing : starting).push_back(&game);
    } else if (game.state.is<GameState::Playing>()) {
      playing.push_back(&game);
    }
  }

  if (!work.empty() || !starting.empty()) {
    if (work.size() == 1 && starting.empty())
      return QuitPrompt{Kind::work, work.front()->title +
                                        " is still running. It stops now and you can "
                                        "finish it later."};
    if (work.empty() && starting.size() == 1)
      return QuitPrompt{Kind::work, starting.front()->title +
                                        " is still starting. It stops now and you "
                                        "can start it again later."};
    return QuitPrompt{Kind::work, std::to_string(work.size() + starting.size()) +
                                      " tasks are still running. They stop now and you can "
                                      "finish them later."};
  }
  if (playing.empty()) return std::nullopt;
  const std::string tail =
      std::string(Brand::name) + " stops tracking play time until you open it again.";
  if (playing.size() == 1)
    return QuitPrompt{Kind::playing, playing.front()->title + " keeps running. " + tail};
  return QuitPrompt{Kind::playing, "Your games keep running. " + tail};
}

}  // namespace ombrel
