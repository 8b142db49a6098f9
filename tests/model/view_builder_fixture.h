// A live model with a small library the view-state tests change field by field before they
// build one snapshot at the fixture's time.
#pragma once

#include <string>
#include <vector>

#include "model/view/build_context.h"
#include "model/view/game_rows.h"
#include "model/view/view_state.h"
#include "model_fixture.h"
#include "support/game_builder.h"

namespace ombrel::testing {

// The code and texts are fixed. Only the id and the scope vary, and these are what the tests tell
// issues apart by.
inline Issue issueOf(std::string id, ActivityItem::Scope scope) {
  Issue issue;
  issue.id = std::move(id);
  issue.code = IssueCode::rosettaMissing;
  issue.scope = std::move(scope);
  issue.title = "Trouble";
  issue.message = "Something went wrong.";
  return issue;
}

// Each helper below changes one piece of the live model. Nothing is built until a test calls
// build() or row(), so the setters must come first.
class ViewBuilderTest : public ModelTest {
 public:
  void SetUp() override {
    model = makeLive();
    // The start's work ends first (the discovery, the engine's facts), so nothing it finds
    // lands in a test's build or among the changes a test counts.
    rest(*model);
  }

  // Replaces the whole library, so games from an earlier call are gone. An alias maps an old id to
  // the current one, as in "old" to "added".
  void useLibrary(std::vector<Game> games, std::map<GameID, GameID> aliases = {}) {
    model->library.set(GameLibrary(std::move(games), std::move(aliases)));
  }

  ViewState build() { return ViewState::build(*model, now); }

  // Builds a single row from the game passed in, with a context taken from the model as it stands
  // at the call.
  GameItem row(const Game& game) {
    const ViewState::Context context = ViewState::Context::make(*model, now);
    return GameRows::item(game, context);
  }

  void addActivity(ActivityItem item) {
    model->tasks.modify([&](TaskCenter& center) { center.activities.push_back(std::move(item)); });
  }

  void addIssue(std::string id, ActivityItem::Scope scope) {
    model->tasks.modify([&](TaskCenter& center) {
      center.issues.push_back(issueOf(std::move(id), std::move(scope)));
    });
  }

  // Fills both sets, so the store's bottle and its client count as ready together.
  void storeReady(Store store) {
    model->bottleReady.modify([&](auto& ready) { ready.insert(store); });
    model->clientReady.modify([&](auto& ready) { ready.insert(store); });
  }

  // Marks the id as running in the process snapshot only; the library entry stays as it is.
  void runs(const std::string& id) {
    model->running.modify([&](Processes::Snapshot& running) { running.games.insert(id); });
  }

  // Null until SetUp has run. A derived fixture that overrides SetUp must call this one before it
  // touches the model.
  std::shared_ptr<AppModel> model;
};

// The candidate id joins the bottle and the game id: "Bottle" and "steam:10" give
// "crossover:Bottle:steam:10". The game id is also passed on its own, which lets a build match the
// candidate to a library game.
inline ImportCandidate crossOverCandidate(const std::string& bottle, const std::string& gameID,
                                          bool sameVolume = false) {
  return ImportCandidate{"crossover:" + bottle + ":" + gameID,
                         "Game",
                         ImportCandidate::Source::crossOver(bottle),
                         ImportCandidate::Kind::steamGame(10, "/b/common/G", "/b/m.acf"),
                         std::int64_t{5000},
                         sameVolume,
                         std::nullopt,
                         GameID{gameID},
                         {}};
}

inline ActivityItem activity(std::string id, ActivityItem::Scope scope, std::string title = "Work",
                             ActivityItem::Kind kind = ActivityItem::Kind::other) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.kind = kind;
  return item;
}

}  // namespace ombrel::testing
