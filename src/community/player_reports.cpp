/*
 * Sends player reports, with or without a zip of logs, and keeps the report board in memory and in
 * a cache file. Requests run on the serial worker_, and their results are posted to main_, where
 * replies are applied. A board that was fetched or merged from a reply goes through keep(), which
 * publishes it, writes the cache and then calls changed_. Queued work holds the object by weak
 * pointer, so the object must be owned by a shared_ptr and may be gone before a result arrives.
 */
#include "community/player_reports.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/whole_file.h"
#include "core/localizer.h"

namespace ombrel {

// Gives the size and SHA-256 digest that accompany a report before its zip is uploaded. The buffer
// has room for the longest digest; length says how much was filled, and only those 32 bytes are
// encoded.
ReportLogsOffer::Offer ReportLogsOffer::fingerprint(std::string_view zip) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(zip.data(), zip.size(), digest, &length, EVP_sha256(), nullptr);
  return {static_cast<std::int64_t>(zip.size()),
          base64URLEncoded(std::span<const std::uint8_t>(digest, length))};
}

namespace {

// Takes the outcome by value so that the body can be moved out. No reply becomes none, which
// apply() reports as queued.
std::optional<LivePlayerReports::Reply> replyOf(ServiceClient::Outcome outcome) {
  auto* reply = std::get_if<ServiceClient::Reply>(&outcome);
  if (!reply) return std::nullopt;
  return LivePlayerReports::Reply{reply->status, reply->error(), std::move(reply->body)};
}

}  // namespace

LivePlayerReports::Service LivePlayerReports::Service::live(std::shared_ptr<CommunityLink> link) {
  Service service;
  service.prepare = [link] { link->readKey(); };
  service.board = [link]() -> std::optional<std::vector<std::uint8_t>> {
    // The board needs a client but no device key, unlike sending a report.
    const std::shared_ptr<const ServiceClient> client = link->client();
    if (!client) return std::nullopt;
    return client->reportsBoard();
  };
  service.send = [link]() -> Sender {
    if (!link->key()) return {};
    return [link](const ReportPayload& payload) -> std::optional<Reply> {
      const std::optional<DeviceKey> key = link->key();
      const std::shared_ptr<const ServiceClient> client = link->client();
      if (!key || !client) return std::nullopt;
      // The empty second argument means that no logs are announced with this report.
      return replyOf(client->report(payload.jsonObject(), std::nullopt, *key));
    };
  };
  // None means that logs can't be sent now. Otherwise the sender holds two steps: send announces
  // size and digest with the report, and upload delivers the zip under the id from the reply.
  service.logs = [link]() -> std::optional<LogsSender> {
    if (!link->key()) return std::nullopt;
    LogsSender sender;
    sender.send = [link](const ReportPayload& payload,
                         const ReportLogsOffer::Offer& offer) -> std::optional<Reply> {
      const std::optional<DeviceKey> key = link->key();
      const std::shared_ptr<const ServiceClient> client = link->client();
      if (!key || !client) return std::nullopt;
      return replyOf(client->report(payload.jsonObject(),
                                    ServiceClient::LogFacts{offer.bytes, offer.sha256}, *key));
    };
    // Needs no device key, only the id granted by the reply.
    sender.upload = [link](const std::string& id,
                           const std::string& zip) -> std::optional<std::int64_t> {
      const std::shared_ptr<const ServiceClient> client = link->client();
      if (!client) return std::nullopt;
      return client->uploadLogs(id, std::vector<std::uint8_t>(zip.begin(), zip.end()));
    };
    return sender;
  };
  return service;
}

// In practice the cache path is dropped, so a practice object neither reads nor writes the cache
// file.
LivePlayerReports::LivePlayerReports(Service service, bool practice,
                                     std::optional<std::filesystem::path> cacheFile,
                                     std::shared_ptr<MainQueue> main)
    : service_(std::move(service)),
      practice_(practice),
      cacheFile_(practice ? std::nullopt : std::move(cacheFile)),
      main_(std::move(main)),
      worker_(std::make_unique<SerialQueue>()) {
  if (!cacheFile_) return;
  // The limit passed is 16 MiB, 16,777,216 bytes. Text that doesn't decode leaves the board empty
  // until one is fetched or merged.
  if (auto text = readWholeFileText(*cacheFile_, 16 << 20)) {
    if (std::optional<ReportBoard> read = ReportBoard::decoded(*text))
      board_ = std::make_shared<const ReportBoard>(std::move(*read));
  }
}

bool LivePlayerReports::canSend() const { return service_.send && service_.send() != nullptr; }

bool LivePlayerReports::canSendLogs() const {
  if (practice_ || !service_.logs) return false;
  return service_.logs().has_value();
}

// The first text needs both the status and the exact error; a 422 with another error or none gets
// the general text at the end.
std::string LivePlayerReports::refusal(std::int64_t status,
                                       const std::optional<std::string>& error) {
  if (status == 422 && error == "not_a_game")
    return localized("Steam doesn’t list this as a game, so it can’t go on the list.");
  if (status == 429) return localized("That’s a lot of reports. Try again in a few minutes.");
  return localized("Couldn’t send right now. Try again in a few minutes.");
}

// Runs on the main queue for each report reply. No reply or a status from 500 up counts as queued,
// another status than 200 as refused: 503 is queued, 429 refused with its own text.
LivePlayerReports::Applied LivePlayerReports::apply(const std::optional<Reply>& reply) {
  if (!reply || reply->status >= 500) return {Queued{}, std::nullopt};
  if (reply->status != 200) return {Refused{refusal(reply->status, reply->error)}, std::nullopt};
  const std::string_view body(reinterpret_cast<const char*>(reply->body.data()),
                              reply->body.size());
  std::optional<nlohmann::json> object = JSONRead::object(body);
  // The service has already taken the report, so an unreadable body costs only the board entry and
  // the upload id, not the outcome.
  if (!object) return {Sent{}, std::nullopt};
  const nlohmann::json& game = JSONRead::member(*object, "game");
  if (game.is_object()) {
    // A damaged game record is skipped so that the upload id below is still read.
    try {
      ReportBoard::Game entry = ReportBoard::Game::fromJSON(game);
      merge(entry, JSONRead::lenientInteger(JSONRead::member(*object, "reportedAt")).value_or(0));
    } catch (const std::exception&) {
    }
  }
  // Without an id the zip isn't uploaded, and send() reports the logs as not sent.
  std::optional<std::string> upload =
      JSONRead::text(JSONRead::member(JSONRead::member(*object, "logs"), "upload"));
  return {Sent{}, std::move(upload)};
}

void LivePlayerReports::send(const PlayerReportPayload& payload,
                             std::function<void(Outcome)> done) {
  std::optional<ReportPayload> report = ReportPayload::make(payload.report);
  Sender sender = service_.send ? service_.send() : Sender();
  // Here done runs at once, within the call; further down it runs later from the main queue.
  // Callers have to cope with both.
  if (!report || !sender) {
    done(Queued{});
    return;
  }
  worker_->async([weak = weak_from_this(), prepare = service_.prepare, main = main_, sender,
                  report = *report, done = std::move(done)] {
    if (prepare) prepare();
    std::optional<Reply> reply = sender(report);
    main->post([weak, reply = std::move(reply), done] {
      // Nothing is applied and done isn't called if the object is gone by then.
      if (auto self = weak.lock()) done(self->apply(reply).outcome);
    });
  });
}

void LivePlayerReports::send(const PlayerReportPayload& payload, const ReportLogs::Package& logs,
                             std::function<void(Outcome, std::optional<LogsOutcome>)> done) {
  std::optional<LogsSender> sender =
      practice_ || !service_.logs ? std::nullopt : service_.logs();
  if (!sender) {
    // Without a way to send logs the report still goes out by itself, and the caller is told that
    // the logs didn't.
    send(payload, [done = std::move(done)](Outcome outcome) {
      done(std::move(outcome), LogsOutcome::notSent);
    });
    return;
  }
  std::optional<ReportPayload> report = ReportPayload::make(payload.report);
  if (!report) {
    done(Queued{}, LogsOutcome::notSent);
    return;
  }
  // Computed from the same zip that is captured below, so the announced size and digest match the
  // bytes uploaded later.
  const ReportLogsOffer::Offer offer = ReportLogsOffer::fingerprint(logs.zip);
  worker_->async([weak = weak_from_this(), prepare = service_.prepare, main = main_,
                  sender = *sender, report = *report, offer, zip = logs.zip,
                  done = std::move(done)] {
    if (prepare) prepare();
    std::optional<Reply> reply = sender.send(report, offer);
    main->post([weak, main, sender, reply = std::move(reply), zip, done] {
      auto self = weak.lock();
      if (!self) return;
      Applied applied = self->apply(reply);
      // The upload needs both a report that was taken and an id. A queued or refused report keeps
      // its outcome, with the logs marked as not sent.
      if (!std::holds_alternative<Sent>(applied.outcome) || !applied.upload) {
        done(applied.outcome, LogsOutcome::notSent);
        return;
      }
      // The zip goes up only once the report was taken, to the id the reply granted.
      self->worker_->async([main, sender, id = *applied.upload, zip, outcome = applied.outcome,
                            done] {
        // Back on the worker, because the upload waits on the network. A failed upload changes
        // only the logs' outcome; the report stays sent.
        const std::optional<std::int64_t> status = sender.upload(id, zip);
        main->post([status, outcome, done] {
          done(outcome, status == 200 ? LogsOutcome::sent : LogsOutcome::notSent);
        });
      });
    });
  });
}

void LivePlayerReports::refreshBoard(bool force, const Date& now, std::function<void()> done) {
  if (!force && fetchedAt_ && now.secondsSince(*fetchedAt_) < boardMaxAge) {
    if (done) done();
    return;
  }
  // Set before the fetch, so further unforced calls don't start another while one is running. A
  // failed fetch counts as well: the next unforced one waits until boardMaxAge has passed.
  fetchedAt_ = now;
  if (!service_.board) {
    if (done) done();
    return;
  }
  worker_->async([weak = weak_from_this(), fetch = service_.board, main = main_,
                  done = std::move(done)] {
    std::optional<std::vector<std::uint8_t>> bytes = fetch();
    main->post([weak, bytes = std::move(bytes), done] {
      auto self = weak.lock();
      // Missing or undecodable bytes leave the present board in place. The cache gets the bytes as
      // they were received, not a new encoding. done is called in each case, even if the object is
      // gone.
      if (self && bytes) {
        if (std::optional<ReportBoard> board = ReportBoard::decoded(*bytes))
          self->keep(std::move(*board), std::string(bytes->begin(), bytes->end()));
      }
      if (done) done();
    });
  });
}

void LivePlayerReports::merge(const ReportBoard::Game& game, std::int64_t reportedAt) {
  ReportBoard merged;
  {
    // Only building the merged board needs the lock. The block ends before keep(), which takes the
    // same lock.
    std::scoped_lock lock(lock_);
    // Without a board the entry goes into a new one made with reportedAt; with one, reportedAt
    // isn't used.
    merged = (board_ ? *board_ : ReportBoard::make({}, std::nullopt, 0, reportedAt)).merging(game);
  }
  std::string document = merged.encoded();
  keep(std::move(merged), document);
}

void LivePlayerReports::keep(ReportBoard board, const std::string& document) {
  {
    std::scoped_lock lock(lock_);
    // A new board replaces the old one and the old isn't altered, so a reader still holding the
    // pointer from board() keeps an unchanged board.
    board_ = std::make_shared<const ReportBoard>(std::move(board));
  }
  if (cacheFile_) {
    try {
      Paths::writeOwnFile(*cacheFile_, document);
    } catch (const std::exception&) {
      // The cache is best effort; the board stays published.
    }
  }
  // Called after the lock is released and the new board is in place, so the handler can call
  // board() and get it.
  if (changed_) changed_();
}

// The lock covers only copying the pointer; the reader then uses the board without it. Null until
// a board was loaded, fetched or merged.
std::shared_ptr<const ReportBoard> LivePlayerReports::board() const {
  std::scoped_lock lock(lock_);
  return board_;
}

// There is one handler, and a new one replaces the last. It isn't told of a board loaded from the
// cache in the constructor, so that one has to be read through board().
void LivePlayerReports::onBoardChanged(std::function<void()> changed) {
  changed_ = std::move(changed);
}

}  // namespace ombrel
