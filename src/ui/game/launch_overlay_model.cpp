/*
 * Works out the texts and flags that the launch overlay draws for one moment of a launch. make()
 * first settles whether the start time is known and how many seconds have passed, because the
 * hints and the store button both depend on them. It then finds the current step in the list and
 * builds one row per step: those before it are done, those after it wait, and a finished launch
 * ticks them all. The other functions are helpers that get what they need as arguments and keep
 * nothing between calls.
 */
#include "ui/game/launch_overlay_model.h"

#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"

namespace ombrel {
namespace {

using Step = LaunchProgress::Step;

// The "no time known" start: the platform's distant past, or anything before it.
constexpr double kDistantPast = -63113904000.0;
// In seconds. The long-wait hints and the store button share this limit, so neither can turn up
// before the other's time has come.
constexpr double kLongWait = 30;

// Line breaks stay, as only spaces and tabs are stripped. Text made of blanks alone comes back
// empty, which currentStepText() takes as no detail.
std::string trimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Compares the kind of step and not what it carries, so two OpeningStore steps for different
// stores match here.
bool isStep(const Step& step, const Step& kind) { return step.value.index() == kind.value.index(); }

}  // namespace

// The comparison is negated so that a start time that is not a number counts as unknown too; a
// plain <= would let it pass as timed.
bool LaunchOverlayModel::isUntimed(const LaunchProgress& progress) {
  return !(progress.startedAt.secondsSinceReference > kDistantPast);
}

// The order of the pushes is the order shown. At most one long-wait hint is added, and the total
// matters to make(), which turns dense above two.
std::vector<std::string> LaunchOverlayModel::hintsFor(
    const GameItem& game, const LaunchProgress& progress, double elapsed, bool untimed,
    const std::optional<std::string>& debugLoggingNote,
    const std::optional<std::string>& engineNote) {
  std::vector<std::string> found;
  if (engineNote) found.push_back(*engineNote);
  if (game.firstSession) {
    found.push_back(
        localized("Your first sessions can stutter while your computer builds "
                  "shaders. %@ keeps them for next time.",
                  "", {Brand::name}));
  }
  if (!progress.waitingForWindow && !untimed && elapsed >= kLongWait) {
    const Step& current = progress.current;
    // Left empty on purpose of the chain: installing an engine gets no long-wait hint, and without
    // this branch it would fall through to the store texts.
    if (isStep(current, Step::installingEngine())) {
    } else if (isStep(current, Step::preparingShaders())) {
      found.push_back(game.firstSession
                          ? localized("Skip starts the game now.")
                          : localized("After an engine change this can take a minute or two. "
                                      "Skip starts the game now."));
    } else if (!game.store) {
      found.push_back(
          localized("Taking longer than usual. Some games open a launcher window first. Check "
                    "behind this window."));
    } else if (progress.storeStarting) {
      found.push_back(localized(
          "%@ just started, so this can take a few minutes. It may also be updating or asking "
          "you to sign in. Check its window.",
          "", {store::title(*game.store)}));
    } else {
      found.push_back(localized(
          "Taking longer than usual. %@ may be updating or asking you to sign in. Check its "
          "window.",
          "", {store::title(*game.store)}));
    }
  }
  // Does not look at the elapsed time, so it can stand beside a long-wait hint or show with no
  // start time known.
  if (progress.requestSent && !progress.waitingForWindow && game.store) {
    found.push_back(localized("%@ may still start %@. %@ will notice if it does.", "",
                              {store::title(*game.store), game.title, Brand::name}));
  }
  if (debugLoggingNote) found.push_back(*debugLoggingNote);
  return found;
}

std::string LaunchOverlayModel::stepTitle(const GameItem& game, const Step& step,
                                          bool freshEngine) {
  // The first four kinds are matched by type at compile time; the last branch takes whatever is
  // left, such as the start of the game itself.
  return std::visit(
      [&](const auto& kind) -> std::string {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, Step::RestartingStore>) {
          return localized("Restarting %@ with your new settings", "", {store::title(kind.store)});
        } else if constexpr (std::is_same_v<T, Step::OpeningStore>) {
          return localized("Opening %@", "", {store::title(kind.store)});
        } else if constexpr (std::is_same_v<T, Step::InstallingEngine>) {
          return freshEngine ? localized("Setting up the engine")
                             : localized("Installing the new engine");
        } else if constexpr (std::is_same_v<T, Step::PreparingShaders>) {
          return game.firstSession ? localized("Preparing shaders")
                                   : localized("Preparing shaders from your last sessions");
        } else {
          if (game.store == Store::steam) return localized("Steam is starting %@", "", {game.title});
          return localized("Starting %@", "", {game.title});
        }
      },
      step.value);
}

LaunchOverlayModel::StepText LaunchOverlayModel::currentStepText(const GameItem& game,
                                                                 const LaunchProgress& progress,
                                                                 bool freshEngine) {
  StepText text{stepTitle(game, progress.current, freshEngine), std::nullopt};
  // A detail that is blank or just repeats the title is dropped. With a fraction, the detail
  // replaces the title, so the row is one text over its progress line; without one it goes below
  // the title.
  const std::string detail = trimBlanks(progress.detail.value_or(std::string()));
  if (detail.empty() || detail == text.title) return text;
  if (progress.fraction) return StepText{detail, std::nullopt};
  text.detail = detail;
  return text;
}

std::string LaunchOverlayModel::stepAccessibilityValue(bool done, bool now,
                                                       const std::optional<std::string>& detail,
                                                       std::optional<double> fraction) {
  if (done) return localized("Done");
  if (!now) return localized("Waiting");
  std::string spoken = localized("In progress");
  if (detail) spoken += ", " + *detail;
  if (fraction) {
    // A fraction that is not a number reads as nothing done.
    const double capped = std::isfinite(*fraction) ? std::clamp(*fraction, 0.0, 1.0)
                                                   : (*fraction > 0 ? 1.0 : 0.0);
    // Rounded to a whole percent after capping: 0.426 is spoken as 43, and 1.7 as 100.
    const long long percent = std::llround(capped * 100);
    spoken += ", " + localized("%@ percent", "", {std::to_string(percent)});
  }
  return spoken;
}

std::optional<Store> LaunchOverlayModel::storeToShowFor(const GameItem& game,
                                                     const LaunchProgress& progress,
                                                     double elapsed, bool untimed) {
  // An untimed launch has no wait to measure, and a game without a store has no window to bring
  // forward.
  if (untimed || elapsed < kLongWait || !game.store) return std::nullopt;
  if (progress.storeOpen || progress.requestSent || isStep(progress.current, Step::startingGame()))
    return game.store;
  return std::nullopt;
}

std::string LaunchOverlayModel::debugLoggingNote(int sessionsLeft) {
  // The count includes this session: 3 left reads as this and 2 more, while 1 or less gets the
  // text without a number.
  if (sessionsLeft <= 1)
    return localized("A debug-logging preset is on for this session. Change it in Settings › "
                     "Support.");
  return localized("A debug-logging preset is on for this and %@ more sessions. Change it in "
                   "Settings › Support.",
                   "", {std::to_string(sessionsLeft - 1)});
}

LaunchOverlayModel LaunchOverlayModel::make(const GameItem& game, const LaunchProgress& progress,
                                            const Inputs& in) {
  LaunchOverlayModel model;
  model.header = localized("Starting %@", "", {game.title});
  model.untimed = isUntimed(progress);
  model.elapsed = model.untimed ? 0 : in.now.secondsSince(progress.startedAt);
  // Keeps an endless or undefined span from reaching the comparisons with the long-wait limit.
  if (!std::isfinite(model.elapsed)) model.elapsed = 0;
  model.hints = hintsFor(game, progress, model.elapsed, model.untimed, in.debugLoggingNote,
                      in.engineNote);
  model.dense = in.compact || model.hints.size() > 2;
  model.storeToShow = storeToShowFor(game, progress, model.elapsed, model.untimed);
  model.skippable = isStep(progress.current, Step::preparingShaders());
  model.actionsActive = !in.finished && !progress.waitingForWindow;
  // A tip that belongs to another game is left out.
  if (in.batteryTip && in.batteryTip->gameID == game.id) model.tip = in.batteryTip;

  // Looks for an equal step, not just one of the same kind. If the list lacks it, the first row
  // counts as current.
  const auto current = std::find(progress.steps.begin(), progress.steps.end(), progress.current);
  model.currentIndex =
      current == progress.steps.end() ? 0 : std::size_t(current - progress.steps.begin());
  for (std::size_t i = 0; i < progress.steps.size(); ++i) {
    Row row;
    const bool now = !in.finished && i == model.currentIndex;
    const bool done = in.finished || i < model.currentIndex;
    row.mark = done ? Mark::done : now ? Mark::now : Mark::waiting;
    // Staggers the ticks of the steps that finish together. With the current step at index 1 of 4,
    // rows 2 and 3 wait 0.08 and 0.16 seconds, and rows 0 and 1 do not wait.
    if (in.onGlass && in.finished && i > model.currentIndex)
      row.delay = 0.08 * double(i - model.currentIndex);
    if (now) {
      StepText text = currentStepText(game, progress, in.freshEngine);
      row.title = std::move(text.title);
      row.detail = std::move(text.detail);
      row.fraction = progress.fraction;
    } else {
      row.title = stepTitle(game, progress.steps[i], in.freshEngine);
    }
    // Uses the row's detail, which is empty when the detail has become the title, so that text is
    // not spoken again as part of the state.
    row.spoken = stepAccessibilityValue(done, now, row.detail, now ? progress.fraction
                                                                    : std::nullopt);
    model.rows.push_back(std::move(row));
  }
  return model;
}

}  // namespace ombrel
