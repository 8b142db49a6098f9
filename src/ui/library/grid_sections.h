// The sections of the all-games cover grid: which games show, in which order and under which
// headings, for the player's games, the catalogue tab and a search. Pure functions of the
// games and the page's choices; the command palette orders its game rows with the same rules.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/game_item.h"
#include "ui/library/all_games_state.h"

namespace ombrel {

struct GridSection {
  // Which status lines its covers show.
  using Context = AllGamesCaption::Section;

  // "your-games", "catalog-<group>", "search-yours" or "search-catalog".
  std::string id;
  std::optional<std::string> title;
  // Drawn under the heading; only the catalogue's "Not yet" group has one.
  std::optional<std::string> note;
  std::vector<GameItem> games;
  Context context = Context::library;

  bool operator==(const GridSection&) const = default;
};

// The groups of the catalogue tab, in the order they show.
enum class CatalogGroup { tuned, supported, tuning, preview, notYet };

namespace GridSections {

inline constexpr std::array catalogGroups{CatalogGroup::tuned, CatalogGroup::supported,
                                          CatalogGroup::tuning, CatalogGroup::preview,
                                          CatalogGroup::notYet};

CatalogGroup group(const GameItem::Support& support);
// The group's case name, as its section id carries it.
std::string caseName(CatalogGroup group);
std::string title(CatalogGroup group);
std::optional<std::string> note(CatalogGroup group);

using AddedAt = std::map<std::string, Date>;

// The sections for the page's current choices, over the view state's games (library and
// catalogue together). A search ignores the tab, the filter and the collection.
std::vector<GridSection> sections(const AllGamesState& state, const std::vector<GameItem>& games);
// The player's matches first, then the catalogue's; none, one or two sections.
std::vector<GridSection> searchSections(const std::vector<GameItem>& games,
                                        const std::string& query, AllGamesState::Sort sort,
                                        const AddedAt& addedAt);
// True when `a` goes before `b` under the sort: the sort's own key, then the titles in the
// reader's order (digits by value), then the smaller catalogue number.
bool inOrder(const GameItem& a, const GameItem& b, AllGamesState::Sort sort,
             const AddedAt& addedAt);
std::vector<GameItem> sorted(std::vector<GameItem> games, AllGamesState::Sort sort,
                             const AddedAt& addedAt);
// Higher scores first; a game missing from the map counts 0; ties keep their order.
std::vector<GameItem> rankedByScore(std::vector<GameItem> games,
                                    const std::map<std::string, int>& scores);

}  // namespace GridSections

}  // namespace ombrel
