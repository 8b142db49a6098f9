/*
 * Turns the report board into answer counts and suggested settings for the rest of the app.
 * Suggestion lines are text from players, so each must match a fixed table of names and values
 * exactly before it becomes a typed setting. games() passes each game's lines through rows(),
 * which calls parse(), which in turn calls value(). Both views fetch the board anew on each call
 * and hold it by shared pointer while reading.
 */
#include "community/board_views.h"

#include <array>
#include <charconv>

namespace ombrel {

namespace {

using Key = GameSettingKey;

enum class Kind { frameRate, onOff, upscaling };

struct Suggestable {
  Key key;
  std::string_view name;
  Kind kind;
};

// parse() compares these names character by character, so changing one makes existing lines with
// the old name unreadable. A key without an entry is refused by value().
constexpr std::array<Suggestable, 9> suggestable{{
    {Key::frameRateLimit, "Frame rate limit", Kind::frameRate},
    {Key::lowLatency, "Low-latency mode", Kind::onOff},
    {Key::hideDX12, "Use DirectX 11", Kind::onOff},
    {Key::tryDirectX12, "Try DirectX 12", Kind::onOff},
    {Key::upscaling, "Upscaling", Kind::upscaling},
    {Key::frameGeneration, "Frame generation", Kind::onOff},
    {Key::rawMouse, "Raw mouse input", Kind::onOff},
    {Key::fullscreenCanvas, "Fullscreen canvas", Kind::onOff},
    {Key::gameMode, "Game Mode", Kind::onOff},
}};

const Suggestable* find(Key key) {
  for (const Suggestable& entry : suggestable)
    if (entry.key == key) return &entry;
  return nullptr;
}

}  // namespace

std::optional<GameSettingValue> PlayerSettingRules::value(Key key, std::string_view text) {
  const Suggestable* entry = find(key);
  if (!entry) return std::nullopt;
  switch (entry->kind) {
    case Kind::frameRate: {
      // Off is stored as a limit of 0.
      if (text == "Off") return GameSettingValue::integer(0);
      // Only these three numbers pass, so the conversion below cannot fail and its result needs no
      // check.
      if (text != "30" && text != "60" && text != "120") return std::nullopt;
      std::int64_t number = 0;
      std::from_chars(text.data(), text.data() + text.size(), number);
      return GameSettingValue::integer(number);
    }
    case Kind::onOff:
      if (text != "On" && text != "Off") return std::nullopt;
      return GameSettingValue::boolean(text == "On");
    case Kind::upscaling:
      // The choices' English titles, as the run report's settings summary writes them.
      for (Upscaling choice :
           {Upscaling::off, Upscaling::quality, Upscaling::balanced, Upscaling::performance}) {
        // Indexed by the enumerator's number, so the titles must stand in the order of Upscaling's
        // values. The title is only matched; the setting stores rawValue().
        static constexpr std::array<std::string_view, 4> titles{"Off", "Quality", "Balanced",
                                                                "Performance"};
        if (titles[static_cast<std::size_t>(choice)] == text)
          return GameSettingValue::text(std::string(rawValue(choice)));
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::pair<GameSettingKey, GameSettingValue>> PlayerSettingRules::parse(
    std::string_view line) {
  // "Upscaling: Quality" splits into "Upscaling" and "Quality"; the 2 added below skips the colon
  // and the space.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(0, colon);
  const std::string_view text = line.substr(colon + 2);
  for (const Suggestable& entry : suggestable) {
    if (entry.name != name) continue;
    if (auto parsed = value(entry.key, text)) return std::pair{entry.key, std::move(*parsed)};
    // Names in the table are unique, so a bad value ends the search.
    return std::nullopt;
  }
  return std::nullopt;
}

PlayerSettingSuggestions PlayerSettingRules::rows(const BoardSuggestions& suggestions) {
  PlayerSettingSuggestions rows;
  for (const BoardSuggestions::Line& line : suggestions.settings) {
    // With a minimum of 3, a line that helped 2 players is passed over and does not claim its key.
    if (line.good < minimumPlayers) continue;
    auto parsed = parse(line.line);
    if (!parsed) continue;
    // Checked after parsing, so an unreadable line cannot block a later good one. If "Frame rate
    // limit: 60" comes before "Frame rate limit: 30", only 60 becomes a row.
    const bool taken = std::any_of(rows.rows.begin(), rows.rows.end(),
                                   [&](const auto& row) { return row.key == parsed->first; });
    if (taken) continue;
    rows.rows.push_back({.key = parsed->first,
                         .value = std::move(parsed->second),
                         .line = line.line,
                         .players = line.good});
  }
  return rows;
}

std::optional<PlayerReportBoard::Game> BoardCounts::game(std::int64_t appID) const {
  const std::shared_ptr<const ReportBoard> board = board_ ? board_() : nullptr;
  // No board and no entry for the game give the same empty answer.
  if (!board) return std::nullopt;
  const ReportBoard::Game* entry = board->game(appID);
  if (!entry) return std::nullopt;
  return entry->counts();
}

std::optional<std::vector<PlayerSettingsBoard::Game>> BoardSuggestionsView::games() const {
  const std::shared_ptr<const ReportBoard> board = board_ ? board_() : nullptr;
  // No board gives nullopt, while a board without games gives an empty list.
  if (!board) return std::nullopt;
  std::vector<Game> games;
  for (const ReportBoard::Game& game : board->games) {
    Game entry{.appID = game.appID};
    if (game.suggested) {
      PlayerSettingSuggestions rows = PlayerSettingRules::rows(*game.suggested);
      // A game whose lines were all refused is still listed, with suggested left unset.
      if (!rows.rows.empty()) entry.suggested = std::move(rows);
    }
    games.push_back(std::move(entry));
  }
  return games;
}

}  // namespace ombrel
