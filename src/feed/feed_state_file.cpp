/*
 * Turns the feed state into JSON text and back, field by field, so that one damaged field doesn't
 * cost the rest. Records that can't be read and top-level keys that aren't known travel beside the
 * state as raw JSON text. A caller has to hand both maps from decode() to encode(), or those
 * entries vanish with the next write.
 */
#include "feed/feed_state_file.h"

#include <openssl/rand.h>

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/base64.h"
#include "base/decoding_error.h"
#include "base/json_read.h"

namespace ombrel::FeedStateFile {

namespace {

using nlohmann::json;

// The year 1, where a date that can't be read lands.
constexpr double distantPast = -63114076800.0;

// The top-level keys decode() reads itself. A new field has to be listed here too: otherwise its
// old value also lands in `unknown`, and encode() would bring it back after the state had cleared
// it.
constexpr std::array knownKeys{
    "seq",     "kid",      "etag",          "checkedAt",        "pausedUntil",  "salt",
    "records", "failures", "chosenVersion", "pinnedOwnVersion", "failuresBuild"};

bool isKnown(const std::string& key) {
  for (const char* known : knownKeys) {
    if (key == known) return true;
  }
  return false;
}

// Takes whole numbers and fractions alike; a number written as a string, such as "12", counts as
// absent.
std::optional<double> number(const json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<Date> date(const json& value) {
  if (auto seconds = number(value)) return Date{*seconds};
  return std::nullopt;
}

// Only a missing index or path, or a path that differs from the key, refuses the record; decode()
// then keeps its raw text. The other fields fall back to a default.
std::optional<FeedState::Record> record(const std::string& key, const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto index = JSONRead::text(JSONRead::member(value, "index"));
  auto path = JSONRead::text(JSONRead::member(value, "path"));
  // A record filed under another path than its own is not one this reader can trust.
  if (!index || !path || *path != key) return std::nullopt;
  FeedState::Record result;
  result.index = *index;
  result.path = *path;
  // An unreadable install date makes the record look very old instead of losing it.
  result.installedAt = date(JSONRead::member(value, "installedAt")).value_or(Date{distantPast});
  result.receipt = JSONRead::text(JSONRead::member(value, "receipt"));
  // A "disabled" of the wrong kind errs on the side of not using the item.
  result.disabled =
      value.contains("disabled") && JSONRead::flag(value.at("disabled")).value_or(true);
  if (value.contains("health")) {
    result.health = EngineHealth::decode(value.at("health"));
  }
  return result;
}

json encodeRecord(const FeedState::Record& record) {
  json object = json::object();
  object["index"] = record.index;
  object["path"] = record.path;
  object["installedAt"] = record.installedAt.secondsSinceReference;
  if (record.receipt) object["receipt"] = *record.receipt;
  object["disabled"] = record.disabled;
  object["health"] = record.health.encode();
  return object;
}

std::string escapedSlashes(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 16);
  // A "/" can only stand inside a JSON string, so every one of them is escaped alike.
  for (char c : text) {
    // "engines/x" is written as "engines\/x", which JSON reads back as the same text. dump() has
    // already doubled any backslash of the value, so the one added here can't join with it.
    if (c == '/') result += '\\';
    result += c;
  }
  return result;
}

}  // namespace

std::vector<std::uint8_t> freshSalt() {
  std::vector<std::uint8_t> salt(16);
  // RAND_bytes reports success with 1 alone. Throwing keeps the zero-filled buffer from being used
  // as a salt, and the exception also leaves fresh() and decode().
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    throw std::runtime_error("The system's random source gave no bytes for the rollout salt.");
  }
  return salt;
}

FeedState::State fresh() {
  FeedState::State state;
  state.salt = freshSalt();
  return state;
}

std::optional<Decoded> decode(std::string_view bytes) {
  std::optional<json> document = JSONRead::object(bytes);
  if (!document) return std::nullopt;
  const json& root = *document;
  Decoded decoded;
  FeedState::State& state = decoded.state;
  state.seq = JSONRead::lenientInteger(JSONRead::member(root, "seq")).value_or(0);
  state.kid = JSONRead::lenientInteger(JSONRead::member(root, "kid")).value_or(0);
  state.etag = JSONRead::text(JSONRead::member(root, "etag"));
  state.checkedAt = date(JSONRead::member(root, "checkedAt"));
  state.pausedUntil = date(JSONRead::member(root, "pausedUntil"));
  std::optional<std::vector<std::uint8_t>> salt;
  if (auto text = JSONRead::text(JSONRead::member(root, "salt"))) salt = Base64::decode(*text);
  // A missing or undecodable salt is replaced by a random one, so decoding the same text twice
  // gives two different salts until the result is written back.
  state.salt = salt ? std::move(*salt) : freshSalt();
  const json& records = JSONRead::member(root, "records");
  if (records.is_object()) {
    for (const auto& [key, value] : records.items()) {
      if (auto read = record(key, value)) {
        state.records.emplace(key, std::move(*read));
      } else {
        // Kept as text so that encode() can return the record unchanged, though the state itself
        // doesn't show it.
        decoded.unreadRecords.emplace(key, value.dump());
      }
    }
  }
  const json& failures = JSONRead::member(root, "failures");
  if (failures.is_object()) {
    for (const auto& [key, value] : failures.items()) {
      // Unlike a record, a count that can't be read is dropped for good: the next encode() leaves
      // it out.
      if (auto count = JSONRead::lenientInteger(value)) state.failures.emplace(key, *count);
    }
  }
  state.chosenVersion = JSONRead::text(JSONRead::member(root, "chosenVersion"));
  state.pinnedOwnVersion = JSONRead::text(JSONRead::member(root, "pinnedOwnVersion"));
  state.failuresBuild = JSONRead::text(JSONRead::member(root, "failuresBuild"));
  for (const auto& [key, value] : root.items()) {
    if (!isKnown(key)) decoded.unknown.emplace(key, value.dump());
  }
  return decoded;
}

std::string encode(const FeedState::State& state, const std::map<std::string, std::string>& unknown,
                   const std::map<std::string, std::string>& unreadRecords) {
  json object = json::object();
  object["seq"] = state.seq;
  object["kid"] = state.kid;
  // Empty optionals are left out rather than written as null, and decode() reads the missing key
  // as empty again.
  if (state.etag) object["etag"] = *state.etag;
  if (state.checkedAt) object["checkedAt"] = state.checkedAt->secondsSinceReference;
  if (state.pausedUntil) object["pausedUntil"] = state.pausedUntil->secondsSinceReference;
  object["salt"] = Base64::encoded(state.salt);
  json records = json::object();
  for (const auto& [key, record] : state.records) records[key] = encodeRecord(record);
  for (const auto& [key, kept] : unreadRecords) {
    // The state wins: once it holds a readable record under the same key, the kept text is
    // discarded.
    if (!records.contains(key)) records[key] = JSONRead::parse(kept);
  }
  object["records"] = std::move(records);
  json failures = json::object();
  for (const auto& [key, count] : state.failures) failures[key] = count;
  object["failures"] = std::move(failures);
  if (state.chosenVersion) object["chosenVersion"] = *state.chosenVersion;
  if (state.pinnedOwnVersion) object["pinnedOwnVersion"] = *state.pinnedOwnVersion;
  if (state.failuresBuild) object["failuresBuild"] = *state.failuresBuild;
  for (const auto& [key, kept] : unknown) {
    // The same rule at the top level, run last so that a kept key can't replace a field written
    // above.
    if (!object.contains(key)) object[key] = JSONRead::parse(kept);
  }
  // dump() throws on a string that isn't valid UTF-8, so such a state yields no text at all.
  return escapedSlashes(object.dump());
}

}  // namespace ombrel::FeedStateFile
