#include "app/app_delegate.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/desktop_notifier.h"
#include "model/user_notes.h"
#include "app/dock_progress.h"
#include "app/instance_channel.h"
#include "app/quit_controller.h"
#include "app/quit_watch.h"
#include "app/start_watch.h"
#include "app/view_of.h"
#include "base/brand.h"
#include "base/log.h"
#include "demo/demo_scene.h"
#include "demo/start_up_guards.h"
#include "launch/instance_lock.h"
#include "model/app_model.h"
#include "model/vote_news.h"
#include "platform/front_app.h"

namespace ombrel {

namespace {

bool& claimed() {
  static bool flag = false;
  return flag;
}

AppDelegate::Claim& heldClaim() {
  static AppDelegate::Claim claim;
  return claim;
}

// What takeInstanceLockEarly() found, until the claim takes it.
std::optional<InstanceLock::Outcome>& earlyLock() {
  static std::optional<InstanceLock::Outcome> outcome;
  return outcome;
}

// The lock, taken at once or, where its holder is quitting, once that copy has ended.
InstanceLock::Outcome lookAtTheLock() {
  const std::filesystem::path url = InstanceLock::defaultURL();
  InstanceLock::Outcome outcome = InstanceLock::acquire(url);
  const auto* held = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome);
  if (!held || !held->quitting) return outcome;
  Log::info("instance", "lock.holder-quitting",
            {{"pid", static_cast<std::int64_t>(held->pid.value_or(0))}});
  StartWatch::reached("the wait for the copy that quits");
  StartWatch::waitingFor(AppDelegate::quitWait);
  outcome = InstanceLock::acquireOnceQuit(url, AppDelegate::quitWait);
  if (std::holds_alternative<InstanceLock::Acquired>(outcome))
    Log::info("instance", "lock.taken-after-quit");
  return outcome;
}

// Started from the desktop, the copy has no terminal to read its standard error from: what
// kept it from opening is shown in a window too, on a display someone sees.
void showStartFailure(const std::string& text) {
  if (::isatty(STDERR_FILENO) || !qApp) return;
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  // The player reads it in their own time; the watch still ends a copy left there.
  StartWatch::waitingFor(std::chrono::minutes(10));
  Log::info("instance", "start.failure-shown");
  QString message = QString::fromStdString(text).trimmed();
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(Brand::name), message, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

const std::chrono::milliseconds AppDelegate::quitWait =
    QuitController::stopWait + QuitWatch::bound + QuitWatch::savesBound + std::chrono::seconds(1);

const std::shared_ptr<InstanceLock>& AppDelegate::instanceLock() { return heldClaim().lock; }
bool AppDelegate::servesChannel() { return heldClaim().listens; }
std::optional<int> AppDelegate::lockError() { return heldClaim().lockError; }

namespace {

StartUpExit failedStart(std::string standardError) {
  return StartUpExit{.status = 1, .standardOutput = {}, .standardError = std::move(standardError)};
}

}  // namespace

AppDelegate::Claim AppDelegate::claim(const ClaimInputs& inputs) {
  using InstanceChannel::Reply;
  Claim claim;
  std::optional<InstanceChannel::Fitted> fitted;
  // What the holder answered when the lock was first looked at.
  std::optional<Reply> first;
  InstanceLock::Outcome outcome = inputs.acquire();
  for (;;) {
    if (auto* acquired = std::get_if<InstanceLock::Acquired>(&outcome)) {
      claim.lock = std::move(acquired->lock);
      claim.listens = true;
      return claim;
    }
    const auto* held = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome);
    const bool heldElsewhere = held != nullptr;
    // A copy that is going would take the links with it: none are handed to it.
    if (held && held->quitting && !inputs.sceneOrSnapshot) {
      Log::error("instance", "activation.holder-still-quitting");
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(quitWait).count();
      claim.exit = failedStart(std::string("Another ") + Brand::name +
                               " that uses this data folder was still quitting after " +
                               std::to_string(seconds) + " s, so this one did not open; open " +
                               Brand::name + " again once it has ended.\n");
      return claim;
    }
    if (auto* unavailable = std::get_if<InstanceLock::Unavailable>(&outcome)) {
      Log::error("instance", "lock.unavailable",
                 {{"error", static_cast<std::int64_t>(unavailable->error)}});
      claim.lockError = unavailable->error;
      if (inputs.sceneOrSnapshot) return claim;
    } else if (inputs.sceneOrSnapshot) {
      claim.exit = StartUpExit{
          .status = 2,
          .standardOutput = {},
          .standardError = std::string("Another ") + Brand::name + " uses this data folder.\n"};
      return claim;
    }

    // A holder that answered nothing had its time, and its lock doesn't say it quits.
    if (first == Reply::none) break;
    if (!fitted) {
      fitted = InstanceChannel::fit({.activate = true, .urls = inputs.links});
      if (fitted->dropped > 0)
        Log::info("instance", "links.dropped",
                  {{"count", static_cast<std::int64_t>(fitted->dropped)}});
    }
    // Without the lock, a copy that runs could hold none either: only one that takes it
    // counts.
    const Reply reply =
        inputs.forward(fitted->message, heldElsewhere ? InstanceChannel::Patience::retry
                                                      : InstanceChannel::Patience::once);
    if (reply == Reply::taken) {
      claim.exit = StartUpExit{.status = 0, .standardOutput = {}, .standardError = {}};
      return claim;
    }
    if (!heldElsewhere) {
      claim.listens = true;
      return claim;
    }
    if (first) {
      if (reply == Reply::going) {
        Log::error("instance", "activation.holder-going");
        claim.exit = failedStart(std::string("Another ") + Brand::name +
                                 " that uses this data folder is quitting, so this one did not "
                                 "open; open " +
                                 Brand::name + " again once it has ended.\n");
        return claim;
      }
      break;
    }
    // Its quit may have gone ahead after its lock was read: the lock says so now, and the
    // look waits for its end as for any copy that quits.
    first = reply;
    if (reply == Reply::going) Log::info("instance", "activation.holder-going");
    outcome = inputs.acquire();
  }
  Log::error("instance", "activation.unanswered");
  claim.exit = failedStart(std::string("Another ") + Brand::name +
                           " uses this data folder but did not answer, so nothing was handed "
                           "over to it; try again once it has finished starting.\n");
  return claim;
}

void AppDelegate::claimSingleInstance(const std::vector<std::string>& links) {
  if (claimed()) return;
  const std::optional<DemoScene>& scene = DemoScene::current();
  if (scene && !scene->live) {
    StartWatch::settled();
    return;
  }
  claimed() = true;
  StartWatch::reached("the hand-over");

  Claim decided = claim({
      .sceneOrSnapshot = scene.has_value() || ProcessArguments::has("--snapshot"),
      .links = links,
      .acquire =
          [] {
            if (std::optional<InstanceLock::Outcome> early = std::exchange(earlyLock(), {}))
              return std::move(*early);
            return lookAtTheLock();
          },
      .forward =
          [](const InstanceChannel::Message& message, InstanceChannel::Patience patience) {
            return InstanceChannel::forward(InstanceChannel::socketPaths(), message,
                                            std::chrono::seconds(3), patience);
          },
  });
  if (decided.exit) {
    std::fflush(nullptr);
    if (!decided.exit->standardError.empty())
      std::fputs(decided.exit->standardError.c_str(), stderr);
    std::fflush(nullptr);
    // Through the exit handlers, as before: the log is written out. The start's watch bounds
    // them.
    StartWatch::endingWith(decided.exit->status);
    const bool sceneOrSnapshot = scene.has_value() || ProcessArguments::has("--snapshot");
    if (decided.exit->status != 0 && !sceneOrSnapshot)
      showStartFailure(decided.exit->standardError);
    std::exit(decided.exit->status);
  }
  heldClaim() = std::move(decided);
  // From here on a quit marks it, for a copy started meanwhile.
  if (heldClaim().lock) InstanceLock::keepForLife(*heldClaim().lock);
  StartWatch::settled();
}

bool AppDelegate::takeInstanceLockEarly() {
  if (claimed() || earlyLock()) return false;
  const std::optional<DemoScene>& scene = DemoScene::current();
  if (scene && !scene->live) return false;
  earlyLock() = lookAtTheLock();
  const bool acquired = std::holds_alternative<InstanceLock::Acquired>(*earlyLock());
  if (acquired) StartWatch::settled();
  return acquired;
}

namespace {

bool startsOrPlays(const ViewState& view) {
  return std::any_of(view.games.begin(), view.games.end(), [](const GameItem& game) {
    return game.state.is<GameState::Starting>() || game.state.is<GameState::Playing>();
  });
}

bool plays(const ViewState& view) {
  return std::any_of(view.games.begin(), view.games.end(),
                     [](const GameItem& game) { return game.state.is<GameState::Playing>(); });
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::make(Setup setup) {
  return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(setup)));
}

void AppDelegate::didFinishLaunching() {
  if (started_ || !setup_.liveRun || !setup_.model || setup_.model->isDemo) return;
  started_ = true;
  lastState_ = viewOf(setup_.model->currentView());
  frontSince_ = setup_.now();
  if (setup_.front) frontWindow_ = setup_.front->activeWindow();
  if (setup_.tray) setup_.tray(lastState_);
  // The subscriptions hold the delegate weakly and are never cancelled.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  setup_.model->onChange([weak] {
    if (auto self = weak.lock()) self->changed();
  });
  setup_.model->onPolled([weak] {
    if (auto self = weak.lock()) self->polled();
  });
  announceVoteNews();
  // The start-up's work may have landed before the subscriptions.
  armRest();
}

void AppDelegate::changed() {
  // Each notice restarts the wait: one refresh per burst, 250 ms after its last notice.
  const long long generation = ++changeGeneration_;
  if (!setup_.after) return;
  setup_.after(settleDelay, [weak = weak_from_this(), generation] {
    auto self = weak.lock();
    if (self && self->changeGeneration_ == generation) self->refresh();
  });
}

void AppDelegate::polled() {
  // Each poll compares what the window manager last named; at rest that asks the server
  // nothing.
  if (setup_.front) {
    const std::optional<unsigned long> window = setup_.front->activeWindow();
    if (window != frontWindow_) {
      frontWindow_ = window;
      noteFrontChange();
    }
  }
  announceVoteNews();
  // A wait that ended while work was still landing is picked up by a later poll.
  giveBackIfAtRest();
}

void AppDelegate::armRest() {
  restDue_ = true;
  restWaited_ = false;
  restGeneration_ = changeGeneration_;
  const long long wait = ++restWaits_;
  if (!setup_.after) return;
  setup_.after(restDelay, [weak = weak_from_this(), wait] {
    auto self = weak.lock();
    if (!self || self->restWaits_ != wait) return;
    self->restWaited_ = true;
    self->giveBackIfAtRest();
  });
}

void AppDelegate::giveBackIfAtRest() {
  if (!restDue_ || !restWaited_ || !setup_.giveBackMemory) return;
  // A change since brings a refresh and a wait of its own.
  if (changeGeneration_ != restGeneration_) return;
  // What a scan, a compatibility batch or a view update still running frees comes after.
  const AppModel& model = *setup_.model;
  if (model.scanning || model.rescan || model.compatBatchRunning || model.viewPending ||
      !model.atRest())
    return;
  restDue_ = false;
  ++memoryGivenBack_;
  setup_.giveBackMemory();
}

void AppDelegate::refresh() {
  if (!started_) return;
  ++refreshes_;
  armRest();
  const ViewState view = viewOf(setup_.model->currentView());
  if (setup_.tray) setup_.tray(view);
  if (setup_.notifier) Notifications::handOff(*setup_.notifier, lastState_, view);
  announceVoteNews();
  if (setup_.dock) setup_.dock->update(view);
  hideForPlay(lastState_, view);
  if (startsOrPlays(view)) {
    lastState_ = view;
    return;
  }
  if (startsOrPlays(lastState_)) playEnded(lastState_, view);
  hidForPlay_ = false;
  lastState_ = view;
}

bool AppDelegate::playingNow() {
  if (!setup_.model) return false;
  if (!setup_.model->running->games.empty()) return true;
  return startsOrPlays(viewOf(setup_.model->currentView()));
}

void AppDelegate::noteFrontChange() { frontSince_ = setup_.now(); }

void AppDelegate::announceVoteNews() {
  if (!started_) return;
  AppModel& model = *setup_.model;
  const auto tuned = setup_.tunedApps ? setup_.tunedApps : [] { return std::set<std::int64_t>{}; };
  VoteNews::check(*model.ports().vote, *model.ports().notifier, tuned, setup_.appVersion,
                  setup_.now());
}

void AppDelegate::notificationOpened(const std::string& identifier) {
  const std::optional<std::int64_t> appID = DesktopNotifier::voteAppID(identifier);
  if (!appID || !setup_.model) return;
  AppModel& model = *setup_.model;
  VoteNews::open(*appID, model, *model.ports().vote, *model.ports().libraryWindow);
}

void AppDelegate::hideForPlay(const ViewState& last, const ViewState& view) {
  if (plays(last) || !plays(view)) return;
  if (!setup_.hideOnPlay || !setup_.hideOnPlay()) return;
  if (setup_.windows.hide) setup_.windows.hide();
  hidForPlay_ = true;
}

PlayEndReturn::Front AppDelegate::frontKind() {
  using PlayEndReturn::Front;
  const std::optional<FrontWindow> front = setup_.front ? setup_.front->front() : std::nullopt;
  if (!front) return Front::otherApp;
  if (front->pid && *front->pid == ::getpid()) return Front::ombrel;
  if (front->desktop) return Front::desktop;
  if (front->pid)
    for (const Processes::Program& program : setup_.model->running->programs)
      if (program.pid == *front->pid) return Front::windowsProgram;
  return Front::otherApp;
}

void AppDelegate::playEnded(const ViewState& last, const ViewState& view) {
  if (setup_.model->isDemo) return;
  const double idle = setup_.idleSeconds ? setup_.idleSeconds() : 0;
  const bool active = PlayEndReturn::userActive(frontSince_, setup_.now(), idle);
  const std::optional<PlayEndReturn::Plan> plan =
      PlayEndReturn::plan(last, view, hidForPlay_, frontKind(), active);
  if (!plan) return;
  Log::info("app", "play-ended.return",
            {{"game", plan->gameID},
             {"show", plan->show},
             {"unhide", plan->unhide},
             {"problem", plan->issueID.has_value()}});
  const Windows& windows = setup_.windows;
  const auto unhideWhenHidden = [windows] {
    if (windows.isHidden && windows.isHidden() && windows.unhideWithoutActivating)
      windows.unhideWithoutActivating();
  };
  if (plan->show) {
    setup_.model->select(plan->gameID);
    setup_.model->ports().libraryWindow->show();
    if (setup_.gameLinkOpened) setup_.gameLinkOpened();
    if (!plan->unhide || !setup_.after) return;
    // The desktop may refuse the focus; then the app still comes out of hiding.
    setup_.after(unhideDelay, [weak = weak_from_this(), unhideWhenHidden] {
      auto self = weak.lock();
      if (!self) return;
      const Windows& now = self->setup_.windows;
      if (now.isActive && now.isActive()) return;
      unhideWhenHidden();
    });
    return;
  }
  if (plan->unhide) unhideWhenHidden();
}

void AppDelegate::flushAtQuit() {
  if (!started_ || flushed_) return;
  flushed_ = true;
  if (!setup_.flushLibrary) return;
  try {
    setup_.flushLibrary();
  } catch (const std::exception& error) {
    Log::error("library", "flush-at-quit.failed", {{"error", std::string(error.what())}});
  }
}

}  // namespace ombrel
