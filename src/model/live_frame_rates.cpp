/*
 * Picks the frame summary that belongs to each watched session and runs a minute loop that repeats
 * the read. A call to watch() drops the old loop and pending reads, starts a new read and arms the
 * timer; each tick then starts the next read and arms the timer again. Reads work on copies in the
 * background, and their results, like the timer's ends, return through the main queue. There the
 * counters reading_ and ticker_ tell current results and ticks from outdated ones.
 */
#include "model/live_frame_rates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <utility>

#include "base/serial_queue.h"
#include "bottles/bottle_environment.h"
#include "model/frame_summary_folder.h"
#include "platform/continuous_clock.h"

namespace ombrel {

namespace LiveFrames {

std::map<std::string, FrameSummary> read(const std::vector<Session>& sessions, const Date& now,
                                         const std::filesystem::path& folder,
                                         const FrameSummaries& summaries) {
  std::map<std::string, FrameSummary> found;
  if (sessions.empty()) return found;
  // One look at the folder serves all sessions. A session without a matching summary gets no entry
  // in the result.
  const std::vector<FrameSummary> recent = summaries.recent(folder, summaryLimit);
  for (const Session& session : sessions) {
    if (auto picked = summary(session, recent, now)) found[session.gameID] = std::move(*picked);
  }
  return found;
}

std::optional<FrameSummary> summary(const Session& session,
                                    const std::vector<FrameSummary>& summaries, const Date& now) {
  std::set<std::string> names;
  for (const std::string& exe : session.exes) {
    std::string name = FrameSummary::programName(exe);
    // Empty names are left out, or a summary without a program name could match a session that has
    // one too.
    if (!name.empty()) names.insert(std::move(name));
  }
  // For a session seen at 12:00:00 and read at 12:30:00, starts from 11:59:50 to 12:30:10 are
  // accepted. A summary begun at 11:50:00 counts only if it was updated at 12:29:30 or later.
  const Date lower = session.since.adding(-startSlackSeconds);
  const Date upper = now.adding(aheadSlackSeconds);
  const FrameSummary* best = nullptr;
  for (const FrameSummary& candidate : summaries) {
    if (!names.contains(FrameSummary::programName(candidate.exe))) continue;
    if (candidate.started > upper) continue;
    if (!candidate.hasFrameRate()) continue;
    // An older session's summary counts only while the engine still writes it: the game
    // was seen starting late, but it is the same process.
    if (candidate.started < lower && now.secondsSince(candidate.updated) > freshSeconds) continue;
    // Strict comparisons keep the earlier candidate when both the update time and the frame count
    // are equal.
    if (!best || candidate.updated > best->updated ||
        (candidate.updated == best->updated && candidate.frames > best->frames)) {
      best = &candidate;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

double secondsToNextMinute(const std::vector<Session>& sessions, const Date& now) {
  if (sessions.empty()) return 60;
  const auto earliest =
      std::min_element(sessions.begin(), sessions.end(),
                       [](const Session& a, const Session& b) { return a.since < b.since; });
  // A session that starts after now counts as zero seconds played, which gives a wait of 60.5 s.
  const double elapsed = std::max(0.0, now.secondsSince(earliest->since));
  // After 130 s of play the remainder is 10, so the wait is 50.5 s and ends at 180.5 s. The extra
  // half second puts the tick past the minute and not just before it.
  const double delay = 60 - std::fmod(elapsed, 60.0) + 0.5;
  // Also catches a NaN from a date that is no number.
  return delay >= 1 ? delay : 1;
}

// One wait, made anew by each arm(). The timer owns it, and the waiting thread and the posted end
// refer to it weakly.
struct ThreadTimer::Armed {
  // Touched only on the main thread.
  std::function<void()> fire;
  // Cleared by cancel() and by the end itself. A stop request cannot take back an end already
  // posted, so the posted end checks this flag.
  bool live = true;
  // Last, so it is joined before the rest goes.
  std::jthread waiter;
};

ThreadTimer::ThreadTimer(MainQueue& main, Clock& clock) : main_(main), clock_(clock) {}

ThreadTimer::~ThreadTimer() { cancel(); }

void ThreadTimer::arm(double seconds, std::function<void()> fire) {
  cancel();
  auto armed = std::make_shared<Armed>();
  armed->fire = std::move(fire);
  // Negative and NaN lengths become a wait of zero.
  const auto wait = std::chrono::duration_cast<Clock::Duration>(
      std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  MainQueue* main = &main_;
  Clock* clock = &clock_;
  const std::weak_ptr<Armed> weak = armed;
  // The waiter holds the wait only weakly, so the wait is never destroyed on its own thread.
  armed->waiter = std::jthread([main, clock, wait, weak](std::stop_token stop) {
    clock->sleep(wait, stop);
    if (stop.stop_requested()) return;
    main->post([weak] {
      const std::shared_ptr<Armed> ended = weak.lock();
      if (!ended || !ended->live) return;
      ended->live = false;
      // Moved out first, because the callback may call arm() or cancel(), which clears the stored
      // function while it would still be running.
      const std::function<void()> ending = std::move(ended->fire);
      if (ending) ending();
    });
  });
  armed_ = std::move(armed);
}

void ThreadTimer::cancel() {
  if (!armed_) return;
  armed_->live = false;
  armed_->fire = nullptr;
  armed_->waiter.request_stop();
  // Dropping the last reference joins the thread, so this returns only after the stopped wait has
  // ended. When called from within the callback, the reference held there puts the join off until
  // the callback returns.
  armed_.reset();
}

}  // namespace LiveFrames

MenuBarLive::Inputs MenuBarLive::liveInputs(MainQueue& main) {
  Inputs inputs;
  inputs.main = &main;
  inputs.timer = std::make_shared<LiveFrames::ThreadTimer>(main, ContinuousTimerClock::live());
  // The background function owns the worker, so it lives as long as a copy of that function does.
  const auto worker = std::make_shared<SerialQueue>();
  inputs.background = [worker](std::function<void()> work) { worker->async(std::move(work)); };
  inputs.folder = FrameSummaryFiles::folder();
  inputs.summaries = std::make_shared<const FrameSummaryFolder>();
  return inputs;
}

std::shared_ptr<MenuBarLive> MenuBarLive::make(Inputs inputs) {
  return std::shared_ptr<MenuBarLive>(new MenuBarLive(std::move(inputs)));
}

MenuBarLive::MenuBarLive(Inputs inputs) : in_(std::move(inputs)) {}

MenuBarLive::~MenuBarLive() {
  if (ticking_ && in_.timer) in_.timer->cancel();
}

void MenuBarLive::watch(std::vector<LiveFrames::Session> sessions, bool readsFrames) {
  if (in_.main) assertMain(*in_.main);
  if (sessions == sessions_ && readsFrames == readsFrames_) return;
  sessions_ = std::move(sessions);
  readsFrames_ = readsFrames;
  stopTicks();
  // Raised even when no new read follows, so that a late result cannot refill frames cleared
  // below.
  ++reading_;
  if (sessions_.empty()) {
    if (!frames_.empty()) setFrames({});
    return;
  }
  if (readsFrames_) {
    std::set<std::string> watched;
    for (const auto& session : sessions_) watched.insert(session.gameID);
    // Games still watched keep their last summary until the new read ends, so their rates do not
    // vanish in between.
    auto kept = frames_;
    std::erase_if(kept, [&](const auto& entry) { return !watched.contains(entry.first); });
    // Assigned only when a game went, so observers hear of no change that is none.
    if (kept.size() != frames_.size()) setFrames(std::move(kept));
  } else if (!frames_.empty()) {
    setFrames({});
  }
  readNow();
  // The ticks run even when no frames are read, since play times need the minute signal too.
  startTicks();
}

void MenuBarLive::stop() { watch({}, readsFrames_); }

void MenuBarLive::readNow() {
  if (in_.main) assertMain(*in_.main);
  if (!readsFrames_) return;
  startRead();
}

void MenuBarLive::setFrames(std::map<std::string, FrameSummary> frames) {
  frames_ = std::move(frames);
  if (framesChanged_) framesChanged_();
}

void MenuBarLive::startRead() {
  const std::uint64_t generation = ++reading_;
  std::weak_ptr<MenuBarLive> weak = weak_from_this();
  MainQueue* main = in_.main;
  auto apply = [weak, generation](std::map<std::string, FrameSummary> result) {
    const auto self = weak.lock();
    // A result equal to the current frames is dropped as well, so observers are not called for
    // nothing.
    if (!self || self->reading_ != generation || result == self->frames_) return;
    self->setFrames(std::move(result));
  };
  // The read owns copies of all it needs: it never touches this object off the main thread.
  auto work = [sessions = sessions_, now = in_.now(), folder = in_.folder,
               summaries = in_.summaries, main, apply = std::move(apply)]() mutable {
    // Without a summaries source the result is empty, which clears the frames.
    auto result = summaries ? LiveFrames::read(sessions, now, folder, *summaries)
                            : std::map<std::string, FrameSummary>();
    if (main) {
      main->post([apply = std::move(apply), result = std::move(result)]() mutable {
        apply(std::move(result));
      });
    } else {
      apply(std::move(result));
    }
  };
  if (in_.background) {
    in_.background(std::move(work));
  } else {
    // Without a background runner the read blocks the caller.
    work();
  }
}

void MenuBarLive::startTicks() {
  if (!in_.timer) return;
  ticking_ = true;
  const std::uint64_t ticker = ++ticker_;
  std::weak_ptr<MenuBarLive> weak = weak_from_this();
  // The weak pointer keeps an armed timer from holding this object alive.
  in_.timer->arm(LiveFrames::secondsToNextMinute(sessions_, in_.now()), [weak, ticker] {
    if (const auto self = weak.lock()) self->tick(ticker);
  });
}

void MenuBarLive::stopTicks() {
  if (ticking_ && in_.timer) in_.timer->cancel();
  ticking_ = false;
  // Makes a tick of the stopped loop fail its check, even one that is calling its observer right
  // now.
  ++ticker_;
}

void MenuBarLive::tick(std::uint64_t ticker) {
  if (!ticking_ || ticker != ticker_) return;
  ++minute_;
  if (minuteChanged_) minuteChanged_();
  // An observer may have changed what is watched, which restarted the ticks.
  if (!ticking_ || ticker != ticker_) return;
  if (readsFrames_) startRead();
  std::weak_ptr<MenuBarLive> weak = weak_from_this();
  // The wait is worked out anew each time, so lateness does not add up: a tick at 180.9 s of play
  // waits 59.6 s and the next comes at 240.5 s.
  in_.timer->arm(LiveFrames::secondsToNextMinute(sessions_, in_.now()), [weak, ticker] {
    if (const auto self = weak.lock()) self->tick(ticker);
  });
}

}  // namespace ombrel
