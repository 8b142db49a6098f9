/*
 * Keeps store clients in the background band while games play by comparing the process table with
 * its own record of what it lowered. A request arrives through submit or finish and becomes a pass
 * on one serial queue, which is why the record needs no lock. The pass reads the table, finds
 * every store's clients, moves games out of the clients' groups, then restores stores that are no
 * longer targets, lowers the targets and finally lifts games. Process ids are paired with start
 * times, because an id alone may have passed to another process between two passes.
 */
#include "launch/store_priority.h"

#include <algorithm>

#include "base/log.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "core/paths.h"
#include "core/store_description.h"

namespace ombrel::StorePriority {

namespace {

// Stores in ascending order of their raw values.
std::vector<Store> storesByRawValue(const std::set<Store>& stores) {
  // The set is ordered by Store's own comparison, so a second sort is needed to get raw-value
  // order.
  std::vector<Store> sorted(stores.begin(), stores.end());
  std::sort(sorted.begin(), sorted.end(),
            [](Store a, Store b) { return rawValue(a) < rawValue(b); });
  return sorted;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ",";
    text += item;
  }
  return text;
}

// Lower-cased like the client and game names it is compared with, so plain equality is enough.
std::string programName(const Processes::Row& row) {
  return Unicode::lowercased(lastPathPart(row.command));
}

}  // namespace

const Request& Request::empty() {
  static const Request request;
  return request;
}

// The callbacks hold the band by shared pointer, so it lives as long as any copy of the System.
System System::live(std::shared_ptr<PriorityBand> band) {
  System system;
  system.rows = []() -> std::optional<std::vector<Processes::Row>> {
    // The kernel's table comes first and ps is the fallback; only when both fail does the caller
    // get nullopt, which makes the worker retry.
    if (auto rows = ProcessTable::kernelRows(Paths::runtimesPrefix(), true)) return rows;
    auto output = ProcessTable::runPS();
    if (!output) return std::nullopt;
    return ProcessTable::parsePS(*output);
  };
  system.sources = [] { return Processes::Sources::live(); };
  system.setBackground = [band](pid_t pid, bool on) { return band->setBackground(pid, on); };
  system.keepApart = [band](pid_t pid) { return band->keepApart(pid); };
  system.startTime = [](pid_t pid) { return ProcessTable::startTime(pid); };
  system.now = [] { return Date::now(); };
  system.how = [band] { return band->method(); };
  return system;
}

std::vector<std::string> clientProgramNames(Store store) {
  switch (store) {
    case Store::steam:
      return {"steam.exe", "steamwebhelper.exe"};
    case Store::battlenet:
    case Store::battlenetCN:
      return {"battle.net.exe", "battle.net helper.exe"};
    default: {
      std::vector<std::string> names;
      // A store without a description yields an empty list, so none of its processes ever count as
      // clients.
      if (const StoreDescription* description = store::descriptor(store)) {
        for (const std::string& name : description->clientPrograms) {
          names.push_back(Unicode::lowercased(name));
        }
      }
      return names;
    }
  }
}

std::vector<pid_t> clientPIDs(Store store, const std::vector<Processes::Row>& rows,
                              const Processes::Sources& sources, Processes::Placer& placer,
                              const std::set<pid_t>& gamePIDs,
                              const std::set<std::string>& gameNames) {
  std::vector<std::string> names = clientProgramNames(store);
  std::vector<pid_t> pids;
  for (const Processes::Row& row : rows) {
    std::string name = programName(row);
    // The name test comes first because it needs only the row; the executable and the placement
    // are looked up just for rows that pass it.
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    if (gameNames.contains(name) || gamePIDs.contains(row.pid)) continue;
    auto program = sources.executable(row.pid);
    // A matching name is not enough: a program whose executable is unknown or lies outside the
    // runtimes prefix is left alone.
    if (!program || !program->starts_with(sources.runtimes)) continue;
    Processes::Placement placement = placer.placement(row.pid);
    const BottleID* bottle = placement.bottle();
    if (!bottle || *bottle != BottleID(store)) continue;
    pids.push_back(row.pid);
  }
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  return pids;
}

// Walks the parent links with an explicit stack. From {10}, with 11 under 10 and 12 under 11, the
// result is {11, 12}. Skipping ids already found ends the walk even if the rows form a loop.
std::set<pid_t> descendants(const std::set<pid_t>& of, const std::vector<Processes::Row>& rows) {
  std::multimap<pid_t, pid_t> children;
  for (const Processes::Row& row : rows) children.emplace(row.parent, row.pid);
  std::set<pid_t> found;
  std::vector<pid_t> stack(of.begin(), of.end());
  while (!stack.empty()) {
    pid_t current = stack.back();
    stack.pop_back();
    auto [begin, end] = children.equal_range(current);
    for (auto child = begin; child != end; ++child) {
      if (of.contains(child->second) || found.contains(child->second)) continue;
      found.insert(child->second);
      stack.push_back(child->second);
    }
  }
  return found;
}

Worker::Worker(System system, std::chrono::milliseconds retryDelay)
    : system_(std::move(system)), retryDelay_(retryDelay) {}

Worker::~Worker() = default;

void Worker::submit(Request request) {
  queue_.async([this, request = std::move(request)]() mutable { take(std::move(request)); });
}

void Worker::finish(Request request) {
  queue_.sync([&] { take(std::move(request)); });
}

std::map<Store, std::vector<pid_t>> Worker::loweredPIDs() {
  std::map<Store, std::vector<pid_t>> result;
  queue_.sync([&] {
    for (const auto& [store, lowering] : lowered_) {
      // The entry is created before the loop, so a targeted store with no lowered process still
      // shows up with an empty list.
      std::vector<pid_t>& pids = result[store];
      for (const auto& [pid, started] : lowering.pids) pids.push_back(pid);
    }
  });
  return result;
}

// Each new request starts with a full retry budget and replaces latest_, which is how a waiting
// retry learns that it is outdated.
void Worker::take(Request request) {
  latest_ = std::move(request);
  unreadPasses_ = 0;
  pass(*latest_);
}

void Worker::pass(const Request& request) {
  std::optional<std::vector<Processes::Row>> rows = system_.rows();
  if (!rows) {
    // The first read plus five retries makes at most six reads in a row for one request; after
    // that nothing happens until the next request.
    if (unreadPasses_ < retryLimit) {
      ++unreadPasses_;
      // The queue goes with the worker, and with it a retry that has not run yet.
      queue_.asyncAfter(retryDelay_, [this, request] {
        // A retry for a replaced request is dropped, so old targets can't overwrite newer ones.
        // The comparison is by value, against the copy the callback holds.
        if (latest_ == request) pass(request);
      });
    }
    return;
  }
  unreadPasses_ = 0;
  Processes::Sources sources = system_.sources();
  Processes::Placer placer(*rows, sources);

  std::map<Store, std::vector<pid_t>> clients;
  // Looks up every store, not just the targets, because restoring needs the current clients of
  // stores that are no longer targeted.
  for (Store store : store::allCases()) {
    clients[store] = clientPIDs(store, *rows, sources, placer, request.gamePIDs, request.gameNames);
  }

  std::set<Store> targets = request.stores;
  // A store whose client is frontmost leaves the targets for this pass, so a client lowered
  // earlier is restored below while the user works in it.
  if (request.frontPID) {
    for (auto it = targets.begin(); it != targets.end();) {
      const std::vector<pid_t>& pids = clients[*it];
      bool front = std::find(pids.begin(), pids.end(), *request.frontPID) != pids.end();
      it = front ? targets.erase(it) : std::next(it);
    }
  }

  // A game the client started shares the client's group until it is moved out, and must
  // be before the group is lowered.
  if (!targets.empty() && system_.keepApart) {
    for (const Processes::Row& row : *rows) {
      if (!request.gamePIDs.contains(row.pid) && !request.gameNames.contains(programName(row)))
        continue;
      if (const int error = system_.keepApart(row.pid))
        Log::info("games-first", "game.not-moved",
                  {{"pid", row.pid}, {"error", std::to_string(error)}});
    }
  }

  std::set<Store> previous;
  if (swept_) {
    for (const auto& [store, lowering] : lowered_) previous.insert(store);
  } else {
    // The first pass has no record to go by, so every store counts as previously lowered and
    // clients already in the band before this worker began are set back unless targeted.
    previous.insert(store::allCases().begin(), store::allCases().end());
  }
  swept_ = true;

  std::set<Store> restoring;
  for (Store store : previous) {
    if (!targets.contains(store)) restoring.insert(store);
  }
  for (Store store : storesByRawValue(restoring)) restore(store, clients[store], *rows);
  for (Store store : storesByRawValue(targets)) lower(store, clients[store]);
  // Must follow restore and lower, since it takes its time limit from the entries those two have
  // just updated.
  lift(request.gamePIDs, request.gameNames, *rows);
}

// An unknown start time, then or now, counts as a different process, so a reused id is never taken
// for the recorded one.
bool Worker::isSameProcess(pid_t pid, const std::optional<Date>& startedAt) const {
  if (!startedAt) return false;
  std::optional<Date> now = system_.startTime(pid);
  return now && *now == *startedAt;
}

void Worker::lower(Store store, const std::vector<pid_t>& pids) {
  std::optional<std::string> how = system_.how ? system_.how() : std::nullopt;
  if (!how) {
    // Lowering here could not be undone, so the client keeps its priority.
    if (!toldCannotLower_ && !pids.empty()) {
      toldCannotLower_ = true;
      Log::info("games-first", "store.not-lowered",
                {{"store", rawValue(store)}, {"reason", "priority can't be restored here"}});
    }
    return;
  }
  auto found = lowered_.find(store);
  // The time is set only when the entry is created and stays put over later passes, so restore and
  // lift can recognise everything started since lowering began.
  if (found == lowered_.end()) found = lowered_.emplace(store, Lowering{system_.now(), {}}).first;
  Lowering& lowering = found->second;
  // Forgets processes that ended or whose id was reused; otherwise a new client with an old id
  // would be skipped below as already lowered.
  for (auto it = lowering.pids.begin(); it != lowering.pids.end();) {
    it = isSameProcess(it->first, it->second) ? std::next(it) : lowering.pids.erase(it);
  }
  std::vector<std::string> lowered;
  std::vector<std::string> failed;
  for (pid_t pid : pids) {
    if (lowering.pids.contains(pid)) continue;
    int error = system_.setBackground(pid, true);
    if (error != 0) {
      failed.push_back(std::to_string(pid) + ":" + std::to_string(error));
      // A failed process is not recorded, so the next pass that targets the store tries it again.
      continue;
    }
    lowering.pids.emplace(pid, system_.startTime(pid));
    lowered.push_back(std::to_string(pid));
  }
  if (!lowered.empty() || !failed.empty()) {
    Log::info("games-first", "store.lowered",
              {{"store", rawValue(store)},
               {"pids", joined(lowered)},
               {"failed", joined(failed)},
               {"how", *how}});
  }
}

void Worker::restore(Store store, const std::vector<pid_t>& pids,
                     const std::vector<Processes::Row>& rows) {
  std::optional<Lowering> removed;
  if (auto found = lowered_.find(store); found != lowered_.end()) {
    removed = std::move(found->second);
    lowered_.erase(found);
  }
  // Starts with the clients visible now, which is all there is on the first pass, when no entry
  // exists.
  std::set<pid_t> candidates(pids.begin(), pids.end());
  if (removed) {
    for (const auto& [pid, started] : removed->pids) {
      if (isSameProcess(pid, started)) candidates.insert(pid);
    }
    for (pid_t pid : descendants(candidates, rows)) {
      std::optional<Date> started = system_.startTime(pid);
      // Children started after lowering began may have inherited the band. With an entry from
      // 20:00, a child started at 20:05 is restored and one from 19:50 is left as it is.
      if (started && *started >= removed->since) candidates.insert(pid);
    }
  }
  std::vector<std::string> restored;
  std::vector<std::string> failed;
  for (pid_t pid : candidates) {
    int error = system_.setBackground(pid, false);
    if (error != 0) {
      failed.push_back(std::to_string(pid) + ":" + std::to_string(error));
    } else {
      restored.push_back(std::to_string(pid));
    }
  }
  // Without an entry nothing was recorded as lowered, so the first sweep over all stores stays out
  // of the log.
  if (removed) {
    Log::info("games-first", "store.restored",
              {{"store", rawValue(store)}, {"pids", joined(restored)}, {"failed", joined(failed)}});
  }
}

void Worker::lift(const std::set<pid_t>& gamePIDs, const std::set<std::string>& gameNames,
                  const std::vector<Processes::Row>& rows) {
  std::set<pid_t> present;
  for (const Processes::Row& row : rows) present.insert(row.pid);
  // Drops ids that left the table, so a later game that gets the same id is not mistaken for one
  // already lifted.
  for (auto it = lifted_.begin(); it != lifted_.end();) {
    it = present.contains(*it) ? std::next(it) : lifted_.erase(it);
  }
  // The earliest entry of all stores sets the limit: a game older than that started before any
  // client was lowered and can't have inherited the band.
  std::optional<Date> earliest;
  for (const auto& [store, lowering] : lowered_) {
    if (!earliest || lowering.since < *earliest) earliest = lowering.since;
  }
  if (!earliest) return;
  std::vector<const Processes::Row*> ordered;
  for (const Processes::Row& row : rows) ordered.push_back(&row);
  std::sort(ordered.begin(), ordered.end(),
            [](const Processes::Row* a, const Processes::Row* b) { return a->pid < b->pid; });
  for (const Processes::Row* row : ordered) {
    if (lifted_.contains(row->pid)) continue;
    if (!gamePIDs.contains(row->pid) && !gameNames.contains(programName(*row))) continue;
    std::optional<Date> started = system_.startTime(row->pid);
    if (!started || *started < *earliest) continue;
    if (system_.setBackground(row->pid, false) == 0) {
      // Remembered only on success, so a failed lift is tried again on the next pass, while a
      // lifted game is not touched twice.
      lifted_.insert(row->pid);
      Log::info("games-first", "game.lifted", {{"pid", row->pid}});
    }
  }
}

}  // namespace ombrel::StorePriority
