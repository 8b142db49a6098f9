// The whole app on Qt's offscreen platform with two screens, the built-in one and a TV,
// driven by a pad that SDL makes in the test: A brings couch mode up in full screen, the
// d-pad moves the focus, the menu sends couch mode to the TV, and leaving puts the window
// back where it was.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <chrono>

#include "app/ombrel_app.h"
#include "controllers/gamepad_monitor.h"
#include "core/paths.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/help_catalog.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/virtual_pad.h"
#include "ui/couch/couch_view.h"
#include "ui/library/library_window_root.h"

namespace ombrel {
namespace {

using testing_support::VirtualPad;

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

void addGames() {
  LibraryStore store(Paths::libraryFile());
  store.update([&](LibraryFile& file) {
    for (const char* name : {"Ashen Road", "Brass Lanterns", "Cinder Bay"}) {
      std::string id = std::string("user:") + name;
      file.entries.push_back(LibraryEntry{
          .id = GameID{id},
          .title = name,
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/x.exe"),
                                          .arguments = {}}),
          .processNames = {"x.exe"},
          .installDir = HostPath::inBottle("drive_c/Games"),
          .inYourGames = true});
    }
  });
  store.flush();
}

void press(VirtualPad& pad, SDL_GameControllerButton button) {
  testing_support::pressSeen(pad, button, [](int ms) { QTest::qWait(ms); });
}

// The app over a data root of its own holding three games, past the first run's pages as a
// returning player is, its library window shown and active; the games arrive after the window
// shows, as they do at start-up.
class CouchLiveTest : public ::testing::Test {
 protected:
  void startApp() {
    testing::qtApp();
    Paths::createFolders();
    addGames();
    OmbrelApp::installServices();
    app = std::make_unique<OmbrelApp>(OmbrelApp::Setup{});
    app->buildScenes();
    app->startServices();
    app->model()->onboarding.set(OnboardingState::done);
    window = app->scenes().window("library");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    root = window->findChild<LibraryWindowRoot*>();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] {
      return app->model()->currentView()->games.rows().size() >= 3;
    }));
  }
  void TearDown() override { app.reset(); }

  testing::TempDataRoot dataRoot;
  std::unique_ptr<OmbrelApp> app;
  QWidget* window = nullptr;
  LibraryWindowRoot* root = nullptr;
};

TEST_F(CouchLiveTest, APadDrivesCouchModeOntoTheTVAndBack) {
  testing::qtApp();
  if (QGuiApplication::screens().size() < 2) GTEST_SKIP() << "the two-screen set-up is missing";
  ASSERT_NO_FATAL_FAILURE(startApp());
  QScreen* builtIn = QGuiApplication::screens()[0];
  QScreen* tv = QGuiApplication::screens()[1];
  ASSERT_EQ(window->screen(), builtIn);
  const QRect before = window->geometry();

  VirtualPad pad("Couch Pad");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  ASSERT_TRUE(within(std::chrono::seconds(5), [] {
    return !GamepadMonitor::shared()->controllers().empty();
  })) << "the monitor never listed the pad";

  press(pad, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return root->ui().couchMode(); }))
      << "A never brought couch mode up";
  CouchView* couch = nullptr;
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    couch = dynamic_cast<CouchView*>(window->findChild<QWidget*>(QStringLiteral("couchView")));
    return couch != nullptr;
  }));
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] {
    return (window->windowState() & Qt::WindowFullScreen) && window->geometry() == builtIn->geometry();
  })) << "couch mode never took the window full screen";

  std::optional<std::string> first = app->model()->currentView()->selectedID;
  press(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] {
    return app->model()->currentView()->selectedID != first;
  })) << "the d-pad never moved the focus";
  testing::savePicture(*window, "couch-live-grid");

  // Menu, down to Play on TV, A: the TV card opens on its first row, the TV.
  press(pad, SDL_CONTROLLER_BUTTON_START);
  press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  press(pad, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] {
    return root->ui().couchPanel() &&
           std::holds_alternative<CouchPanel::TV>(root->ui().couchPanel()->value);
  }));
  testing::savePicture(*window, "couch-live-tv-card");
  press(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
  press(pad, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    return window->screen() == tv && (window->windowState() & Qt::WindowFullScreen);
  })) << "couch mode never moved to the TV";
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] { return couch->controller().notice().has_value(); }));
  EXPECT_EQ(*couch->controller().notice(), "Couch Mode is on TV. Games still open on Built-in.");

  // Menu, down twice to Exit Couch Mode: back on the built-in screen, windowed, where it was.
  press(pad, SDL_CONTROLLER_BUTTON_START);
  press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  press(pad, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return !root->ui().couchMode(); }));
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    return window->screen() == builtIn && !(window->windowState() & Qt::WindowFullScreen);
  })) << "leaving couch mode never brought the window back";
  EXPECT_TRUE(within(std::chrono::seconds(3), [&] { return window->geometry().size() == before.size(); }))
      << "back at " << window->geometry().width() << "x" << window->geometry().height();
  app.reset();
}

// Keys sent to the window as the window system does, so they reach whatever has the focus.
void key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(window->windowHandle(), key, modifiers);
  QApplication::processEvents();
}

TEST_F(CouchLiveTest, TheKeysDriveCouchModeFromTheShortcutWithoutAClick) {
  ASSERT_NO_FATAL_FAILURE(startApp());

  key(window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return root->ui().couchMode(); }))
      << "Ctrl+Shift+F never brought couch mode up";
  CouchView* couch = nullptr;
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    couch = dynamic_cast<CouchView*>(window->findChild<QWidget*>(QStringLiteral("couchView")));
    return couch != nullptr;
  }));
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] {
    return (window->windowState() & Qt::WindowFullScreen) && !couch->transitioning();
  })) << "couch mode never took the window full screen";
  EXPECT_EQ(QApplication::focusWidget(), couch);

  std::optional<std::string> first = app->model()->currentView()->selectedID;
  key(window, Qt::Key_Right);
  EXPECT_TRUE(within(std::chrono::seconds(3), [&] {
    return app->model()->currentView()->selectedID != first;
  })) << "Right never moved the focus";
  // Escape opens the menu, as the hint says, and couch mode stays.
  key(window, Qt::Key_Escape);
  EXPECT_TRUE(root->ui().couchMode());
  ASSERT_TRUE(root->ui().couchPanel());
  EXPECT_TRUE(std::holds_alternative<CouchPanel::Menu>(root->ui().couchPanel()->value));
  // Escape again closes the menu; the view still has the keys.
  key(window, Qt::Key_Escape);
  EXPECT_FALSE(root->ui().couchPanel());
  EXPECT_TRUE(root->ui().couchMode());
  app.reset();
}

// What a screen reader finds painted in the couch view, by name.
QAccessibleInterface* paintedNamed(CouchView* couch, const QString& name) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(couch);
  for (int i = 0; face && i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child && !child->object() && child->text(QAccessible::Name) == name) return child;
  }
  return nullptr;
}

TEST_F(CouchLiveTest, ThePalettesPlayOnTVOpensTheCardAndItsHelpLineOpensItsTopic) {
  testing::qtApp();
  if (QGuiApplication::screens().size() < 2) GTEST_SKIP() << "the two-screen set-up is missing";
  ASSERT_NO_FATAL_FAILURE(startApp());

  root->ui().openPalette();
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] { return QApplication::focusWidget() != nullptr; }));
  QTest::keyClicks(QApplication::focusWidget(), "Play on TV");
  QApplication::processEvents();
  key(window, Qt::Key_Return);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    return root->ui().couchMode() && root->ui().couchPanel() &&
           std::holds_alternative<CouchPanel::TV>(root->ui().couchPanel()->value);
  })) << "the palette's Play on TV never opened the card";
  // The window is on the built-in screen, the main one: "Done" comes first, after the TV's row.
  EXPECT_EQ(*root->ui().couchPanel(), (CouchPanel{CouchPanel::TV{1}}));
  CouchView* couch = nullptr;
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    couch = dynamic_cast<CouchView*>(window->findChild<QWidget*>(QStringLiteral("couchView")));
    return couch != nullptr && !couch->accessibleItems().empty();
  }));
  ASSERT_EQ(couch->controller().tvRows().size(), 2u);

  // The help line names the topic by the title Help gives it.
  const std::optional<HelpTopic> topic = HelpCatalogs::of(*app->model()).topic("stream-your-game");
  ASSERT_TRUE(topic);
  const QString line = QString::fromStdString("Streaming or sharing your game? Read " + topic->title +
                                              " in Help.");
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] { return paintedNamed(couch, line) != nullptr; }))
      << "no help line named after " << topic->title;
  testing::savePicture(*window, "couch-live-play-on-tv");
  // Down from Done reaches it; Return opens that topic, and the card stays.
  key(window, Qt::Key_Down);
  EXPECT_EQ(*root->ui().couchPanel(), (CouchPanel{CouchPanel::TV{2}}));
  // What the model was asked to show, caught as it is asked: the Help window takes the
  // request at once.
  auto asked = std::make_shared<std::vector<NavigationRequest::Target>>();
  app->model()->navigation.subscribe([asked](const std::optional<NavigationRequest>& request) {
    if (request) asked->push_back(request->target);
  });
  key(window, Qt::Key_Return);
  ASSERT_TRUE(within(std::chrono::seconds(3), [&] { return !asked->empty(); }));
  ASSERT_EQ(asked->size(), 1u);
  const auto* help = std::get_if<NavigationRequest::Help>(&asked->front());
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->topic, "stream-your-game");
  EXPECT_FALSE(help->query);
  EXPECT_TRUE(root->ui().couchPanel());
  app.reset();
}

}  // namespace
}  // namespace ombrel
