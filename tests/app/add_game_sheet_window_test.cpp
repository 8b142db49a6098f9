// The library window opens the add-game sheet, not a stand-in, wherever the player asks.
#include "app/add_game_sheet_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/dark_look.h"
#include "app/library_main_window.h"
#include "app/quiet_model.h"
#include "base/error.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "library/adding/import_fixtures.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "support/data_root.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/adding/add_game_sheet.h"
#include "ui/library/library_context.h"
#include "ui/library/library_window_root.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

// Builds a new model, store and window for each case, so a sheet left open by one start can't
// satisfy the checks of the next.
TEST(AddGameSheetWindow, EveryStartOpensTheSheetAtItsStep) {
  DarkLook::apply(testing::qtApp());
  testing::TempDataRoot root;
  struct Case {
    const char* what;
    AddGameStart start;
    AddGameFlow::StepKind step;
    // The title the flow should hold once open: empty for the plain chooser, "Knights" when the
    // start carries that name.
    std::string title;
  };
  const Case cases[] = {
      {"the plus", AddGameStart::chooser(), AddGameFlow::StepKind::chooser, ""},
      {"the palette with a name", AddGameStart::named("Knights"), AddGameFlow::StepKind::chooser,
       "Knights"},
  };
  for (const auto& c : cases) {
    auto main = std::make_shared<ManualMainQueue>();
    ModelSetup setup;
    setup.main = main;
    // Without polling, the model changes through what the test does and not through a timer.
    setup.startPolling = false;
    auto model = AppModel::makeDemo(
        std::move(setup), DemoRun::Scene{.id = "test", .live = false, .state = ViewState{}});
    auto views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(ViewState{}));
    auto window = std::make_unique<LibraryMainWindow>(
        model, false, [] {}, views.get());
    window->show();
    window->resize(1280, 820);
    QApplication::processEvents();
    auto* library = dynamic_cast<LibraryWindowRoot*>(window->root());
    ASSERT_NE(library, nullptr);
    // Asks through the library's own UI state, so the window's handling of that state is what has
    // to build the sheet.
    library->ui().show(LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{c.start}});
    QApplication::processEvents();
    auto* sheet = testing::childView<AddGameSheet>(*window, "addGameSheet");
    ASSERT_NE(sheet, nullptr) << c.what;
    EXPECT_TRUE(sheet->isVisible()) << c.what;
    EXPECT_EQ(sheet->flow().step.kind, c.step) << c.what;
    EXPECT_EQ(sheet->flow().title, c.title) << c.what;
    // The picture has one fixed name, so just the case without a title is saved under it.
    if (c.title.empty()) {
      EXPECT_TRUE(testing::savePicture(*window, "add_game_sheet_window"));
    }
    // The window holds a raw pointer to the store, so it goes first. The queue is drained last to
    // run whatever the teardown posted.
    window.reset();
    views.reset();
    model.reset();
    main->drain();
  }
}

// The bottle's set-up, held until the caller's stop comes, as a long first set-up runs.
struct HeldSetUp {
  // The wait below takes a stop token, which needs the `_any` kind of condition variable.
  std::mutex lock;
  std::condition_variable_any wake;
  std::atomic<bool> entered = false;
  std::atomic<bool> stopped = false;

  std::filesystem::path operator()(const BottleID&, std::stop_token stop) {
    // Set from the thread that runs the set-up and read by the test's thread, hence atomic.
    entered = true;
    std::unique_lock guard(lock);
    // The predicate is always false and nothing notifies `wake`, so a stop request is the one
    // thing that ends this wait.
    wake.wait(guard, stop, [] { return false; });
    stopped = stop.stop_requested();
    // `stopped` is stored before the throw, so the test can see the stop although no prefix is
    // returned.
    throw CancellationError();
  }
};

// Runs the queue until `done` holds; the limit only ends a test that hangs.
bool drainUntil(ManualMainQueue& main, const std::function<bool()>& done) {
  // The condition is tested before the time, so one that already holds returns true without
  // draining anything.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    main.drain();
    QApplication::processEvents();
    // Gives the workers a turn, since what `done` waits for may come from their threads.
    std::this_thread::yield();
  }
  return true;
}

TEST(AddGameSheetWindow, CancellingOrClosingTheSheetStopsTheBottleSetUpOfARunningInstaller) {
  testing::qtApp();
  testing::TempDataRoot root;
  for (const bool closeByCancel : {true, false}) {
    auto main = std::make_shared<ManualMainQueue>();
    ModelSetup setup = testing::quietModelSetup(main);
    auto model = AppModel::makeLive(std::move(setup));
    // Made anew each round so both flags start false, and shared with the seam so it outlives a
    // worker still inside it.
    auto held = std::make_shared<HeldSetUp>();
    model->addGameSeams.prepareUntil = [held](const BottleID& bottle, std::stop_token stop) {
      return (*held)(bottle, stop);
    };
    // Both rounds use the same data root, so the second copy finds the first round's file and
    // would throw without the overwrite option.
    const std::filesystem::path installer = root.path() / "setup.exe";
    std::filesystem::copy_file(testing::sourceDir() / "tests/fixtures/pe/game.exe", installer,
                               std::filesystem::copy_options::overwrite_existing);

    LibraryContext library{nullptr, model, nullptr};
    ViewState state;
    int dismissed = 0;
    SheetContext made{library, state, [&] { ++dismissed; }, [](bool) {}};
    QWidget host;
    // The sheet has both a Qt parent and this pointer. Declared after `host`, it is destroyed
    // first and leaves its parent's children, so it isn't deleted twice.
    std::unique_ptr<QWidget> sheet(
        addGameSheet(AddGameStart::installer(installer), *model, made, &host));
    auto* adding = dynamic_cast<AddGameSheet*>(sheet.get());
    ASSERT_NE(adding, nullptr);
    ASSERT_EQ(adding->flow().step.kind, AddGameFlow::StepKind::installerName);
    auto* run = adding->findChild<QAbstractButton*>("Continue");
    ASSERT_NE(run, nullptr);
    run->click();
    // The close has to come while the set-up is running; closing before it was entered would prove
    // nothing about stopping it.
    ASSERT_TRUE(drainUntil(*main, [&] { return held->entered.load(); }));
    // Shows that the stop seen later comes from the cancel or the close, not from the start.
    EXPECT_FALSE(held->stopped);
    if (closeByCancel) {
      adding->findChild<QAbstractButton*>("Cancel")->click();
      // The callback just counts, so the sheet still exists after Cancel: the stop in this round
      // comes from the button and not from the destructor.
      EXPECT_EQ(dismissed, 1);
    } else {
      // Quitting takes the window and its sheet down with it.
      sheet.reset();
    }
    ASSERT_TRUE(drainUntil(*main, [&] { return held->stopped.load(); })) << closeByCancel;
    // Does nothing in the closing round, where the sheet is gone already. In the other it takes
    // the sheet down before the model it was given by reference.
    sheet.reset();
    // The model joins its workers as it goes; the stopped one has ended already.
    model.reset();
    main->drain();
  }
}

// Answers each question with the next path, on the main thread as the app's dialog does.
class AnsweringPicker final : public FilePicker {
 public:
  explicit AnsweringPicker(std::vector<std::filesystem::path> answers) : answers_(answers) {}
  // Records the request, then answers before returning. With one path in the list, the first
  // question gets it and a second gets an empty answer.
  void choose(const Request& request, Answer answer) override {
    asked.push_back(request);
    std::optional<std::filesystem::path> next;
    if (!answers_.empty()) {
      next = answers_.front();
      answers_.erase(answers_.begin());
    }
    answer(next);
  }
  std::vector<Request> asked;

 private:
  std::vector<std::filesystem::path> answers_;
};

TEST(AddGameSheetWindow, AGameBroughtOverFromAnotherAppsPrefixLandsInTheLibrary) {
  testing::qtApp();
  testing::TempDataRoot root;
  Paths::createFolders();
  // Another app's folder, outside the data root, holding one prefix with a Steam game.
  testing::TempDir elsewhere;
  const std::filesystem::path app = elsewhere.path() / "Bottles";
  const std::filesystem::path prefix = app / "Games";
  testing::makePrefix(prefix);
  // The id and folder come back in the checks below: 4100 as the library entry's id, "Harbour" as
  // the folder under `common`.
  testing::steamGame(prefix, {.id = 4100, .name = "Harbour Lights", .installDir = "Harbour"});
  // A Steam game comes over into the app's own Steam bottle, set up already.
  const Bottle steam(Store::steam);
  testing::makePrefix(steam.prefix());
  steam.markReady();

  auto main = std::make_shared<ManualMainQueue>();
  auto model = AppModel::makeLive(testing::quietModelSetup(main));
  // Fixed facts stand in for the engine, so the run doesn't depend on one being unpacked in the
  // temporary data root.
  model->runner().engineFacts = [] {
    return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
  };
  // The test keeps its own pointer to the picker to count the questions after the model has used
  // it.
  auto picker = std::make_shared<AnsweringPicker>(std::vector<std::filesystem::path>{app});
  model->filePicker = picker;

  LibraryContext library{nullptr, model, nullptr};
  ViewState state;
  int dismissed = 0;
  SheetContext made{library, state, [&] { ++dismissed; }, [](bool) {}};
  QWidget host;
  std::unique_ptr<QWidget> sheet(addGameSheet(AddGameStart::chooser(), *model, made, &host));
  auto* adding = dynamic_cast<AddGameSheet*>(sheet.get());
  ASSERT_NE(adding, nullptr);
  adding->findChild<QAbstractButton*>("choice:Bring from another app")->click();
  ASSERT_NE(adding->folderMenu(), nullptr);
  auto* another = adding->folderMenu()->findChild<QAbstractButton*>("hint:Another Folder…");
  ASSERT_NE(another, nullptr);
  another->click();
  // Waits for either outcome, so a folder where nothing is found fails at once with its reason
  // below instead of using up the time limit.
  ASSERT_TRUE(drainUntil(*main, [&] {
    return adding->flow().step.kind == AddGameFlow::StepKind::bringOverFolder ||
           adding->flow().step.kind == AddGameFlow::StepKind::nothingInFolder;
  }));
  ASSERT_EQ(picker->asked.size(), 1u);
  ASSERT_EQ(adding->flow().step.kind, AddGameFlow::StepKind::bringOverFolder)
      << adding->flow().chosenFolder->refusal.value_or("found nothing");
  ASSERT_EQ(adding->flow().chosenFolder->games.size(), 1u);
  EXPECT_EQ(adding->flow().chosenFolder->games[0].title, "Harbour Lights");
  auto* bring = adding->findChild<QAbstractButton*>("bringOver");
  ASSERT_NE(bring, nullptr);
  ASSERT_TRUE(bring->isEnabled());
  bring->click();
  // The sheet is dismissed within the click, before the queue is drained again, so the game's
  // arrival has to be waited for separately.
  EXPECT_EQ(dismissed, 1);

  // Reads the stored library again on each pass, so the wait ends on what was saved rather than on
  // what the sheet says.
  ASSERT_TRUE(drainUntil(*main, [&] {
    for (const LibraryEntry& entry : LibraryStore::shared()->load().entries)
      if (entry.id == GameID::steam(4100)) return true;
    return false;
  })) << "the game never reached the library";
  const LibraryFile file = LibraryStore::shared()->load();
  // Exactly one entry: the game must not be added twice, and the reads of the first entry need it
  // to exist.
  ASSERT_EQ(file.entries.size(), 1u);
  EXPECT_EQ(file.entries[0].title, "Harbour Lights");
  EXPECT_EQ(file.entries[0].origin, Origin::imported);
  // The entry alone isn't enough; the game's file must be in the Steam bottle by the time the
  // library lists it.
  EXPECT_TRUE(
      std::filesystem::exists(testing::steamapps(steam.prefix()) / "common/Harbour/Game.exe"));
  // The other app's copy stays where it was.
  EXPECT_TRUE(std::filesystem::exists(testing::steamapps(prefix) / "common/Harbour/Game.exe"));
  sheet.reset();
  // The entry can appear before the runner has finished, so its running work is let out before the
  // model goes.
  ASSERT_TRUE(drainUntil(*main, [&] { return model->runner().runningCount() == 0; }));
  model.reset();
  main->drain();
}

}  // namespace
}  // namespace ombrel
