// One game row of the interface snapshot, as far as the game check and the game page read
// it: the game's names, its support level, whether it is one of the player's games and its
// Steam app id. The view state adds the rest of the row's fields when it is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/hashing.h"
#include "core/store.h"

namespace ombrel {

struct GameItem {
  // The compatibility label of a game without a tuning profile.
  struct Compat {
    std::string tag;
    std::string line;
    bool blocksPlay = false;

    bool operator==(const Compat&) const = default;
  };

  // The tuning profile's level, or the label of a game judged from its files.
  using Support = std::variant<ombrel::Support, Compat>;

  std::string id;
  std::string title;
  std::vector<std::string> searchTerms;
  Support support = ombrel::Support::preview;
  bool inLibrary = false;
  std::optional<std::int64_t> steamAppID;

  bool operator==(const GameItem&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::GameItem::Compat> {
  std::size_t operator()(const ombrel::GameItem::Compat& compat) const noexcept {
    return ombrel::hashing::all(compat.tag, compat.line, compat.blocksPlay);
  }
};

template <>
struct std::hash<ombrel::GameItem> {
  std::size_t operator()(const ombrel::GameItem& item) const noexcept {
    return ombrel::hashing::all(item.id, item.title, item.searchTerms, item.support, item.inLibrary,
                                item.steamAppID);
  }
};
