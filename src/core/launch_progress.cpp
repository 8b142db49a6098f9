/*
 * Plans the steps of a launch and moves the shown progress through them. initialSteps lists what
 * the launch is known to need; show then makes a step current and can add a store restart or
 * shader preparation that wasn't planned. awaitingWindow gives a copy for the wait after the start
 * request, and isStepTitle tells whether a text is one of the fixed engine or store restart
 * titles.
 */
#include "core/launch_progress.h"

#include <algorithm>
#include <array>

#include "base/hashing.h"
#include "core/game.h"
#include "core/localizer.h"
#include "core/row_values.h"

namespace ombrel {

// Steps are pushed in the order they are listed, and the game's start always comes last, so the
// result is never empty. A store's game with the engine ready and no warm-up gets openingStore,
// then startingGame.
std::vector<LaunchProgress::Step> LaunchProgress::initialSteps(const std::optional<Store>& store,
                                                               bool engineReady, WarmUp warmUp) {
  std::vector<Step> steps;
  if (!engineReady) steps.push_back(Step::installingEngine());
  if (warmUp == WarmUp::runs) steps.push_back(Step::preparingShaders());
  if (store) steps.push_back(Step::openingStore(*store));
  steps.push_back(Step::startingGame());
  return steps;
}

std::vector<LaunchProgress::Step> LaunchProgress::initialSteps(const Game& game, bool engineReady,
                                                               WarmUp warmUp) {
  return initialSteps(game.store, engineReady, warmUp);
}

bool LaunchProgress::isStepTitle(std::string_view title, bool engine,
                                 const std::optional<Store>& store) {
  // With engine set, the store is ignored. Titles are compared in English and in translation, so
  // either form is recognised.
  if (engine) {
    static constexpr std::array<std::string_view, 4> engineTitles{
        "Checking the engine", "Unpacking the engine", "Verifying the engine", "Engine ready"};
    return std::any_of(engineTitles.begin(), engineTitles.end(), [&](std::string_view each) {
      return title == each || title == localized(each);
    });
  }
  if (!store) return false;
  const std::string name = store::title(*store);
  const auto matches = [&](std::string_view pattern) {
    std::string english(pattern);
    // Each pattern must contain "%@": without it find gives npos and replace throws.
    english.replace(english.find("%@"), 2, name);
    return title == english || title == localized(pattern, "", {name});
  };
  return matches("Restarting %@ with your new settings") || matches("Restarting %@");
}

LaunchProgress LaunchProgress::awaitingWindow() const {
  LaunchProgress copy = *this;
  // The last planned step is the game's start in a list from initialSteps; an empty list has no
  // back() to read, hence the fallback.
  copy.current = steps.empty() ? Step::startingGame() : steps.back();
  copy.requestSent = true;
  copy.detail.reset();
  copy.fraction.reset();
  copy.waitingForWindow = true;
  return copy;
}

void LaunchProgress::show(const Step& step, const std::optional<std::string>& text,
                          std::optional<double> fractionDone) {
  // A step the launch didn't list goes before the store's client and the game.
  const auto beforeStart = [this] {
    return std::find_if(steps.begin(), steps.end(), [](const Step& each) {
      return std::holds_alternative<Step::OpeningStore>(each.value) ||
             std::holds_alternative<Step::StartingGame>(each.value);
    });
  };
  if (std::holds_alternative<Step::RestartingStore>(step.value)) {
    storeStarting = true;
    if (std::find(steps.begin(), steps.end(), step) == steps.end()) {
      // A restart goes ahead of shader preparation if that is listed, else before the store or
      // game step. Engine, shaders, game becomes engine, restart, shaders, game. If none of these
      // is listed, beforeStart gives end() and the step is appended.
      auto shaders = std::find(steps.begin(), steps.end(), Step::preparingShaders());
      steps.insert(shaders != steps.end() ? shaders : beforeStart(), step);
    }
  } else if (std::holds_alternative<Step::PreparingShaders>(step.value) && !steps.empty() &&
             std::find(steps.begin(), steps.end(), step) == steps.end()) {
    // Unlike a restart, this step isn't added to an empty list, which stays empty.
    steps.insert(beforeStart(), step);
  }
  // Other steps become current without being added, so current need not be found in steps.
  current = step;
  // The text is kept only together with a fraction; without one both are cleared, so nothing from
  // the previous step lingers and a text passed alone is dropped.
  if (fractionDone) {
    fraction = RowValues::fraction(*fractionDone);
    detail = text;
  } else {
    fraction.reset();
    detail.reset();
  }
}

}  // namespace ombrel

std::size_t std::hash<ombrel::LaunchProgress::Step>::operator()(
    const ombrel::LaunchProgress::Step& step) const noexcept {
  using Step = ombrel::LaunchProgress::Step;
  // Stays 0 for steps that carry no store; the index tells those apart, and also separates
  // restarting from opening the same store.
  std::size_t store = 0;
  if (const auto* restart = std::get_if<Step::RestartingStore>(&step.value))
    store = ombrel::hashing::of(restart->store);
  else if (const auto* open = std::get_if<Step::OpeningStore>(&step.value))
    store = ombrel::hashing::of(open->store);
  return ombrel::hashing::all(step.value.index(), store);
}

std::size_t std::hash<ombrel::LaunchProgress>::operator()(
    const ombrel::LaunchProgress& p) const noexcept {
  return ombrel::hashing::all(p.steps, p.current, p.startedAt, p.requestSent, p.storeOpen,
                              p.storeStarting, p.detail, p.fraction, p.waitingForWindow);
}
