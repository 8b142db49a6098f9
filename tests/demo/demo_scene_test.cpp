/*
 * Pins how a scene is asked for and what the scene catalogue holds. The first half reads requests
 * of the form id, modifiers, size, and follows them from the OMBREL_SCENE variable to a scene or
 * to an exit with a message. The second half compares the catalogue with lists written out here:
 * one table has the count, first and last scene of each topic, and a finer one names every scene
 * and size for some topics. Adding, moving or resizing a scene therefore usually means editing
 * these tables as well.
 */
#include "demo/demo_scene.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>

#include "base/issue_code.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "model/issue_texts.h"
#include "scene_pictures.h"

namespace ombrel {
namespace {

using Size = DemoScene::Size;

// A missing size means that the text must be refused.
struct SizeCase {
  std::string text;
  std::optional<Size> size;
};

class SizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeText, ReadsTwoPositiveDecimalsAroundAnX) {
  EXPECT_EQ(DemoScene::parseSize(GetParam().text), GetParam().size) << GetParam().text;
}

// Runs of x, and an x at either end, count as one separator or none, so "x1440x900x" still has two
// parts, while "1x2x3" has three and is refused. Each part may have a sign, a fraction or an
// exponent: "1e3x2E2" is 1000 by 200. Zero, negative, infinite and not-a-number values are
// refused, as is "1e400", which is too large for a double. Spaces and thousands commas are not
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeText,
    ::testing::Values(SizeCase{"1440x900", Size{1440, 900}}, SizeCase{"1440X900", Size{1440, 900}},
                      SizeCase{"1440xx900", Size{1440, 900}},
                      SizeCase{"x1440x900x", Size{1440, 900}},
                      SizeCase{"1440.5x900.25", Size{1440.5, 900.25}},
                      SizeCase{".5x7.", Size{0.5, 7}}, SizeCase{"1e3x2E2", Size{1000, 200}},
                      SizeCase{"+640x+520", Size{640, 520}}, SizeCase{"0x900", std::nullopt},
                      SizeCase{"1440x0.0", std::nullopt}, SizeCase{"-1440x900", std::nullopt},
                      SizeCase{"1440", std::nullopt}, SizeCase{"1x2x3", std::nullopt},
                      SizeCase{"", std::nullopt}, SizeCase{"x", std::nullopt},
                      SizeCase{" 1440x900", std::nullopt}, SizeCase{"1440x900 ", std::nullopt},
                      SizeCase{"1,440x900", std::nullopt}, SizeCase{"infx900", std::nullopt},
                      SizeCase{"nanx900", std::nullopt}, SizeCase{"1e400x900", std::nullopt},
                      SizeCase{"1e+x900", std::nullopt}, SizeCase{".x900", std::nullopt},
                      SizeCase{"1440*900", std::nullopt}));

// The fields after found describe the expected scene and are read only when one is expected. Their
// defaults are those of a bare request, so a case spells out just what its modifiers change.
struct RequestCase {
  std::string request;
  bool found;
  Size size = DemoScene::defaultSize;
  bool highContrast = false;
  bool reduceMotion = false;
};

class SceneRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SceneRequest, ResolvesAgainstTheCatalogue) {
  const RequestCase& c = GetParam();
  const std::optional<DemoScene> scene = DemoScene::named(c.request);
  // The presence has to match first. A request that is rightly refused then ends the test, since
  // there is no scene to look into.
  ASSERT_EQ(scene.has_value(), c.found) << c.request;
  if (!scene) return;
  // The scene takes the whole request as its id, modifiers and size included, and not the bare
  // catalogue id.
  EXPECT_EQ(scene->id, c.request);
  EXPECT_EQ(scene->size, c.size);
  EXPECT_EQ(scene->highContrast, c.highContrast);
  EXPECT_EQ(scene->reduceMotion, c.reduceMotion);
  // The rest of the scene is the catalogue's.
  EXPECT_EQ(scene->state, DemoScenes::base()[1].state);
  // Together with the state above this ties every accepted request to the second base scene,
  // debug-fixtures. A case for another scene would need its own expectations.
  EXPECT_FALSE(scene->live);
  EXPECT_TRUE(scene->root.is<DemoRootKind::ViewStateDump>());
}

// The accepted form is the id, then any number of modifiers in either order, then at most one size
// at the very end. Repeating a modifier changes nothing. An empty or unknown modifier, a second
// size, or a modifier after the size refuses the whole request; no part of it is dropped quietly.
// Ids and modifiers are case-sensitive, though the X in a size may be a capital.
INSTANTIATE_TEST_SUITE_P(
    Requests, SceneRequest,
    ::testing::Values(
        RequestCase{"debug-fixtures", true},
        RequestCase{
            "debug-fixtures+contrast+reduce-motion@1440x900", true, {1440, 900}, true, true},
        RequestCase{
            "debug-fixtures+reduce-motion+contrast@1440x900", true, {1440, 900}, true, true},
        RequestCase{"debug-fixtures+contrast", true, DemoScene::defaultSize, true, false},
        RequestCase{"debug-fixtures+reduce-motion+reduce-motion", true, DemoScene::defaultSize,
                    false, true},
        RequestCase{"debug-fixtures@1440X900", true, {1440, 900}},
        RequestCase{"debug-fixtures@1440.5x900.75", true, {1440.5, 900.75}},
        RequestCase{"debug-fixtures+", false}, RequestCase{"debug-fixtures++contrast", false},
        RequestCase{"debug-fixtures+Contrast", false}, RequestCase{"debug-fixtures+glow", false},
        RequestCase{"Debug-Fixtures", false}, RequestCase{"debug-fixtures@", false},
        RequestCase{"debug-fixtures@0x900", false}, RequestCase{"debug-fixtures@1440", false},
        RequestCase{"debug-fixtures@1440x900@1280x820", false},
        RequestCase{"debug-fixtures@1440x900+contrast", false}, RequestCase{"no-such-scene", false},
        RequestCase{"", false}));

// Uses the other base scene, the live one, because debug-fixtures could not show whether a
// modifier clears the flag.
TEST(SceneModifiers, KeepALiveSceneLive) {
  const std::optional<DemoScene> scene = DemoScene::named("debug-viewstate+contrast");
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->live);
  EXPECT_TRUE(scene->highContrast);
  // What is run carries the full request as its id as well, along with the live flag and the still
  // empty state.
  EXPECT_EQ(scene->run(),
            (DemoRun::Scene{.id = "debug-viewstate+contrast", .live = true, .state = ViewState{}}));
}

TEST(SceneResolution, AnEmptyOrMissingRequestIsNoScene) {
  // A variable that is unset and one set to nothing both give neither a scene nor a failure, so
  // the app can start as usual.
  for (const EnvironmentMap& environment :
       {EnvironmentMap{}, EnvironmentMap{{"OMBREL_SCENE", ""}}}) {
    const DemoScene::Resolution resolved = DemoScene::resolve(environment);
    EXPECT_FALSE(resolved.scene);
    EXPECT_FALSE(resolved.failure);
  }
}

TEST(SceneResolution, ARequestThatNamesNoSceneEndsWithStatusThreeQuotingIt) {
  // The id exists and only the size is unusable, yet the outcome is that of an unknown scene: no
  // scene, status 3, and the request quoted in full on standard error. Standard output stays
  // empty.
  const DemoScene::Resolution resolved =
      DemoScene::resolve({{"OMBREL_SCENE", "debug-fixtures@0x0"}});
  EXPECT_FALSE(resolved.scene);
  ASSERT_TRUE(resolved.failure);
  EXPECT_EQ(*resolved.failure,
            (StartUpExit{.status = 3,
                         .standardOutput = {},
                         .standardError = "Unknown scene \"debug-fixtures@0x0\". --list-scenes "
                                          "prints the ids.\n"}));
}

TEST(SceneResolution, AKnownRequestResolvesToItsScene) {
  const DemoScene::Resolution resolved =
      DemoScene::resolve({{"OMBREL_SCENE", "debug-fixtures+reduce-motion"}});
  ASSERT_TRUE(resolved.scene);
  EXPECT_FALSE(resolved.failure);
  EXPECT_EQ(resolved.scene->id, "debug-fixtures+reduce-motion");
  EXPECT_TRUE(resolved.scene->reduceMotion);
}

TEST(SceneWindow, LooksCompareByValue) {
  EXPECT_EQ(DemoScene::Window::library(), DemoScene::Window::library());
  EXPECT_EQ(DemoScene::Window::settings("General"), DemoScene::Window::settings("General"));
  EXPECT_NE(DemoScene::Window::settings("General"), DemoScene::Window::settings("Engine"));
  // An empty settings title is still the settings look, so the comparison has to tell the kinds
  // apart and not only the titles.
  EXPECT_NE(DemoScene::Window::settings(""), DemoScene::Window::library());
}

TEST(Catalogue, StartsWithTheBaseScenesAndTheComponentsGallery) {
  const std::vector<DemoScene> all = DemoScenes::all();
  // Guards the three lookups below against a shorter list.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0].id, "debug-viewstate");
  EXPECT_EQ(all[1].id, "debug-fixtures");
  EXPECT_EQ(all[2].id, "components");
  EXPECT_EQ(all[2].size, (Size{1440, 960}));
  EXPECT_NE(all[2].size, DemoScene::defaultSize);
}

TEST(Catalogue, TheBaseScenesDumpTheEmptyLiveStateAndTheBaseFixtures) {
  const std::vector<DemoScene>& base = DemoScenes::base();
  ASSERT_EQ(base.size(), 2u);
  // What the two base scenes share is checked in the loop; what sets them apart, the live flag and
  // the state, is checked by position after it.
  for (const DemoScene& scene : base) {
    EXPECT_EQ(scene.size, DemoScene::defaultSize) << scene.id;
    EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
    EXPECT_TRUE(scene.root.is<DemoRootKind::ViewStateDump>()) << scene.id;
    EXPECT_FALSE(scene.reduceMotion || scene.highContrast) << scene.id;
  }
  EXPECT_TRUE(base[0].live);
  EXPECT_EQ(base[0].state, ViewState{});
  EXPECT_FALSE(base[1].live);
  // Built here by a second call, so the match relies on baseState giving equal states each time.
  EXPECT_EQ(base[1].state, DemoFixtures::baseState());
}

TEST(Catalogue, EveryIdIsReachable) {
  // A repeated id could never be asked for: the first scene of that id wins.
  std::set<std::string> seen;
  for (const DemoScene& scene : DemoScenes::all()) {
    // insert reports false in second when the id was already there, which names the repeated id in
    // the failure.
    EXPECT_TRUE(seen.insert(scene.id).second) << "repeated id " << scene.id;
    EXPECT_FALSE(scene.id.empty());
    // In a request, + starts a modifier and @ starts the size, so an id containing either would be
    // cut apart before it could be looked up.
    EXPECT_EQ(scene.id.find_first_of("+@"), std::string::npos) << scene.id;
    EXPECT_GT(scene.size.width, 0) << scene.id;
    EXPECT_GT(scene.size.height, 0) << scene.id;
  }
}

// What the catalogue test expects of one topic. The list is kept as a function and called only
// inside the test, so no scene is built while this file's globals are being set up.
struct TopicCase {
  const char* name;
  std::vector<DemoScene> (*list)();
  // Scenes of the topic today; none for a topic whose scenes are still to come.
  std::size_t count;
  // Checked only when the topic has scenes. With a single scene, as in components, both name the
  // same one.
  const char* first;
  const char* last;
};

// The topics in the order "--list-scenes" prints them.
const std::vector<TopicCase> topics{
    {"components", DemoScenes::components, 1, "components", "components"},
    {"home", DemoScenes::home, 34, "home-overwatch", "home-all-games"},
    {"grid", DemoScenes::grid, 7, "grid-your-games", "catalog-not-yet"},
    {"activity", DemoScenes::activity, 16, "activity-one", "store-menu-epic-unverified"},
    {"addGame", DemoScenes::addGame, 11, "addgame-chooser", "addgame-drop-overlay"},
    {"gameSettings", DemoScenes::gameSettings, 32, "gamesettings-general",
     "performance-result-compare"},
    {"onboarding", DemoScenes::onboarding, 13, "onboarding-move-app", "onboarding-setup-ready"},
    {"settings", DemoScenes::settings, 37, "settings-general", "settings-engines-8-small"},
    {"updateBell", DemoScenes::updateBell, 14, "update-badge", "whats-new-long"},
    {"issues", DemoScenes::issues, 39, "issue-rosettaMissing", "issue-unexpected"},
    {"community", DemoScenes::community, 10, "run-question", "community-panel"},
    {"couch", DemoScenes::couch, 18, "couch-home", "couch-run-question-short"},
    {"playCheck", DemoScenes::playCheck, 12, "ready-check", "help-topic-stream"},
    {"playOnTV", DemoScenes::playOnTV, 6, "play-on-tv", "palette-tv"},
    {"china", DemoScenes::china, 9, "china-onboarding-sources", "china-home-both"},
    {"epic", DemoScenes::epic, 3, "epic-onboarding-sources", "epic-home-game"},
    {"gog", DemoScenes::gog, 2, "gog-onboarding-unverified", "gog-home-game"},
    {"ea", DemoScenes::ea, 2, "ea-onboarding-unverified", "ea-home-game"},
    {"addedStores", DemoScenes::addedStores, 2, "amazon-onboarding-unverified", "amazon-home-game"},
    {"runHistory", DemoScenes::runHistory, 4, "menubar-playing", "run-history"},
    {"playing", DemoScenes::playing, 10, "launch-window", "played-short-report"},
    {"motion", DemoScenes::motion, 2, "motion-states", "motion-states-playing"},
    {"search", DemoScenes::search, 11, "palette", "overflow-shortcut-remove"},
    {"collections", DemoScenes::collections, 9, "collections-home", "play-week-empty"},
    {"motion2", DemoScenes::motion2, 4, "motion2-shelf", "motion2-onboarding-back"},
    {"screenshots", DemoScenes::screenshots, 5, "home-screenshots", "overflow-screenshot-tip"},
    {"vote", DemoScenes::vote, 6, "vote-board", "played-short-first-steam"},
    {"playerSettings", DemoScenes::playerSettings, 4, "player-settings", "player-settings-applied"},
    {"bringFolder", DemoScenes::bringFolder, 7, "addgame-other-app-menu", "addgame-folder-refused"},
    {"tuning", DemoScenes::tuning, 5, "gamesettings-tuning", "home-tuning-failed"},
    {"frameRates", DemoScenes::frameRates, 3, "frame-rates-line", "frame-rates-line-settings"},
    {"windowsComponents", DemoScenes::windowsComponents, 8, "component-offer",
     "component-not-installed"},
    {"engineNotes", DemoScenes::engineNotes, 7, "launch-engine-note", "playing-engine-note-added"},
    {"gameCheck", DemoScenes::gameCheck, 8, "game-check-r2-empty", "game-check-r2-steam"},
    {"mods", DemoScenes::mods, 5, "mods-r2-on", "quit-store-r2-countdown"},
    {"clips", DemoScenes::clips, 4, "clips-settings", "clips-menu"},
    {"saves", DemoScenes::saves, 4, "saves-r2-section", "saves-r2-restore"},
    {"palette", DemoScenes::palette, 8, "palette-r2-menubar", "palette-r2-week-sheet"},
    {"storeSources", DemoScenes::storeSources, 3, "gog-onboarding-sources",
     "amazon-onboarding-sources"},
    {"run", DemoScenes::run, 18, "run-changes-card", "run-report-frame-rates"},
    {"redesignA", DemoScenes::redesignA, 4, "redesign-glass", "redesign-controller-test"},
    {"redesignB", DemoScenes::redesignB, 10, "redesign-label-covers", "redesign-topbar-badges"},
    {"redesignC", DemoScenes::redesignC, 3, "redesign-c-page", "redesign-c-players-few"},
    {"redesignD", DemoScenes::redesignD, 4, "redesign-d-gamesettings-sekiro",
     "redesign-d-engine-two"},
    {"redesignVote", DemoScenes::redesignVote, 8, "redesign-vote-board", "redesign-vote-home-used"},
};

TEST(Catalogue, ConcatenatesTheTopicsInTheirFixedOrderBehindTheBaseScenes) {
  // Starts from the two base ids and grows topic by topic, giving the full sequence that
  // DemoScenes::all() must match.
  std::vector<std::string> expected{"debug-viewstate", "debug-fixtures"};
  for (const TopicCase& topic : topics) {
    const std::vector<DemoScene> scenes = topic.list();
    // Ends the test at the first topic with another count. That failure names the topic, which is
    // easier to act on than a difference between two lists of several hundred ids.
    ASSERT_EQ(scenes.size(), topic.count) << topic.name;
    // front() and back() must not be called on an empty list.
    if (!scenes.empty()) {
      EXPECT_EQ(scenes.front().id, topic.first) << topic.name;
      EXPECT_EQ(scenes.back().id, topic.last) << topic.name;
    }
    for (const DemoScene& scene : scenes) expected.push_back(scene.id);
  }
  std::vector<std::string> listed;
  for (const DemoScene& scene : DemoScenes::all()) listed.push_back(scene.id);
  // Catches what the per-topic checks cannot: topics joined in another order, a topic left out of
  // all(), or one that is in all() but not in the table.
  EXPECT_EQ(listed, expected);
}

TEST(Catalogue, TopicScenesAreAtTheirViewsOwnSizes) {
  // Returns a copy, because the list being searched is gone once the call ends. Each call builds
  // the whole catalogue again, and an unknown id throws with its name.
  const auto find = [](const std::string& id) {
    for (const DemoScene& scene : DemoScenes::all()) {
      if (scene.id == id) return scene;
    }
    throw std::runtime_error("no scene " + id);
  };
  EXPECT_EQ(find("activity-one").size, (Size{960, 560}));
  EXPECT_EQ(find("addgame-chooser").size, (Size{640, 520}));
  EXPECT_EQ(find("addgame-drop-overlay").size, DemoScene::defaultSize);
  EXPECT_EQ(find("addgame-other-app-menu").size, (Size{280, 320}));
  EXPECT_EQ(find("addgame-other-app-menu").state, ViewState{});
  EXPECT_EQ(find("couch-home").size, (Size{1512, 982}));
  EXPECT_EQ(find("gamesettings-remove").size, (Size{440, 214}));
  EXPECT_EQ(find("run-report-logs").size, (Size{520, 780}));
  // One scene that uses the settings look, with the title its window should have.
  EXPECT_EQ(find("clips-settings").window, DemoScene::Window::settings("Game Defaults"));
  // The library window over the scene's state, made as the scene's own content.
  EXPECT_TRUE(find("launch-engine-note").root.is<DemoRootKind::Content>());
  EXPECT_EQ(find("launch-engine-note").window, DemoScene::Window::library());
  EXPECT_TRUE(find("grid-100").root.is<DemoRootKind::Content>());
}

// The topics' own lists, scene by scene: a scene missing, renamed, moved or at another size
// fails here.
struct ListedScene {
  const char* id;
  Size size;
};

// One topic in full, in the order its function returns the scenes.
struct TopicList {
  const char* name;
  std::vector<DemoScene> (*list)();
  std::vector<ListedScene> scenes;
};

// Short names for the sizes that recur in the lists below. Sizes used by only a few scenes are
// written out beside them.
constexpr Size window = DemoScene::defaultSize;
constexpr Size activityBar{960, 560};
constexpr Size addGameSheet{640, 520};
constexpr Size settingsSheet{680, 600};

// Built on the first call and shared by the two tests that walk it. It covers only part of the
// topics, and the order of the topics here is free since each is compared on its own. The order of
// scenes inside a topic is not: it must be the one the topic returns. A scene added to one of
// these topics also changes its count in the table above, and perhaps its first or last id.
const std::vector<TopicList>& topicLists() {
  static const std::vector<TopicList> lists{
      {"activity",
       DemoScenes::activity,
       {{"activity-one", activityBar},
        {"activity-many", activityBar},
        {"activity-done", activityBar},
        {"activity-issue", activityBar},
        {"activity-shaders-after-play", activityBar},
        {"activity-shaders-after-play-done", activityBar},
        {"store-menu-not-set-up", activityBar},
        {"store-menu-setting-up", activityBar},
        {"store-menu-ready", activityBar},
        {"store-menu-first-open", activityBar},
        {"store-menu-open", activityBar},
        {"store-menu-quit", activityBar},
        {"store-menu-repair", activityBar},
        {"store-menu-needs-attention", activityBar},
        {"store-menu-epic-ready", activityBar},
        {"store-menu-epic-unverified", activityBar}}},
      {"addGame",
       DemoScenes::addGame,
       {{"addgame-chooser", addGameSheet},
        {"addgame-steam-not-set-up", addGameSheet},
        {"addgame-steam-find", addGameSheet},
        {"addgame-installer-name", addGameSheet},
        {"addgame-installer-running", addGameSheet},
        {"addgame-program-picker", addGameSheet},
        {"addgame-folder-name", addGameSheet},
        {"addgame-crossover", addGameSheet},
        {"addgame-quarlo", addGameSheet},
        {"addgame-done", addGameSheet},
        {"addgame-drop-overlay", window}}},
      {"addedStores",
       DemoScenes::addedStores,
       {{"amazon-onboarding-unverified", window}, {"amazon-home-game", window}}},
      {"bringFolder",
       DemoScenes::bringFolder,
       {{"addgame-other-app-menu", {280, 320}},
        {"addgame-folder-looking", addGameSheet},
        {"addgame-folder-games", addGameSheet},
        {"addgame-folder-games-unnamed", addGameSheet},
        {"addgame-folder-none", addGameSheet},
        {"addgame-folder-none-heroic", addGameSheet},
        {"addgame-folder-refused", addGameSheet}}},
      {"china",
       DemoScenes::china,
       {{"china-onboarding-sources", window},
        {"china-onboarding-setup", window},
        {"china-onboarding-no-browser", window},
        {"china-onboarding-unverified", window},
        {"china-home-overwatch", window},
        {"china-home-overwatch-setup", window},
        {"china-home-overwatch-notice", window},
        {"china-install-notice", {460, 260}},
        {"china-home-both", window}}},
      {"ea", DemoScenes::ea, {{"ea-onboarding-unverified", window}, {"ea-home-game", window}}},
      {"engineNotes",
       DemoScenes::engineNotes,
       {{"launch-engine-note", window},
        {"launch-engine-note-slow", window},
        {"playing-engine-note", window},
        {"launch-engine-note-store-closed", window},
        {"playing-engine-note-store-closed", window},
        {"launch-engine-note-added", window},
        {"playing-engine-note-added", window}}},
      {"epic",
       DemoScenes::epic,
       {{"epic-onboarding-sources", window},
        {"epic-onboarding-unverified", window},
        {"epic-home-game", window}}},
      {"gog", DemoScenes::gog, {{"gog-onboarding-unverified", window}, {"gog-home-game", window}}},
      {"gameCheck",
       DemoScenes::gameCheck,
       {{"game-check-r2-empty", {640, 700}},
        {"game-check-r2-works", {640, 700}},
        {"game-check-r2-matches", {640, 700}},
        {"game-check-r2-anticheat", {640, 700}},
        {"game-check-r2-link", {640, 700}},
        {"game-check-r2-typo", {640, 700}},
        {"game-check-r2-unknown", {640, 700}},
        {"game-check-r2-steam", {640, 700}}}},
      {"gameSettings",
       DemoScenes::gameSettings,
       {{"gamesettings-general", settingsSheet},
        {"gamesettings-general-added", settingsSheet},
        {"gamesettings-graphics", settingsSheet},
        {"gamesettings-graphics-caps", settingsSheet},
        {"gamesettings-input", settingsSheet},
        {"gamesettings-input-clicks", settingsSheet},
        {"gamesettings-voice", settingsSheet},
        {"gamesettings-voice-off", settingsSheet},
        {"gamesettings-fixit-voice", settingsSheet},
        {"gamesettings-graphics-dlss", settingsSheet},
        {"gamesettings-graphics-dlss-off", settingsSheet},
        {"gamesettings-graphics-dlss-blocked", settingsSheet},
        {"gamesettings-dlss-confirm", {460, 446}},
        {"gamesettings-dlss-confirm-untested", {460, 412}},
        {"gamesettings-dlss-confirm-anticheat", {460, 450}},
        {"gamesettings-dlss-confirm-anticheat-ticked", {460, 450}},
        {"gamesettings-graphics-upscaling", settingsSheet},
        {"gamesettings-graphics-dx12", settingsSheet},
        {"gamesettings-graphics-dx12-only", settingsSheet},
        {"gamesettings-graphics-dx12-only-off", settingsSheet},
        {"gamesettings-presets", settingsSheet},
        {"gamesettings-presets-battery", settingsSheet},
        {"gamesettings-presets-custom", settingsSheet},
        {"gamesettings-graphics-upscaling-canvas", settingsSheet},
        {"gamesettings-advanced", settingsSheet},
        {"gamesettings-remove", {440, 214}},
        {"gamesettings-graphics-players", settingsSheet},
        {"gamesettings-graphics-players-applied", settingsSheet},
        {"gamesettings-general-store-not-installed", settingsSheet},
        {"gamesettings-remove-not-installed", {440, 196}},
        {"performance-result", {640, 486}},
        {"performance-result-compare", {640, 520}}}},
      {"grid",
       DemoScenes::grid,
       {{"grid-your-games", window},
        {"grid-100", window},
        {"grid-filter-steam", window},
        {"grid-search", window},
        {"grid-search-empty", window},
        {"catalog", window},
        {"catalog-not-yet", window}}},
  };
  return lists;
}

TEST(Catalogue, TheTopicsHoldTheirScenesInOrderAtTheirSizes) {
  for (const TopicList& topic : topicLists()) {
    SCOPED_TRACE(topic.name);
    // Joins id and size into one text, such as "activity-one 960x560", so a single comparison
    // covers both and a failure prints readable lines.
    const auto line = [](const std::string& id, Size size) {
      std::ostringstream text;
      text << id << " " << size.width << "x" << size.height;
      return text.str();
    };
    std::vector<std::string> expected;
    for (const ListedScene& scene : topic.scenes) expected.push_back(line(scene.id, scene.size));
    std::vector<std::string> listed;
    for (const DemoScene& scene : topic.list()) {
      listed.push_back(line(scene.id, scene.size));
      // Each draws a view of its own: none is the placeholder of a scene still to come.
      const auto* content = std::get_if<DemoRootKind::Content>(&scene.root.value);
      // Stops the test if the root is of another kind, because the next line reads the maker
      // through this pointer.
      ASSERT_NE(content, nullptr) << scene.id;
      // An empty maker is still content by kind, but it is drawn as the placeholder.
      EXPECT_TRUE(static_cast<bool>(content->make)) << scene.id;
      // Holds for the topics listed here. A topic with a scene in the settings look, such as clips
      // with its "clips-settings", could not join the list without changing this check.
      EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
      EXPECT_FALSE(scene.reduceMotion || scene.highContrast || scene.live) << scene.id;
    }
    // Compared after the loop, so a missing, extra, moved or resized scene shows up against the
    // complete list of its topic.
    EXPECT_EQ(listed, expected);
  }
}

// Drawn as the app draws them, none comes out as the placeholder.
TEST(Catalogue, TheTopicsScenesDrawTheirOwnViews) {
  // Goes further than the test above, which only sees that a maker exists. A maker that returns
  // null passes there and turns into the placeholder only once the scene is really shown.
  for (const TopicList& topic : topicLists()) {
    for (const DemoScene& scene : topic.list()) {
      // Looked up by id and made anew for each scene, so every view is gone before the next one is
      // built.
      testing::ModelScene shown(scene.id);
      QWidget* content = shown.root().content();
      ASSERT_NE(content, nullptr) << scene.id;
      // The cast gives null for any view that is not a placeholder, and null is the result wanted
      // here.
      EXPECT_EQ(dynamic_cast<DemoPlaceholder*>(content), nullptr) << scene.id;
    }
  }
}

TEST(Catalogue, EachCallGivesTheSameScenesInTheSameOrder) {
  const std::vector<DemoScene> first = DemoScenes::all();
  const std::vector<DemoScene> second = DemoScenes::all();
  // Equal lengths are required first, since the loop uses one index for both lists.
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t index = 0; index < first.size(); ++index) {
    EXPECT_EQ(first[index].id, second[index].id);
    // Comparing the states as well as the ids shows that building the catalogue twice leaves the
    // fixtures the same.
    EXPECT_EQ(first[index].state, second[index].state);
  }
}

TEST(Catalogue, HasOneIssueSceneForEveryCodeInTheCodesOrder) {
  const std::vector<DemoScene> issues = DemoScenes::issues();
  // The expected scenes are worked out from the codes: all of them in their declared order, less
  // those for which raisedHere is false. A new code that is raised here therefore fails this test
  // until it has a scene in the matching place.
  std::vector<IssueCode> codes;
  for (IssueCode code : issue_code::allCases())
    if (IssueTexts::raisedHere(code)) codes.push_back(code);
  ASSERT_EQ(issues.size(), codes.size());
  for (std::size_t index = 0; index < codes.size(); ++index) {
    // The id is the code's raw value behind a fixed prefix, as in "issue-rosettaMissing", so
    // renaming a raw value renames the scene.
    EXPECT_EQ(issues[index].id, "issue-" + std::string(rawValue(codes[index])));
    EXPECT_EQ(issues[index].size, (Size{960, 460}));
    // The state stays empty: what each of these scenes shows comes from its own content view and
    // not from the view state.
    EXPECT_EQ(issues[index].state, ViewState{});
    EXPECT_TRUE(issues[index].root.is<DemoRootKind::Content>());
  }
  const std::vector<DemoScene> all = DemoScenes::all();
  // Finds where the issue scenes begin in the full catalogue. The loop below then steps through
  // both lists together, so the scenes must follow one another there with nothing in between.
  const auto first = std::find_if(all.begin(), all.end(),
                                  [&](const DemoScene& scene) { return scene.id == issues[0].id; });
  ASSERT_NE(first, all.end());
  ASSERT_LE(static_cast<std::size_t>(all.end() - first), all.size());
  for (std::size_t index = 0; index < issues.size(); ++index) {
    EXPECT_EQ((first + static_cast<std::ptrdiff_t>(index))->id, issues[index].id);
  }
}

}  // namespace
}  // namespace ombrel
