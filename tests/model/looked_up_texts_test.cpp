// The model's own words go through the string table: with every text bracketed, each shows its
// brackets, the names put in after the lookup.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/store_description.h"
#include "model/task_center.h"
#include "model_fixture.h"
#include "stores/rockstar_discovery.h"
#include "stores/ubisoft_discovery.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

// Builds the activity that something else waits for. The kind matters only to store scopes here,
// where it picks between the setup wording and the general one.
ActivityItem blocking(ActivityItem::Scope scope, std::string title,
                      ActivityItem::Kind kind = ActivityItem::Kind::other) {
  ActivityItem item;
  // The key has to be read before the scope is moved away on the next line.
  item.id = scope.key() + "#1";
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.kind = kind;
  return item;
}

// Gives "(none)" when a store has no description or the description has no line function, so a gap
// fails as a text mismatch and an empty function is never called.
std::string sources(Store store) {
  const StoreDescription* description = store::descriptor(store);
  return description && description->sourcesLine ? description->sourcesLine() : "(none)";
}

TEST_F(ModelTest, TheModelsOwnTextsAreLookedUp) {
  // Nothing reads this local again, but it stays alive to the end of the test, so the lookups run
  // by the loop below happen while it exists.
  const auto texts = bracketed();
  const std::shared_ptr<AppModel> model = makeLive();
  using Scope = ActivityItem::Scope;
  // The text is a function and not a string, so each one is made only when the loop reaches its
  // case, in the order of the table. The last case changes the model's running games and therefore
  // stands after the removal that has to succeed.
  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"waiting for a store's setup",
       [] {
         // The activity's title does not appear in the result: a store scope gives the store's
         // name, and the storeSetup kind adds the word "setup".
         return TaskCenter::waitingText(blocking(Scope::store(Store::steam), "Setting up Steam",
                                                 ActivityItem::Kind::storeSetup));
       },
       "[Waiting for Steam setup to finish.]"},
      {"waiting for a store's other work",
       [] {
         // Same scope with the default kind, so the sentence names Steam without the setup.
         return TaskCenter::waitingText(blocking(Scope::store(Store::steam), "Quitting Steam"));
       },
       "[Waiting for Steam to finish.]"},
      {"waiting for a game's work",
       [] {
         // For a game the waiting text quotes the activity's title, not the game id "portal-2".
         return TaskCenter::waitingText(blocking(Scope::game("portal-2"), "Removing Portal 2"));
       },
       "[Waiting for “Removing Portal 2” to finish.]"},
      {"waiting for the app's work",
       [] { return TaskCenter::waitingText(blocking(Scope::app(), "Collecting diagnostics")); },
       "[Waiting for “Collecting diagnostics” to finish.]"},
      {"waiting for the engine",
       [] { return TaskCenter::waitingText(blocking(Scope::engine(), "Repairing the engine")); },
       "[Waiting for the engine to finish.]"},
      {"Epic's sources line", [] { return sources(Store::epic); },
       "[Ombrel installs the Epic Games Launcher in its own space. You sign in there.]"},
      {"GOG's sources line", [] { return sources(Store::gog); },
       "[Ombrel installs GOG Galaxy in its own space. You sign in there.]"},
      {"EA's sources line", [] { return sources(Store::ea); },
       "[Ombrel installs the EA app in its own space. You sign in there.]"},
      {"Amazon's sources line", [] { return sources(Store::amazon); },
       "[Ombrel installs Amazon Games in its own space. You sign in there.]"},
      // These two are plain sentences, never looked up.
      {"Rockstar's sources line",
       [] {
         // The store passed in is GOG, yet the expected line names Rockstar, so the sentence does
         // not depend on that argument. The missing brackets show that it bypasses the table.
         return RockstarStore::description(Store::gog, "https://example.invalid/r.exe")
             .sourcesLine();
       },
       "Ombrel installs the Rockstar Games Launcher in its own space. You sign in there."},
      {"Ubisoft's sources line",
       [] {
         return UbisoftStore::description(Store::gog, "https://example.invalid/u.exe")
             .sourcesLine();
       },
       "Ombrel installs Ubisoft Connect in its own space. You sign in there."},
      {"a store's ready title",
       [] { return AppModel::readyText(Store::steam, false).title.value_or("(none)"); },
       "[Steam is ready]"},
      {"a removal backed up first", [] { return AppModel::removedWithSavesTitle("Portal 2"); },
       "[Removed Portal 2. Its saves were backed up first.]"},
      {"a removal's title",
       [&] {
         // The call returns only the activity's key, so the title is found by searching the task
         // center for the entry with that id.
         const std::string key = model->startRemovalActivity("portal-2", "Portal 2");
         for (const ActivityItem& item : model->tasks->activities)
           if (item.id == key) return item.title;
         return std::string("(none)");
       },
       "[Removing Portal 2]"},
      {"a removal refused while the game runs",
       [&] {
         // The game has to be in the running snapshot before the removal is asked for, because
         // that is what makes the call throw.
         Processes::Snapshot playing;
         playing.games.insert("quake");
         model->running.set(playing);
         try {
           model->startRemovalActivity("quake", "Quake");
         } catch (const OmbrelError& refused) {
           // The refusal's message is the text under test. If nothing is thrown, the "(none)"
           // below fails the comparison.
           return refused.message();
         }
         return std::string("(none)");
       },
       "[Quit Quake first. It can’t be removed while it’s running.]"},
  };
  // A mismatch does not stop the loop, and the case's description tells which text was wrong.
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}

}  // namespace
}  // namespace ombrel::testing
