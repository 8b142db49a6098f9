// What the collections and grid scenes hold, read from the state dump their debug form prints:
// the game count, the selection and the catalogue games that stand in the library, by the
// ids of the shipped catalogue the fixtures use.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/view_state_dump.h"

namespace ombrel {
namespace {

using Lines = std::vector<std::string>;

// Stands between two fields of a dump row. The checks join it to a word so that the word must end
// or begin at a field border: "selected hades" followed by the dot cannot match a longer id such
// as hades-2.
const std::string dot = " \u00B7 ";

std::optional<DemoScene> inTopics(const std::string& id) {
  // The lists are temporaries that live only as long as the loop, so the scene found is handed
  // back as a copy.
  for (const std::vector<DemoScene>& topic : {DemoScenes::collections(), DemoScenes::grid()})
    for (const DemoScene& scene : topic)
      if (scene.id == id) return scene;
  return std::nullopt;
}

// The dump's row of one game; empty when the game is not in the state.
std::string row(const Lines& lines, const std::string& id) {
  // The id must have a space before it and a space with an opening quotation mark after it. So
  // demo-001 is not found in a row for demo-0010, and the line of the selection, where a dot
  // follows the id, does not count as the game's row.
  for (const std::string& line : lines)
    if (line.find(" " + id + " \u201C") != std::string::npos) return line;
  return {};
}

bool startsWith(const Lines& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(text); });
}

TEST(SceneStateFacts, EachSceneHoldsTheGamesItsPictureShows) {
  // Counts are taken relative to the fixtures at run time, so a game added to the base state does
  // not break the table; base + 100 means a hundred games on top of it.
  const std::size_t base = DemoFixtures::baseState().games.size();
  struct Case {
    const char* id;
    std::size_t games;
    const char* selected;
    // Games the scene shows in the library, and games it must not hold.
    Lines inLibrary;
    Lines absent;
  };
  const Lines table = {"overwatch-2", "hades", "diablo-iv"};
  const Lines couch = {"hades", "diablo-iv", "demo-002", "demo-006", "demo-011", "demo-015"};
  const Case cases[] = {
      {"collections-home", base, "overwatch-2", table, {"demo-002", "demo-003", "demo-015"}},
      {"collections-grid", base + 100, "overwatch-2", couch, {}},
      {"collections-grid-no-favorites", base + 100, "overwatch-2", couch, {}},
      {"collections-sheet", base, "overwatch-2", table, {"demo-001"}},
      {"collections-sheet-first", base, "diablo-iv", table, {"demo-001"}},
      {"collections-manage", base, "overwatch-2", table, {"demo-001"}},
      {"collections-rename", base, "overwatch-2", table, {"demo-001"}},
      {"play-week", base, "overwatch-2", table, {"demo-001"}},
      {"play-week-empty", base, "overwatch-2", table, {"demo-001"}},
      {"grid-your-games", base, "overwatch-2", table, {"demo-001", "witcher3"}},
      {"grid-100", base + 100, "overwatch-2", {"overwatch-2", "demo-001"}, {}},
      {"grid-filter-steam", base, "overwatch-2", table, {"demo-001"}},
      {"grid-search", base, "overwatch-2", table, {"demo-001"}},
      {"grid-search-empty", base, "overwatch-2", table, {"demo-001"}},
      {"catalog-not-yet", 2, "overwatch-2", {"overwatch-2"}, {"hades", "diablo-iv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<DemoScene> scene = inTopics(c.id);
    // Ends the whole test when a scene is gone, because the next line reads through the optional.
    ASSERT_TRUE(scene);
    const Lines lines = ViewStateDump::lines(scene->state, "demo scene");
    // The closing parenthesis is part of the text looked for, so a scene of 2 games is not
    // mistaken for one of 20 by its opening digit.
    EXPECT_TRUE(startsWith(lines, "games (" + std::to_string(c.games) + ")"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(startsWith(lines, "selected " + std::string(c.selected) + dot));
    for (const std::string& id : c.inLibrary) {
      const std::string line = row(lines, id);
      ASSERT_FALSE(line.empty()) << id;
      EXPECT_NE(line.find(dot + "library"), std::string::npos) << line;
    }
    // Absent means that there is no row at all, which is stricter than a row without the library
    // field.
    for (const std::string& id : c.absent) EXPECT_EQ(row(lines, id), "") << id;
  }
}

TEST(SceneStateFacts, TheCatalogueScenesAddTheWitcherAsANotYetGameOutsideTheLibrary) {
  for (const char* id : {"catalog", "catalog-not-yet"}) {
    SCOPED_TRACE(id);
    const std::optional<DemoScene> scene = inTopics(id);
    ASSERT_TRUE(scene);
    const Lines lines = ViewStateDump::lines(scene->state, "demo scene");
    const std::string witcher = row(lines, "witcher3");
    // Must come before the library check below, which an empty row would pass.
    ASSERT_FALSE(witcher.empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(witcher.find(dot + "library"), std::string::npos) << witcher;
    EXPECT_NE(witcher.find("notInstalled"), std::string::npos) << witcher;
  }
  const std::optional<DemoScene> full = inTopics("catalog");
  ASSERT_TRUE(full);
  // The full catalogue is the base state and one game more. The short one is counted in the table
  // above, with 2 games.
  EXPECT_TRUE(startsWith(ViewStateDump::lines(full->state, "demo scene"),
                         "games (" + std::to_string(DemoFixtures::baseState().games.size() + 1) +
                             ")"));
}

}  // namespace
}  // namespace ombrel
