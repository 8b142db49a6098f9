/*
 * Ends a running game, politely or by force, and brings its window forward. A polite stop goes
 * through the GameStopper in spawned work, which posts its result back to the main queue. A forced
 * stop first turns the game's pids into pins (pid, start time, program path and, where one opens,
 * a pidfd), then hands them to StoreClient::forceStop through callbacks that check each pin again.
 * The GameStopper is made on first use and then shared, so both stops touch it before they spawn
 * work that copies the pointer.
 */
#include "model/game_stop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <utility>

#include "base/error.h"
#include "base/issue_code.h"
#include "base/log.h"
#include "core/paths.h"
#include "launch/game_stop.h"
#include "launch/process_table.h"
#include "model/app_model.h"
#include "model/failure_description.h"
#include "platform/process_info.h"
#include "stores/store_client.h"
#include "stores/store_client_stop.h"

namespace ombrel {

// Takes over the descriptor and closes it on destruction; -1 stands for no descriptor.
PinnedProcess::PinnedProcess(pid_t pid, double startTime, std::optional<std::string> program,
                             int pidfd)
    : pid_(pid), startTime_(startTime), program_(std::move(program)), pidfd_(pidfd) {}

PinnedProcess::~PinnedProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

// The source is left with -1, so its destructor doesn't close the descriptor that now belongs
// here.
PinnedProcess::PinnedProcess(PinnedProcess&& other) noexcept
    : pid_(other.pid_),
      startTime_(other.startTime_),
      program_(std::move(other.program_)),
      pidfd_(std::exchange(other.pidfd_, -1)) {}

PinnedProcess& PinnedProcess::operator=(PinnedProcess&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were overwritten. The self-check above keeps an
    // object from closing the one it is about to take.
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = other.pid_;
    startTime_ = other.startTime_;
    program_ = std::move(other.program_);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

ProcessSignals ProcessSignals::live() {
  ProcessSignals signals;
  signals.info = ProcessInfo::shared().get();
  signals.open = [](pid_t pid) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    // Each failure becomes -1, and the process is then pinned by its facts alone.
    return fd < 0 ? -1 : static_cast<int>(fd);
  };
  signals.send = [](const PinnedProcess& process, int signal) {
    // Through the pidfd the signal reaches the pinned process or nothing.
    if (process.pidfd() >= 0)
      return ::syscall(SYS_pidfd_send_signal, process.pidfd(), signal, nullptr, 0) == 0;
    // With no pidfd the pid alone names the target, so the check endPinned makes just before
    // sending is what ties the signal to the pinned process.
    return ::kill(process.pid(), signal) == 0;
  };
  signals.runtimesPrefix = Paths::runtimesPrefix();
  return signals;
}

// Keeps just the processes whose start time and program can be read, whose program path begins
// with runtimesPrefix and which are still alive. The others are dropped without an error, so the
// result may be shorter than the list, or empty.
std::vector<PinnedProcess> pinProcesses(const std::vector<pid_t>& pids,
                                        const ProcessSignals& signals) {
  std::vector<PinnedProcess> pinned;
  for (pid_t pid : StoreClient::stopList(pids)) {
    // Opened before the facts are read, so the facts are the pinned process's.
    const int fd = signals.open ? signals.open(pid) : -1;
    const auto start = signals.info->startTime(pid);
    const auto program = signals.info->executablePath(pid);
    const bool engines = program && program->starts_with(signals.runtimesPrefix);
    if (!start || !engines || !signals.info->isAlive(pid)) {
      // No pin owns the descriptor yet, so it has to be closed by hand here.
      if (fd >= 0) ::close(fd);
      continue;
    }
    pinned.emplace_back(pid, *start, program, fd);
  }
  return pinned;
}

// A pid counts as the same process only while its start time and program path match the pin. If
// pid 500 was pinned with start time 10 and now reports 42, the number was reused and the answer
// is false. A start time that can't be read compares unequal too.
bool stillPinned(const PinnedProcess& process, const ProcessSignals& signals) {
  const ProcessInfo& info = *signals.info;
  if (!info.isAlive(process.pid())) return false;
  if (info.startTime(process.pid()) != process.startTime()) return false;
  const auto program = info.executablePath(process.pid());
  return program && program == process.program() &&
         program->starts_with(signals.runtimesPrefix);
}

// StoreClient::forceStop works on bare pids, so the map leads each one back to its pin. It points
// into the caller's vector, which must stay unchanged until this returns.
std::vector<pid_t> endPinned(const std::vector<PinnedProcess>& processes,
                             std::chrono::milliseconds grace, const ProcessSignals& signals) {
  std::map<pid_t, const PinnedProcess*> byPID;
  std::vector<pid_t> pids;
  for (const PinnedProcess& process : processes) {
    byPID[process.pid()] = &process;
    pids.push_back(process.pid());
  }
  StoreClient::SignalWorld world;
  world.live = [&](pid_t pid) {
    const auto found = byPID.find(pid);
    return found != byPID.end() && stillPinned(*found->second, signals);
  };
  world.send = [&](pid_t pid, int signal) {
    const auto found = byPID.find(pid);
    // Checked again right before the signal: a pid reused meanwhile is left alone.
    if (found == byPID.end() || !stillPinned(*found->second, signals)) return;
    signals.send(*found->second, signal);
  };
  world.clock = signals.clock;
  return StoreClient::forceStop(pids, grace, world);
}

namespace {

class LiveGameStopper final : public GameStopper {
 public:
  StopResult close(const Game& game, const GameLibrary& library,
                   const std::filesystem::path& engine, const Preferences& preferences,
                   std::chrono::milliseconds within, std::stop_token stop) override {
    // A true answer means the game is still there, hence the swap into StopResult.
    const bool stillRuns = GameStop::stop(game, library, engine, preferences, within, stop);
    return stillRuns ? StopResult::stillRunning : StopResult::closed;
  }
  std::optional<std::filesystem::path> runningEngine(
      const BottleID& bottle, const Processes::Snapshot& snapshot) override {
    return Processes::runningEngine(bottle, snapshot);
  }
  std::vector<PinnedProcess> pin(const std::vector<pid_t>& pids) override {
    return pinProcesses(pids, ProcessSignals::live());
  }
  std::vector<pid_t> end(const std::vector<PinnedProcess>& processes,
                         std::chrono::milliseconds grace) override {
    return endPinned(processes, grace, ProcessSignals::live());
  }
  bool activate(pid_t pid) override { return StoreClient::activateWindow(pid); }
};

// Compares without regard to case; names of different length never match. The casts matter because
// tolower is undefined for negative char values.
bool sameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::shared_ptr<GameStopper> GameStopper::live() { return std::make_shared<LiveGameStopper>(); }

// Lists the game's pids by how likely each is to be the one to show: mainExe first, then
// processNames in order, then the rest. With pids 10, 20 and 30, where mainExe runs as 30 and a
// listed helper as 20, the order is 30, 20, 10.
std::vector<pid_t> showOrder(const Game& game, const Processes::Snapshot& snapshot) {
  std::vector<pid_t> pids;
  if (auto found = snapshot.gamePIDs.find(game.id.rawValue); found != snapshot.gamePIDs.end())
    pids = found->second;
  std::vector<std::string> names;
  if (game.mainExe) names.push_back(*game.mainExe);
  for (const std::string& name : game.processNames) {
    const bool seen = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& each) { return sameName(each, name); });
    if (!seen) names.push_back(name);
  }
  std::vector<pid_t> order;
  auto add = [&](pid_t pid) {
    if (std::find(order.begin(), order.end(), pid) == order.end()) order.push_back(pid);
  };
  for (const std::string& name : names) {
    for (pid_t pid : snapshot.programsNamed(name, game.bottle)) {
      // The lookup by name covers the bottle, so pids that aren't among this game's are left out.
      if (std::find(pids.begin(), pids.end(), pid) != pids.end()) add(pid);
    }
  }
  for (pid_t pid : pids) add(pid);
  return order;
}

GameStopper& AppModel::stopper() {
  if (!gameStopper) gameStopper = GameStopper::live();
  return *gameStopper;
}

// Answers notAsked at once in the demo, for an unknown game or without an engine. Otherwise done
// runs later from the main queue, and not at all if the model is gone by then.
void AppModel::stopGame(const std::string& gameID, std::function<void(StopResult)> done) {
  auto answer = [&done](StopResult result) {
    if (done) done(result);
  };
  const Game* found = isDemo ? nullptr : library->game(GameID{gameID});
  if (!found) return answer(StopResult::notAsked);
  // Copied, because the spawned work outlives this call and the library may change meanwhile.
  const Game game = *found;
  if (running->games.contains(game.id.rawValue))
    tasks.modify([&](TaskCenter& center) { center.markStopping(game.id.rawValue); });
  // The engine the bottle is running on comes before the configured one.
  std::optional<std::filesystem::path> engine = stopper().runningEngine(game.bottle, running.get());
  if (!engine) engine = engineFolder();
  if (!engine) return answer(StopResult::notAsked);
  std::shared_ptr<CaptureRecorder> capture;
  if (auto recording = captures.find(game.id.rawValue); recording != captures.end())
    capture = recording->second;
  spawn([weak = weak_from_this(), main = setup_.main, stopping = gameStopper, game,
         library = library.get(), engine = *engine, preferences = settings(), capture,
         done = std::move(done)](std::stop_token stop) mutable {
    // Stays notAsked if close throws, and done still hears it.
    StopResult result = StopResult::notAsked;
    std::exception_ptr error;
    try {
      // The frames logged so far are kept before the game goes.
      if (capture) capture->endLogging();
      result = stopping->close(game, library, engine, preferences, stopWithin, stop);
    } catch (...) {
      error = std::current_exception();
    }
    main->post([weak, game, result, error, done = std::move(done)] {
      auto model = weak.lock();
      if (!model) return;
      // A cancelled stop posts no issue.
      if (error && !issue_code::isCancellation(error)) {
        IssueContext context;
        context.game = game.title;
        context.store = game.store;
        const FailureDescription describe{.catalog = *model->ports().issues,
                                          .readiness = nullptr,
                                          .missingFiles = {}};
        if (const std::optional<Issue> issue = describe.describe(error, context, std::nullopt))
          model->tasks.modify([&](TaskCenter& center) { center.post(*issue); });
      }
      if (done) done(result);
    });
  });
}

void AppModel::forceStop(const std::string& gameID) {
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  const std::vector<pid_t> pids = running->ownPIDs(game->id);
  if (pids.empty()) return;
  tasks.modify([&](TaskCenter& center) { center.markStopping(game->id.rawValue); });
  // Pinned now, so a pid that goes and comes back as another process is never signalled.
  auto pinned = std::make_shared<std::vector<PinnedProcess>>(stopper().pin(pids));
  // The pins can't be copied, so the closure shares the list; the descriptors stay open until its
  // last holder goes.
  spawn([weak = weak_from_this(), main = setup_.main, stopping = gameStopper, pinned,
         gameID = game->id.rawValue](std::stop_token) {
    const std::vector<pid_t> left = stopping->end(*pinned, forceStopGrace);
    main->post([weak, gameID, left] {
      // Survivors are logged even when the model no longer exists.
      if (!left.empty()) {
        Log::error("model", "force-stop.left",
                   {{"game", gameID}, {"pids", static_cast<std::int64_t>(left.size())}});
      }
      if (auto model = weak.lock()) model->checkStoreFiles(model->setup().now());
    });
  });
}

void AppModel::showGame(const std::string& gameID) {
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  for (pid_t pid : showOrder(*game, running.get())) {
    // The first pid that activates ends the search; if none does, nothing happens.
    if (stopper().activate(pid)) return;
  }
}

}  // namespace ombrel
