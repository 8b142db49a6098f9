/*
 * Closes a game's programs by name without closing those another game is also using. The plan
 * sorts the names running in one snapshot into those that may be asked to close and those held
 * back. The stop loop takes a new snapshot and plan before each request, asks one name at a time
 * and ends when nothing runs, no unasked name is left or the time is up.
 */
#include "launch/game_stop.h"

#include <algorithm>

#include "base/log.h"
#include "base/unicode.h"

namespace ombrel::GameStop {

namespace {

bool containsFolded(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& item) {
    return Unicode::equalIgnoringCase(item, name);
  });
}

}  // namespace

Plan plan(const Game& game, const Processes::Snapshot& snapshot) {
  Plan result;
  auto found = snapshot.gamePIDs.find(game.id.rawValue);
  if (found == snapshot.gamePIDs.end()) return result;
  result.running = found->second;
  std::vector<pid_t> exclusive;
  for (pid_t pid : result.running) {
    bool shared = false;
    for (const auto& [other, pids] : snapshot.gamePIDs) {
      if (other != game.id.rawValue && std::find(pids.begin(), pids.end(), pid) != pids.end()) {
        shared = true;
      }
    }
    // With this game on pids 10 and 11 and another game also on 11, only 10 is exclusive: the name
    // running as 10 can be asked, the one running as 11 is held.
    if (!shared) exclusive.push_back(pid);
  }
  std::vector<std::string> runningNames;
  for (const Processes::Program& program : snapshot.programs) {
    if (std::find(result.running.begin(), result.running.end(), program.pid) !=
        result.running.end()) {
      runningNames.push_back(program.exe);
    }
  }
  std::vector<std::string> candidates;
  if (game.mainExe) candidates.push_back(*game.mainExe);
  candidates.insert(candidates.end(), game.processNames.begin(), game.processNames.end());
  std::vector<std::string> names;
  // The game's main program comes first, then its listed names, then whatever else runs; this is
  // the order of asking. Names differing only in case count as one.
  for (const std::string& candidate : candidates) {
    if (containsFolded(runningNames, candidate) && !containsFolded(names, candidate)) {
      names.push_back(candidate);
    }
  }
  for (const std::string& name : runningNames) {
    if (!containsFolded(names, name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::vector<pid_t> pids = snapshot.programsNamed(name, game.bottle);
    // A request goes by name, so one shared process holds back the whole name. The empty check
    // matters because all_of is true for an empty list.
    const bool own = !pids.empty() && std::all_of(pids.begin(), pids.end(), [&](pid_t pid) {
      return std::find(exclusive.begin(), exclusive.end(), pid) != exclusive.end();
    });
    (own ? result.ask : result.held).push_back(name);
  }
  return result;
}

Tools Tools::live() {
  return {[](const GameLibrary& library) { return Processes::snapshot(library); },
          StoreClientHooks::shared(), [] { return ContinuousClock::now().time_since_epoch(); }};
}

bool stop(const Game& game, const GameLibrary& library, const std::filesystem::path& engine,
          const Preferences& preferences, std::chrono::milliseconds limit, std::stop_token stop,
          const Tools& tools) {
  const auto deadline = tools.now() + limit;
  std::vector<std::string> asked;
  while (true) {
    const Plan current = plan(game, tools.snapshot(library));
    if (current.running.empty()) return false;
    auto next = std::find_if(current.ask.begin(), current.ask.end(),
                             [&](const std::string& name) { return !containsFolded(asked, name); });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - tools.now());
    // Still running at this point, so the answer is true, even if every name was asked. A limit of
    // zero asks nothing.
    if (next == current.ask.end() || left <= std::chrono::milliseconds(0)) {
      if (!current.held.empty()) {
        Log::info("launch", "game.close-held",
                  {{"game", game.id.rawValue},
                   {"names", static_cast<std::int64_t>(current.held.size())}});
      }
      return true;
    }
    // Noted before the request, so a program that ignores it isn't asked again.
    asked.push_back(*next);
    tools.stores->askToClose(*next, game.bottle, engine, preferences, left, stop);
  }
}

}  // namespace ombrel::GameStop
