/*
 * Draws small landscapes, stores them as JPEG files with thumbnails, and builds the scenes that
 * show them. The function shots decides the names, paths and dates, and both the files written and
 * the lists given to the widgets come from it, so they agree. Each scene with pictures calls
 * writeFiles inside its root closure before it makes its widget, because the widget is given paths
 * to files that have to exist by then. Files already on disk are kept, and scenes with different
 * counts share them. The grid, the viewer and the popover stand on a plain coloured ground.
 */
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include "base/data_folders.h"
#include "core/paths.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/demo_screenshots.h"
#include "demo/demo_root_view.h"
#include "demo/page_scene_window.h"
#include "model/ports/ui_preferences.h"
#include "platform/atomic_write.h"
#include "platform/own_folder.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/screenshot_viewer.h"
#include "ui/game/screenshots_row.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"

// A Steam game's screenshots: its page with many and with few, the grid of all of them, the
// viewer, and the game's overflow popover when it has none. The screenshots are real JPEG files drawn once into the scene's own data root,
// so the pictures go the way a player's do: read from disk, decoded off the main thread and
// cached. Nothing outside the data root is read or written.
namespace ombrel {
namespace {

constexpr const char* gameID = "elden-ring";
// The same number goes into the game's item and into the folder path, so the two cannot drift
// apart.
constexpr std::int64_t appID = 1245620;

// Colours are written as 0xRRGGBB, the layout that blend takes apart.
struct Palette {
  std::uint32_t sky, horizon, sun, ridge;
};
constexpr std::array<Palette, 8> palettes{{
    {0x2B1B3D, 0xE07A5F, 0xF2CC8F, 0x2E2038},
    {0x3A6EA5, 0xA9D6E5, 0xFFF3B0, 0x2F5233},
    {0x0B1026, 0x2C3E70, 0xE8E8F0, 0x0E1428},
    {0xC9733A, 0xF7D9A8, 0xFFFBF0, 0x7A4027},
    {0x7F98B8, 0xE8EEF5, 0xFFFFFF, 0x4A586B},
    {0x4F6D7A, 0xF2D0A4, 0xFFE8C2, 0x1F3326},
    {0x3B0D11, 0xB23A48, 0xF6D8AE, 0x22080B},
    {0x0F3B3A, 0x6DB3A8, 0xF1FAEE, 0x0E2826},
}};

// Mixes each channel in a straight line: t = 0 gives a, and t = 1 gives b. For the first palette's
// farthest ridge, red goes from 46 towards 224 at t = 0.6, which is 46 + 0.6 × 178 = 152.8 out of
// 255. Mixing a colour with itself, as the sky and the sun do, just turns the number into a
// QColor.
QColor blend(std::uint32_t a, std::uint32_t b, double t) {
  const auto channel = [&](int shift) {
    const double x = ((a >> shift) & 0xFF) / 255.0;
    const double y = ((b >> shift) & 0xFF) / 255.0;
    return x + t * (y - x);
  };
  return QColor::fromRgbF(static_cast<float>(channel(16)), static_cast<float>(channel(8)),
                          static_cast<float>(channel(0)));
}

// A landscape: a sky, a sun and three ridges, the same for the same number on every run.
QImage landscape(int number) {
  // The number must not be negative, since a negative remainder would become a huge index after
  // the cast. writeFiles passes 0 to 7.
  const Palette& palette = palettes[static_cast<std::size_t>(number % 8)];
  // The seed depends on the number alone, which is what makes the picture repeat. Adding 1 gives
  // picture 0 a start other than zero.
  std::uint64_t state = static_cast<std::uint64_t>(number + 1) * 0x9E3779B97F4A7C15ULL;
  // Steps a 64-bit generator that wraps on overflow and turns its top 31 bits into a value from 0
  // up to, but not including, 1. Every call moves the state on, so adding, removing or reordering
  // a draw changes all that is drawn after it.
  const auto draw = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 33) / 2147483648.0;
  };
  constexpr int w = 960;
  constexpr int h = 540;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn with y upward from the bottom.
  painter.translate(0, h);
  // The flip must follow the translation: a point at height y then lands on row 540 - y. The other
  // way round it would land on row -(y + 540), outside the image.
  painter.scale(1, -1);
  // The gradient runs from the top edge down to 162, which is 30% of the height. Below that the
  // horizon colour simply continues.
  QLinearGradient sky(0, 540, 0, 162);
  sky.setColorAt(0, blend(palette.sky, palette.sky, 0));
  sky.setColorAt(1, blend(palette.horizon, palette.horizon, 0));
  painter.fillRect(QRectF(0, 0, w, h), sky);
  // The sun is 70 to 110 wide, with its left edge between 144 and 720 and its lower edge between
  // 297 and 405. Even at the largest values it ends at 830 by 515, inside the 960 by 540 picture.
  const double d = 70 + 40 * draw();
  const double x = (0.15 + 0.6 * draw()) * w;
  const double y = (0.55 + 0.2 * draw()) * h;
  painter.setPen(Qt::NoPen);
  painter.setBrush(blend(palette.sun, palette.sun, 0));
  painter.drawEllipse(QRectF(x, y, d, d));
  // How far each ridge is mixed towards the horizon colour. The farthest takes 60% of it and looks
  // hazy, while the nearest keeps the plain ridge colour.
  const std::array<double, 3> toward{0.6, 0.32, 0.0};
  for (int i = 0; i < 3; ++i) {
    // The ridges are painted from far to near, each lower than the last, so nearer ones cover the
    // feet of those behind. The first has its base at 226.8 and rises by up to 118.8, and the
    // third starts at 97.2 and rises by up to 75.6.
    const double base = (0.42 - 0.12 * i) * h;
    const double height = (0.22 - 0.04 * i) * h;
    QPainterPath ridge;
    ridge.moveTo(0, 0);
    ridge.lineTo(0, base + height * draw());
    // Peaks are 60 to 170 apart. The last step usually passes the right edge and is held to it, so
    // a step from 930 to 1,030 puts its point at 960 and the ridge spans the whole width.
    for (double along = 0; along < w;) {
      along += 60 + 110 * draw();
      ridge.lineTo(std::min<double>(along, w), base + height * draw());
    }
    // Goes down to the bottom right corner, so that closing the path runs along the bottom edge
    // and the fill covers everything under the ridge.
    ridge.lineTo(w, 0);
    ridge.closeSubpath();
    painter.fillPath(ridge, blend(palette.ridge, palette.horizon, toward[static_cast<std::size_t>(i)]));
  }
  return image;
}

// Everything lies below the app's data root, in folders laid out as Steam lays out a user's
// screenshots.
std::filesystem::path folder() {
  return Paths::dataRoot() / "Demo Steam" / "userdata" / "40912837" / "760" / "remote" /
         std::to_string(appID) / "screenshots";
}

// Encodes in memory, so the file writer is handed the complete bytes in one piece. Quality is Qt's
// scale from 0 to 100.
std::string jpeg(const QImage& picture, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", quality);
  return bytes.toStdString();
}

// Rounds down to whole seconds first, because %S would otherwise print the fraction as well. The
// result is fourteen digits, from year to second.
std::string stamp(std::chrono::system_clock::time_point date) {
  return fmt::format("{:%Y%m%d%H%M%S}", std::chrono::floor<std::chrono::seconds>(date));
}

}  // namespace

namespace ScreenshotsDemo {

// Lists the newest first, five hours apart: 217 hours back, then 222, then 227. The index alone
// sets the age and the number in the name, so against the same clock the 3 shots of one scene are
// the first 3 of another's 24. Nothing is written here.
std::vector<GamePageScreenshot> shots(int count) {
  std::vector<GamePageScreenshot> made;
  const auto now = DemoFixtures::now().timePoint();
  for (int i = 0; i < count; ++i) {
    const auto date = now - std::chrono::hours(217 + 5 * i);
    const std::string name = stamp(date) + "_" + std::to_string(i + 1) + ".jpg";
    made.push_back({.url = folder() / name, .thumbnail = folder() / "thumbnails" / name,
                    .date = date});
  }
  return made;
}

}  // namespace ScreenshotsDemo

namespace {

using ScreenshotsDemo::shots;

// The grid and the viewer take another type than the page does, so the same url, thumbnail and
// date are carried over.
std::vector<SteamScreenshot> steamShots(int count) {
  std::vector<SteamScreenshot> made;
  for (const GamePageScreenshot& shot : shots(count))
    made.push_back({.url = shot.url, .thumbnail = shot.thumbnail, .date = shot.date});
  return made;
}

}  // namespace

namespace ScreenshotsDemo {

// Writes the files that shots names, leaving alone those already there, so it can be called again
// for each scene. It reports nothing to its caller: when a folder cannot be opened or a write
// fails it stops, and the scene is built all the same.
void writeFiles(int count) {
  // Through the held folders: a link in place of the demo's Steam folder, or anywhere on the way,
  // is refused, never written through.
  std::error_code error;
  const std::optional<FileHandle> screenshots =
      DataFolders::openPath(folder(), OwnFile::Create::yes, error);
  const std::optional<FileHandle> thumbnails =
      screenshots ? OwnFile::openFolderWithin(*screenshots, "thumbnails", OwnFile::Create::yes, error)
                  : std::nullopt;
  // One test covers both folders, since thumbnails is also empty when the screenshots folder could
  // not be opened.
  if (!thumbnails) return;
  // Holds each landscape once drawn, and a null image marks one not needed yet. Sixty files
  // therefore take at most eight drawings, with file 8 using the same picture as file 0.
  std::array<QImage, 8> pictures;
  for (int i = 0; i < count; ++i) {
    const GamePageScreenshot shot = shots(count)[static_cast<std::size_t>(i)];
    const std::string name = shot.url.filename().string();
    struct stat info {};
    // Looks at the entry itself without following a link, so a link by that name counts as present
    // and is skipped, even if it points nowhere.
    if (::fstatat(screenshots->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
    QImage& picture = pictures[static_cast<std::size_t>(i % 8)];
    if (picture.isNull()) picture = landscape(i % 8);
    try {
      AtomicWrite::writeAt(*screenshots, name, jpeg(picture, 88));
      // The aspect ratio is kept within 200 by 112, so a 960 by 540 picture is limited by its
      // height and comes out about 199 wide.
      AtomicWrite::writeAt(*thumbnails, name,
                           jpeg(picture.scaled(200, 112, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation),
                                85));
    } catch (const std::exception&) {
      return;
    }
  }
}

}  // namespace ScreenshotsDemo

namespace {

using ScreenshotsDemo::writeFiles;

// Turns the fixture's game into an installed Steam game that can be played, whatever the base
// state says of it, and gives its page the asked number of shots. Zero leaves the list empty,
// which tipState starts from.
ViewState screenshotState(int count) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = gameID;
  DemoPage::edit(state, gameID, [](GameItem& game) {
    game.store = Store::steam;
    game.steamAppID = appID;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
    game.crossOver.reset();
    game.inLibrary = true;
  });
  // The last run ended 216 hours ago after 65 minutes, so it began 217 hours and 5 minutes ago.
  // The newest shot, 217 hours back, falls inside it.
  state.gamePages[gameID] = GamePageFacts::make(
      gameID, std::nullopt, DemoPage::lastRun(DemoPage::sekiroFrames(), 216, 65), std::nullopt,
      shots(count));
  return state;
}

DemoScene pageScene(std::string id, int count) {
  ViewState state = screenshotState(count);
  auto window = PageSceneWindow::root(state);
  // Takes the page's own builder out so it can be wrapped. std::get throws if the root is of
  // another kind than content.
  auto make = std::get<DemoRootKind::Content>(window.value).make;
  DemoRootKind root = DemoRootKind::content([make, count](QWidget* parent) {
    // The files must be there before the page is made, since its state already holds their paths.
    writeFiles(count);
    return make(parent);
  });
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize, std::move(root),
                             std::move(state));
}

// One view on a ground of one colour, at the top.
class Ground : public QWidget {
 public:
  Ground(QWidget* view, BrandColor color, QWidget* parent) : QWidget(parent), color_(color) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view->setParent(this);
    column->addWidget(view, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(color_));
  }

 private:
  BrandColor color_;
};

// Takes out the stand-in a ground was made with, with its layout item.
void dropStandIn(QLayout* layout) {
  // takeAt passes ownership of the item to the caller, and deleting an item does not delete its
  // widget. The widget is therefore deleted first, while the item can still name it. This relies
  // on the view being the layout's first item, as Ground's constructor adds it.
  QLayoutItem* item = layout->takeAt(0);
  delete item->widget();
  delete item;
}

DemoRootKind gridRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    writeFiles(60);
    // Ground wants a view when it is made, and the grid wants the ground as its parent. An empty
    // widget goes in first and is swapped for the grid once both exist.
    auto* ground = new Ground(new QWidget, Brand::raisedColor, parent);
    auto* grid = new ScreenshotGrid(steamShots(60), 75, [](int) {}, ground);
    dropStandIn(ground->layout());
    // Index 0 puts the grid above the stretch that remains. The cast holds because Ground always
    // installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(ground->layout())->insertWidget(0, grid, 0, Qt::AlignTop);
    return ground;
  });
}

DemoRootKind viewerRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    writeFiles(24);
    auto* ground = new Ground(new QWidget, Brand::panelColor, parent);
    auto* viewer = new ScreenshotViewer("Elden Ring", steamShots(24), 2, {}, ground);
    dropStandIn(ground->layout());
    static_cast<QVBoxLayout*>(ground->layout())->insertWidget(0, viewer, 0, Qt::AlignTop);
    return ground;
  });
}

// The game with nothing on its page: no shaders, no run, no screenshots.
ViewState tipState() {
  // Starts from the state with zero shots for the sake of the edited Steam item, then replaces the
  // page's facts to drop the last run too.
  ViewState state = screenshotState(0);
  state.gamePages[gameID] =
      GamePageFacts::make(gameID, std::nullopt, std::nullopt, std::nullopt, {});
  return state;
}

// The overflow popover on its own, its entries worked out as the page's button works them out,
// over the window's demo model and an interface state of its own, so choosing does nothing.
class OverflowGround : public Ground {
 public:
  OverflowGround(const ViewState& state, std::shared_ptr<AppModel> model, QWidget* parent)
      : Ground(new QWidget, Brand::raisedColor, parent),
        ui_(LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                   .preferences = std::make_shared<UIPreferencesStandIn>(),
                                   .paletteOpen = false,
                                   .allGames = nullptr,
                                   .userPreferences = nullptr,
                                   .demo = nullptr,
                                   .previewTimer = std::make_unique<QtPreviewTimer>()}) {
    // The empty widget goes out before the game is looked up, so a state without this game leaves
    // a bare ground.
    dropStandIn(layout());
    const GameItem* game = state.game(gameID);
    if (!game) return;
    // The calls are given the address of ui_, which is why the interface state is a member of this
    // widget and not a local of the constructor.
    GamePageCalls calls = GamePageCalls::of(model, &ui_);
    // The services found from the calls decide the entries, and the entries fill the popover. The
    // function passed after them receives an action and never runs it.
    auto* popover = new GameOverflowPopover(
        *game,
        GameOverflowEntries::entries(*game, state, GameOverflowPopover::services(*game, calls)),
        [](std::function<void()>) {}, calls, this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, popover, 0, Qt::AlignTop);
  }

 private:
  LibraryUIState ui_;
};

DemoRootKind overflowRoot(ViewState state) {
  // The state is shared and constant, so copies of the closure need not copy it and cannot change
  // it for one another.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    // Under a parent that is not a DemoRoot the ground is still built, with no model.
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    return new OverflowGround(*shown, demo ? demo->model() : nullptr, parent);
  });
}

}  // namespace

std::vector<DemoScene> DemoScenes::screenshots() {
  const ViewState many = screenshotState(24);
  return {
      pageScene("home-screenshots", 24),
      pageScene("home-screenshots-few", 3),
      // Taller than the grid's 420 points so its footnote shows whole under four rows.
      planned("screenshots-all", {460, 450}, gridRoot(), many),
      planned("screenshot-viewer", {ScreenshotViewer::sheetWidth, 660}, viewerRoot(), many),
      planned("overflow-screenshot-tip", {GameOverflowPopover::panelWidth, 400},
              overflowRoot(tipState()), tipState()),
  };
}

}  // namespace ombrel
