// The input every view-state build starts from, made once per build and shared by every row:
// the model, the build time, the copies that can be brought over, each game's first issue
// and the engine features the labels show.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/date.h"
#include "compat/compat_db.h"
#include "core/game_library.h"
#include "engine/engine_features.h"
#include "library/adding/import_candidate.h"
#include "model/task_center.h"
#include "model/view/activity_item.h"
#include "model/view/facts_rows.h"
#include "model/view/issue.h"
#include "model/view/view_state.h"

namespace ombrel {

struct ViewState::Context {
  AppModel* model = nullptr;
  // Every elapsed time of the snapshot is measured against this one moment.
  Date now;
  // By the current id of the game.
  std::map<std::string, ImportCandidate> candidates;
  // The first issue scoped to each game.
  std::map<std::string, Issue> gameIssues;
  EngineFeatures features;
  // What every facts table of the build shares.
  FactsRows::Context facts;
  // The store of a library game; it reads the model's library, so it lives no longer than
  // the build.
  TaskCenter::StoreLookup storeOf;
  // The task centre's unfinished activities, in its order.
  std::vector<ActivityItem> active;
  bool steamArtwork = false;
  // Whether the stores were scanned for games yet.
  bool storesScanned = false;
  // The compatibility database the labels of games without a profile come from.
  std::shared_ptr<const CompatDB> compatDB;

  static Context make(AppModel& model, const Date& now);

  // One candidate per game: from the import list (a same-volume copy wins over an earlier
  // other one), then folder-scan games that are being brought over and not yet claimed.
  static std::map<std::string, ImportCandidate> candidatesOf(
      const std::vector<ImportCandidate>& imports, const std::vector<ImportCandidate>& folderGames,
      const std::vector<ActivityItem>& activities, const GameLibrary& library);

  // The first issue of each game, in the task centre's order.
  static std::map<std::string, Issue> firstIssues(const std::vector<Issue>& issues);
};

}  // namespace ombrel
