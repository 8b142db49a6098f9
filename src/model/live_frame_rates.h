// The live frame rates of the games that play, for the tray menu: the frame summary of each
// game's current session, read from disk in the background once a minute and whenever the
// watched games change, and a minute counter timed to the whole minutes of play so that the
// menu's play times move on. Nothing is read and no timer runs while nothing is watched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/main_queue.h"
#include "compat/game_page_sources.h"
#include "model/live_frame_sessions.h"
#include "platform/clock.h"

namespace ombrel {

namespace LiveFrames {

// How many of the newest summary files one read decodes.
inline constexpr std::int64_t summaryLimit = 30;
// A summary that began this long before the game was seen starting is still its session's.
inline constexpr double startSlackSeconds = 10;
// Nor may it begin more than this after now.
inline constexpr double aheadSlackSeconds = 10;
// An older summary still counts while the engine updated it this recently.
inline constexpr double freshSeconds = 30;

// Game id to the summary of each session that has one. Touches no disk without sessions.
// Blocking; run it off the main thread.
std::map<std::string, FrameSummary> read(const std::vector<Session>& sessions, const Date& now,
                                         const std::filesystem::path& folder,
                                         const FrameSummaries& summaries);

// Of the summaries with a frame rate whose program is one of the session's, which began at
// most 10 s before the session and at most 10 s after now, or were updated at most 30 s
// ago: the latest updated, then the one with more frames, then the first.
std::optional<FrameSummary> summary(const Session& session,
                                    const std::vector<FrameSummary>& summaries, const Date& now);

// Half a second past the next whole minute of play of the session that started first, and
// never less than a second; 60 without sessions.
double secondsToNextMinute(const std::vector<Session>& sessions, const Date& now);

// A one-shot wait whose end runs on the main thread. Main thread only.
class Timer {
 public:
  virtual ~Timer() = default;
  // `fire` runs once `seconds` have passed, unless cancel() or another arm() comes first.
  virtual void arm(double seconds, std::function<void()> fire) = 0;
  virtual void cancel() = 0;
};

// Waits on its own thread on a clock that keeps counting while the machine sleeps, and
// posts the end to the main queue.
class ThreadTimer final : public Timer {
 public:
  ThreadTimer(MainQueue& main, Clock& clock);
  ~ThreadTimer() override;
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  void arm(double seconds, std::function<void()> fire) override;
  void cancel() override;

 private:
  struct Armed;

  MainQueue& main_;
  Clock& clock_;
  std::shared_ptr<Armed> armed_;
};

// A timer that a test ends by hand.
class ManualTimer final : public Timer {
 public:
  void arm(double seconds, std::function<void()> fire) override {
    ++arms;
    armedSeconds = seconds;
    fire_ = std::move(fire);
  }
  void cancel() override {
    armedSeconds.reset();
    fire_ = nullptr;
  }
  bool armed() const { return static_cast<bool>(fire_); }
  // Ends the wait as if its time had passed; false when nothing was armed.
  bool fire() {
    if (!fire_) return false;
    auto ending = std::move(fire_);
    fire_ = nullptr;
    armedSeconds.reset();
    ending();
    return true;
  }
  // The length of the armed wait.
  std::optional<double> armedSeconds;
  // How many waits were armed.
  int arms = 0;

 private:
  std::function<void()> fire_;
};

}  // namespace LiveFrames

// The one source of the tray menu's live frame rates and minute ticks. Main thread only;
// reads run on the background runner and their results come back through the main queue.
class MenuBarLive : public std::enable_shared_from_this<MenuBarLive> {
 public:
  struct Inputs {
    MainQueue* main = nullptr;
    std::shared_ptr<LiveFrames::Timer> timer;
    // Runs work off the main thread.
    std::function<void(std::function<void()>)> background;
    std::function<Date()> now = [] { return Date::now(); };
    std::filesystem::path folder;
    std::shared_ptr<const FrameSummaries> summaries;
  };

  // The live inputs: a timer on the continuous clock, one background worker, the frames
  // folder of the logs folder and the summary files on disk.
  static Inputs liveInputs(MainQueue& main);
  static std::shared_ptr<MenuBarLive> make(Inputs inputs);
  ~MenuBarLive();
  MenuBarLive(const MenuBarLive&) = delete;
  MenuBarLive& operator=(const MenuBarLive&) = delete;

  // Watches these sessions (in the order given; the model orders them by game id), reading
  // their summaries only when `readsFrames`. An unchanged call leaves everything running;
  // any change restarts the minute ticks and drops reads already under way.
  void watch(std::vector<LiveFrames::Session> sessions, bool readsFrames);
  // Watches nothing: no reads, no ticks, no frames.
  void stop();
  // Starts one background read when summaries are read at all.
  void readNow();

  const std::map<std::string, FrameSummary>& frames() const { return frames_; }
  // Only grows; a redraw signal, not a count.
  std::int64_t minute() const { return minute_; }
  const std::vector<LiveFrames::Session>& sessions() const { return sessions_; }
  bool readsFrames() const { return readsFrames_; }
  // Whether the minute ticks run.
  bool ticking() const { return ticking_; }

  // Called on the main thread after `frames` changed, and after each minute tick.
  void onFramesChanged(std::function<void()> observer) { framesChanged_ = std::move(observer); }
  void onMinute(std::function<void()> observer) { minuteChanged_ = std::move(observer); }

 private:
  explicit MenuBarLive(Inputs inputs);

  void setFrames(std::map<std::string, FrameSummary> frames);
  void startRead();
  void startTicks();
  void stopTicks();
  void tick(std::uint64_t ticker);

  Inputs in_;
  std::map<std::string, FrameSummary> frames_;
  std::int64_t minute_ = 0;
  std::vector<LiveFrames::Session> sessions_;
  bool readsFrames_ = false;
  bool ticking_ = false;
  // Names the running minute loop; a tick of an older loop is dropped.
  std::uint64_t ticker_ = 0;
  // Raised by every change and every read start; a read's result counts only while it
  // still has the value the read started with.
  std::uint64_t reading_ = 0;
  std::function<void()> framesChanged_;
  std::function<void()> minuteChanged_;
};

}  // namespace ombrel
