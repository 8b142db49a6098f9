// The picture beside the game settings sheet's title: what memory holds shows in the first
// frame, the load replaces it, a game the player added falls back to its program's icon and a
// store game without a cover shows none.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/qt/qt_testing.h"
#include "ui/library/cover_pictures.h"
#include "ui/settings/game_settings_cover.h"
#include "ui/settings/game_settings_sheet.h"

namespace ombrel {
namespace {

using Kind = GameSettingsThumbnail::Kind;

// The default 96x144 is twice the 48x72 the sheet draws a cover at, in the same 2:3 shape. A
// filled image is never null, which sets it apart from the empty QImage that stands for no
// picture.
QImage filled(QColor colour, QSize size = {96, 144}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// Covers from memory until a load ends, then the loaded one; the icon once it was loaded.
struct Pictures final : CoverPictures {
  // Notes the size before answering, so the test can check what the sheet asked for even when the
  // answer is a null image. The art is ignored: one flag decides for every game.
  QImage cover(const GameItem::Art&, QSize pixels) override {
    asked.push_back(pixels);
    return loaded ? loadedCover : memoryCover;
  }
  // Only parks the callback. The load stays open until finishLoads(), which lets the test look at
  // the first frame in between.
  void loadCover(const GameItem::Art&, QSize, const void*, std::function<void()> ended) override {
    pending.push_back(std::move(ended));
  }
  std::optional<BrandColor> tint(const GameItem::Art&) override { return std::nullopt; }
  void loadTint(const GameItem::Art&, std::function<void()>) override {}
  QImage icon(const std::string&) override { return iconLoaded ? iconImage : QImage(); }
  // Unlike loadCover() this ends inside the call, so iconLoaded also records that an icon was
  // requested at all. The callback gets false when the case has no icon image.
  void loadIcon(const std::string&, std::function<void(bool)> ended) override {
    iconLoaded = true;
    ended(!iconImage.isNull());
  }
  // The flag is set first so that a callback asking cover() again gets the loaded picture. The
  // list is emptied before the callbacks run, so a load started by one of them lands in the fresh
  // list and doesn't disturb the loop.
  void finishLoads() {
    loaded = true;
    for (auto& ended : std::exchange(pending, {})) ended();
  }

  QImage memoryCover;
  QImage loadedCover;
  QImage iconImage;
  bool loaded = false;
  bool iconLoaded = false;
  std::vector<std::function<void()>> pending;
  std::vector<QSize> asked;
};

// One game and the thumbnail expected before and after the load ends; an empty kind means no
// thumbnail.
struct CoverCase {
  const char* name;
  bool storeGame;
  bool inMemory;
  bool loads;
  bool hasIcon;
  std::optional<Kind> first;
  std::optional<Kind> afterLoad;
};

class SheetCoverTest : public ::testing::TestWithParam<CoverCase> {
 protected:
  SheetCoverTest() { testing::qtApp(); }
  std::shared_ptr<Pictures> pictures = std::make_shared<Pictures>();
  // Declared after pictures because its initialiser uses them; being destroyed first, it also ends
  // before they go.
  Shared<CoverPictures>::Override override_{CoverPictures::shared(), pictures};
};

TEST_P(SheetCoverTest, TheHeaderShowsTheCoverItFindsOrTheIcon) {
  const CoverCase& c = GetParam();
  if (c.inMemory) pictures->memoryCover = filled(Qt::darkCyan);
  if (c.loads) pictures->loadedCover = filled(Qt::darkMagenta);
  if (c.hasIcon) pictures->iconImage = filled(Qt::darkYellow, {64, 64});

  GameItem game;
  game.id = "one";
  game.title = "Lantern";
  game.inLibrary = true;
  // Added games carry art too, so their icon is reached only after a cover load has ended with
  // nothing.
  game.art = GameItem::Art::steam(620);
  if (c.storeGame) game.store = Store::steam;
  GameSettingsSheet::Inputs inputs;
  inputs.gameID = "one";
  inputs.demoSnapshot = GameSettingsSnapshot{};
  inputs.demoSnapshot->gameID = GameID{"one"};
  inputs.demoGame = game;
  inputs.fixedContext = GameSettingsContext{{1920, 1200}, 60, 8, Resolution{1920, 1200}};
  GameSettingsSheet sheet(std::move(inputs));
  sheet.resize(GameSettingsSheet::width, GameSettingsSheet::height);

  ASSERT_NE(sheet.cover(), nullptr);
  // Fetches the cover from the sheet at each call, so it stays valid when a section change
  // replaces the widget.
  auto kindOf = [&]() -> std::optional<Kind> {
    const auto& shown = sheet.cover()->thumbnail();
    if (!shown) return std::nullopt;
    return shown->kind;
  };
  EXPECT_EQ(kindOf(), c.first) << "from memory, in the first frame";
  ASSERT_FALSE(pictures->asked.empty());
  // The request is in device pixels: at a ratio of 2 the 48x72 picture is asked for as 96x144.
  EXPECT_EQ(pictures->asked.front(), QSize(48, 72) * int(sheet.devicePixelRatioF()))
      << "asked at its drawn size";
  EXPECT_FALSE(pictures->iconLoaded) << "building the sheet loads nothing";

  pictures->finishLoads();
  EXPECT_EQ(kindOf(), c.afterLoad);
  // The sheet hasn't been shown yet, so isVisible() would be false in every case; isVisibleTo()
  // tells whether the cover itself is hidden.
  EXPECT_EQ(sheet.cover()->isVisibleTo(&sheet), c.afterLoad.has_value());
  const QSize expected = !c.afterLoad          ? QSize(0, 0)
                         : *c.afterLoad == Kind::icon ? QSize(44, 44)
                                                      : QSize(48, 72);
  EXPECT_EQ(sheet.cover()->sizeHint(), expected);

  // A rebuild for the same art keeps the loaded picture without loading again.
  sheet.showSection(GameSettingsSection::graphics);
  QApplication::processEvents();
  ASSERT_NE(sheet.cover(), nullptr);
  EXPECT_EQ(kindOf(), c.afterLoad);
  // finishLoads() left this list empty, so an entry here could only come from a load begun since
  // then.
  EXPECT_TRUE(pictures->pending.empty());
  if (c.afterLoad) {
    sheet.show();
    QApplication::processEvents();
    testing::savePicture(sheet, std::string("game_settings_cover_") + c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Thumbnails, SheetCoverTest,
    ::testing::Values(
        CoverCase{"InMemory", true, true, true, false, Kind::cover, Kind::cover},
        CoverCase{"Loaded", true, false, true, false, std::nullopt, Kind::cover},
        CoverCase{"AddedGameIcon", false, false, false, true, std::nullopt, Kind::icon},
        CoverCase{"AddedGameWithNeither", false, false, false, false, std::nullopt, std::nullopt},
        CoverCase{"StoreGameWithoutCover", true, false, false, true, std::nullopt, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ombrel
