/*
 * Checks how the backdrop moves from one game's picture to the next: it waits a limited time for
 * the new hero picture, puts the new game on top, and keeps the old layer beneath until the fade
 * is over. The Fade helper drives a BackdropFade with two fake timers and a fake source of hero
 * pictures, so a test decides when time passes and when a load ends. Separate tests cover the
 * geometry of the fade, what counts as a new layer, and which game is shown when one is previewed.
 */
#include "ui/library/backdrop_fade.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/library/fake_preview_timer.h"

namespace ombrel {
namespace {

using std::chrono::milliseconds;
using testing::FakePreviewTimer;
using testing::FakeWaits;

// The art defaults to app 10, so games made without their own art share one hero picture. Tests
// that need loads to end separately pass different app numbers.
GameItem game(const std::string& id, GameItem::Art art = GameItem::Art::steam(10)) {
  GameItem item;
  item.id = id;
  item.title = "Game " + id;
  item.art = std::move(art);
  item.inLibrary = true;
  return item;
}

// Hero pictures that are in memory when a test says so, and loads a test ends.
struct FakeHeroes : HeroArtSource {
  std::vector<std::int64_t> inMemory;
  struct Load {
    std::int64_t appID;
    std::function<void()> ended;
  };
  std::vector<Load> loads;

  // Art without an app gives -1, which no test puts in memory. The fade therefore has to see for
  // itself that such art has no hero to wait for.
  static std::int64_t appOf(const GameItem::Art& art) {
    const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value);
    return steam ? steam->appID : -1;
  }
  bool heroInMemory(const GameItem::Art& art) override {
    return std::find(inMemory.begin(), inMemory.end(), appOf(art)) != inMemory.end();
  }
  void loadHero(const GameItem::Art& art, std::function<void()> ended) override {
    loads.push_back({appOf(art), std::move(ended)});
  }
  void end(std::int64_t appID) {
    for (Load& load : loads) {
      // The callback is taken out before it is called, so ending the same app twice calls it once.
      // The load stays in the list, where tests can still count it.
      if (load.appID == appID && load.ended) std::exchange(load.ended, {})();
    }
  }
};

// One backdrop's fade on a shared fake clock: the hero wait and the fade each have a timer.
struct Fade {
  explicit Fade(std::optional<GameItem> first, bool demo = false) {
    BackdropFade::Inputs inputs;
    inputs.waitTimer = std::make_unique<FakePreviewTimer>(wait);
    inputs.fadeTimer = std::make_unique<FakePreviewTimer>(fading);
    inputs.art = heroes;
    inputs.demo = demo;
    fade = std::make_unique<BackdropFade>(std::move(first), std::move(inputs));
    // Notes each fade as it starts. The new game is already on top at this point, so its id is
    // read from top() and an empty text stands for no game.
    fade->onFade([this](std::uint64_t ticket) {
      started.push_back({ticket, wait->now, fade->top() ? fade->top()->id : ""});
    });
  }
  // Both timers follow one clock.
  void advance(milliseconds by) {
    // Small steps keep the two clocks at most 10 ms apart. Moving the wait by 400 ms in one go
    // would start a fade while the other clock still stood at zero, and the fade would seem to
    // last too long. A time that is not a multiple of 10 is rounded up.
    const milliseconds step{10};
    for (milliseconds done{0}; done < by; done += step) {
      wait->advance(step);
      fading->advance(step);
    }
  }
  // Tells two cases apart: nullopt means there is no layer beneath, while "none" means there is
  // one that shows no game.
  std::optional<std::string> underID() const {
    const auto under = fade->under();
    if (!under) return std::nullopt;
    return under->game ? under->game->id : std::string("none");
  }

  struct Started {
    std::uint64_t ticket;
    // Time on the wait's clock, which starts at zero for each Fade.
    milliseconds at;
    std::string to;
  };
  std::shared_ptr<FakeWaits> wait = std::make_shared<FakeWaits>();
  std::shared_ptr<FakeWaits> fading = std::make_shared<FakeWaits>();
  std::shared_ptr<FakeHeroes> heroes = std::make_shared<FakeHeroes>();
  std::unique_ptr<BackdropFade> fade;
  std::vector<Started> started;
};

TEST(BackdropGeometry, FadeEndKeepsTheHeroClearOfTheShelf) {
  struct Case {
    double shelf, height, fadeEnd, solid;
  };
  // The values fit (height - shelf - 48) / height with a floor of 0.3: for 800 that is 462 / 800 =
  // 0.5775, and for 400 it is 0.155, so the floor applies. Zero and negative heights give the
  // floor as well. The solid part ends 0.28 earlier in every case.
  for (const Case& c :
       {Case{290, 800, 0.5775, 0.2975}, Case{290, 1, 0.3, 0.02}, Case{290, 0, 0.3, 0.02},
        Case{290, -5, 0.3, 0.02}, Case{290, 400, 0.3, 0.02}, Case{250, 1000, 0.702, 0.422}}) {
    const double end = BackdropGeometry::fadeEnd(c.shelf, c.height);
    EXPECT_NEAR(end, c.fadeEnd, 1e-12) << c.height;
    EXPECT_NEAR(BackdropGeometry::solidEnd(end), c.solid, 1e-12) << c.height;
  }
}

TEST(BackdropShown, OnlyIdAndArtMakeANewLayer) {
  GameItem a = game("a");
  GameItem renamed = a;
  renamed.title = "Another title";
  renamed.state = GameState::installed();
  GameItem newArt = a;
  newArt.art = GameItem::Art::steam(11);
  // Title and state differ here, yet the two count as the same layer, so such a change does not
  // start a fade.
  EXPECT_EQ(BackdropShown::of(a), BackdropShown::of(renamed));
  EXPECT_NE(BackdropShown::of(a), BackdropShown::of(newArt));
  EXPECT_NE(BackdropShown::of(a), BackdropShown::of(game("b")));
  EXPECT_NE(BackdropShown::of(a), BackdropShown::of(std::nullopt));
  EXPECT_EQ(BackdropShown::of(std::nullopt), BackdropShown{});
}

TEST(BackdropFade, FirstAppearanceNeitherWaitsNorFades) {
  Fade f(game("a"));
  EXPECT_EQ(f.fade->top()->id, "a");
  EXPECT_FALSE(f.fade->under());
  EXPECT_FALSE(f.fade->waiting());
  EXPECT_TRUE(f.heroes->loads.empty());
  EXPECT_EQ(f.fade->fades(), 0u);
}

TEST(BackdropFade, NeedsBothTimers) {
  BackdropFade::Inputs inputs;
  // fadeTimer is left empty, which the constructor must refuse at once and not when the first fade
  // is due.
  inputs.waitTimer = std::make_unique<FakePreviewTimer>(std::make_shared<FakeWaits>());
  EXPECT_THROW(BackdropFade(std::nullopt, std::move(inputs)), std::invalid_argument);
}

// When a change to a game fades, by where its hero picture is.
TEST(BackdropFade, WaitsForTheHeroAtMostAThirdOfASecond) {
  struct Case {
    const char* name;
    GameItem to;
    bool inMemory;
    // When the load ends; none: it does not end in time.
    std::optional<milliseconds> loadEnds;
    // Expected start of the fade, counted from the change of game.
    milliseconds fadesAt;
  };
  const std::vector<Case> cases{
      {"in memory", game("b"), true, std::nullopt, milliseconds{0}},
      {"label art", game("b", GameItem::Art::label()), false, std::nullopt, milliseconds{0}},
      {"quick load", game("b"), false, milliseconds{100}, milliseconds{100}},
      {"slow load", game("b"), false, milliseconds{2000}, milliseconds{350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fade f(game("a"));
    if (c.inMemory) f.heroes->inMemory.push_back(10);
    f.fade->setGame(c.to);
    // Loads that end within the limit of 350 ms are ended by hand at their time. The slow one is
    // left open, so the limit itself has to start the fade.
    if (c.loadEnds && *c.loadEnds < milliseconds{350}) {
      f.advance(*c.loadEnds);
      f.heroes->end(10);
    }
    // Runs past the limit in each case, so a second fade from the wait's end would show up in the
    // count below.
    f.advance(milliseconds{400});
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0].at, c.fadesAt);
    EXPECT_EQ(f.started[0].to, "b");
    // The slow load goes on; when it ends it changes nothing.
    f.heroes->end(10);
    EXPECT_EQ(f.started.size(), 1u);
  }
}

TEST(BackdropFade, AFadeLeavesTheOldLayerBeneathUntilItIsOver) {
  Fade f(game("a"));
  f.heroes->inMemory.push_back(10);
  f.fade->setGame(game("b"));
  EXPECT_EQ(f.fade->top()->id, "b");
  EXPECT_EQ(f.underID(), "a");
  // The layer beneath is still there after 590 ms and gone 20 ms later, which places the end of
  // the fade at about 600 ms.
  f.advance(milliseconds{590});
  EXPECT_EQ(f.underID(), "a");
  f.advance(milliseconds{20});
  EXPECT_FALSE(f.fade->under());
}

TEST(BackdropFade, QuickChangesGiveOneFadeToTheLast) {
  Fade f(game("a"));
  f.fade->setGame(game("b", GameItem::Art::steam(20)));
  f.advance(milliseconds{100});
  f.fade->setGame(game("c", GameItem::Art::steam(30)));
  f.advance(milliseconds{100});
  f.fade->setGame(game("d", GameItem::Art::steam(40)));
  // The earlier loads end now; their runs are stale.
  f.heroes->end(20);
  f.heroes->end(30);
  EXPECT_TRUE(f.started.empty());
  // The last change came at 200 ms, so its limit has passed by 550 ms at the latest, and this runs
  // to 600 ms. The layer beneath is "a" because neither "b" nor "c" ever came on top.
  f.advance(milliseconds{400});
  ASSERT_EQ(f.started.size(), 1u);
  EXPECT_EQ(f.started[0].to, "d");
  EXPECT_EQ(f.underID(), "a");
}

TEST(BackdropFade, AChangeDuringAFadeKeepsTheLayerBeneathUntilTheSecondEnds) {
  Fade f(game("a"));
  f.heroes->inMemory = {10, 20};
  f.fade->setGame(game("b", GameItem::Art::steam(20)));
  // Halfway through the first fade, which would end at about 600 ms. The second starts at 300 ms
  // and so ends at about 900 ms; the checks below fall at 700 and 950 ms.
  f.advance(milliseconds{300});
  f.fade->setGame(game("c", GameItem::Art::label()));
  ASSERT_EQ(f.started.size(), 2u);
  // The second fade puts the unfinished fade's incoming game beneath.
  EXPECT_EQ(f.underID(), "b");
  f.advance(milliseconds{400});
  // The first fade's end has passed; the second's has not.
  EXPECT_EQ(f.underID(), "b");
  f.advance(milliseconds{250});
  EXPECT_FALSE(f.fade->under());
  EXPECT_EQ(f.fade->top()->id, "c");
}

TEST(BackdropFade, GoingBackBeforeTheWaitEndsFadesNothing) {
  Fade f(game("a"));
  f.fade->setGame(game("b", GameItem::Art::steam(20)));
  f.advance(milliseconds{100});
  // "a" is still on top, so going back to it has to cancel the wait for "b". Neither the passed
  // limit nor the late end of the load may bring "b" back.
  f.fade->setGame(game("a"));
  f.advance(milliseconds{500});
  f.heroes->end(20);
  EXPECT_TRUE(f.started.empty());
  EXPECT_EQ(f.fade->top()->id, "a");
}

TEST(BackdropFade, OtherFieldsChangeWithoutAFade) {
  Fade f(game("a"));
  GameItem renamed = game("a");
  renamed.title = "Renamed";
  // Same id and art, so the game on top is replaced in place and its new title shows without a
  // fade.
  f.fade->setGame(renamed);
  f.advance(milliseconds{500});
  EXPECT_TRUE(f.started.empty());
  EXPECT_EQ(f.fade->top()->title, "Renamed");

  // Here the id stays and the art alone changes, which is enough for a fade. Label art has no hero
  // to wait for, so the fade starts without any time passing.
  GameItem newArt = game("a", GameItem::Art::label());
  f.fade->setGame(newArt);
  ASSERT_EQ(f.started.size(), 1u);
}

TEST(BackdropFade, ToAndFromNoGame) {
  Fade f(game("a", GameItem::Art::label()));
  // No game is a layer like any other: it fades in at once over "a" and later lies beneath "b".
  f.fade->setGame(std::nullopt);
  ASSERT_EQ(f.started.size(), 1u);
  EXPECT_FALSE(f.fade->top());
  EXPECT_EQ(f.underID(), "a");
  // Lets the first fade end, so that the layer found beneath afterwards belongs to the second.
  f.advance(milliseconds{700});
  f.fade->setGame(game("b", GameItem::Art::label()));
  ASSERT_EQ(f.started.size(), 2u);
  EXPECT_EQ(f.underID(), "none");
}

TEST(BackdropFade, ADemoSceneShowsTheGivenGameWithoutFading) {
  Fade f(game("a"), true);
  f.fade->setGame(game("b", GameItem::Art::label()));
  // This game has hero art that is not in memory, which outside a demo would start a load and a
  // wait.
  f.fade->setGame(game("c"));
  f.advance(milliseconds{1000});
  EXPECT_TRUE(f.started.empty());
  EXPECT_TRUE(f.heroes->loads.empty());
  EXPECT_EQ(f.fade->top()->id, "c");
  EXPECT_FALSE(f.fade->under());
}

TEST(BackdropFade, AResetShowsTheGameAtOnceAndDropsAPendingFade) {
  Fade f(game("a"));
  f.fade->setGame(game("b", GameItem::Art::steam(20)));
  ASSERT_TRUE(f.fade->waiting());
  // Arrives while "b" is still waiting for its picture. The end of that load and the passing of
  // the limit, both below, must not replace "c".
  f.fade->reset(game("c", GameItem::Art::label()));
  EXPECT_FALSE(f.fade->waiting());
  EXPECT_EQ(f.fade->top()->id, "c");
  EXPECT_FALSE(f.fade->under());
  f.heroes->end(20);
  f.advance(milliseconds{1000});
  EXPECT_TRUE(f.started.empty());
  EXPECT_EQ(f.fade->top()->id, "c");
}

TEST(BackdropFade, GoneBeforeItsLoadEndsIsNotTold) {
  Fade f(game("a"));
  f.fade->setGame(game("b", GameItem::Art::steam(20)));
  // The source still holds the load's callback after the fade is destroyed, so calling it must not
  // touch the destroyed object.
  f.fade.reset();
  f.heroes->end(20);
  EXPECT_TRUE(f.started.empty());
}

TEST(PreviewedGame, ThePreviewCountsOnlyWhenItIsOnAndListed) {
  const std::vector<GameItem> games{game("a"), game("b")};
  const GameItem selected = game("s");
  struct Case {
    const char* name;
    std::optional<std::string> preview;
    // Whether previews are on; when false, the previewed id is ignored even if it is in the list.
    bool counts;
    const GameItem* selected;
    std::optional<std::string> shows;
  };
  // A preview wins if it counts and its id is in the list. "x" is not listed, so the selected game
  // shows instead, and with neither a preview nor a selection the result is null.
  for (const Case& c : {
           Case{"previewed", "b", true, &selected, "b"},
           Case{"not counted", "b", false, &selected, "s"},
           Case{"nothing previewed", std::nullopt, true, &selected, "s"},
           Case{"previewed game gone", "x", true, &selected, "s"},
           Case{"neither", std::nullopt, true, nullptr, std::nullopt},
           Case{"preview without a selection", "a", true, nullptr, "a"},
       }) {
    const GameItem* shown = previewedGame(c.selected, games, c.preview, c.counts);
    EXPECT_EQ(shown ? std::optional(shown->id) : std::nullopt, c.shows) << c.name;
  }
}

}  // namespace
}  // namespace ombrel
