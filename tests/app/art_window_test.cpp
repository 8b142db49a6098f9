// The library window the app opens, over the live model and a library of Steam games whose
// client left its library cache of pictures in the Steam bottle: the shelf, the grid and the
// backdrop show those pictures, and the glow takes the hovered cover's tint.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>

#include "app/live_library.h"
#include "art/art_pictures.h"
#include "art/art_services.h"
#include "core/paths.h"
#include "core/store.h"
#include "stores/steam_folder.h"
#include "ui/kit/environment.h"
#include "ui/library/all_games_page.h"
#include "ui/library/backdrop.h"
#include "ui/library/cover_tile.h"
#include "ui/library/games_grid.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

struct Picture {
  std::string id;
  std::int64_t appID;
  QColor colour;
};
const Picture pictures[] = {{"g0", 620, QColor(200, 40, 40)},
                            {"g1", 730, QColor(30, 150, 60)},
                            {"g2", 440, QColor(40, 70, 210)}};

class ArtWindowTest : public testing::LiveLibrary {
 protected:
  // A cover and a hero of one colour each, as Steam's client keeps them: JPEG in the per-app
  // folder for one game, the older flat names for another, a PNG hero for the third. The
  // hero is the client's own 960 by 310.
  void leaveLibraryCache() {
    const std::filesystem::path cache =
        SteamDiscovery::steamFolderURL(Paths::storeBottle(Store::steam)) / "appcache" /
        "librarycache";
    std::filesystem::create_directories(cache);
    for (const Picture& picture : pictures) {
      QImage cover(300, 450, QImage::Format_RGB32);
      cover.fill(picture.colour);
      QImage hero(960, 310, QImage::Format_RGB32);
      hero.fill(picture.colour);
      const std::string id = std::to_string(picture.appID);
      const auto save = [](const QImage& image, const std::filesystem::path& file, const char* as) {
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), as)) << file;
      };
      if (picture.appID == 730) {
        save(cover, cache / (id + "_library_600x900.jpg"), "JPG");
        save(hero, cache / (id + "_library_hero.jpg"), "JPG");
      } else {
        std::filesystem::create_directories(cache / id);
        save(cover, cache / id / "library_600x900.jpg", "JPG");
        save(hero, cache / id / "library_hero.png", "PNG");
      }
    }
  }

  void writeSteamGames() {
    writeGames(3);
    LibraryStore::shared()->update([&](LibraryFile& file) {
      for (LibraryEntry& entry : file.entries)
        for (const Picture& picture : pictures)
          if (entry.id.rawValue == picture.id) entry.steamAppID = picture.appID;
    });
    LibraryStore::shared()->flush();
  }

  void open() {
    leaveLibraryCache();
    writeSteamGames();
    // The app's own artwork, as its start sets it in, before the window is made.
    ArtServices::install(main, 2);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    serve();
  }

  // Serves the queues, painting, until `done` holds.
  bool settle(const std::function<bool()>& done) {
    return serveUntil([&] {
      for (QWidget* each : window->findChildren<QWidget*>())
        if (each->isVisible()) each->repaint();
      return done();
    });
  }

  static std::optional<BrandColor> tintOf(const Picture& picture) {
    return CoverPictures::shared().get()->tint(GameItem::Art::steam(picture.appID));
  }
};

TEST_F(ArtWindowTest, ShelfGridAndBackdropShowTheLibraryCachePictures) {
  open();
  Shelf* shown = shelf();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->covers().size(), 3u);
  EXPECT_TRUE(settle([&] {
    for (ShelfCover* cover : shown->covers())
      if (!cover->tile()->showsPicture() || cover->tile()->pictureOpacity() < 1) return false;
    return true;
  })) << "every shelf cover shows its picture, faded in";

  // The backdrop shows the home game's hero picture, and its glow takes that picture's tint.
  PreviewingBackdrop* backdrop = libraryRoot()->backdropView();
  ASSERT_NE(backdrop, nullptr);
  ASSERT_TRUE(backdrop->facts().game.has_value());
  const std::string home = backdrop->facts().game->id;
  const Picture& first = *std::find_if(std::begin(pictures), std::end(pictures),
                                       [&](const Picture& p) { return p.id == home; });
  EXPECT_TRUE(settle([&] {
    return backdrop->showsHeroPicture() && backdrop->heroPictureOpacity() >= 1 && tintOf(first);
  })) << "the home game's hero and tint load";
  const auto dominant = [](const QColor& colour, const QColor& picture) {
    const int want = picture.red() > 150 ? 0 : picture.green() > 100 ? 1 : 2;
    const int channels[] = {colour.red(), colour.green(), colour.blue()};
    for (int other = 0; other < 3; ++other)
      if (other != want && channels[other] >= channels[want]) return false;
    return true;
  };
  EXPECT_TRUE(dominant(backdrop->glowColor(), first.colour)) << backdrop->glowColor().name().toStdString();
  // The home's own views, the game page among them, take that tint too.
  ASSERT_NE(libraryRoot()->homeStage(), nullptr);
  EXPECT_TRUE(settle([&] {
    return Environment::of(libraryRoot()->homeStage()).artTint == tintOf(first);
  })) << "the home takes its game's tint";
  ASSERT_TRUE(testing::savePicture(*window, "art-window-home"));

  // Hovering another game's cover moves the backdrop and its tint there.
  const Picture& other = first.id == "g1" ? pictures[2] : pictures[1];
  ShelfCover* hovered = shown->cover(other.id);
  ASSERT_NE(hovered, nullptr);
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(hovered, &enter);
  EXPECT_TRUE(settle([&] {
    return backdrop->facts().game && backdrop->facts().game->id == other.id && tintOf(other) &&
           backdrop->showsHeroPicture();
  })) << "the hovered game becomes the backdrop's";
  EXPECT_TRUE(dominant(backdrop->glowColor(), other.colour)) << backdrop->glowColor().name().toStdString();
  // The picture shows the end of the cross-fade.
  backdrop->seek(10);
  ASSERT_TRUE(testing::savePicture(*window, "art-window-hover"));

  // The grid's tiles show the pictures, not the label art.
  libraryRoot()->ui().showAllGames();
  serve();
  auto* page = dynamic_cast<AllGamesPage*>(libraryRoot()->allGames());
  ASSERT_NE(page, nullptr);
  GamesGrid* grid = page->grid();
  EXPECT_TRUE(settle([&] {
    for (const Picture& picture : pictures) {
      const auto kept = grid->kept(picture.id);
      if (!kept || !kept->picture || kept->pictureOpacity < 1) return false;
    }
    return true;
  })) << "every grid tile shows its picture";
  ASSERT_TRUE(testing::savePicture(*window, "art-window-grid"));
}

}  // namespace
}  // namespace ombrel
