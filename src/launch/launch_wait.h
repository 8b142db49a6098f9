// How long the play flow waits for a game's process to show up, for a game that its store's
// client starts above all: go on waiting, tell the player the start is slow, or give up
// because the client closed or the time ran out. Time asleep does not count.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/store.h"
#include "launch/processes.h"
#include "platform/monotonic_clocks.h"

namespace ombrel {

struct LaunchWait {
  using Duration = std::chrono::duration<double>;

  enum class Answer { waiting, slow, storeClosed, timedOut };

  static constexpr Duration defaultLimit{90};
  static constexpr Duration coldLimit{300};
  static constexpr Duration slowAfter{60};
  static constexpr Duration closedAfter{15};

  // The store whose client starts the game; none for a start without a store.
  std::optional<Store> store;
  Duration limit = defaultLimit;
  // A cold store start under the default limit: it may last longer, but a client that has
  // not been seen by defaultLimit ends it.
  bool cold = false;
  bool clientSeen = false;
  std::optional<Duration> missingSince;

  // With a limit, the cold rule does not apply.
  LaunchWait(std::optional<Store> startingStore, bool coldStart,
             std::optional<Duration> givenLimit = std::nullopt);

  Answer check(Duration elapsed, bool clientRunning);

  // The pids of the programs the snapshot places in the bottle or nowhere.
  static std::set<pid_t> programsOf(const Processes::Snapshot& snapshot, const BottleID& bottle);
  // Whether nothing a start put in the bottle is left: the game isn't running, and every
  // program the bottle runs (or that is placed nowhere) already ran before the start.
  static bool startLeftNothing(const Processes::Snapshot& snapshot, const std::string& gameID,
                               const BottleID& bottle, const std::set<pid_t>& before);

  static std::string slowText(Store store, std::string_view game);
  static std::string notStartedText(std::optional<Store> store, std::string_view game);

  // Measures the wait on a clock: the suspending one unless another is given.
  template <class C = SuspendingClock>
  class Stopwatch {
   public:
    explicit Stopwatch(C clock = C()) : clock_(std::move(clock)), start_(clock_.now()) {}
    Duration elapsed() const { return clock_.now() - start_; }
    typename C::time_point start() const { return start_; }

   private:
    C clock_;
    typename C::time_point start_;
  };

  bool operator==(const LaunchWait&) const = default;
};

}  // namespace ombrel
