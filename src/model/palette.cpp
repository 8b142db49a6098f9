/*
 * Turns the typed text and the view state into the palette's rows. Without text, sections() gives
 * recent games and the listed commands; with text it scores games by their own search and the
 * other rows by score(), cuts each group to its limit and orders the groups by their best row.
 * Both scales must stay comparable, since games and commands compete on them. The closing row
 * stands outside that contest. Nothing here is kept between calls except the generator behind
 * systemRandom().
 */
#include "model/palette.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <random>

#include "base/collation.h"
#include "base/unicode.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/all_games_caption.h"
#include "model/view/game_search.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

std::string withoutEllipses(std::string text) {
  static constexpr std::string_view ellipsis = "…";
  // The search resumes at the same offset, because erasing moves the following text there; two
  // ellipses in a row both go.
  for (std::size_t at = text.find(ellipsis); at != std::string::npos; at = text.find(ellipsis, at))
    text.erase(at, ellipsis.size());
  return text;
}

bool beginsAWord(const std::vector<std::string>& words, const std::string& token) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& word) { return word.starts_with(token); });
}

// The "recent" order of the All Games grid: a game that starts or plays first, then the
// latest played, then the never played; equal times by title, then by number.
std::vector<const GameItem*> recentLibraryGames(const ViewState& state) {
  std::vector<const GameItem*> games;
  for (const GameItem& game : state.games)
    if (game.inLibrary) games.push_back(&game);
  const auto keyTime = [](const GameItem& game) {
    // Starting and playing games share infinity, so they compare equal and fall through to the
    // title; never played ones do the same at the other end.
    if (game.state.is<GameState::Starting>() || game.state.is<GameState::Playing>())
      return std::numeric_limits<double>::infinity();
    if (game.lastPlayed) return game.lastPlayed->secondsSinceReference;
    return -std::numeric_limits<double>::infinity();
  };
  // Digits compare as numbers: “Part 2” comes before “Part 10”.
  const TitleCollator collator(TitleCollator::Digits::asNumbers);
  std::stable_sort(games.begin(), games.end(), [&](const GameItem* a, const GameItem* b) {
    const double ka = keyTime(*a);
    const double kb = keyTime(*b);
    if (ka != kb) return ka > kb;
    if (const int byTitle = collator.compare(a->title, b->title); byTitle != 0) return byTitle < 0;
    return a->number < b->number;
  });
  return games;
}

}  // namespace

PaletteItem PaletteItem::game(const GameItem& game) {
  using AllGamesCaption::Mode;
  PaletteItem item{game, game.title};
  if (const auto caption =
          AllGamesCaption::caption(game, game.inLibrary ? Mode::status : Mode::support))
    item.detail = caption->text;
  return item;
}

PaletteItem PaletteItem::showAllMatches(std::int64_t count) {
  PaletteItem item{PaletteAction::of(PaletteAction::Kind::showAllMatches),
                   localized("Show All Matches in All Games")};
  item.detail = Phrase::gameCount(count);
  item.symbol = "square.grid.3x3";
  item.listed = false;
  item.shortcut = "Ctrl+2";
  return item;
}

// The prefixes keep a game's id from colliding with an action's text.
std::string PaletteItem::id() const {
  if (const GameItem* game = gameItem()) return "game:" + game->id;
  return "action:" + std::get<PaletteAction>(kind).text();
}

std::string PaletteSection::title(Kind kind) {
  switch (kind) {
    case Kind::recent:
      return localized("Recently played");
    case Kind::games:
      return localized("Games");
    case Kind::game:
      return localized("This game");
    case Kind::actions:
      return localized("Actions");
    case Kind::settings:
      return localized("Settings");
    case Kind::allMatches:
      return localized("All Games");
  }
  return {};
}

namespace Palette {

// Checks run from strongest to weakest and the first hit decides. Against a folded title “test a
// controller” without keywords, that whole text gives 4, “test” 3 and “con te” 2, as both tokens
// begin a word; “roller” gives 1 as a mere substring, and “ro” 0 because it is too short for that
// last test.
int score(const PaletteItem& item, const std::string& query) {
  const std::string folded = Unicode::trimmedWhitespace(SearchFold::fold(query));
  const std::vector<std::string> tokens = SearchFold::words(folded);
  if (tokens.empty()) return 0;
  const std::string title = SearchFold::fold(withoutEllipses(item.title));
  std::vector<std::string> keywords;
  keywords.reserve(item.keywords.size());
  for (const std::string& keyword : item.keywords) keywords.push_back(SearchFold::fold(keyword));

  if (title == folded) return 4;
  if (title.starts_with(folded)) return 3;
  if (std::find(keywords.begin(), keywords.end(), folded) != keywords.end()) return 3;

  std::vector<std::vector<std::string>> wordLists{SearchFold::words(title)};
  for (const std::string& keyword : keywords) wordLists.push_back(SearchFold::words(keyword));
  // Tokens may find their words in different places, one in the title and another in a keyword.
  const bool everyTokenBeginsAWord =
      std::all_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
        return std::any_of(wordLists.begin(), wordLists.end(),
                           [&](const auto& words) { return beginsAWord(words, token); });
      });
  if (everyTokenBeginsAWord) return 2;

  // Counted in graphemes, not bytes, so an accented letter counts as one.
  if (Unicode::graphemes(folded).size() < 3) return 0;
  if (title.find(folded) != std::string::npos) return 1;
  for (const std::string& keyword : keywords)
    if (keyword.find(folded) != std::string::npos) return 1;
  return 0;
}

Ranked rank(const std::vector<PaletteItem>& items, const std::string& query,
            PaletteSection::Kind kind, const std::optional<std::string>& name) {
  struct Scored {
    int score;
    std::size_t position;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (const int s = score(items[i], query); s >= 1) scored.push_back({s, i});
  // Stable, so equal scores keep the list's order; the cut has to come after the sort, or a strong
  // match late in the list could be lost.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  if (scored.size() > sectionLimit) scored.resize(sectionLimit);
  Ranked ranked{PaletteSection{kind, {}, name}, scored.empty() ? 0 : scored.front().score};
  for (const Scored& each : scored) ranked.section.items.push_back(items[each.position]);
  return ranked;
}

// A 3 equals what score() gives a title that starts with the query.
int storeScore(const GameItem& game, const SearchQuery& query) {
  if (!game.store) return 0;
  return SearchFold::fold(store::title(*game.store)) == query.folded ? 3 : 0;
}

std::vector<PaletteSection> sections(const std::string& query, const ViewState& state,
                                     const Context& context) {
  const std::vector<PaletteItem> appWide = actions(state, context);
  const std::string trimmed = Unicode::trimmedWhitespace(query);
  std::vector<PaletteSection> out;

  if (trimmed.empty()) {
    PaletteSection recent{PaletteSection::Kind::recent, {}, std::nullopt};
    for (const GameItem* game : recentLibraryGames(state)) {
      if (recent.items.size() == recentLimit) break;
      recent.items.push_back(PaletteItem::game(*game));
    }
    PaletteSection listed{PaletteSection::Kind::actions, {}, std::nullopt};
    for (const PaletteItem& item : appWide)
      if (item.listed) listed.items.push_back(item);
    if (!recent.items.empty()) out.push_back(std::move(recent));
    if (!listed.items.empty()) out.push_back(std::move(listed));
    return out;
  }

  const SearchQuery search(trimmed);
  struct Candidate {
    const GameItem* game;
    int score;
    std::size_t position;
  };
  std::vector<Candidate> candidates;
  std::int64_t matchCount = 0;
  for (std::size_t i = 0; i < state.games.size(); ++i) {
    const GameItem& game = state.games[i];
    int s = SearchFold::score(game.title, game.searchTerms, game.store, search);
    // The count is what the All Games grid's search finds: no store-name raise.
    if (s >= 1 && (game.inLibrary || game.origin == Origin::catalog)) ++matchCount;
    // Raises without lowering: a game scoring 1 by itself moves to 3, and one already above 3
    // keeps its score. Typing a store's name thus brings up its games even if their titles don't
    // match.
    if (storeScore(game, search) == 3 && s < 3) s = 3;
    if (s > 0) candidates.push_back({&game, s, i});
  }
  // Library games lead among equal scores, then the order of state.games holds.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.score != b.score) return a.score > b.score;
                     return a.game->inLibrary && !b.game->inLibrary;
                   });
  if (candidates.size() > sectionLimit) candidates.resize(sectionLimit);
  Ranked games{PaletteSection{PaletteSection::Kind::games, {}, std::nullopt},
               candidates.empty() ? 0 : candidates.front().score};
  for (const Candidate& each : candidates)
    games.section.items.push_back(PaletteItem::game(*each.game));

  const GameItem* selected = state.selectedGame();
  // Listed in the order that ties resolve to, because the sort below is stable: with a best score
  // of 3 in both games and settings, games come first.
  std::vector<Ranked> ranked{
      std::move(games),
      rank(gameActions(state, context), trimmed, PaletteSection::Kind::game,
           selected ? std::optional<std::string>(selected->title) : std::nullopt),
      rank(appWide, trimmed, PaletteSection::Kind::actions, std::nullopt),
      rank(settingItems(state, context), trimmed, PaletteSection::Kind::settings, std::nullopt),
  };
  std::erase_if(ranked, [](const Ranked& each) { return each.section.items.empty(); });
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.best > b.best; });
  for (Ranked& each : ranked) out.push_back(std::move(each.section));

  // Counted before the cut to six, so forty matches show six game rows and a count of 40. The row
  // is missing when games appear by store name alone.
  if (matchCount >= 1)
    out.push_back(PaletteSection{
        PaletteSection::Kind::allMatches, {PaletteItem::showAllMatches(matchCount)}, std::nullopt});
  return out;
}

std::vector<PaletteItem> flatItems(const std::vector<PaletteSection>& sections) {
  std::vector<PaletteItem> items;
  for (const PaletteSection& section : sections)
    items.insert(items.end(), section.items.begin(), section.items.end());
  return items;
}

bool isPlayable(const GameItem& game) {
  return game.inLibrary && game.primary.kind == PrimaryAction::Kind::play;
}

std::optional<std::string> surpriseGameID(const ViewState& state, const RandomSource& random) {
  std::vector<const GameItem*> playable;
  for (const GameItem& game : state.games)
    if (isPlayable(game)) playable.push_back(&game);
  if (playable.empty()) return std::nullopt;
  std::vector<const GameItem*> pool;
  if (state.selectedID) {
    for (const GameItem* game : playable)
      if (game->id != *state.selectedID) pool.push_back(game);
  }
  // The selected game comes back in when it is the only playable one; without a selection the pool
  // is also empty here and takes all playable games.
  if (pool.empty()) pool = playable;
  // The clamp keeps a source that returns the bound itself inside the pool; an empty source picks
  // the first game.
  const std::size_t drawn = random ? random(pool.size()) : 0;
  return pool[std::min(drawn, pool.size() - 1)]->id;
}

// Copies of the returned function share one generator, so the lock guards draws from different
// threads. The bound must be at least 1: with 0, bound - 1 wraps round to the largest size.
// surpriseGameID keeps to this by returning early without playable games.
RandomSource systemRandom() {
  return [](std::size_t bound) -> std::size_t {
    static std::mutex lock;
    static std::mt19937_64 generator{std::random_device{}()};
    std::scoped_lock guard(lock);
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(generator);
  };
}

}  // namespace Palette

}  // namespace ombrel
