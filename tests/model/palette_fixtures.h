// Small view states for the command palette's tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "model/palette.h"
#include "model/view/view_state.h"

namespace ombrel::testing {

// The inLibrary flag sets origin, state and primary action together, so a game never mixes the two
// cases: false gives a catalog entry that is not installed and whose action is install. Tests that
// need a mixed game change a field afterwards.
inline GameItem paletteGame(std::string id, std::string title, bool inLibrary = true) {
  GameItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.origin = inLibrary ? Origin::added : Origin::catalog;
  game.inLibrary = inLibrary;
  game.state = inLibrary ? GameState::installed() : GameState::notInstalled();
  game.primary = inLibrary ? PrimaryAction::play() : PrimaryAction::install();
  return game;
}

// Keeps the order and any duplicates, so a test can compare the whole sequence at once.
inline std::vector<std::string> titlesOf(const std::vector<PaletteItem>& items) {
  std::vector<std::string> titles;
  for (const PaletteItem& item : items) titles.push_back(item.title);
  return titles;
}

inline std::vector<std::string> idsOf(const std::vector<PaletteItem>& items) {
  std::vector<std::string> ids;
  for (const PaletteItem& item : items) ids.push_back(item.id());
  return ids;
}

inline std::vector<PaletteSection::Kind> kindsOf(const std::vector<PaletteSection>& sections) {
  std::vector<PaletteSection::Kind> kinds;
  for (const PaletteSection& section : sections) kinds.push_back(section.kind);
  return kinds;
}

// Returns the first section of that kind, or null when there is none. The pointer leads into the
// caller's vector, so keep that vector in a variable: a temporary would be gone by the next
// statement.
inline const PaletteSection* sectionOf(const std::vector<PaletteSection>& sections,
                                       PaletteSection::Kind kind) {
  const auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const PaletteSection& each) { return each.kind == kind; });
  return found == sections.end() ? nullptr : &*found;
}

// Matches the exact title and takes the first hit. The result is null without a match and lives
// only as long as the vector.
inline const PaletteItem* itemTitled(const std::vector<PaletteItem>& items,
                                     const std::string& title) {
  const auto found = std::find_if(items.begin(), items.end(),
                                  [&](const PaletteItem& each) { return each.title == title; });
  return found == items.end() ? nullptr : &*found;
}

inline bool hasKind(const std::vector<PaletteItem>& items, PaletteAction::Kind kind) {
  return std::any_of(items.begin(), items.end(), [&](const PaletteItem& item) {
    // Rows without an action are skipped here, before the dereference.
    return item.action() && item.action()->kind == kind;
  });
}

}  // namespace ombrel::testing
