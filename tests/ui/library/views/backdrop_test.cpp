/*
 * Checks which game the library's backdrop shows and how it moves from one picture to the next,
 * using made-up art and clocks the tests advance by hand. A hover starts a preview in the window's
 * state; after its wait the backdrop looks the previewed id up in the game list and otherwise
 * shows the selection. The art source then supplies a hero picture and a blurred one, from which
 * the fade, the glow and the veil follow. Waits move with advance(), while animations are set to a
 * given second with seek(), so a test has to use the one that drives what it checks.
 */
#include "ui/library/backdrop.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <chrono>
#include <map>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/views/top_bar_fixture.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using std::chrono::milliseconds;
using testing::FakePreviewTimer;
using testing::FakeWaits;

// The app id ties a game to its pictures, because the art fixtures below look them up by that
// number.
GameItem game(const std::string& id, std::int64_t appID) {
  GameItem item;
  item.id = id;
  item.title = "Game " + id;
  item.art = GameItem::Art::steam(appID);
  item.inLibrary = true;
  item.state = GameState::installed();
  return item;
}

// Returns -1 for art that isn't from Steam. No fixture stores a picture under -1, so such art
// simply finds none.
std::int64_t appOf(const GameItem::Art& art) {
  const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value);
  return steam ? steam->appID : -1;
}

// A landscape of two colours with a sun, as a hero picture would be.
QImage heroPicture(QColor sky, QColor ground) {
  QImage image(960, 540, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient fill(0, 0, 0, 540);
  fill.setColorAt(0, sky);
  fill.setColorAt(1, ground);
  painter.fillRect(image.rect(), fill);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(250, 220, 160));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(640, 200), 70, 70);
  painter.setBrush(ground.darker(160));
  painter.drawRect(0, 380, 960, 160);
  return image;
}

// Tests choose the two colours to control how much veil the text area needs: a bright lower half
// calls for a strong one, a dark lower half for little.
QImage blurredPicture(QColor top, QColor bottom) {
  QImage image(48, 32, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient fill(0, 0, 0, 32);
  // The lower half is the bottom colour throughout.
  fill.setColorAt(0, top);
  fill.setColorAt(0.5, bottom);
  fill.setColorAt(1, bottom);
  painter.fillRect(image.rect(), fill);
  return image;
}

// Pictures by Steam app id; heroes listed are in memory, and a load ends at once.
struct FixtureArt : BackdropArt {
  std::map<std::int64_t, QImage> heroes;
  std::map<std::int64_t, std::shared_ptr<const BlurredArt>> blurs;

  bool heroInMemory(const GameItem::Art& art) override { return heroes.count(appOf(art)) > 0; }
  // Calls ended before returning, so the caller must cope with a load that finishes inside its own
  // request. It adds no picture: hero() stays null for an app id that isn't listed.
  void loadHero(const GameItem::Art&, std::function<void()> ended) override { ended(); }
  QImage hero(const GameItem::Art& art) override {
    const auto found = heroes.find(appOf(art));
    return found != heroes.end() ? found->second : QImage();
  }
  std::shared_ptr<const BlurredArt> blurred(const GameItem::Art& art) override {
    const auto found = blurs.find(appOf(art));
    return found != blurs.end() ? found->second : nullptr;
  }
};

// A window-sized backdrop over a window's state, its hover preview and fake clocks.
struct Backdrop {
  // The environment is provided to the host before the view is created beneath it, so the view
  // starts out with the right motion and contrast settings.
  explicit Backdrop(Environment environment = {}) {
    art->heroes[1] = heroPicture(QColor(70, 90, 140), QColor(40, 60, 50));
    art->heroes[2] = heroPicture(QColor(150, 70, 40), QColor(60, 30, 20));
    // Game a's blurred picture ends in white on purpose: the high contrast test relies on it
    // needing a strong veil.
    art->blurs[1] = std::make_shared<BlurredArt>(blurredPicture(QColor(90, 110, 160), Qt::white));
    art->blurs[2] =
        std::make_shared<BlurredArt>(blurredPicture(QColor(160, 80, 50), QColor(70, 40, 30)));
    games = {game("a", 1), game("b", 2)};
    host.resize(1280, 820);
    Environment::provide(&host, environment);
    BackdropView::Inputs inputs;
    inputs.art = art;
    inputs.waitTimer = std::make_unique<FakePreviewTimer>(wait);
    inputs.fadeTimer = std::make_unique<FakePreviewTimer>(fading);
    inputs.play = &play;
    // The list is handed over as a function returning a reference, so a test can change games and
    // call refresh(). The host owns the view and is declared after the art, the list and the play
    // watch, so the view is gone before they are.
    view = new PreviewingBackdrop(
        window.ui->backdropPreview(), [this]() -> const std::vector<GameItem>& { return games; },
        std::move(inputs), &host);
    view->setGeometry(host.rect());
    PreviewingBackdrop::Window shown;
    shown.selected = games[0];
    view->show(shown);
    host.show();
  }

  void advance(milliseconds by) {
    // Small steps keep the three clocks together, so a timer that one clock starts on another
    // begins near the right moment and not after the whole stretch. Lengths are rounded up to full
    // steps: 25 ms would advance 30.
    for (milliseconds done{0}; done < by; done += milliseconds{10}) {
      for (FakeWaits* waits : {window.waits.get(), wait.get(), fading.get()})
        waits->advance(milliseconds{10});
    }
  }
  void hover(const std::string& id, bool entered) {
    previewsBackdrop(*window.ui, id, entered, view, &play);
  }
  std::string shows() const { return view->facts().game ? view->facts().game->id : "none"; }
  void setEnvironment(const Environment& environment) { Environment::provide(&host, environment); }

  testing::WindowState window;
  // A store apart from the window's own, empty at first. Publishing a playing game here is how a
  // test tells the watch that play has begun. It must be declared before play, which keeps a
  // pointer to it.
  ViewStore plays{std::make_shared<const ViewState>()};
  GamePlayWatch play{&plays};
  std::shared_ptr<FakeWaits> wait = std::make_shared<FakeWaits>();
  std::shared_ptr<FakeWaits> fading = std::make_shared<FakeWaits>();
  std::shared_ptr<FixtureArt> art = std::make_shared<FixtureArt>();
  std::vector<GameItem> games;
  QWidget host;
  PreviewingBackdrop* view = nullptr;
};

class BackdropViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    // Veil results are remembered across tests, so they are cleared to keep each test's result its
    // own.
    ArtGroundVeil::clearMemo();
  }
};

TEST_F(BackdropViewTest, FollowsTheHoveredCoverAfterItsWaitAndGoesBackAfterTheGrace) {
  Backdrop b;
  EXPECT_EQ(b.shows(), "a");
  EXPECT_FALSE(b.view->fade().under());
  testing::savePicture(b.host, "backdrop");

  b.hover("b", true);
  // Just short of the wait: 290 ms still shows a, and 20 ms more shows b. Other tests advance
  // exactly 300 ms and rely on b being there.
  b.advance(milliseconds{290});
  EXPECT_EQ(b.shows(), "a");
  b.advance(milliseconds{20});
  EXPECT_EQ(b.shows(), "b");
  // b's hero is in memory: the fade starts at once, a beneath it.
  EXPECT_EQ(b.view->fade().top()->id, "b");
  ASSERT_TRUE(b.view->fade().under());
  EXPECT_EQ(b.view->fade().under()->game->id, "a");
  // Enough for the whole 0.6 s fade, after which the layer beneath is dropped.
  b.advance(milliseconds{600});
  EXPECT_FALSE(b.view->fade().under());

  b.hover("b", false);
  // The return has a shorter delay of its own, ending between 190 and 210 ms after the pointer
  // leaves.
  b.advance(milliseconds{190});
  EXPECT_EQ(b.shows(), "b");
  b.advance(milliseconds{20});
  EXPECT_EQ(b.shows(), "a");

  // The selection moves the backdrop by itself.
  PreviewingBackdrop::Window selected = b.view->window();
  selected.selected = b.games[1];
  b.view->show(selected);
  EXPECT_EQ(b.shows(), "b");
}

TEST_F(BackdropViewTest, AGameGoneFromTheListShowsTheSelection) {
  Backdrop b;
  b.hover("b", true);
  b.advance(milliseconds{300});
  EXPECT_EQ(b.shows(), "b");
  b.games.pop_back();
  // Nothing tells the view that the list has changed; refresh() makes it look the previewed id up
  // again. Game b is no longer found, so the selection is shown.
  b.view->refresh();
  EXPECT_EQ(b.shows(), "a");
}

TEST_F(BackdropViewTest, WithPreviewsOffTheBackdropStaysOnTheSelection) {
  Backdrop b;
  PreviewingBackdrop::Window off = b.view->window();
  off.previews = false;
  b.view->show(off);
  b.hover("b", true);
  b.advance(milliseconds{300});
  // The preview itself runs (the page's tint follows it); the backdrop does not.
  EXPECT_EQ(b.window.ui->backdropPreview().gameID(), "b");
  EXPECT_EQ(b.shows(), "a");
  off.previews = true;
  // The preview kept running in the meantime, so b appears at once, without a new hover or wait.
  b.view->show(off);
  EXPECT_EQ(b.shows(), "b");
}

TEST_F(BackdropViewTest, ReduceMotionOrPlayEndsPreviewsAtOnce) {
  struct Case {
    const char* name;
    bool reduceMotion;
    bool playing;
  };
  // One cause at a time, so a failure shows which of the two didn't end the preview.
  for (const Case& c : {Case{"reduce motion", true, false}, Case{"a game playing", false, true}}) {
    SCOPED_TRACE(c.name);
    Backdrop b;
    b.hover("b", true);
    b.advance(milliseconds{300});
    ASSERT_EQ(b.shows(), "b");
    if (c.reduceMotion) {
      Environment still;
      still.systemReduceMotion = true;
      b.setEnvironment(still);
    }
    if (c.playing) {
      auto state = std::make_shared<ViewState>();
      // This game isn't in the backdrop's own list. What matters is that the watch sees something
      // being played, not which game it is.
      GameItem playing = game("p", 3);
      playing.state = GameState::playing(Date::now());
      state->games.push_back(playing);
      b.plays.publish(state);
    }
    // Before any hover event the backdrop is back on the selection.
    EXPECT_EQ(b.shows(), "a");
    // And the next hover event ends the preview.
    b.hover("a", true);
    EXPECT_EQ(b.window.ui->backdropPreview().gameID(), std::nullopt);
    // Longer than the 300 ms wait, so this also proves that the hover on a didn't start a preview
    // of its own.
    b.advance(milliseconds{400});
    EXPECT_EQ(b.shows(), "a");
  }
}

TEST_F(BackdropViewTest, ANewLayerScalesInOnlyWhileMotionMayRun) {
  struct Case {
    const char* name;
    bool reduceMotion;
    double startScale;
  };
  for (const Case& c :
       {Case{"motion", false, BackdropView::insertionScale}, Case{"reduce motion", true, 1.0}}) {
    SCOPED_TRACE(c.name);
    Environment environment;
    environment.systemReduceMotion = c.reduceMotion;
    Backdrop b(environment);
    PreviewingBackdrop::Window to = b.view->window();
    to.selected = b.games[1];
    b.view->show(to);
    // Nothing has advanced since show(), so these are the starting values. Reduced motion takes
    // away the scaling only: the layer still begins transparent and fades in.
    EXPECT_DOUBLE_EQ(b.view->topScale(), c.startScale);
    EXPECT_DOUBLE_EQ(b.view->topOpacity(), 0);
    // The fade takes its 0.6 s either way.
    b.view->seek(0.3);
    EXPECT_GT(b.view->topOpacity(), 0);
    EXPECT_LT(b.view->topOpacity(), 1);
    b.view->seek(0.6);
    EXPECT_DOUBLE_EQ(b.view->topOpacity(), 1);
    b.view->seek(1.0);
    EXPECT_DOUBLE_EQ(b.view->topScale(), 1);
  }
}

TEST_F(BackdropViewTest, HighContrastDropsTheGlowAndStrengthensTheArtVeil) {
  Backdrop plain;
  EXPECT_TRUE(plain.view->drawsGlow());
  // Game a's blurred picture ends in white rows.
  ASSERT_TRUE(plain.view->artVeil());
  EXPECT_NEAR(*plain.view->artVeil(), 0.8865966796875, 1e-9);

  Environment contrast;
  contrast.systemHighContrast = true;
  Backdrop high(contrast);
  EXPECT_FALSE(high.view->drawsGlow());
  // High contrast adds 0.08 to the veil for the same picture: 0.8865966796875 becomes
  // 0.9665966796875.
  EXPECT_NEAR(*high.view->artVeil(), 0.9665966796875, 1e-9);
  testing::savePicture(high.host, "backdrop_high_contrast");
}

TEST_F(BackdropViewTest, BlurredOnlyAndTheVeilAnimateOverTheirOwnTimes) {
  Backdrop b;
  // Bright at the top, dark below: the whole picture needs more veil than its lower half.
  const auto bright = std::make_shared<BlurredArt>(blurredPicture(Qt::white, QColor(20, 20, 20)));
  b.art->blurs[1] = bright;
  b.view->update();
  // The pair is a range of the picture's height as fractions: 0.5 to 1 is the lower half and 0 to
  // 1 the whole.
  const double lower = ArtGroundVeil::opacity(bright->pixels(), false, {0.5, 1});
  const double whole = ArtGroundVeil::opacity(bright->pixels(), false, {0, 1});
  // If the two were equal, the later checks couldn't tell which range the view had used.
  ASSERT_LT(lower, whole);
  EXPECT_DOUBLE_EQ(*b.view->artVeil(), lower);

  PreviewingBackdrop::Window window = b.view->window();
  window.blurredOnly = true;
  window.veil = 0.8;
  b.view->show(window);
  // Partway through the blur change. By 0.32 s both the blur and the veil have arrived, and the
  // art veil is reckoned from the whole picture.
  b.view->seek(0.2);
  EXPECT_GT(b.view->blurredAmount(), 0);
  EXPECT_LT(b.view->blurredAmount(), 1);
  b.view->seek(0.32);
  EXPECT_DOUBLE_EQ(b.view->blurredAmount(), 1);
  EXPECT_DOUBLE_EQ(b.view->veilShown(), 0.8);
  EXPECT_DOUBLE_EQ(*b.view->artVeil(), whole);
  window.veil = 0;
  b.view->show(window);
  b.view->seek(0.5);
  testing::savePicture(b.host, "backdrop_blurred_only");

  // Settles at 0.3 first, so the next two changes are measured from a known value. Rising to 0.8
  // is complete after 0.32 s, but falling back to 0.3 is still under way then and needs up to 0.5
  // s.
  window.veil = 0.3;
  b.view->show(window);
  b.view->seek(0.5);
  window.veil = 0.8;
  b.view->show(window);
  b.view->seek(0.32);
  EXPECT_DOUBLE_EQ(b.view->veilShown(), 0.8);
  window.veil = 0.3;
  b.view->show(window);
  b.view->seek(0.32);
  EXPECT_GT(b.view->veilShown(), 0.3);
  b.view->seek(0.5);
  EXPECT_DOUBLE_EQ(b.view->veilShown(), 0.3);
}

TEST_F(BackdropViewTest, ADemoSceneShowsItsGameWithoutAFade) {
  Environment demo;
  // Any value here makes it a demo scene, so a still picture of the window never catches a fade
  // halfway.
  demo.demoReduceMotion = false;
  Backdrop b(demo);
  EXPECT_TRUE(b.view->fade().demo());
  PreviewingBackdrop::Window to = b.view->window();
  to.selected = b.games[1];
  b.view->show(to);
  EXPECT_EQ(b.view->fade().top()->id, "b");
  EXPECT_FALSE(b.view->fade().under());
  // Counts fades begun, so it also rules out one that started and ended at once.
  EXPECT_EQ(b.view->fade().fades(), 0u);
}

TEST_F(BackdropViewTest, WithoutPicturesItDrawsTheGeneratedHero) {
  Backdrop b;
  b.art->heroes.clear();
  b.art->blurs.clear();
  PreviewingBackdrop::Window window = b.view->window();
  // Moving to b matters: the view keeps a hero it has already loaded, so staying on a could still
  // show the picture removed above.
  window.selected = b.games[1];
  b.view->show(window);
  b.advance(milliseconds{1000});
  b.view->seek(1.0);
  // No blurred picture means nothing to measure, so the result is empty and not zero.
  EXPECT_FALSE(b.view->artVeil());
  testing::savePicture(b.host, "backdrop_without_pictures");
  window.selected.reset();
  b.view->show(window);
  b.advance(milliseconds{1000});
  b.view->seek(1.0);
  EXPECT_FALSE(b.view->drawsGlow());
  testing::savePicture(b.host, "backdrop_without_a_game");
}

// Heroes that load only when the test ends the load.
struct DelayedArt : FixtureArt {
  // Keeps the callbacks of unfinished loads, in the order they were asked for, until a test calls
  // them.
  std::vector<std::function<void()>> pending;
  void loadHero(const GameItem::Art&, std::function<void()> ended) override {
    pending.push_back(std::move(ended));
  }
};

TEST_F(BackdropViewTest, AHeroPictureThatArrivesFadesInOverTheGeneratedHeroAndStays) {
  // Builds a plain BackdropView and not the struct above, because that one comes with pictures
  // already in memory. Here the first frame must be drawn with no hero, so that its arrival can be
  // watched.
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
    auto art = std::make_shared<DelayedArt>();
    ViewStore plays{std::make_shared<const ViewState>()};
    GamePlayWatch play{&plays};
    auto wait = std::make_shared<FakeWaits>();
    QWidget host;
    host.resize(1280, 820);
    Environment environment;
    environment.systemReduceMotion = reduceMotion;
    Environment::provide(&host, environment);
    BackdropView::Inputs inputs;
    inputs.art = art;
    inputs.waitTimer = std::make_unique<FakePreviewTimer>(wait);
    inputs.fadeTimer = std::make_unique<FakePreviewTimer>(wait);
    inputs.play = &play;
    auto* view = new BackdropView({.game = game("a", 1)}, std::move(inputs), &host);
    view->setGeometry(host.rect());
    host.show();
    QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&frame);
    EXPECT_FALSE(view->showsHeroPicture());
    // Exactly one load, even though the view has been both shown and rendered by now.
    ASSERT_EQ(art->pending.size(), 1u);

    // The picture must be in place before the callback runs, because the view asks for it only
    // once it hears that the load has ended.
    art->heroes[1] = heroPicture(QColor(70, 90, 140), QColor(40, 60, 50));
    art->pending[0]();
    host.render(&frame);
    EXPECT_TRUE(view->showsHeroPicture());
    if (reduceMotion) {
      EXPECT_DOUBLE_EQ(view->heroPictureOpacity(), 1);
    } else {
      EXPECT_DOUBLE_EQ(view->heroPictureOpacity(), 0) << "it starts over the generated hero";
      view->seek(ArtRule::fadeSeconds / 2);
      EXPECT_GT(view->heroPictureOpacity(), 0);
      EXPECT_LT(view->heroPictureOpacity(), 1);
      view->seek(ArtRule::fadeSeconds);
      EXPECT_DOUBLE_EQ(view->heroPictureOpacity(), 1);
    }

    // Memory lets the hero go and the window changes size: the loaded picture stays.
    art->heroes.clear();
    host.resize(1100, 760);
    view->setGeometry(host.rect());
    // The frame is made again to match the host's new size.
    frame = QImage(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&frame);
    EXPECT_TRUE(view->showsHeroPicture());
  }
}

TEST_F(BackdropViewTest, TakesNoPointerAndNoFocus) {
  Backdrop b;
  EXPECT_TRUE(b.view->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(b.view->focusPolicy(), Qt::NoFocus);
  // Child widgets could take the pointer or the focus even where the view itself doesn't, so there
  // must be none.
  EXPECT_TRUE(b.view->findChildren<QWidget*>().isEmpty());
}

}  // namespace
}  // namespace ombrel
