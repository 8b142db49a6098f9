#include "app/quit_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>

#include "base/log.h"
#include "launch/instance_lock.h"

namespace ombrel {

namespace {

constexpr char wakeByte = 'w';
constexpr char stopByte = 's';

const char* stageText(QuitWatch::Stage stage) {
  switch (stage) {
    case QuitWatch::Stage::running:
      return "the interface thread had not taken the quit up";
    case QuitWatch::Stage::heard:
      return "the quit on the interface thread, before play was finished and the library flushed";
    case QuitWatch::Stage::flushed:
      return "the end of the event loop";
    case QuitWatch::Stage::teardown:
      return "the teardown of the windows, the services and the toolkit";
    case QuitWatch::Stage::finished:
      return "the process's own end";
  }
  return "";
}

// A byte into the pipe; a full pipe already holds one.
void put(int fd, char byte) noexcept {
  if (fd < 0) return;
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

std::mutex& installLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

std::optional<QuitWatch::Setup>& installed() {
  static auto* setup = new std::optional<QuitWatch::Setup>();
  return *setup;
}

// For the log: "the library; the launch timelines", or "nothing".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : "; ") + item;
  return text.empty() ? "nothing" : text;
}

// The process's watch, once armed; never destroyed.
std::atomic<QuitWatch*> processWatch{nullptr};

// What the last resort starts in the process's place, where a restart is owed.
std::atomic<void (*)() noexcept> lastResortRestart{nullptr};

extern "C" void onLastResort(int) {
  if (auto restart = lastResortRestart.load()) restart();
  // Nothing to start, or it couldn't be: the process ends by the alarm all the same.
  ::signal(SIGALRM, SIG_DFL);
  ::raise(SIGALRM);
}

}  // namespace

struct QuitWatch::State {
  Setup setup;
  int readEnd = -1;
  int writeEnd = -1;
  std::atomic<Stage> stage{Stage::running};
  std::atomic<int> status{0};
  std::atomic<bool> woken{false};
  // Guards setup.saves, which may grow after the start.
  std::mutex savesLock;
  // Guards cutting and cutEnded: the cut and main's return take the process in turn.
  std::mutex endLock;
  std::condition_variable cutChanged;
  bool cutting = false;
  bool cutEnded = false;
};

QuitWatch::QuitWatch(Setup setup) : state_(std::make_shared<State>()) {
  state_->setup = std::move(setup);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    Log::error("app", "quit-watch.unavailable", {{"errno", errno}});
    return;
  }
  state_->readEnd = ends[0];
  state_->writeEnd = ends[1];
  // The signal handler's writes never wait.
  ::fcntl(state_->writeEnd, F_SETFL, O_NONBLOCK);
  thread_ = std::thread([this] { watch(); });
}

QuitWatch::~QuitWatch() {
  put(state_->writeEnd, stopByte);
  if (thread_.joinable()) thread_.join();
  if (state_->readEnd >= 0) ::close(state_->readEnd);
  if (state_->writeEnd >= 0) ::close(state_->writeEnd);
}

void QuitWatch::wake() noexcept {
  if (state_->woken.exchange(true)) return;
  InstanceLock::markThisCopyQuitting();
  put(state_->writeEnd, wakeByte);
}

void QuitWatch::reach(Stage stage) noexcept {
  // Stages only move on.
  Stage now = state_->stage.load();
  while (now < stage && !state_->stage.compare_exchange_weak(now, stage)) {
  }
}

void QuitWatch::finish(int status) noexcept {
  std::unique_lock hold(state_->endLock);
  if (state_->cutting) {
    // The cut's saves use the statics main's return would destroy: the cut ends the process.
    if (state_->setup.returnWaits) state_->setup.returnWaits();
    state_->cutChanged.wait(hold, [&] { return state_->cutEnded; });
    return;
  }
  state_->status.store(status);
  reach(Stage::finished);
}

void QuitWatch::watch() {
  // Asleep until the signal: the watch wakes nothing at rest.
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(state_->readEnd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == stopByte) return;
    break;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point woken = Clock::now();
  const Clock::time_point deadline = woken + state_->setup.bound;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd wait{state_->readEnd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char byte = 0;
    if (::read(state_->readEnd, &byte, 1) <= 0 || byte == stopByte) return;
  }
  cutShort(woken);
}

void QuitWatch::cutShort(std::chrono::steady_clock::time_point woken) {
  using Clock = std::chrono::steady_clock;
  const Setup& setup = state_->setup;
  const Clock::time_point cut = Clock::now();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(cut - woken);
  const Clock::time_point last = cut + setup.savesBound;
  // The last resort, should the log's lock or the saves' be held by the thread that hangs:
  // the process ends by SIGALRM once the saves' bound has passed.
  if (!setup.end) {
    // A restart owed is not lost to the alarm: its handler starts the new copy in its place.
    lastResortRestart.store(setup.restart);
    struct sigaction action {};
    action.sa_handler = setup.restart ? onLastResort : SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    const auto left = std::max<std::int64_t>(
        1, std::chrono::ceil<std::chrono::microseconds>(last - Clock::now()).count());
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(left / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(left % 1000000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
  }
  auto end = [&](int status) {
    if (setup.restart) setup.restart();
    if (setup.end) {
      setup.end(status);
    } else {
      ::_exit(status);
    }
  };
  Stage stage = Stage::running;
  {
    const std::scoped_lock hold(state_->endLock);
    stage = state_->stage.load();
    state_->cutting = stage != Stage::finished;
  }
  // Past main, the log and what it writes through may be going with the process's statics.
  if (stage == Stage::finished) {
    end(state_->status.load());
    return;
  }
  if (setup.cutting) setup.cutting();
  // Each save runs on a thread of its own: one that hangs (a disk that stopped, a lock the
  // held thread keeps) must hold neither the others nor the end. One cut mid-write leaves the
  // file as it was: every write is whole or none.
  std::vector<Save> saves;
  {
    const std::scoped_lock hold(state_->savesLock);
    saves = setup.saves;
  }
  struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock: per save, whether it ended having saved.
    std::vector<std::optional<bool>> saved;
  };
  auto progress = std::make_shared<Progress>();
  progress->saved.resize(saves.size());
  for (std::size_t index = 0; index < saves.size(); ++index) {
    try {
      std::thread([progress, index, run = saves[index].run] {
        bool whole = true;
        try {
          if (run) run();
        } catch (...) {
          whole = false;
        }
        const std::scoped_lock hold(progress->lock);
        progress->saved[index] = whole;
        progress->changed.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: that one is not saved, and the log says so.
      const std::scoped_lock hold(progress->lock);
      progress->saved[index] = false;
    }
  }
  std::vector<std::string> saved;
  std::vector<std::string> unsaved;
  {
    std::unique_lock hold(progress->lock);
    progress->changed.wait_until(hold, last - setup.savesBound / 4, [&] {
      return std::all_of(progress->saved.begin(), progress->saved.end(),
                         [](const std::optional<bool>& ended) { return ended.has_value(); });
    });
    for (std::size_t index = 0; index < saves.size(); ++index) {
      const bool whole = progress->saved[index].value_or(false);
      (whole ? saved : unsaved).push_back(saves[index].what);
    }
  }
  if (stage < Stage::flushed)
    unsaved.insert(unsaved.end(), setup.heldByTheQuit.begin(), setup.heldByTheQuit.end());
  Log::error("app", "quit.cut-short",
             {{"stage", stageText(stage)},
              {"waitedMs", static_cast<std::int64_t>(waited.count())},
              {"saved", listed(saved)},
              {"unsaved", listed(unsaved)}});
  end(0);
  const std::scoped_lock hold(state_->endLock);
  state_->cutEnded = true;
  state_->cutChanged.notify_all();
}

void QuitWatch::install(Setup setup) {
  const std::scoped_lock hold(installLock());
  if (!installed()) installed() = std::move(setup);
}

void QuitWatch::arm() {
  const std::scoped_lock hold(installLock());
  if (processWatch.load() || !installed()) return;
  processWatch.store(new QuitWatch(*installed()));
}

void QuitWatch::addSave(Save save) {
  const std::scoped_lock hold(installLock());
  if (QuitWatch* watch = processWatch.load()) {
    const std::scoped_lock saves(watch->state_->savesLock);
    watch->state_->setup.saves.push_back(std::move(save));
  } else if (installed()) {
    installed()->saves.push_back(std::move(save));
  }
}

void QuitWatch::signalled() noexcept {
  if (QuitWatch* watch = processWatch.load()) watch->wake();
}

void QuitWatch::reached(Stage stage) noexcept {
  if (QuitWatch* watch = processWatch.load()) watch->reach(stage);
}

void QuitWatch::finished(int status) noexcept {
  if (QuitWatch* watch = processWatch.load()) watch->finish(status);
}

}  // namespace ombrel
