/*
 * Pins the short line of text and its tone that a game gets in the library, catalogue and search
 * lists. Small builders make a GameItem in one state, and the tests compare what statusLine,
 * compatReason, isNotYet and caption return for it. The state decides the line for a library game,
 * while a game outside the library is described by its store or its support, depending on the
 * section. An empty optional means that no line is shown, which is a result of its own and not a
 * failure.
 */
#include "model/view/all_games_caption.h"

#include <gtest/gtest.h>

namespace ombrel::testing {
namespace {

using AllGamesCaption::Section;
using AllGamesCaption::StatusLine;
using Tone = StatusLine::Tone;

// The defaults describe a tuned game in the library, so a case names only what differs. Catalogue
// cases have to pass false for inLibrary.
GameItem itemWith(GameState state, GameItem::Support support = Support::tuned,
                  bool inLibrary = true) {
  GameItem item;
  item.id = "g";
  item.state = std::move(state);
  item.support = std::move(support);
  item.inLibrary = inLibrary;
  return item;
}

// An expected nullopt means the item shows no line.
struct LineCase {
  const char* name;
  GameItem item;
  std::optional<StatusLine> expected;
};

class LibraryLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(LibraryLines, ByState) {
  EXPECT_EQ(AllGamesCaption::statusLine(GetParam().item), GetParam().expected);
}

// Both dates are set on purpose: a closing game may have lost its window too, and the line has to
// say Closing, not No window.
GameItem closing() {
  GameItem item = itemWith(GameState::playing(Date{1}));
  item.closingSince = Date{2};
  item.windowlessSince = Date{2};
  return item;
}

// The same item as closing() but without closingSince, so that the missing window decides the
// line.
GameItem windowless() {
  GameItem item = itemWith(GameState::playing(Date{1}));
  item.windowlessSince = Date{2};
  return item;
}

// Without an app name the item carries no crossOver facts at all, and the line falls back to In
// CrossOver. With Quarlo it reads In Quarlo.
GameItem crossOverFrom(std::optional<std::string> app) {
  GameItem item = itemWith(GameState::inCrossOver());
  if (app) item.crossOver = CrossOverInfo{.bottle = "B", .app = *app};
  return item;
}

// The state is the same as for a missing folder; only the named drive turns Folder missing into
// Drive not connected.
GameItem driveGone() {
  GameItem item = itemWith(GameState::missing());
  item.driveNotConnected = "Games";
  return item;
}

// The tag holds a verdict and a reason around a middle dot. An installed game shows only the
// verdict, so this one reads Should run.
const GameItem::Compat shouldRun{"Should run · DirectX 11", "Runs well.", false};
// The last field, true here, is what gives the line the attention tone.
const GameItem::Compat wontRun{"Won't run · Anti-cheat", "Blocked.", true};

// A fraction is shown as a percentage, 0.42 as 42%, and left out when unknown. A game waiting for
// its store still reads Installed, as its files are there.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryLines,
    ::testing::Values(
        LineCase{"StoreNotSetUp", itemWith(GameState::storeNotSetUp(Store::steam)), std::nullopt},
        LineCase{"NotInstalled", itemWith(GameState::notInstalled()), std::nullopt},
        LineCase{"DownloadingWithoutFraction", itemWith(GameState::downloading(std::nullopt)),
                 StatusLine{"Downloading", Tone::plain}},
        LineCase{"DownloadingWithFraction", itemWith(GameState::downloading(0.42)),
                 StatusLine{"Downloading 42%", Tone::plain}},
        LineCase{"Copying", itemWith(GameState::importing(std::nullopt)),
                 StatusLine{"Copying", Tone::plain}},
        LineCase{"Starting", itemWith(GameState::starting({})),
                 StatusLine{"Starting", Tone::plain}},
        LineCase{"Playing", itemWith(GameState::playing(Date{1})),
                 StatusLine{"Playing", Tone::playing}},
        LineCase{"ClosingWinsOverNoWindow", closing(), StatusLine{"Closing", Tone::plain}},
        LineCase{"NoWindow", windowless(), StatusLine{"No window", Tone::plain}},
        LineCase{"NeedsAttention", itemWith(GameState::needsAttention("i")),
                 StatusLine{"Needs attention", Tone::attention}},
        LineCase{"InOtherApp", crossOverFrom("Quarlo"), StatusLine{"In Quarlo", Tone::plain}},
        LineCase{"InCrossOverWithoutFacts", crossOverFrom(std::nullopt),
                 StatusLine{"In CrossOver", Tone::plain}},
        LineCase{"FolderMissing", itemWith(GameState::missing()),
                 StatusLine{"Folder missing", Tone::attention}},
        LineCase{"DriveNotConnected", driveGone(),
                 StatusLine{"Drive not connected", Tone::attention}},
        LineCase{"Installed", itemWith(GameState::installed()),
                 StatusLine{"Installed", Tone::plain}},
        LineCase{"WaitingForStore", itemWith(GameState::waitingForStore(Store::steam)),
                 StatusLine{"Installed", Tone::plain}},
        LineCase{"InstalledCompat", itemWith(GameState::installed(), shouldRun),
                 StatusLine{"Should run", Tone::plain}},
        LineCase{"InstalledCompatBlocked", itemWith(GameState::installed(), wontRun),
                 StatusLine{"Won't run", Tone::attention}}),
    [](const ::testing::TestParamInfo<LineCase>& test) { return std::string(test.param.name); });

// The same item gets a different line in each section: the catalogue names the store, search names
// the support, and the library shows nothing for a game that isn't installed.
TEST(SectionLines, CatalogueGamesShowStoreOrSupport) {
  GameItem catalog = itemWith(GameState::notInstalled(), Support::supported, false);
  EXPECT_EQ(AllGamesCaption::statusLine(catalog, Section::catalog), std::nullopt)
      << "no store, no line";
  EXPECT_EQ(AllGamesCaption::statusLine(catalog, Section::search),
            (StatusLine{"Supported", Tone::plain}));
  catalog.store = Store::steam;
  EXPECT_EQ(AllGamesCaption::statusLine(catalog, Section::catalog),
            (StatusLine{"Steam", Tone::plain}));
  EXPECT_EQ(AllGamesCaption::statusLine(catalog, Section::library), std::nullopt);

  // The catalogue shows only the reason from the tag, so Won't run · Anti-cheat becomes
  // Anti-cheat. Search puts Not yet: before it.
  GameItem notYet = itemWith(GameState::notInstalled(), wontRun, false);
  EXPECT_EQ(AllGamesCaption::statusLine(notYet, Section::catalog),
            (StatusLine{"Anti-cheat", Tone::attention}));
  EXPECT_EQ(AllGamesCaption::statusLine(notYet, Section::search),
            (StatusLine{"Not yet: Anti-cheat", Tone::attention}));

  // A game in the library keeps its status line even when it is listed in the catalogue.
  const GameItem library = itemWith(GameState::installed(), Support::tuned, true);
  EXPECT_EQ(AllGamesCaption::statusLine(library, Section::catalog),
            (StatusLine{"Installed", Tone::plain}));
}

// The tag is split at its middle dots, the verdict parts are dropped whatever their case or style
// of apostrophe, and the rest is joined with commas and starts with a capital. When nothing would
// be left, the tag itself is kept, so the line is not empty.
TEST(CompatReason, DropsReasonWordsAndCapitalises) {
  EXPECT_EQ(AllGamesCaption::compatReason("NOT YET · anti-cheat"), "Anti-cheat");
  EXPECT_EQ(AllGamesCaption::compatReason("Won’t run · Anti-cheat · Online"), "Anti-cheat, Online");
  EXPECT_EQ(AllGamesCaption::compatReason("Won't run"), "Won't run")
      << "only reason words: the whole tag, comma-joined";
}

// Either wording in the tag, experimental or not yet, is enough without the flag, and the flag is
// enough without the wording. Support that isn't a Compat, such as preview, doesn't count.
TEST(NotYet, ByTag) {
  EXPECT_TRUE(AllGamesCaption::isNotYet(GameItem::Compat{"DirectX 12 · experimental", "", false}));
  EXPECT_TRUE(AllGamesCaption::isNotYet(GameItem::Compat{"May run · not yet", "", false}));
  EXPECT_TRUE(AllGamesCaption::isNotYet(GameItem::Compat{"May run", "", true}));
  EXPECT_FALSE(AllGamesCaption::isNotYet(GameItem::Compat{"May run", "", false}));
  EXPECT_FALSE(AllGamesCaption::isNotYet(Support::preview));
}

// The mode matters only for games outside the library: support mode gives Being tuned where status
// mode gives nothing. A library game shows its status even in support mode.
TEST(Caption, LibraryGamesAndStatusModeShowTheStatusLine) {
  const GameItem catalog = itemWith(GameState::notInstalled(), Support::tuning, false);
  EXPECT_EQ(AllGamesCaption::caption(catalog, AllGamesCaption::Mode::support),
            (StatusLine{"Being tuned", Tone::plain}));
  EXPECT_EQ(AllGamesCaption::caption(catalog, AllGamesCaption::Mode::status), std::nullopt);
  const GameItem playing = itemWith(GameState::playing(Date{1}));
  EXPECT_EQ(AllGamesCaption::caption(playing, AllGamesCaption::Mode::support),
            (StatusLine{"Playing", Tone::playing}));
}

}  // namespace
}  // namespace ombrel::testing
