/*
 * Converts the frame-rate ledger to JSON and back. Reading is forgiving in parts: the helpers
 * throw on a malformed value, and fromJSON() catches that per game and for the forget date, so one
 * bad entry does not cost the rest. A document that is not an object is refused as a whole.
 */
#include "community/frame_rate_ledger.h"

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/json_store.h"

namespace ombrel {

namespace {

// Null means no date; another non-number throws, leaving the caller to decide how much to drop.
std::optional<Date> optionalDate(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) throw DecodingError("A ledger date is no number.");
  return JSONStore::decodeDate(value);
}

FrameRateLedger::Game gameFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A ledger game");
  FrameRateLedger::Game game;
  game.sent = optionalDate(JSONRead::member(value, "sent"));
  game.pendingSince = optionalDate(JSONRead::member(value, "pendingSince"));
  if (const nlohmann::json& pending = JSONRead::member(value, "pending"); !pending.is_null())
    game.pending = FrameRatePayload::fromJSON(pending);
  return game;
}

}  // namespace

FrameRateLedger FrameRateLedger::make(std::map<std::string, Game> games,
                                      std::optional<Date> forget) {
  return FrameRateLedger{.schema = 1, .games = std::move(games), .forget = forget};
}

FrameRateLedger FrameRateLedger::fromJSON(const nlohmann::json& document) {
  JSONRead::requireObject(document, "The frame-rate ledger");
  FrameRateLedger ledger;
  // A schema that is no integer reads as 0, which differs from the 1 that make() writes. It is not
  // rejected here.
  ledger.schema = JSONRead::integer(JSONRead::member(document, "schema")).value_or(0);
  // If games is not an object, the ledger simply has none.
  if (const nlohmann::json& games = JSONRead::member(document, "games"); games.is_object()) {
    for (const auto& [key, value] : games.items()) {
      try {
        ledger.games.emplace(key, gameFrom(value));
      } catch (const std::exception&) {
        // One unreadable game is dropped with its dates; the others stay.
      }
    }
  }
  try {
    ledger.forget = optionalDate(JSONRead::member(document, "forget"));
  } catch (const std::exception&) {
    // An unreadable forget date counts as unset, and the games already read stay.
    ledger.forget.reset();
  }
  return ledger;
}

nlohmann::json FrameRateLedger::toJSON() const {
  nlohmann::json document = nlohmann::json::object();
  document["schema"] = schema;
  nlohmann::json list = nlohmann::json::object();
  for (const auto& [key, game] : games) {
    nlohmann::json entry = nlohmann::json::object();
    // Unset fields are left out rather than written as null. A game with none set is still
    // written, as an empty object.
    if (game.sent) entry["sent"] = JSONStore::encodeDate(*game.sent);
    if (game.pending) entry["pending"] = game.pending->jsonObject();
    if (game.pendingSince) entry["pendingSince"] = JSONStore::encodeDate(*game.pendingSince);
    list[key] = std::move(entry);
  }
  document["games"] = std::move(list);
  if (forget) document["forget"] = JSONStore::encodeDate(*forget);
  return document;
}

}  // namespace ombrel
