#include "app/quit_prompt.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/brand.h"
#include "core/localizer.h"
#include "feed/feed_activity.h"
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

// An activity's title says what is being done ("Running setup.exe", "Setting up Steam"): the
// sentence takes it as its subject, without the dots or spaces it may end with.
std::string subject(std::string title) {
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view tail : {"\u2026", ".", " "}) {
      if (!title.ends_with(tail)) continue;
      title.resize(title.size() - tail.size());
      cut = true;
    }
  }
  const std::size_t start = title.find_first_not_of(' ');
  return start == std::string::npos ? localized("A task", "The quit question's name of a task")
                                    : title.substr(start);
}

// The engine update the feed downloads: its partial file outlives the quit, and the feed's next
// check after a start takes it up again by itself.
bool carriesOn(const ActivityItem& activity) { return activity.id == FeedActivity::key; }

}  // namespace

std::string QuitPrompt::title() {
  return localized("Quit %@?", "The quit question's title", {Brand::name});
}

std::optional<QuitPrompt> QuitPrompt::make(const ViewState& view) {
  constexpr std::string_view note = "The quit question's text";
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
    // What a quit does to the work: it stops, and the player's own work can be started again;
    // only the feed's download is picked up where it stopped.
    if (work.size() == 1 && starting.empty()) {
      const std::string task = subject(work.front()->title);
      return QuitPrompt{
          Kind::work,
          carriesOn(*work.front())
              ? localized("%@ isn't finished yet. It stops now and carries on the next time you "
                          "open %@.",
                          note, {task, Brand::name})
              : localized("%@ isn't finished yet. It stops now, and you can start it again later.",
                          note, {task})};
    }
    if (work.empty() && starting.size() == 1)
      return QuitPrompt{Kind::work,
                        localized("%@ is still starting. It stops now and you can start it again "
                                  "later.",
                                  note, {starting.front()->title})};
    const bool anyCarriesOn =
        std::any_of(work.begin(), work.end(),
                    [](const ActivityItem* activity) { return carriesOn(*activity); });
    const std::string count = std::to_string(work.size() + starting.size());
    return QuitPrompt{
        Kind::work, anyCarriesOn
                        ? localized("%@ tasks are still running. They stop now.", note, {count})
                        : localized("%@ tasks are still running. They stop now, and you can start "
                                    "them again later.",
                                    note, {count})};
  }
  if (playing.empty()) return std::nullopt;
  if (playing.size() == 1)
    return QuitPrompt{Kind::playing,
                      localized("%@ keeps running. %@ stops tracking play time until you open "
                                "it again.",
                                note, {playing.front()->title, Brand::name})};
  return QuitPrompt{Kind::playing,
                    localized("Your games keep running. %@ stops tracking play time until you "
                              "open it again.",
                              note, {Brand::name})};
}

}  // namespace ombrel
