/*
 * Runs a waiter thread over an epoll set that holds one eventfd for waking it and the pidfds of
 * the watched processes. watch and stopWatching change the shared maps under the lock. The waiter
 * turns events into pid and id pairs and posts them to the queue, where exited removes the source
 * and calls the owner. Pids without a usable pidfd go the same way, but are found by looking at
 * them at intervals.
 */
#include "launch/process_exit_watch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process_info.h"

namespace ombrel {

namespace {

// How often pids without a pidfd (a kernel without pidfd_open) are looked at.
constexpr int kPollMilliseconds = 200;

// A missing system call and a failed one both give -1, and watch then falls back to polling for
// that pid.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

// Shared ownership lets queued reports hold weak references, while the watch itself keeps the
// state alive.
struct ProcessExitWatch::State : std::enable_shared_from_this<State> {
  struct Source {
    // Tells this watch of the pid from a later watch of the same number.
    std::uint64_t id = 0;
    // -1 when the pid is looked at by polling.
    int fd = -1;
  };

  std::shared_ptr<MainQueue> queue;
  std::function<void(pid_t)> onExit;
  int epoll = -1;
  int wake = -1;
  std::thread waiter;

  // Guards sources, byID, nextID and stopping.
  mutable std::mutex lock;
  std::map<pid_t, Source> sources;
  std::map<std::uint64_t, pid_t> byID;
  // Starts at 1 because 0 in an epoll event marks the wake descriptor.
  std::uint64_t nextID = 1;
  bool stopping = false;

  // Takes the source out of the epoll set and closes it; called without the lock.
  void cancel(const Source& source) const {
    if (source.fd >= 0) {
      ::epoll_ctl(epoll, EPOLL_CTL_DEL, source.fd, nullptr);
      ::close(source.fd);
    }
  }

  // Posts the report of one source's exit; it runs only while the watch exists.
  void post(pid_t pid, std::uint64_t id) {
    // A weak reference, so a report still in the queue neither keeps the state alive nor runs
    // after the watch is destroyed.
    std::weak_ptr<State> weak = weak_from_this();
    queue->post([weak, pid, id] {
      if (auto state = weak.lock()) state->exited(pid, id);
    });
  }

  void exited(pid_t pid, std::uint64_t id) {
    std::optional<Source> removed;
    {
      std::scoped_lock guard(lock);
      auto found = sources.find(pid);
      // Drops repeated and outdated reports. If pid 500 was watched as id 3, dropped and watched
      // again as id 7, a late report for id 3 ends here and leaves the new source alone.
      if (found == sources.end() || found->second.id != id) return;
      removed = found->second;
      byID.erase(id);
      sources.erase(found);
    }
    // The lock is released by now: the callback may call watch or stopWatching, which take the
    // same non-recursive mutex.
    cancel(*removed);
    onExit(pid);
  }

  void run() {
    epoll_event events[32];
    while (true) {
      bool polling = false;
      {
        std::scoped_lock guard(lock);
        if (stopping) return;
        // Worked out anew each round, because sources come and go while the thread sleeps.
        for (const auto& [pid, source] : sources) polling = polling || source.fd < 0;
      }
      int count = ::epoll_wait(epoll, events, 32, polling ? kPollMilliseconds : -1);
      // An interrupted wait goes on with a count of -1, so the event loop is skipped but polled
      // pids are still looked at.
      if (count < 0 && errno != EINTR) return;
      std::vector<std::pair<pid_t, std::uint64_t>> ended;
      {
        std::scoped_lock guard(lock);
        if (stopping) return;
        for (int i = 0; i < count; ++i) {
          // The counter has to be read back to zero, or the next wait would return at once.
          if (events[i].data.u64 == 0) {
            std::uint64_t drained = 0;
            (void)::read(wake, &drained, sizeof drained);
            continue;
          }
          // The id may be gone if the source was removed between the wait and taking the lock.
          auto found = byID.find(events[i].data.u64);
          if (found != byID.end()) ended.emplace_back(found->second, found->first);
        }
        if (polling) {
          for (const auto& [pid, source] : sources) {
            // A polled pid that has ended is posted again each round until exited removes it; the
            // id check there lets just one report through.
            if (source.fd < 0 && !ProcessExitWatch::isAlive(pid))
              ended.emplace_back(pid, source.id);
          }
        }
      }
      for (const auto& [pid, id] : ended) post(pid, id);
    }
  }

  void wakeUp() const {
    std::uint64_t one = 1;
    (void)::write(wake, &one, sizeof one);
  }
};

ProcessExitWatch::ProcessExitWatch(std::shared_ptr<MainQueue> queue,
                                   std::function<void(pid_t)> onExit)
    : state_(std::make_shared<State>()) {
  state_->queue = std::move(queue);
  state_->onExit = std::move(onExit);
  state_->epoll = ::epoll_create1(EPOLL_CLOEXEC);
  state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = 0;
  ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, state_->wake, &event);
  // The thread holds only the raw state: the destructor joins it before the state goes.
  State* state = state_.get();
  // Started last, since run uses both descriptors from its first round.
  state_->waiter = std::thread([state] { state->run(); });
}

ProcessExitWatch::~ProcessExitWatch() {
  std::map<pid_t, State::Source> taken;
  {
    std::scoped_lock guard(state_->lock);
    // Set before the wake-up, so the waiter finds it when it returns from its sleep. The
    // descriptors are closed after the join, as the waiter may still be using them until then.
    state_->stopping = true;
    taken.swap(state_->sources);
    state_->byID.clear();
  }
  state_->wakeUp();
  state_->waiter.join();
  for (const auto& [pid, source] : taken) state_->cancel(source);
  ::close(state_->wake);
  ::close(state_->epoll);
}

void ProcessExitWatch::watch(const std::vector<pid_t>& pids) {
  pid_t self = ::getpid();
  for (pid_t pid : pids) {
    if (pid < 2 || pid == self) continue;
    std::uint64_t id = 0;
    bool polled = false;
    {
      std::scoped_lock guard(state_->lock);
      // Also covers a pid that is listed twice in one call.
      if (state_->sources.contains(pid)) continue;
      id = state_->nextID++;
      State::Source source{id, openPidfd(pid)};
      if (source.fd >= 0) {
        epoll_event event{};
        // A pidfd stays readable once its process has ended. Without the one-shot flag the waiter
        // would spin until the queue got round to removing the source.
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.u64 = id;
        if (::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, source.fd, &event) != 0) {
          ::close(source.fd);
          // Marks the pid for polling when epoll refuses the descriptor.
          source.fd = -1;
        }
      }
      polled = source.fd < 0;
      state_->sources.emplace(pid, source);
      state_->byID.emplace(id, pid);
    }
    // A polled pid changes how long the waiter may sleep.
    if (polled) state_->wakeUp();
    // It may have ended before its source was in place.
    if (!isAlive(pid)) state_->post(pid, id);
  }
}

void ProcessExitWatch::watch(const std::set<pid_t>& pids) {
  watch(std::vector<pid_t>(pids.begin(), pids.end()));
}

// Removes the entries under the lock and closes their descriptors after it. Reports already posted
// for them find no matching id in exited.
void ProcessExitWatch::stopWatching(const std::set<pid_t>& keep) {
  std::vector<State::Source> taken;
  {
    std::scoped_lock guard(state_->lock);
    for (auto it = state_->sources.begin(); it != state_->sources.end();) {
      if (keep.contains(it->first)) {
        ++it;
        continue;
      }
      taken.push_back(it->second);
      state_->byID.erase(it->second.id);
      it = state_->sources.erase(it);
    }
  }
  for (const State::Source& source : taken) state_->cancel(source);
}

std::set<pid_t> ProcessExitWatch::watchedPIDs() const {
  std::scoped_lock guard(state_->lock);
  std::set<pid_t> pids;
  for (const auto& [pid, source] : state_->sources) pids.insert(pid);
  return pids;
}

bool ProcessExitWatch::isAlive(pid_t pid) {
  return pid > 0 && ProcessInfo::shared()->isAlive(pid);
}

}  // namespace ombrel
