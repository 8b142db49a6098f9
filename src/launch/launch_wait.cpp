/*
 * Decides, from the elapsed time and whether the store's client is running, if a launch should be
 * waited for any longer, and supplies the texts for a slow or failed start. check() remembers
 * between calls since when the client has been gone, so one object serves one wait and needs
 * elapsed times that don't go back.
 */
#include "launch/launch_wait.h"

#include <algorithm>

#include "core/store_description.h"

namespace ombrel {

LaunchWait::LaunchWait(std::optional<Store> startingStore, bool coldStart,
                       std::optional<Duration> givenLimit)
    : store(startingStore) {
  if (givenLimit) {
    limit = *givenLimit;
    cold = false;
  } else {
    cold = coldStart && store.has_value();
    limit = cold ? coldLimit : defaultLimit;
  }
}

LaunchWait::Answer LaunchWait::check(Duration elapsed, bool clientRunning) {
  if (store) {
    if (clientRunning) {
      clientSeen = true;
      missingSince.reset();
    } else if (clientSeen) {
      // The count starts at the first check without the client: missing at 40 s, it is reported
      // closed from 55 s on, and a client seen again in between clears the count.
      if (!missingSince) missingSince = elapsed;
      if (elapsed - *missingSince >= closedAfter) return Answer::storeClosed;
    }
  }
  if (elapsed >= limit) return Answer::timedOut;
  if (cold && !clientSeen && elapsed >= defaultLimit) return Answer::timedOut;
  if (!store) return Answer::waiting;
  return elapsed >= slowAfter ? Answer::slow : Answer::waiting;
}

std::set<pid_t> LaunchWait::programsOf(const Processes::Snapshot& snapshot,
                                       const BottleID& bottle) {
  std::set<pid_t> pids;
  for (const Processes::Program& program : snapshot.programs)
    if (!program.bottle || *program.bottle == bottle) pids.insert(program.pid);
  return pids;
}

bool LaunchWait::startLeftNothing(const Processes::Snapshot& snapshot, const std::string& gameID,
                                  const BottleID& bottle, const std::set<pid_t>& before) {
  if (snapshot.games.contains(gameID)) return false;
  const std::set<pid_t> now = programsOf(snapshot, bottle);
  // std::includes needs sorted ranges, which std::set gives. With 10 and 12 running before, 10
  // alone now means nothing is left, while 10 and 15 means something is.
  return std::includes(before.begin(), before.end(), now.begin(), now.end());
}

std::string LaunchWait::slowText(Store store, std::string_view game) {
  const StoreDescription* description = store::descriptor(store);
  if (description && description->playOpensStore) {
    return StoreDescription::pressPlayHint(store::title(store), game);
  }
  return store::title(store) + " is still starting " + std::string(game);
}

std::string LaunchWait::notStartedText(std::optional<Store> store, std::string_view game) {
  if (store) {
    const StoreDescription* description = store::descriptor(*store);
    if (description && description->playOpensStore) {
      return StoreDescription::notStartedHint(store::title(*store), game);
    }
  }
  return std::string(game) + " hasn\u2019t started.";
}

}  // namespace ombrel
