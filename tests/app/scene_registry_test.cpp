/*
 * Checks how the scene registry opens, places and reuses the app's windows, and how its menus and
 * palette command reach them. Most tests build a registry through a fixture that hands it a lazily
 * made demo model, a mailbox and a counter in place of quitting. Opening the library asks for the
 * model and gives the mailbox its opener, so the order in which a test opens windows matters.
 * Placement is also checked by itself as plain rectangle arithmetic. The rest covers the game
 * menu's questions and favourites and the dark palette.
 */
#include "app/scene_registry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include "app/dark_look.h"
#include "app/ombrel_commands.h"
#include "app/scene_windows.h"
#include "app/window_placement.h"
#include "base/brand.h"
#include "model/app_model.h"
#include "library/library_collections.h"
#include "menu_test_support.h"
#include "model/library_command.h"
#include "view_rows.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/app_mark.h"
#include "ui/settings/acknowledgements_view.h"

namespace ombrel {
namespace {

using testing::qtApp;
using testing::savePicture;

// The registry with a demo model of its own and a mailbox of its own.
class SceneRegistryTest : public ::testing::Test {
 protected:
  // The application must exist before the look can be applied to it, and both must be in place
  // before a test opens a window.
  SceneRegistryTest() {
    QApplication& app = qtApp();
    DarkLook::apply(app);
  }

  // Makes a new registry on each call and drops the one before it, so a test calls this once and
  // then keeps the reference or goes through made. The model is passed as a callback, which leaves
  // it unmade until a window needs it.
  SceneRegistry& scenes(bool demoScene = false) {
    made = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
        .demoScene = demoScene,
        .model = [this] { return model(); },
        .views = {},
        .quit = [this] { ++quits; },
    });
    return *made;
  }

  // Makes the model on the first call and returns the same one afterwards. What a test wants in
  // sceneState must therefore be set before anything asks for the model, be it the test itself or
  // the library window.
  std::shared_ptr<AppModel> model() {
    if (!model_) {
      ModelSetup setup;
      setup.main = main;
      // Without polling, the model does no periodic refresh of its own, so what a test sees
      // depends on its own steps.
      setup.startPolling = false;
      // The same mailbox the fixture holds, so a test can look at a pending command or ask for the
      // window directly.
      setup.ports.libraryWindow = mailbox;
      model_ = AppModel::makeDemo(std::move(setup),
                                  DemoRun::Scene{.id = "test", .live = false, .state = sceneState});
      ++modelsMade;
    }
    return model_;
  }

  // Looks one level deep, under the top menu with exactly this title, and returns null when
  // nothing matches. Items inside submenus are not searched.
  static QAction* actionTitled(QMenuBar& bar, const QString& menu, const QString& title) {
    for (QAction* top : bar.actions()) {
      if (top->text() != menu || top->menu() == nullptr) continue;
      for (QAction* item : top->menu()->actions())
        if (item->text() == title) return item;
    }
    return nullptr;
  }

  // Declared first, so the temporary data root outlives the queue, the model and the windows that
  // are destroyed after the destructor's body or within it.
  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<LibraryWindow> mailbox = std::make_shared<LibraryWindow>();
  int modelsMade = 0;
  // What the demo model publishes.
  ViewState sceneState;
  // Counts the calls to the quit callback, which would otherwise end the test process.
  int quits = 0;
  std::shared_ptr<AppModel> model_;
  // Goes before the model its windows hold.
  std::unique_ptr<SceneRegistry> made;

  ~SceneRegistryTest() override {
    // Windows go first, then the fixture's hold on the model. The drain comes last, to run
    // whatever either of them left on the queue while the other members still exist.
    made.reset();
    model_.reset();
    main->drain();
  }
};

// ---- Windows.

struct WindowCase {
  const char* id;
  QString title;
  QSize size;
  // The text expected in the first label found in the window. An empty string skips the label
  // check.
  QString heading;
};

class SceneWindowSizeTest : public SceneRegistryTest,
                            public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SceneWindowSizeTest, OpensAtItsSizeWithItsTitleAndTheMark) {
  QWidget* window = scenes().open(GetParam().id);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  // This is the size of the window's content, without any frame a window manager adds.
  EXPECT_EQ(window->size(), GetParam().size);
  EXPECT_EQ(window->windowTitle(), GetParam().title);
  EXPECT_FALSE(window->windowIcon().isNull());
  if (!GetParam().heading.isEmpty()) {
    auto* heading = window->findChild<QLabel*>();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), GetParam().heading);
    // Plain text keeps a heading from being read as markup, which a label left on automatic
    // detection might do.
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
  }
  // The id is a C string, so comparing it through string_view compares the characters; a bare ==
  // would compare addresses.
  if (std::string_view(GetParam().id) == "licenses") {
    EXPECT_NE(dynamic_cast<AcknowledgementsView*>(window), nullptr);
  }
  // Only the library window has menus of its own.
  EXPECT_EQ(window->findChild<QMenuBar*>() != nullptr,
            std::string_view(GetParam().id) == "library");
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneWindowSizeTest,
    ::testing::Values(WindowCase{"library", "Ombrel", {1280, 820}, "Ombrel"},
                      // Its own notices view, headed by its sidebar, not by a label.
                      WindowCase{"licenses", "Licenses", {720, 600}, ""},
                      WindowCase{"help", "Ombrel Help", {820, 580}, "Ombrel Help"},
                      WindowCase{"settings", "Ombrel Settings", {680, 480}, "General"}),
    [](const ::testing::TestParamInfo<WindowCase>& test) { return std::string(test.param.id); });

TEST_F(SceneRegistryTest, LibraryRootNeverShrinksBelowItsMinimum) {
  auto* library = dynamic_cast<QMainWindow*>(scenes().open("library"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->centralWidget()->minimumSize(), QSize(1060, 700));
  EXPECT_GE(library->minimumSizeHint().width(), 1060);
  EXPECT_GE(library->minimumSizeHint().height(), 700);
  // Asks for less than the minimum in both directions. The central widget must keep at least 1060
  // by 700 whatever size the window ends up with.
  library->resize(800, 500);
  EXPECT_GE(library->centralWidget()->width(), 1060);
  EXPECT_GE(library->centralWidget()->height(), 700);
}

TEST_F(SceneRegistryTest, DemoSceneLibraryHasNoMinimumOfItsOwn) {
  // The same window with demoScene set: it opens at the same size, but its content sets no lower
  // limit.
  auto* library = dynamic_cast<QMainWindow*>(scenes(true).open("library"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->centralWidget()->minimumSize(), QSize(0, 0));
  EXPECT_EQ(library->size(), QSize(1280, 820));
}

TEST_F(SceneRegistryTest, LibraryPlaceholderShowsTheMarkAndTheName) {
  QWidget* library = scenes().open("library");
  ASSERT_NE(library, nullptr);
  // The kit's mark has no meta-object of its own, so it is told apart by its type.
  DodMark* mark = nullptr;
  for (QWidget* child : library->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<DodMark*>(child)) mark = found;
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->monochrome());
  // Height over width, with room for rounding to whole pixels: a mark 100 wide passes with a
  // height from 137 to 142.
  EXPECT_NEAR(static_cast<double>(mark->height()) / mark->width(), 1.3981, 0.03);
  auto* name = library->findChild<QLabel*>();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QString::fromUtf8(Brand::name));
  // Mark and name sit in the middle of the window, one above the other.
  const QPoint markCentre = mark->mapTo(library, mark->rect().center());
  // Both centres are mapped into the library window's coordinates, since each widget's own rect
  // starts at its own corner and the two could not be compared.
  const QPoint nameCentre = name->mapTo(library, name->rect().center());
  const int middle = library->width() / 2;
  EXPECT_NEAR(markCentre.x(), middle, 2);
  EXPECT_NEAR(nameCentre.x(), middle, 2);
  EXPECT_LT(markCentre.y(), nameCentre.y());
  EXPECT_TRUE(savePicture(*library, "library-placeholder"));
}

TEST_F(SceneRegistryTest, OpeningAgainShowsTheSameWindow) {
  SceneRegistry& registry = scenes();
  QWidget* first = registry.open("help");
  // Closing hides the window but must not destroy it: the pointer is used again below and has to
  // match what the second open returns.
  first->close();
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(registry.anyVisible());
  QWidget* again = registry.open("help");
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again->isVisible());
  // An id the registry does not know gives null, not an empty window.
  EXPECT_EQ(registry.open("nowhere"), nullptr);
}

// ---- Where the other windows open.

TEST(WindowPlacementTest, AWindowOpensCentredOnTheLibraryOrWhereItWasAndNeverOffTheScreen) {
  // One placement and its expected result. A last position wins over the anchor, the anchor wins
  // over the middle of the available area, and the outcome is then moved, or shrunk if too large,
  // to fit that area.
  struct Case {
    const char* what;
    QSize frame;
    QRect available;
    std::optional<QRect> anchor;
    std::optional<QPoint> last;
    QRect placed;
  };
  const QRect screen(0, 0, 1600, 1000);
  // In the first case the library spans x 100 to 1380 and y 50 to 902, so its centre is (740,
  // 476); taking off half of 680 by 512 gives (400, 220). Near the corner the centre is (39,
  // 1125), which would put an 820 by 612 frame at (-371, 819); the edges pull it to x 0 and y 1000
  // - 612 = 388.
  const Case cases[] = {
      {"centred on the library", {680, 512}, screen, QRect(100, 50, 1281, 853), std::nullopt,
       QRect(400, 220, 680, 512)},
      {"no library window: the screen's middle", {680, 512}, screen, std::nullopt,
       std::nullopt, QRect(459, 243, 680, 512)},
      // A library pushed to the bottom-left corner pulls the window with it, but not past
      // the screen's edges.
      {"library near the corner", {820, 612}, screen, QRect(-600, 700, 1280, 852),
       std::nullopt, QRect(0, 388, 820, 612)},
      {"where the player left it", {680, 512}, screen, QRect(100, 50, 1280, 852),
       QPoint(900, 100), QRect(900, 100, 680, 512)},
      {"left partly below the screen", {680, 512}, screen, std::nullopt, QPoint(-40, 800),
       QRect(0, 488, 680, 512)},
      {"a second screen beside the first", {680, 512}, QRect(1600, 0, 1920, 1080),
       QRect(1700, 100, 1281, 853), std::nullopt, QRect(2000, 270, 680, 512)},
      {"a panel takes the top of the screen", {680, 512}, QRect(0, 40, 1600, 960),
       QRect(0, 0, 1600, 400), std::nullopt, QRect(459, 40, 680, 512)},
      {"larger than the screen: shrunk to it", {1000, 900}, QRect(0, 0, 800, 600),
       std::nullopt, std::nullopt, QRect(0, 0, 800, 600)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowPlacement::place(c.frame, c.available, c.anchor, c.last), c.placed)
        << c.what;
  }
}

TEST_F(SceneRegistryTest, SettingsAndHelpOpenCentredOnTheLibraryWindowsScreen) {
  SceneRegistry& registry = scenes();
  QWidget* library = registry.open("library");
  ASSERT_NE(library, nullptr);
  // The available area leaves out panels and docks, so a window inside it is not covered by them.
  const QRect available = library->screen()->availableGeometry();
  for (const char* id : {"settings", "help"}) {
    QWidget* window = registry.open(id);
    ASSERT_NE(window, nullptr) << id;
    // The frame is measured, not the content, because a title bar off the screen would leave the
    // window hard to move.
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << id << ": " << frame.x() << "," << frame.y() << " "
                                           << frame.width() << "x" << frame.height();
    // Centred on the library window where the screen leaves room.
    const QPoint wanted = library->frameGeometry().center();
    // Repeats the centring sum to see whether the frame would fit there. If it would not, the
    // window was pushed in from an edge and its distance from the library's centre says nothing.
    if (available.contains(QRect(wanted - QPoint(frame.width() / 2, frame.height() / 2),
                                 frame.size()))) {
      // The sideways and downward offsets are added together, so 25 and 15 just pass. The slack
      // allows for frame sizes that are settled after the window shows.
      EXPECT_LE((frame.center() - wanted).manhattanLength(), 40) << id;
    }
    // Moved off the screen and opened again, it comes back inside.
    window->close();
    // Hangs over the left edge by 300 and leaves about 50 above the bottom, so reopening has to
    // correct both directions. It also shows that a remembered position is checked again and not
    // simply reused.
    window->move(available.left() - 300, available.bottom() - 50);
    registry.open(id);
    EXPECT_TRUE(available.contains(window->frameGeometry())) << id << " opened again";
  }
}

TEST_F(SceneRegistryTest, ModelIsMadeOnceWhenTheLibraryRootAsksForIt) {
  SceneRegistry& registry = scenes();
  registry.open("help");
  // Help opens without asking for the model. The library asks for it, and opening the library a
  // second time must not make another.
  EXPECT_EQ(modelsMade, 0);
  registry.open("library");
  registry.open("library");
  EXPECT_EQ(modelsMade, 1);
}

TEST_F(SceneRegistryTest, MailboxBringsBackAClosedLibraryWindow) {
  SceneRegistry& registry = scenes();
  // Before the library root has shown, there is no opener.
  EXPECT_FALSE(mailbox->show());
  QWidget* library = registry.open("library");
  library->close();
  ASSERT_FALSE(library->isVisible());
  // Opening the library gave the mailbox its opener, and closing the window must not take it away:
  // show() now reports true and the same window returns.
  EXPECT_TRUE(mailbox->show());
  EXPECT_TRUE(library->isVisible());
}

// ---- Menus and the palette.

TEST_F(SceneRegistryTest, PaletteCommandIsAnAppWideControlK) {
  auto* library = dynamic_cast<QMainWindow*>(scenes().open("library"));
  ASSERT_NE(library, nullptr);
  QAction* palette = actionTitled(*library->menuBar(), "View", "Search Games and Actions…");
  ASSERT_NE(palette, nullptr);
  // The menu item and the registry's palette action must be one object. Two actions with the same
  // app-wide shortcut would be ambiguous to Qt, and neither would be triggered.
  EXPECT_EQ(palette, made->paletteAction());
  EXPECT_EQ(palette->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
  EXPECT_EQ(palette->shortcutContext(), Qt::ApplicationShortcut);
  // The windows without a menu bar carry it too, so it works while one of them has focus.
  for (const char* id : {"settings", "licenses", "help"})
    EXPECT_TRUE(made->open(id)->actions().contains(palette)) << id;
}

TEST_F(SceneRegistryTest, PaletteCommandWaitsInTheMailboxForTheLibraryWindow) {
  SceneRegistry& registry = scenes();
  QWidget* library = registry.open("library");
  // Closed first, so the command is given while no library window is on screen and has to wait in
  // the mailbox.
  library->close();
  registry.open("help");
  registry.paletteAction()->trigger();
  // Checked with an assert because the next line dereferences the optional.
  ASSERT_TRUE(mailbox->pending().has_value());
  EXPECT_EQ(*mailbox->pending(), LibraryCommand::of(LibraryCommand::Kind::search));
  // The request brings the library window up to take it.
  EXPECT_TRUE(library->isVisible());
}

TEST_F(SceneRegistryTest, AppMenuOpensSettingsAndQuits) {
  auto* library = dynamic_cast<QMainWindow*>(scenes().open("library"));
  ASSERT_NE(library, nullptr);
  QAction* settings = actionTitled(*library->menuBar(), "Ombrel", "Settings…");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->shortcutContext(), Qt::ApplicationShortcut);
  settings->trigger();
  // window() looks up a window, so a result here shows that the menu item opened it.
  QWidget* settingsWindow = made->window("settings");
  ASSERT_NE(settingsWindow, nullptr);
  EXPECT_TRUE(settingsWindow->isVisible());
  QAction* quit = actionTitled(*library->menuBar(), "Ombrel", "Quit Ombrel");
  ASSERT_NE(quit, nullptr);
  quit->trigger();
  EXPECT_EQ(quits, 1);
  QAction* help = actionTitled(*library->menuBar(), "Help", "Ombrel Help");
  ASSERT_NE(help, nullptr);
  help->trigger();
  ASSERT_NE(made->window("help"), nullptr);
  EXPECT_TRUE(made->window("help")->isVisible());
}

TEST_F(SceneRegistryTest, TheGameMenuAsksThroughTheAppsOneSetAndFilesFavourites) {
  GameItem hollow = testing::gameRow("user:hollow", GameState::playing(Date{}));
  hollow.title = "Hollow";
  hollow.origin = Origin::added;
  // Filled in before model() is first called below, as the demo model is made from this state
  // once. The playing state makes a stop possible, and the added origin fits the removal the loop
  // asks for.
  sceneState.games = {hollow};
  sceneState.selectedID = "user:hollow";
  // The tray's set, made first: the Game menu must ask through it, not a set of its own.
  auto presenter = std::make_shared<testing::RecordingPresenter>();
  std::shared_ptr<MenuActions> tray = MenuActions::shared(model(), presenter);
  auto* library = dynamic_cast<QMainWindow*>(scenes().open("library"));
  ASSERT_NE(library, nullptr);
  QMenuBar& bar = *library->menuBar();
  QMenu* game = nullptr;
  for (QAction* top : bar.actions())
    if (top->text() == "Game") game = top->menu();
  ASSERT_NE(game, nullptr);
  // Sends by hand the signal a menu gives just before it shows, so its items are brought up to
  // date for the selected game without a popup on screen.
  Q_EMIT game->aboutToShow();

  struct Case {
    QString item;
    std::size_t questions;
  };
  // The count is a running total on the shared presenter: stopping brings it to 1 and removing to
  // 2. An item that asked through another set would leave it unchanged.
  for (const Case& c : {Case{"Stop Hollow…", 1}, Case{"Remove from Library…", 2}}) {
    QAction* action = actionTitled(bar, "Game", c.item);
    ASSERT_NE(action, nullptr) << c.item.toStdString();
    ASSERT_TRUE(action->isEnabled()) << c.item.toStdString();
    action->trigger();
    EXPECT_EQ(presenter->shown.size(), c.questions) << c.item.toStdString();
  }

  // Favorite files the game in the collections the covers read, and turns into Unfavorite.
  QAction* favorite = actionTitled(bar, "Game", "Favorite");
  ASSERT_NE(favorite, nullptr);
  // The same action is triggered twice, and its title must follow the stored state at once,
  // without the menu being opened again in between.
  favorite->trigger();
  EXPECT_TRUE(LibraryCollections::shared()->isFavorite("user:hollow"));
  EXPECT_EQ(favorite->text(), "Unfavorite");
  favorite->trigger();
  EXPECT_FALSE(LibraryCollections::shared()->isFavorite("user:hollow"));
  EXPECT_EQ(favorite->text(), "Favorite");
}

// ---- The dark look.

TEST_F(SceneRegistryTest, EveryWindowIsDarkWithTheAccentAsTint) {
  SceneRegistry& registry = scenes();
  for (const char* id : {"library", "settings", "licenses", "help"}) {
    // Read from the window's own palette, so a window that sets different colours for itself is
    // caught even when the application's palette is right.
    const QPalette colours = registry.open(id)->palette();
    EXPECT_EQ(colours.color(QPalette::Window), QColor(0x0D, 0x0A, 0x0B)) << id;
    EXPECT_EQ(colours.color(QPalette::WindowText), QColor(0xEF, 0xE8, 0xDC)) << id;
    EXPECT_EQ(colours.color(QPalette::Highlight), QColor(0xD4, 0x40, 0x5A)) << id;
    EXPECT_EQ(colours.color(QPalette::Link), QColor(0xD4, 0x40, 0x5A)) << id;
    // The inactive group is checked separately, because Qt keeps its colours apart from the active
    // ones and a selection could otherwise change colour when the window loses focus.
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight), QColor(0xD4, 0x40, 0x5A))
        << id;
  }
  // Compared in lower case so that the spelling of the style's name does not matter.
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

}  // namespace
}  // namespace ombrel
