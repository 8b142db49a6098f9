/*
 * Reads the vote board, the player's ballot and the service's reply from JSON, and writes the
 * board and the ballot back under the same keys. The helpers for single records throw when a
 * required field is missing or of the wrong kind; wholeList turns that into an empty list, and the
 * decoded functions turn a failed board into none. So damage costs the smallest part that can be
 * dropped whole. The remaining functions work out places, shares and the list of app ids after a
 * toggle from records already read.
 */
#include "model/ports/vote_records.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_read.h"

namespace ombrel {

namespace {

// Null counts as missing here, so a field that is present but null fails the record too.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = JSONRead::member(object, key);
  if (value.is_null()) throw DecodingError("A vote record lacks \"" + std::string(key) + "\".");
  return value;
}

std::int64_t strictInteger(const nlohmann::json& object, std::string_view key) {
  auto value = JSONRead::lenientInteger(required(object, key));
  if (!value) throw DecodingError("A vote record's \"" + std::string(key) + "\" is no integer.");
  return *value;
}

std::string strictText(const nlohmann::json& object, std::string_view key) {
  auto value = JSONRead::text(required(object, key));
  if (!value) throw DecodingError("A vote record's \"" + std::string(key) + "\" is no text.");
  return *value;
}

// Absent or null is none; any other kind fails the record.
std::optional<std::string> optionalText(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = JSONRead::member(object, key);
  if (value.is_null()) return std::nullopt;
  auto text = JSONRead::text(value);
  if (!text) throw DecodingError("A vote record's \"" + std::string(key) + "\" is no text.");
  return text;
}

// A list whose every element must read; one that doesn't empties the list.
template <class T, class Read>
std::vector<T> wholeList(const nlohmann::json& value, Read read) {
  std::vector<T> list;
  if (!value.is_array()) return list;
  try {
    for (const nlohmann::json& element : value) list.push_back(read(element));
  } catch (const std::exception&) {
    // Elements already read are dropped as well. If the second of three games lacks its title, the
    // board has no games, but its picks and blocked games are still read.
    return {};
  }
  return list;
}

VoteBoard::Game gameFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A vote game");
  // The values fill Game by position. appID and votes are both integers, so swapping them would
  // still compile.
  return {strictInteger(value, "appID"), strictText(value, "title"), strictInteger(value, "votes")};
}

VoteBoard::Pick pickFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A pick");
  VoteBoard::Pick pick;
  pick.month = strictText(value, "month");
  pick.appID = strictInteger(value, "appID");
  pick.title = strictText(value, "title");
  // From here on nothing fails the pick: votes fall back to 0, an unknown status text to picked,
  // and a version or reason that is no text to none. Only month, appID and title are required.
  pick.votes = JSONRead::lenientInteger(JSONRead::member(value, "votes")).value_or(0);
  if (auto status = JSONRead::text(JSONRead::member(value, "status")))
    pick.status = pickStatusFromRaw(*status).value_or(VoteBoard::Pick::Status::picked);
  pick.version = JSONRead::text(JSONRead::member(value, "version"));
  pick.reason = JSONRead::text(JSONRead::member(value, "reason"));
  return pick;
}

VoteBoard::Blocked blockedFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A blocked game");
  // Stricter than a pick's reason: one that is a number throws, and wholeList then empties the
  // whole blocked list.
  return {strictInteger(value, "appID"), strictText(value, "title"), optionalText(value, "reason")};
}

VoteBallot::Entry entryFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A vote");
  return {strictInteger(value, "appID"), strictText(value, "title")};
}

VoteBallot::Returned returnedFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A returned vote");
  VoteBallot::Returned returned;
  returned.appID = strictInteger(value, "appID");
  returned.title = strictText(value, "title");
  returned.month = optionalText(value, "month");
  returned.reason = optionalText(value, "reason");
  // Required because id() is built from it.
  returned.at = strictInteger(value, "at");
  return returned;
}

// A view of the caller's bytes, not a copy; it must not outlive them.
std::string_view textOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string_view rawValue(VoteBoard::Pick::Status status) {
  switch (status) {
    case VoteBoard::Pick::Status::picked:
      return "picked";
    case VoteBoard::Pick::Status::tuning:
      return "tuning";
    case VoteBoard::Pick::Status::tuned:
      return "tuned";
    case VoteBoard::Pick::Status::couldnt:
      return "couldnt";
  }
  // Reached only by a value outside the four enumerators.
  return "picked";
}

// Compares with rawValue, so reading and writing share one set of texts. A new status must join
// this list too, or pickFrom would read its text as picked.
std::optional<VoteBoard::Pick::Status> pickStatusFromRaw(std::string_view text) {
  using Status = VoteBoard::Pick::Status;
  for (Status status : {Status::picked, Status::tuning, Status::tuned, Status::couldnt})
    if (rawValue(status) == text) return status;
  return std::nullopt;
}

// The month is part of the id because the same game can be picked in two months.
std::string VoteBoard::Pick::id() const { return month + "-" + std::to_string(appID); }

// The time keeps two returns of one game apart: app id 10 returned at 500 gives "10-500".
std::string VoteBallot::Returned::id() const {
  return std::to_string(appID) + "-" + std::to_string(at);
}

// Throws without a month or a closing time; everything else has a fallback. An object with just
// those two gives a board with no ballots, empty lists and a now of 0.
VoteBoard VoteBoard::fromJSON(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A vote board");
  VoteBoard board;
  board.month = strictText(value, "month");
  board.closesAt = strictInteger(value, "closesAt");
  board.ballots = JSONRead::lenientInteger(JSONRead::member(value, "ballots")).value_or(0);
  board.games = wholeList<Game>(JSONRead::member(value, "games"), gameFrom);
  board.picks = wholeList<Pick>(JSONRead::member(value, "picks"), pickFrom);
  board.blocked = wholeList<Blocked>(JSONRead::member(value, "blocked"), blockedFrom);
  board.now = JSONRead::lenientInteger(JSONRead::member(value, "now")).value_or(0);
  return board;
}

std::optional<VoteBoard> VoteBoard::decoded(std::string_view text) {
  std::optional<nlohmann::json> document = JSONRead::object(text);
  if (!document) return std::nullopt;
  try {
    return fromJSON(*document);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<VoteBoard> VoteBoard::decoded(std::span<const std::uint8_t> bytes) {
  return decoded(textOf(bytes));
}

nlohmann::json VoteBoard::toJSON() const {
  // Made an array at once, so that an empty list is written as [] and not as null.
  nlohmann::json gamesJSON = nlohmann::json::array();
  for (const Game& game : games)
    gamesJSON.push_back({{"appID", game.appID}, {"title", game.title}, {"votes", game.votes}});
  nlohmann::json picksJSON = nlohmann::json::array();
  for (const Pick& pick : picks) {
    nlohmann::json entry = {{"month", pick.month},
                            {"appID", pick.appID},
                            {"title", pick.title},
                            {"votes", pick.votes},
                            {"status", std::string(rawValue(pick.status))}};
    // Keys without a value are left out rather than written as null; the reader takes both as
    // none.
    if (pick.version) entry["version"] = *pick.version;
    if (pick.reason) entry["reason"] = *pick.reason;
    picksJSON.push_back(std::move(entry));
  }
  nlohmann::json blockedJSON = nlohmann::json::array();
  for (const Blocked& entry : blocked) {
    nlohmann::json item = {{"appID", entry.appID}, {"title", entry.title}};
    if (entry.reason) item["reason"] = *entry.reason;
    blockedJSON.push_back(std::move(item));
  }
  return {{"month", month},  {"closesAt", closesAt},         {"ballots", ballots},
          {"games", gamesJSON}, {"picks", picksJSON}, {"blocked", blockedJSON}, {"now", now}};
}

// Object keys come out in alphabetical order, so equal boards give equal text. dump() throws on
// text that is not valid UTF-8.
std::string VoteBoard::encoded() const { return toJSON().dump(); }

// Gives the game's place and its votes, counting in the order the board lists its games; nothing
// is sorted here. Games without votes take no place: with votes of 9, 0 and 4 the third game gets
// place 2 with 4 votes, and the second gets none. Games with equal votes get successive places.
std::optional<std::pair<std::int64_t, std::int64_t>> VoteBoard::place(
    std::int64_t appID, const std::optional<VoteBoard>& board) {
  if (!board) return std::nullopt;
  std::int64_t place = 0;
  for (const Game& game : board->games) {
    if (game.votes <= 0) continue;
    ++place;
    if (game.appID == appID) return std::pair{place, game.votes};
  }
  return std::nullopt;
}

// A total below 1 gives 0 and avoids the division. The clamp keeps the result a fraction when the
// numbers disagree: 3 of 12 is 0.25, 7 of 5 is 1.
double VoteBoard::share(std::int64_t count, std::int64_t total) {
  if (total < 1) return 0;
  return std::clamp(static_cast<double>(count) / static_cast<double>(total), 0.0, 1.0);
}

// Unlike the board, a ballot never fails on its shape: a value that is no object gives an empty
// ballot, and a bad entry empties only the list it stands in.
VoteBallot VoteBallot::fromJSON(const nlohmann::json& value) {
  VoteBallot ballot;
  if (!value.is_object()) return ballot;
  ballot.votes = wholeList<Entry>(JSONRead::member(value, "votes"), entryFrom);
  ballot.returned = wholeList<Returned>(JSONRead::member(value, "returned"), returnedFrom);
  return ballot;
}

nlohmann::json VoteBallot::toJSON() const {
  nlohmann::json votesJSON = nlohmann::json::array();
  for (const Entry& entry : votes) votesJSON.push_back({{"appID", entry.appID}, {"title", entry.title}});
  nlohmann::json returnedJSON = nlohmann::json::array();
  for (const Returned& entry : returned) {
    nlohmann::json item = {{"appID", entry.appID}, {"title", entry.title}, {"at", entry.at}};
    if (entry.month) item["month"] = *entry.month;
    if (entry.reason) item["reason"] = *entry.reason;
    returnedJSON.push_back(std::move(item));
  }
  return {{"votes", votesJSON}, {"returned", returnedJSON}};
}

bool VoteBallot::includes(const std::vector<Entry>& votes, std::int64_t appID) {
  return std::any_of(votes.begin(), votes.end(),
                     [appID](const Entry& entry) { return entry.appID == appID; });
}

// Works out the full list of app ids after the toggle and leaves the ballot itself unchanged. With
// votes for 10 and 20, toggling 10 gives just 20. None means the ballot is full, while an empty
// list means the last vote was taken back.
std::optional<std::vector<std::int64_t>> VoteBallot::appIDs(const Entry& toggling) const {
  std::vector<std::int64_t> ids;
  for (const Entry& entry : votes) ids.push_back(entry.appID);
  if (auto found = std::find(ids.begin(), ids.end(), toggling.appID); found != ids.end()) {
    ids.erase(found);
    return ids;
  }
  // Tested only after the removal above, so a full ballot can still give a vote back.
  if (static_cast<std::int64_t>(ids.size()) >= VoteRules::votesPerPlayer) return std::nullopt;
  ids.push_back(toggling.appID);
  return ids;
}

std::optional<VoteReply> VoteReply::decoded(std::string_view text) {
  std::optional<nlohmann::json> document = JSONRead::object(text);
  if (!document) return std::nullopt;
  VoteReply reply;
  // The ballot's lists stand at the top level of the reply, beside "board", so the whole document
  // is passed.
  reply.ballot = VoteBallot::fromJSON(*document);
  if (const nlohmann::json& board = JSONRead::member(*document, "board"); board.is_object()) {
    // Caught here so that a board that doesn't read can't cost the ballot; reply.board is assigned
    // only after a full read.
    try {
      reply.board = VoteBoard::fromJSON(board);
    } catch (const std::exception&) {
    }
  }
  return reply;
}

std::optional<VoteReply> VoteReply::decoded(std::span<const std::uint8_t> bytes) {
  return decoded(textOf(bytes));
}

}  // namespace ombrel
