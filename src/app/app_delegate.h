// The app's side of the application life cycle: the single-instance claim before any window
// exists; then, in a live run, the services started in order and every settled burst of model
// changes handed to the tray, notifications, the app icon's progress and the hide-for-play
// handling. Main thread only, apart from the claim, which runs before the event loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/instance_channel.h"
#include "app/play_end_return.h"
#include "base/date.h"
#include "demo/start_up_guards.h"
#include "launch/instance_lock.h"
#include "model/view/view_state.h"

namespace ombrel {

class AppModel;
class DockProgress;
class DesktopNotifier;
class FrontApp;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  // The app's own windows, as hide-for-play moves them.
  struct Windows {
    std::function<void()> hide;
    // Shows them again without taking the focus.
    std::function<void()> unhideWithoutActivating;
    std::function<bool()> isHidden;
    std::function<bool()> isActive;
  };

  struct Setup {
    std::shared_ptr<AppModel> model;
    // No demo scene, no snapshot run and no demo model.
    bool liveRun = false;
    // Calls `fire` on the main thread once `delay` has passed.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)> after;
    std::function<Date()> now = Date::now;
    std::shared_ptr<DockProgress> dock;
    std::shared_ptr<DesktopNotifier> notifier;
    // The tray's and app-icon menu's view of the snapshot.
    std::function<void(const ViewState&)> tray;
    std::shared_ptr<const FrontApp> front;
    std::function<double()> idleSeconds;
    Windows windows;
    // "ui.hideOnPlay".
    std::function<bool()> hideOnPlay;
    // The Steam app ids of tuned games, for vote news.
    std::function<std::set<std::int64_t>()> tunedApps;
    std::optional<std::string> appVersion;
    // Told after a play-end plan brought the library window forward ("GameLink.didOpen").
    std::function<void()> gameLinkOpened;
    // Writes out what the app holds; its failure is logged and the quit goes on.
    std::function<void()> flushLibrary;
    // Hands the pages the allocator holds free back to the system, off the main thread.
    std::function<void()> giveBackMemory;
  };

  static constexpr std::chrono::milliseconds settleDelay{250};
  static constexpr std::chrono::milliseconds unhideDelay{1000};
  // How long the model stays unchanged and at rest before freed memory goes back.
  static constexpr std::chrono::milliseconds restDelay{5000};

  // How long a start waits for a copy that is quitting to end: the quit's whole bound (the
  // stop of running work a confirmed quit makes first, then the quit watch's bound and its
  // saves), and a second for the process's own end.
  static const std::chrono::milliseconds quitWait;

  struct ClaimInputs {
    // A live demo scene or a snapshot run.
    bool sceneOrSnapshot = false;
    std::vector<std::string> links;
    // Looks at the lock; where its holder says it is quitting, waits for that copy's end.
    std::function<InstanceLock::Outcome()> acquire;
    // Hands the message to a running copy; what it answered.
    std::function<InstanceChannel::Reply(const InstanceChannel::Message&,
                                         InstanceChannel::Patience)>
        forward;
  };
  // What the claim decided.
  struct Claim {
    std::shared_ptr<InstanceLock> lock;
    // This copy serves the instance channel.
    bool listens = false;
    // The error that kept the lock from being taken.
    std::optional<int> lockError;
    // How the start ends instead of going on.
    std::optional<StartUpExit> exit;
  };
  // With the lock taken, this copy goes on and listens. When another copy holds it: a normal
  // launch hands that copy "activate" and the links that fit over the instance channel and
  // ends with status 0 once it took them, or says on standard error that it could not be
  // reached and ends with status 1; a scene or snapshot run says so on standard error and
  // ends with status 2. A holder whose lock says it is quitting is handed nothing (the
  // acquire waited for its end already): when it is quitting still, the launch says so and
  // ends with status 1. A holder that answers that it is going, or answers nothing, may have
  // begun its quit after its lock was read: the lock is looked at again, once, and the claim
  // goes on from what it says then. When the lock can't be taken for another reason (a data
  // root that can't be written), that is no sign that no other copy runs: a normal launch
  // first hands over to a copy that takes it on the channel, and otherwise goes on without
  // the lock and listens itself.
  static Claim claim(const ClaimInputs& inputs);

  // Runs once; later calls return at once. A demo scene that isn't live takes no lock. The
  // claim over the data root's lock and channel; may end the process.
  static void claimSingleInstance(const std::vector<std::string>& links);
  // Tries the data root's lock before anything else starts, needing no Qt; the claim then
  // goes on from what it found. True when this copy holds it, so that only such a copy starts
  // work for its own window (a copy that hands over to the running one reads nothing).
  static bool takeInstanceLockEarly();
  // The lock this process holds for its whole life; none without one.
  static const std::shared_ptr<InstanceLock>& instanceLock();
  // Whether this copy is the one that serves the instance channel.
  static bool servesChannel();
  // The error that kept the lock from being taken, when it couldn't be.
  static std::optional<int> lockError();

  static std::shared_ptr<AppDelegate> make(Setup setup);

  // Start-up once the event loop runs; outside a live run it starts nothing.
  void didFinishLaunching();
  // The handler of the settled change notices.
  void refresh();
  // A game runs, or a row starts or plays.
  bool playingNow();
  void noteFrontChange();
  void announceVoteNews();
  // A click on one of the app's notes, by its identifier.
  void notificationOpened(const std::string& identifier);
  // At the end of a live run: the library written out.
  void flushAtQuit();

  const ViewState& lastState() const { return lastState_; }
  bool hidForPlay() const { return hidForPlay_; }
  const std::optional<Date>& frontSince() const { return frontSince_; }
  long long refreshes() const { return refreshes_; }
  // Times freed memory was handed back at rest.
  long long memoryGivenBack() const { return memoryGivenBack_; }
  // What the front app is when play ends.
  PlayEndReturn::Front frontKind();

 private:
  explicit AppDelegate(Setup setup) : setup_(std::move(setup)) {}
  void changed();
  void polled();
  void hideForPlay(const ViewState& last, const ViewState& view);
  void playEnded(const ViewState& last, const ViewState& view);
  // Once a settled burst of changes is restDelay old and the model has nothing left to
  // land, freed memory goes back, once per burst.
  void armRest();
  void giveBackIfAtRest();

  Setup setup_;
  bool started_ = false;
  bool flushed_ = false;
  ViewState lastState_;
  bool hidForPlay_ = false;
  std::optional<Date> frontSince_;
  std::optional<unsigned long> frontWindow_;
  long long changeGeneration_ = 0;
  long long refreshes_ = 0;
  // A settled burst of changes whose freed memory has not gone back yet.
  bool restDue_ = false;
  // Its restDelay has passed.
  bool restWaited_ = false;
  // The change notice it settled after, and its wait among later ones.
  long long restGeneration_ = 0;
  long long restWaits_ = 0;
  long long memoryGivenBack_ = 0;
};

}  // namespace ombrel
