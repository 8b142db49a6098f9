// Couch mode over Debian's Wine, driven by a pad that SDL makes in the test: A brings couch
// mode up, the d-pad finds the added game, A starts the real Windows program, the game shows
// playing, and once the program has closed couch mode asks how it ran, which the pad answers.
// The game is recorded as a Steam app and the device has its key, so its reports can be sent;
// a test build has no service address, so the report goes nowhere. Skipped without Xvfb or
// Debian's Wine.
#include <atomic>

#include "app/road/app_road_fixture.h"
#include "controllers/gamepad_monitor.h"
#include "service/device_identity.h"
#include "support/virtual_pad.h"
#include "ui/couch/couch_view.h"
#include "ui/library/library_window_root.h"

namespace ombrel {
namespace {

using road::AppRoadWineTest;
using road::addedID;
using testing_support::VirtualPad;

// The added game's state and action, for a failure's message.
std::string describedIn(const ViewState& view) {
  const GameItem* game = view.game(addedID);
  if (!game) return "no game";
  std::string text = "state case " + std::to_string(game->state.value.index()) + ", action " +
                     std::to_string(static_cast<int>(game->primary.kind));
  for (const Issue& issue : view.issues) text += ", issue " + issue.title;
  return text;
}

void press(VirtualPad& pad, SDL_GameControllerButton button) {
  testing_support::pressSeen(pad, button, [](int ms) { QTest::qWait(ms); });
}

TEST_F(AppRoadWineTest, CouchModeStartsTheGameShowsItPlayingAndThePadAnswersHowItRan) {
  // The model's clock runs ahead on demand, so the play counts as a long one.
  auto ahead = std::make_shared<std::atomic<double>>(0);
  clock = [ahead] { return Date::now().adding(ahead->load()); };
  Paths::createFolders();
  ASSERT_NE(DeviceIdentity::system()->key(true).key(), nullptr) << "no device key";
  ASSERT_NO_FATAL_FAILURE(startApp({.file = "window.exe", .arguments = {"22"}, .steamAppID = 4001}));
  if (IsSkipped()) return;
  app->model()->onboarding.set(OnboardingState::done);
  QWidget* window = libraryWindow();
  auto* libraryRoot = window->findChild<LibraryWindowRoot*>();
  ASSERT_NE(libraryRoot, nullptr);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return app->model()->currentView()->game(addedID) != nullptr;
  }));
  ASSERT_TRUE(app->model()->canShareReport(addedID)) << "the game's reports can't be sent";

  VirtualPad pad("Couch Pad");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  ASSERT_TRUE(within(std::chrono::seconds(5), [] {
    return !GamepadMonitor::shared()->controllers().empty();
  })) << "the monitor never listed the pad";
  press(pad, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return libraryRoot->ui().couchMode(); }))
      << "A never brought couch mode up";
  CouchView* couch = nullptr;
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] {
    couch = dynamic_cast<CouchView*>(window->findChild<QWidget*>(QStringLiteral("couchView")));
    return couch != nullptr;
  }));

  // Right along the covers to the added game.
  auto described = [&] { return describedIn(*app->model()->currentView()); };
  auto selected = [&] { return app->model()->currentView()->selectedID; };
  for (int step = 0; step < 4 && selected() != addedID; ++step) {
    std::optional<std::string> before = selected();
    press(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    within(std::chrono::seconds(2), [&] { return selected() != before; });
  }
  ASSERT_EQ(selected(), addedID);
  ASSERT_EQ(app->model()->currentView()->game(addedID)->primary.kind, PrimaryAction::Kind::play)
      << described();

  press(pad, SDL_CONTROLLER_BUTTON_A);
  auto state = [&]() -> std::optional<GameState> {
    const GameItem* game = app->model()->currentView()->game(addedID);
    return game ? std::optional(game->state) : std::nullopt;
  };
  ASSERT_TRUE(within(std::chrono::minutes(2), [&] {
    return state() && state()->is<GameState::Playing>();
  })) << "the game never showed playing: " << described() << ", notice "
         << couch->controller().notice().value_or("none");
  EXPECT_TRUE(libraryRoot->ui().couchMode());
  EXPECT_TRUE(testing::savePicture(*window, "couch-road-playing"));

  // Twelve minutes of play by the model's clock: a long play, which is asked about.
  ahead->store(700);
  ASSERT_TRUE(within(std::chrono::minutes(1), [&] {
    return libraryRoot->ui().couchPanel() &&
           *libraryRoot->ui().couchPanel() == CouchRunRow::openPanel(addedID);
  })) << "couch mode never asked how the game ran";
  EXPECT_TRUE(state() && !state()->is<GameState::Playing>());
  EXPECT_TRUE(testing::savePicture(*window, "couch-road-run-question"));

  // Up from "Not Now" to the first verdict, and A.
  for (int row = CouchRunRow::notNowRow; row > 0; --row) press(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
  ASSERT_EQ(*libraryRoot->ui().couchPanel(), (CouchPanel{CouchPanel::RunQuestion{addedID, 0}}));
  press(pad, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return !libraryRoot->ui().couchPanel(); }));
  std::optional<RunReport> report = app->model()->lastReport(addedID);
  ASSERT_TRUE(report.has_value()) << "the answer was never kept";
  EXPECT_EQ(std::optional(report->verdict), CouchRunRow::verdict(0));
  EXPECT_TRUE(libraryRoot->ui().couchMode());
}

}  // namespace
}  // namespace ombrel
