// The model's side of sharing measured frame rates: a session from a play's start to its end,
// the delayed share of the play's last run, the sending while no game plays, the switch, and
// the lines of what other players of this machine's chip family measured.
#include "model/frame_rate_sharing.h"

#include <cmath>
#include <memory>
#include <utility>

#include "base/log.h"
#include "base/main_queue.h"
#include "base/paths.h"
#include "compat/player_reports.h"
#include "model/app_model.h"
#include "platform/power_state.h"
#include "platform/system_facts.h"

namespace ombrel {

namespace {

// The id the game is launched with wins over the one stored on the game. A game launched through
// Steam as 10 but stored as 20 gives 10; one without a Steam launch gives 20.
std::optional<std::int64_t> steamAppOf(const Game& game) {
  if (game.launch) {
    if (const auto* steam = std::get_if<LaunchMethod::Steam>(&game.launch->value))
      return steam->appID;
  }
  return game.steamAppID;
}

// Held by every step of one play's share; the step that lets it go last, on whatever thread it
// ends, tells the model on its main thread that the share has ended.
class PendingShare {
 public:
  PendingShare(std::weak_ptr<AppModel> model, std::shared_ptr<MainQueue> main)
      : model_(std::move(model)), main_(std::move(main)) {}
  // Copying is ruled out so that one share ends exactly once; the steps share a single object
  // through a `shared_ptr` instead.
  PendingShare(const PendingShare&) = delete;
  PendingShare& operator=(const PendingShare&) = delete;
  // The last holder may be a worker, so the end is posted to the main queue rather than called
  // here. This also covers steps that return early, since letting go is all they have to do.
  ~PendingShare() {
    main_->post([model = model_] {
      if (auto held = model.lock()) held->frameRateShareEnded();
    });
  }

 private:
  std::weak_ptr<AppModel> model_;
  std::shared_ptr<MainQueue> main_;
};

}  // namespace

std::optional<PlayerFrameRateLine> FrameRateSharing::line(
    const std::vector<PlayerFrameRateLine>& frames, std::string_view family) {
  // The first match wins, and a line without players is passed over: for family "M2", an "M2" line
  // with 0 players is skipped and a later one with 3 is returned.
  for (const PlayerFrameRateLine& line : frames)
    if (line.chip == family && line.players > 0) return line;
  return std::nullopt;
}

std::optional<FrameRateShares::Payload> FrameRateShares::payload(const Session& session,
                                                                 const LastRun& run,
                                                                 const std::string& chipFamily) {
  if (!session.context.steamAppID || !run.frames || !run.frames->hasFrameRate())
    return std::nullopt;
  if (chipFamily == "Other") return std::nullopt;
  return Payload{.session = session, .run = run, .chipFamily = chipFamily};
}

// A session is kept only when sharing is on and the game is in the library with a Steam app id.
// Without one, the play's end has nothing to share.
void AppModel::beginFrameRateSession(const std::string& gameID, const Date& startedAt) {
  if (isDemo || !uiPreferences().shareFrameRates()) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  std::optional<RunContext> context =
      runContextOf ? runContextOf(*game)
                   : std::optional<RunContext>(RunContext{
                         .gameID = gameID, .steamAppID = steamAppOf(*game), .started = startedAt});
  if (!context || !context->steamAppID) return;
  // The start passed in replaces whatever the hook supplied, so the session begins with this play.
  context->started = startedAt;
  // Power is read at the start and again at the end; low power mode at either moment keeps the run
  // from being shared.
  const PowerState power = setup_.power ? setup_.power() : PowerState::current();
  const std::set<std::string> names = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(names.begin(), names.end()));
  const FrameRateConditions conditions =
      frameRates->conditions(*game, *library, power.onBattery, features);
  frameRates->begin(FrameRateShares::Session{
      .context = *context, .conditions = conditions, .lowPower = power.lowPowerMode});
}

void AppModel::endFrameRateSession(const std::string& gameID, const Date& endedAt,
                                   bool closedAtStart) {
  if (isDemo) return;
  // The session is taken before the switch is looked at, so the play's end collects it even when
  // nothing will be shared.
  const std::optional<FrameRateShares::Session> session = frameRates->takeSession(gameID);
  const bool sharing = uiPreferences().shareFrameRates();
  // With sharing off there is still work to do while a forget request waits, because the flush at
  // the end sends it.
  if (!sharing && !frameRates->pendingForget()) return;

  std::optional<ShareCandidate> candidate;
  // The play must have a session and must not have closed at its start. The executables and
  // last-played date are collected now, on the main thread, for the worker to use later.
  if (session && sharing && !closedAtStart && !session->lowPower) {
    const PowerState power = setup_.power ? setup_.power() : PowerState::current();
    const Game* game = library->game(GameID{gameID});
    if (!power.lowPowerMode && frameRates->canSend() && game) {
      candidate = ShareCandidate{
          .session = *session, .exes = exes(*game), .lastPlayed = lastPlayed(gameID)};
    }
  }
  std::weak_ptr<AppModel> weak = weak_from_this();
  // A window-less app waits for the share, which ends by itself.
  ++frameRateSharesPending;
  // Made right after the count goes up, and its destructor brings the count down again. Every
  // later step captures it, so the count stays raised until the last of them is gone.
  auto pending = std::make_shared<PendingShare>(weak, setup_.main);
  // The wait gives the run's summary time to be written; `settle` is six seconds unless
  // overridden.
  after(frameRates->settle(), [weak, gameID, endedAt, candidate, pending] {
    auto model = weak.lock();
    if (!model) return;
    if (!candidate) {
      // The callback's body is empty on purpose: its capture keeps `pending` alive until the flush
      // lets the callback go.
      model->flushFrameRateShares(model->setup_.now(), [pending] {});
      return;
    }
    auto read = model->readLastRun;
    // Reading the run's logs touches the disk, so it happens on a worker that holds the model
    // weakly.
    model->spawn([weak, main = model->setup_.main, read, gameID, endedAt, candidate,
                  pending](std::stop_token stop) {
      std::optional<LastRun> run =
          read ? read(gameID, candidate->exes, candidate->lastPlayed)
               : RunHistory::lastRun(gameID, candidate->exes, candidate->lastPlayed,
                                     Paths::sessionLogs(), Paths::logs() / "frames");
      if (stop.stop_requested()) return;
      main->post([weak, run = std::move(run), endedAt, candidate, pending] {
        auto self = weak.lock();
        if (!self) return;
        // Queued before the flush, so the run just measured can go out with this same sending.
        if (!self->isDemo) self->shareLastRun(run, candidate->session, endedAt, self->setup_.now());
        self->flushFrameRateShares(self->setup_.now(), [pending] {});
      });
    });
  });
}

void AppModel::frameRateShareEnded() {
  // The guard keeps the count from dropping below zero.
  if (frameRateSharesPending > 0) --frameRateSharesPending;
  notifyChanged();
}

bool AppModel::shareLastRun(const std::optional<LastRun>& run,
                            const FrameRateShares::Session& session, const Date& endedAt,
                            const Date& now) {
  if (isDemo || !uiPreferences().shareFrameRates() || !run) return false;
  // The distance counts in both directions and the limit itself passes. With a play that ended at
  // second 1000, a run that ended at 880 or 1120 is accepted and one at 1121 is taken for another
  // play's.
  if (std::abs(endedAt.secondsSince(run->ended)) > FrameRateSharing::runWindowSeconds) return false;
  const std::string family =
      PlayerReportRules::chipFamily(chipName ? chipName() : SystemFacts::cpuBrand());
  const std::optional<FrameRateShares::Payload> payload =
      FrameRateShares::payload(session, *run, family);
  if (!payload) return false;
  return frameRates->queue(*payload, now);
}

// `done` runs at once when nothing may be sent, and otherwise on the main thread after the worker.
// When the worker is stopped or the model is gone it is destroyed without being called, so callers
// that must hear of the end rely on what it captures.
void AppModel::flushFrameRateShares(const Date& now, std::function<void()> done) {
  // This refers to `done` itself, so it may be called only before `done` is moved into a worker
  // below.
  auto finish = [&done] {
    if (done) done();
  };
  if (isDemo || hasGameActivity()) return finish();
  // The worker gets its own share of the service, which keeps it alive if the model ends first.
  std::shared_ptr<FrameRateShares> shares = frameRates;
  if (uiPreferences().shareFrameRates()) {
    // Sending waits on the network, so it runs on a worker and hands the board back.
    spawn([weak = weak_from_this(), main = setup_.main, shares, now,
           done = std::move(done)](std::stop_token stop) mutable {
      std::vector<FrameRateBoard::Game> delivered = shares->sendPending(now);
      if (stop.stop_requested()) return;
      main->post([weak, shares, delivered = std::move(delivered), done = std::move(done)] {
        auto model = weak.lock();
        if (!model) return;
        // Merging waits until the main thread has the result, and the view is updated only when
        // something was delivered.
        for (const FrameRateBoard::Game& game : delivered) shares->merge(game);
        if (!delivered.empty()) model->scheduleViewUpdate();
        if (done) done();
      });
    });
    return;
  }
  // Sharing is off, so nothing is sent except a waiting forget request.
  spawn([weak = weak_from_this(), main = setup_.main, shares, now,
         done = std::move(done)](std::stop_token stop) mutable {
    shares->forgetIfNeeded(now);
    if (stop.stop_requested()) return;
    main->post([weak, done = std::move(done)] {
      if (weak.lock() && done) done();
    });
  });
}

void AppModel::setShareFrameRates(bool on) {
  if (isDemo) return;
  frameRates->setSharing(on, setup_.now());
  Log::info("model", "frame-rates.switch", {{"on", on ? "true" : "false"}});
  if (on) return;
  // The flush tries to send the forget request right away. If a game is active it does nothing,
  // and the next play's end tries again while the request is pending.
  post([](AppModel& model) { model.flushFrameRateShares(model.setup_.now()); });
}

std::map<std::string, PlayerFrameRateLine> AppModel::playerFrameRateLines(
    const std::vector<GameItem>& games) const {
  std::map<std::string, PlayerFrameRateLine> lines;
  if (isDemo) return lines;
  const std::optional<FrameRateBoard> board = frameRates->board();
  if (!board) return lines;
  const std::string family =
      PlayerReportRules::chipFamily(chipName ? chipName() : SystemFacts::cpuBrand());
  if (family == "Other") return lines;
  // The index points into `board`, a local copy that outlives it. When two entries have the same
  // app id, the first one with frames is kept.
  std::map<std::int64_t, const std::vector<PlayerFrameRateLine>*> index;
  for (const FrameRateBoard::Game& game : board->games)
    if (game.frames && !index.contains(game.appID)) index.emplace(game.appID, &*game.frames);
  if (index.empty()) return lines;
  for (const GameItem& game : games) {
    // Games without a Steam app id cannot be matched to the board and get no line.
    if (!game.steamAppID) continue;
    auto found = index.find(*game.steamAppID);
    if (found == index.end()) continue;
    if (auto line = FrameRateSharing::line(*found->second, family))
      lines.insert_or_assign(game.id, *line);
  }
  return lines;
}

}  // namespace ombrel
