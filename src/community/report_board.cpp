/*
 * Reads the players' report board from JSON, writes it back and answers questions about it.
 * decoded checks the outer document and hands each game to Game::fromJSON, which in turn reads
 * chips, suggestions and frame rates. The element readers throw on bad input, and the callers
 * above them catch, so damage costs the smallest part that can be dropped. ReportBoard::make and
 * merging then settle the total of reports, and the toJSON methods write the keys that the readers
 * look for.
 */
#include "community/report_board.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "community/frame_rate_payload.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

// Sums past the 64-bit range stay at its end rather than wrapping.
std::int64_t plus(std::int64_t a, std::int64_t b) {
  // The room left is tested before adding, because signed overflow is undefined in C++. With b =
  // 5, any a above max - 5 gives max.
  if (b > 0 && a > Limits::max() - b) return Limits::max();
  if (b < 0 && a < Limits::min() - b) return Limits::min();
  return a + b;
}

std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key) {
  return JSONRead::lenientInteger(JSONRead::member(object, key));
}

// For tallies that may be missing: an absent or unreadable value gives 0, and so does a negative
// one such as -3. Callers that must tell a missing value from 0 use integer instead.
std::int64_t count(const nlohmann::json& object, std::string_view key) {
  const std::int64_t value = integer(object, key).value_or(0);
  return value < 0 ? 0 : value;
}

// The readers passed in refuse an element by throwing, and the loop goes on with the next. A value
// that is no array gives an empty list without an error, so callers for which the list is required
// check is_array first.
template <class T, class Read>
std::vector<T> lenientList(const nlohmann::json& value, Read read) {
  std::vector<T> list;
  if (!value.is_array()) return list;
  for (const nlohmann::json& element : value) {
    try {
      list.push_back(read(element));
    } catch (const std::exception&) {
      // An element that doesn't read is left out; the others keep their order.
    }
  }
  return list;
}

ReportBoard::Chip chipFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A board chip");
  auto chip = JSONRead::text(JSONRead::member(value, "chip"));
  auto great = integer(value, "great");
  auto playable = integer(value, "playable");
  auto problems = integer(value, "problems");
  // These tests ask whether a value was read, not whether it is nonzero: a chip with 0 problems
  // passes, one without the key is refused and drops out of its game's list.
  if (!chip || !great || !playable || !problems) throw DecodingError("A board chip is incomplete.");
  return {*chip, *great, *playable, *problems};
}

BoardSuggestions::Line lineFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A suggestion");
  auto line = JSONRead::text(JSONRead::member(value, "line"));
  auto good = integer(value, "good");
  if (!line || !good) throw DecodingError("A suggestion is incomplete.");
  // Only the problems count may be missing, and then it is 0; line and good are required above.
  return {*line, *good, count(value, "problems")};
}

PlayerFrameRateLine frameChipFrom(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A frame-rate chip");
  auto chip = JSONRead::text(JSONRead::member(value, "chip"));
  auto players = integer(value, "players");
  auto fps = integer(value, "fps");
  if (!chip || !players || !fps) throw DecodingError("A frame-rate chip is incomplete.");
  // The ranges are checked on the 64-bit values, before the casts below narrow them to int. After
  // a cast, an oversized number could already look like a valid one.
  if (*players < FrameRateRules::minimumPlayers || *fps < 1 || *fps > FrameRateRules::maximumRate ||
      *players > std::numeric_limits<int>::max())
    throw DecodingError("A frame-rate chip is out of range.");
  PlayerFrameRateLine line{.chip = *chip,
                           .players = static_cast<int>(*players),
                           .fps = static_cast<int>(*fps),
                           .low = std::nullopt};
  // The low rate is optional, so one that is missing or out of range is left out and the rest of
  // the line is kept.
  if (auto low = integer(value, "low"); low && *low >= 1 && *low <= FrameRateRules::maximumRate)
    line.low = static_cast<int>(*low);
  return line;
}

}  // namespace

BoardSuggestions BoardSuggestions::fromJSON(const nlohmann::json& value) {
  JSONRead::requireObject(value, "Suggestions");
  const nlohmann::json& list = JSONRead::member(value, "settings");
  // Without this check a missing list would read as an empty one. The throw ends in
  // Game::fromJSON, which then keeps the game without suggestions.
  if (!list.is_array()) throw DecodingError("Suggestions have no list of settings.");
  BoardSuggestions suggestions;
  suggestions.settings = lenientList<Line>(list, lineFrom);
  suggestions.reports = count(value, "reports");
  return suggestions;
}

nlohmann::ordered_json BoardSuggestions::toJSON() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Line& line : settings)
  {
    // ordered_json writes keys in the order they are added, where plain nlohmann::json would sort
    // them. The order of these lines is therefore the order in the text.
    nlohmann::ordered_json entry;
    entry["line"] = line.line;
    entry["good"] = line.good;
    entry["problems"] = line.problems;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json object;
  object["settings"] = std::move(list);
  object["reports"] = reports;
  return object;
}

BoardFrameRates BoardFrameRates::fromJSON(const nlohmann::json& value) {
  JSONRead::requireObject(value, "Frame rates");
  const nlohmann::json& list = JSONRead::member(value, "chips");
  if (!list.is_array()) throw DecodingError("Frame rates have no list of chips.");
  // Chips that frameChipFrom refuses are missing from the list, which can leave it empty;
  // Game::fromJSON then stores no frame rates at all.
  return {lenientList<PlayerFrameRateLine>(list, frameChipFrom)};
}

nlohmann::ordered_json BoardFrameRates::toJSON() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PlayerFrameRateLine& chip : chips) {
    nlohmann::ordered_json entry;
    entry["chip"] = chip.chip;
    entry["players"] = chip.players;
    entry["fps"] = chip.fps;
    // Written only when there is one, so that reading the text back gives none again.
    if (chip.low) entry["low"] = *chip.low;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json object;
  object["chips"] = std::move(list);
  return object;
}

std::optional<PlayerFrameRateLine> BoardFrameRates::line(std::string_view family) const {
  // The family "Other" gets no line, even if the board has a chip of that name.
  if (family == "Other") return std::nullopt;
  for (const PlayerFrameRateLine& chip : chips) {
    if (chip.chip != family) continue;
    // frameChipFrom already refuses chips below the minimum, but a BoardFrameRates filled in code
    // hasn't been through it. The first chip of that name decides; later ones aren't looked at.
    if (chip.players < FrameRateRules::minimumPlayers) return std::nullopt;
    return chip;
  }
  return std::nullopt;
}

std::string PlayerFrameRateLines::text(const PlayerFrameRateLine& line) {
  // The values stand in the order of the placeholders in the sentence, so a change to one needs
  // the same change to the other.
  if (line.low)
    return localized("On %@, %@ players shared a typical %@ frames a second (1% low %@).", {},
                     {line.chip, std::to_string(line.players), std::to_string(line.fps),
                      std::to_string(*line.low)});
  return localized("On %@, %@ players shared a typical %@ frames a second.", {},
                   {line.chip, std::to_string(line.players), std::to_string(line.fps)});
}

std::string PlayerFrameRateLines::footnote() {
  return localized(
      "Shared by players from their own sessions, not our measurements. The middle value of "
      "sessions with the frame limit, upscaling and frame generation off.");
}

ReportBoard::Game ReportBoard::Game::make(std::int64_t appID, std::string title,
                                          std::int64_t great, std::int64_t playable,
                                          std::int64_t problems,
                                          std::optional<std::int64_t> reports, std::int64_t last,
                                          std::vector<Chip> chips,
                                          std::optional<BoardSuggestions> suggested,
                                          std::optional<BoardFrameRates> frames) {
  return Game{.appID = appID,
              .title = std::move(title),
              .great = great,
              .playable = playable,
              .problems = problems,
              .reports = reports ? *reports : plus(plus(great, playable), problems),
              .last = last,
              .chips = std::move(chips),
              .suggested = std::move(suggested),
              .frames = std::move(frames)};
}

ReportBoard::Game ReportBoard::Game::fromJSON(const nlohmann::json& value) {
  JSONRead::requireObject(value, "A board game");
  auto appID = integer(value, "appID");
  // The app id is the one field a game can't do without, since game and merging find entries by
  // it. The fields below fall back to an empty title, zeros or empty lists.
  if (!appID) throw DecodingError("A board game has no app id.");
  Game game;
  game.appID = *appID;
  game.title = JSONRead::text(JSONRead::member(value, "title")).value_or("");
  game.great = count(value, "great");
  game.playable = count(value, "playable");
  game.problems = count(value, "problems");
  // The document's own total is taken when it reads; the sum of the three counts only stands in
  // for a missing one.
  game.reports = integer(value, "reports")
                     .value_or(plus(plus(game.great, game.playable), game.problems));
  game.last = integer(value, "last").value_or(0);
  game.chips = lenientList<Chip>(JSONRead::member(value, "chips"), chipFrom);
  // Suggestions and frame rates each have their own try, so a damaged one is left out without
  // costing the game or the other. An empty list is stored as none too, so an optional filled here
  // has at least one entry.
  try {
    if (const nlohmann::json& suggested = JSONRead::member(value, "suggested");
        !suggested.is_null()) {
      BoardSuggestions read = BoardSuggestions::fromJSON(suggested);
      if (!read.settings.empty()) game.suggested = std::move(read);
    }
  } catch (const std::exception&) {
  }
  try {
    if (const nlohmann::json& frames = JSONRead::member(value, "frames"); !frames.is_null()) {
      BoardFrameRates read = BoardFrameRates::fromJSON(frames);
      if (!read.chips.empty()) game.frames = std::move(read);
    }
  } catch (const std::exception&) {
  }
  return game;
}

nlohmann::ordered_json ReportBoard::Game::toJSON() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Chip& chip : chips)
  {
    nlohmann::ordered_json entry;
    entry["chip"] = chip.chip;
    entry["great"] = chip.great;
    entry["playable"] = chip.playable;
    entry["problems"] = chip.problems;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json object;
  object["appID"] = appID;
  object["title"] = title;
  object["great"] = great;
  object["playable"] = playable;
  object["problems"] = problems;
  object["reports"] = reports;
  object["last"] = last;
  object["chips"] = std::move(list);
  // A part the game doesn't have gets no key, which fromJSON reads as none.
  if (suggested) object["suggested"] = suggested->toJSON();
  if (frames) object["frames"] = frames->toJSON();
  return object;
}

// Copies the tallies into the port's type. Title, total, suggestions and frame rates don't go
// along, and last becomes a double, which is exact for whole numbers up to 2^53.
PlayerReportBoard::Game ReportBoard::Game::counts() const {
  PlayerReportBoard::Game counts{.great = great,
                                 .playable = playable,
                                 .problems = problems,
                                 .last = static_cast<double>(last),
                                 .chips = {}};
  for (const Chip& chip : chips)
    counts.chips.push_back({chip.chip, chip.great, chip.playable, chip.problems});
  return counts;
}

ReportBoard ReportBoard::make(std::vector<Game> games, std::optional<std::int64_t> reports,
                              std::int64_t reporters, std::int64_t now) {
  ReportBoard board{.games = std::move(games), .reporters = reporters, .now = now};
  // A given total of 0 is kept as 0; only a missing one is summed.
  if (reports) {
    board.reports = *reports;
  } else {
    // Goes over board.games because the games parameter was moved from above and no longer holds
    // the list.
    for (const Game& game : board.games) board.reports = plus(board.reports, game.reports);
  }
  return board;
}

std::optional<ReportBoard> ReportBoard::decoded(std::string_view text) {
  std::optional<nlohmann::json> document = JSONRead::object(text);
  if (!document) return std::nullopt;
  const nlohmann::json& games = JSONRead::member(*document, "games");
  // Text that is no object or has no array of games gives no board, whereas an empty array gives a
  // valid board without games.
  if (!games.is_array()) return std::nullopt;
  std::vector<Game> read = lenientList<Game>(games, &Game::fromJSON);
  // If the total is missing, make sums the games that did read, so a dropped game isn't counted.
  // Missing reporters and now become 0.
  return make(std::move(read), integer(*document, "reports"),
              integer(*document, "reporters").value_or(0), integer(*document, "now").value_or(0));
}

std::optional<ReportBoard> ReportBoard::decoded(std::span<const std::uint8_t> bytes) {
  // The view looks at the caller's bytes without copying them; they only need to last until this
  // call returns.
  return decoded(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

nlohmann::ordered_json ReportBoard::toJSON() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Game& game : games) list.push_back(game.toJSON());
  nlohmann::ordered_json object;
  object["games"] = std::move(list);
  object["reports"] = reports;
  object["reporters"] = reporters;
  object["now"] = now;
  return object;
}

std::string ReportBoard::encoded() const { return toJSON().dump(); }

// The pointer leads into this board's own games, so it holds only while the board lives and its
// list isn't changed. Null means the game isn't listed.
const ReportBoard::Game* ReportBoard::game(std::int64_t appID) const {
  for (const Game& game : games)
    if (game.appID == appID) return &game;
  return nullptr;
}

// Works on a copy and leaves this board as it was, so those who share the old one can go on
// reading it.
ReportBoard ReportBoard::merging(const Game& game) const {
  ReportBoard merged = *this;
  bool replaced = false;
  for (Game& entry : merged.games) {
    if (entry.appID != game.appID) continue;
    // The whole entry is exchanged, chips, suggestions and frame rates included, and keeps its
    // place in the list. A game not found is added at the end.
    entry = game;
    replaced = true;
    break;
  }
  if (!replaced) merged.games.push_back(game);
  // The total is counted afresh from the listed games, whatever it was before. With games of 3 and
  // 4 reports, replacing the 3 by a 5 gives 9. The reporters and now fields stay as they were.
  merged.reports = 0;
  for (const Game& entry : merged.games) merged.reports = plus(merged.reports, entry.reports);
  return merged;
}

std::optional<std::string> ReportBoard::playersText(const Game* game) {
  // A null game is allowed, so the result of game can be passed straight in. No game or no reports
  // gives no text, rather than a row of zeros.
  if (!game || game->reports < 1) return std::nullopt;
  return localized("Players: %@ %@ · %@ %@ · %@ %@", {},
                   {RunVerdicts::title(RunVerdict::great), std::to_string(game->great),
                    RunVerdicts::title(RunVerdict::playable), std::to_string(game->playable),
                    RunVerdicts::title(RunVerdict::problems), std::to_string(game->problems)});
}

}  // namespace ombrel
