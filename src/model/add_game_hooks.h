// The closures the add-game flow reaches the model through. Every closure is called on the
// main thread; those that wait answer later, on the main thread, through their Answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/compat_report.h"
#include "library/adding/add_game_service.h"
#include "model/app_model.h"

namespace ombrel {

struct SteamGameResult {
  std::int64_t appID = 0;
  std::string title;
  std::optional<CompatVerdict> support;
  bool operator==(const SteamGameResult&) const = default;
};

// A Steam app whose name matches a game's title; exact ones first.
struct TitleMatch {
  std::int64_t appID = 0;
  std::string name;
  bool exact = false;
  bool operator==(const TitleMatch&) const = default;
};

class SteamStoreClient;

// The store's answers for a title as matches: `exact` when both names, normalised as the
// compatibility database's titles are, are equal and not empty; exact ones first, each group
// in the store's order, at most `limit`. A search that fails gives none.
std::vector<TitleMatch> titleMatches(SteamStoreClient& store, const std::string& title,
                                     std::size_t limit, std::stop_token stop = {});

struct AddGameActions {
  std::shared_ptr<AddGameService> service;
  std::function<void()> setUpSteam;
  std::function<bool()> openSteam;
  std::function<void(const std::string& gameID)> play;
  std::function<void(const std::string& gameID)> select;
  // Empty when no installer ran as the actions were made.
  std::function<void()> showInstaller;
  // True once the installer's window is up; until then the engine and the bottle are being
  // prepared. Empty: the sheet speaks of the installer from the start.
  std::function<bool()> installerShowing;
  // Empty when covers can't be matched.
  std::function<void(const std::string& title, AppModel::Answer<std::vector<TitleMatch>>)>
      coverMatches;
  std::function<void(std::int64_t appID, const std::string& gameID)> useCover;
  // Empty when the store can't be searched.
  std::function<void(const std::string& term, AppModel::Answer<std::vector<SteamGameResult>>)>
      findSteamGames;
  std::function<void(std::int64_t appID, AppModel::Answer<std::string>)> addSteamGame;
};

}  // namespace ombrel
