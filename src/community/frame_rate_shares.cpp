/*
 * Moves shares from finished plays through the ledger to the service, and the returned records on
 * to the report board. queue() stores a share as pending, flush() sends what is pending, and
 * sendPending() holds the returned records until merge() passes them on. flush() and
 * forgetIfAsked() claim sending_ under the lock before their requests and release it afterwards,
 * so the two don't overlap. The ledger can change during a request, so each reply is checked
 * against the ledger's present state before it is acted on. Methods ending in Locked need the
 * caller to hold lock_, which can't be taken twice by one thread.
 */
#include "community/frame_rate_shares.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/log.h"
#include "community/frame_rate_payload.h"
#include "community/report_payload.h"

namespace ombrel {

LiveFrameRateShares::Service LiveFrameRateShares::Service::live(
    std::shared_ptr<CommunityLink> link) {
  Service service;
  service.prepare = [link] { link->readKey(); };
  service.send = [link]() -> SendOperation {
    // An empty operation tells canSend() and flush() that nothing can be sent now. The operation
    // itself fetches the key and client again, because either may have changed since it was handed
    // out.
    if (!link->key()) return {};
    return [link](const FrameRatePayload& payload) -> std::optional<SendReply> {
      const std::optional<DeviceKey> key = link->key();
      const std::shared_ptr<const ServiceClient> client = link->client();
      if (!key || !client) return std::nullopt;
      ServiceClient::Outcome outcome = client->shareFrameRates(payload.jsonObject(), *key);
      auto* reply = std::get_if<ServiceClient::Reply>(&outcome);
      // An outcome without a reply becomes none, which ends the pass in flush() and leaves the
      // share waiting. A reply with an error status is passed on as a reply.
      if (!reply) return std::nullopt;
      // Braces fix the order from left to right, so error() is read before the body is moved away.
      return SendReply{reply->status, reply->error(), std::move(reply->body)};
    };
  };
  service.forget = [link]() -> ForgetOperation {
    if (!link->key()) return {};
    return [link]() -> std::optional<std::int64_t> {
      const std::optional<DeviceKey> key = link->key();
      const std::shared_ptr<const ServiceClient> client = link->client();
      if (!key || !client) return std::nullopt;
      ServiceClient::Outcome outcome = client->forgetFrameRates(*key);
      auto* reply = std::get_if<ServiceClient::Reply>(&outcome);
      if (!reply) return std::nullopt;
      return reply->status;
    };
  };
  return service;
}

// The providers exist but hand out empty operations, so shares can still be queued while nothing
// is sent. The empty prepare is tested before each call.
LiveFrameRateShares::Service LiveFrameRateShares::Service::none() {
  return {.send = [] { return SendOperation(); },
          .forget = [] { return ForgetOperation(); },
          .prepare = {}};
}

LiveFrameRateShares::LiveFrameRateShares(Service service, std::optional<JSONStore> store,
                                         Board board, Merge merge)
    : service_(std::move(service)),
      store_(std::move(store)),
      board_(std::move(board)),
      merge_(std::move(merge)) {
  // If nothing is loaded the ledger starts empty.
  if (store_) {
    if (auto loaded = store_->load(&FrameRateLedger::fromJSON)) ledger_ = std::move(*loaded);
  }
}

// Writes the whole ledger, so after a failed save the next successful one catches up. A failure is
// logged and not thrown; the ledger in memory keeps the change. Without a store it lives in memory
// only.
void LiveFrameRateShares::saveLocked() {
  if (!store_) return;
  try {
    // The store writes through its held folder: a link in the folder's place is refused.
    store_->save(ledger_, [](const FrameRateLedger& ledger) { return ledger.toJSON(); });
  } catch (const std::exception& error) {
    Log::error("frame-rates", "save-failed", {{"error", std::string(error.what())}});
  }
}

std::optional<Date> LiveFrameRateShares::pendingForget() const {
  std::scoped_lock lock(lock_);
  return ledger_.forget;
}

FrameRateConditions LiveFrameRateShares::conditions(const Game& game, const GameLibrary& library,
                                                    bool onBattery,
                                                    const EngineFeatures& features) const {
  return FrameRateConditionsRules::ofLaunch(game, library, onBattery, features);
}

// A second session for the same game replaces the first.
void LiveFrameRateShares::begin(const Session& session) {
  std::scoped_lock lock(lock_);
  sessions_.insert_or_assign(session.context.gameID, session);
}

// Hands a session out once: it is removed as it is taken, so a second call for the same game gives
// none.
std::optional<FrameRateShares::Session> LiveFrameRateShares::takeSession(
    const std::string& gameID) {
  std::scoped_lock lock(lock_);
  auto found = sessions_.find(gameID);
  if (found == sessions_.end()) return std::nullopt;
  Session session = std::move(found->second);
  sessions_.erase(found);
  return session;
}

// Asks the provider afresh and doesn't run prepare first, so the answer can change from call to
// call.
bool LiveFrameRateShares::canSend() const { return service_.send && service_.send() != nullptr; }

bool LiveFrameRateShares::queue(const Payload& payload, const Date& at) {
  if (!payload.run.frames) return false;
  // The model names the family of the chip it read; a context made without a machine
  // description takes it from there.
  RunContext context = payload.session.context;
  if (PlayerReportRules::chipFamily(context.mac) != payload.chipFamily) context.mac = payload.chipFamily;
  std::optional<FrameRatePayload> share =
      FrameRatePayload::make(context, payload.session.conditions, payload.run);
  if (!share) return false;
  return queue(*share, at);
}

bool LiveFrameRateShares::queue(const FrameRatePayload& payload, const Date& now) {
  std::scoped_lock lock(lock_);
  const std::string key = std::to_string(payload.appID);
  // The subscript creates the entry when the game is new, which is why the refusal below has to
  // clean up.
  FrameRateLedger::Game& game = ledger_.games[key];
  if (!FrameRateRules::mayShare(game.sent, now)) {
    // A look-up must not leave an entry behind that wasn't there.
    if (!game.sent && !game.pending && !game.pendingSince) ledger_.games.erase(key);
    return false;
  }
  // A share already waiting is replaced and its week starts again. Only a successful send starts
  // the daily wait, so a newer play can take the place of an unsent one at any time.
  game.pending = payload;
  game.pendingSince = now;
  saveLocked();
  return true;
}

// Drops expired shares first, then returns the ledger keys of the rest in sending order.
std::vector<std::string> LiveFrameRateShares::toSendLocked(const Date& now) {
  bool cleared = false;
  for (auto& [key, game] : ledger_.games) {
    if (!game.pending) continue;
    // A share without a date counts as expired. That also guarantees that pendingSince is set
    // wherever it is dereferenced below. 604,799 seconds are kept, 604,800 are dropped.
    const bool old =
        !game.pendingSince || now.secondsSince(*game.pendingSince) >= FrameRateRules::pendingLifetime;
    if (!old) continue;
    game.pending.reset();
    game.pendingSince.reset();
    cleared = true;
  }
  if (cleared) saveLocked();
  std::vector<std::pair<std::pair<double, std::int64_t>, std::string>> order;
  // Pairs compare from left to right: by waiting time, then app id, then key. App 20 queued at
  // second 100 goes before app 10 queued at 200; with equal times app 10 goes first.
  for (const auto& [key, game] : ledger_.games)
    if (game.pending)
      order.push_back({{game.pendingSince->secondsSinceReference, game.pending->appID}, key});
  std::sort(order.begin(), order.end());
  std::vector<std::string> keys;
  for (auto& [rank, key] : order) keys.push_back(key);
  return keys;
}

std::vector<ReportBoard::Game> LiveFrameRateShares::flush(const Date& now) {
  {
    std::scoped_lock lock(lock_);
    if (sending_) return {};
  }
  if (service_.prepare) service_.prepare();
  SendOperation send = service_.send ? service_.send() : SendOperation();
  if (!send) return {};
  std::vector<std::string> keys;
  {
    std::scoped_lock lock(lock_);
    // Tested again because the lock was free while prepare and the provider ran, and another pass
    // may have started.
    if (sending_) return {};
    sending_ = true;
    keys = toSendLocked(now);
    if (keys.empty()) {
      sending_ = false;
      return {};
    }
  }
  std::vector<ReportBoard::Game> records;
  for (const std::string& key : keys) {
    std::optional<FrameRatePayload> payload;
    {
      std::scoped_lock lock(lock_);
      auto found = ledger_.games.find(key);
      // Copied under the lock so that the request can run without it. The share may have been
      // withdrawn or replaced since the keys were listed, so the present one is sent, or none.
      if (found != ledger_.games.end()) payload = found->second.pending;
    }
    if (!payload) continue;
    std::optional<SendReply> reply = send(*payload);
    // With no reply the rest would hardly fare better; the remaining shares stay pending for a
    // later pass.
    if (!reply) break;
    std::scoped_lock lock(lock_);
    FrameRateLedger::Game& game = ledger_.games[key];
    // The share was replaced or withdrawn during the request, so this reply says nothing about
    // what the ledger holds now, and a newer share must not be cleared by it.
    if (game.pending != payload) continue;
    if (reply->status == 200) {
      // The day is counted from the time given to the pass. This is saved before the body is read,
      // so an unreadable body can't lead to the same share being sent again.
      game.sent = now;
      game.pending.reset();
      game.pendingSince.reset();
      saveLocked();
      const std::string_view body(reinterpret_cast<const char*>(reply->body.data()),
                                  reply->body.size());
      if (auto object = JSONRead::object(body)) {
        const nlohmann::json& record = JSONRead::member(*object, "game");
        if (!record.is_null()) {
          try {
            records.push_back(ReportBoard::Game::fromJSON(record));
          } catch (const std::exception&) {
          }
        }
      }
      continue;
    }
    // The service refused the content, so repeating it would be pointless. sent stays untouched,
    // and the next play can be queued without waiting a day.
    if (reply->status == 400 || reply->status == 422) {
      game.pending.reset();
      game.pendingSince.reset();
      saveLocked();
      continue;
    }
    // Other statuses, such as 429 or 503, end the pass and keep the share for later.
    break;
  }
  // Finishing the loop and breaking out of it both lead here, so sending_ is released either way.
  std::scoped_lock lock(lock_);
  sending_ = false;
  return records;
}

bool LiveFrameRateShares::forgetIfAsked(const Date& now) {
  std::optional<Date> asked;
  {
    std::scoped_lock lock(lock_);
    if (!ledger_.forget) return false;
    // The absolute difference keeps a clock set back from blocking the request for long. A try
    // 1,800 seconds ago waits; 3,600 seconds in either direction lets it through.
    if (forgetTried_ && std::abs(now.secondsSince(*forgetTried_)) < FrameRateRules::forgetRetry)
      return false;
    if (sending_) return false;
    asked = ledger_.forget;
  }
  if (service_.prepare) service_.prepare();
  ForgetOperation forget = service_.forget ? service_.forget() : ForgetOperation();
  if (!forget) return false;
  {
    std::scoped_lock lock(lock_);
    if (sending_) return false;
    sending_ = true;
    // Noted before the request, so a failed one also starts the hour. Leaving earlier for want of
    // an operation doesn't.
    forgetTried_ = now;
  }
  const std::optional<std::int64_t> status = forget();
  std::scoped_lock lock(lock_);
  sending_ = false;
  // If sharing was turned on or off again during the request, the date differs and the ledger is
  // kept. Otherwise everything goes, including the dates of past shares.
  if (status == 200 && ledger_.forget == asked) {
    ledger_ = FrameRateLedger::make();
    forgetTried_.reset();
    saveLocked();
    return true;
  }
  return false;
}

std::vector<FrameRateBoard::Game> LiveFrameRateShares::sendPending(const Date& now) {
  std::vector<ReportBoard::Game> records = flush(now);
  std::vector<FrameRateBoard::Game> games;
  // Taken only after flush(), which locks for itself.
  std::scoped_lock lock(lock_);
  for (ReportBoard::Game& record : records) {
    FrameRateBoard::Game game{.appID = record.appID, .frames = std::nullopt};
    if (record.frames) game.frames = record.frames->chips;
    games.push_back(std::move(game));
    returned_.insert_or_assign(record.appID, std::move(record));
  }
  return games;
}

void LiveFrameRateShares::forgetIfNeeded(const Date& now) { forgetIfAsked(now); }

// Turning sharing on cancels a waiting forget request. Turning it off drops running sessions and
// pending shares at once but keeps the sent dates until the service confirms. Clearing
// forgetTried_ lets a new request go without the hour's wait.
void LiveFrameRateShares::setSharing(bool on, const Date& at) {
  std::scoped_lock lock(lock_);
  forgetTried_.reset();
  if (on) {
    ledger_.forget.reset();
  } else {
    sessions_.clear();
    for (auto& [key, game] : ledger_.games) {
      game.pending.reset();
      game.pendingSince.reset();
    }
    ledger_.forget = at;
  }
  saveLocked();
}

// No board gives none, while a game without frame rates still gets an entry with empty frames.
std::optional<FrameRateBoard> LiveFrameRateShares::board() const {
  const std::shared_ptr<const ReportBoard> reports = board_ ? board_() : nullptr;
  if (!reports) return std::nullopt;
  FrameRateBoard board;
  for (const ReportBoard::Game& game : reports->games) {
    FrameRateBoard::Game entry{.appID = game.appID, .frames = std::nullopt};
    if (game.frames) entry.frames = game.frames->chips;
    board.games.push_back(std::move(entry));
  }
  return board;
}

// Only the app id of the argument is used; the full record is the one sendPending() kept, and it
// is passed on once. merge_ runs after the lock is released, so it may call back into this object.
void LiveFrameRateShares::merge(const FrameRateBoard::Game& game) {
  std::optional<ReportBoard::Game> record;
  {
    std::scoped_lock lock(lock_);
    auto found = returned_.find(game.appID);
    if (found == returned_.end()) return;
    record = std::move(found->second);
    returned_.erase(found);
  }
  if (merge_) merge_(*record);
}

FrameRateLedger LiveFrameRateShares::ledger() const {
  std::scoped_lock lock(lock_);
  return ledger_;
}

void LiveFrameRateShares::setLedger(FrameRateLedger ledger) {
  std::scoped_lock lock(lock_);
  ledger_ = std::move(ledger);
  saveLocked();
}

bool LiveFrameRateShares::sending() const {
  std::scoped_lock lock(lock_);
  return sending_;
}

}  // namespace ombrel
