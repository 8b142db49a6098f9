/*
 * Checks what the app model does when a player runs another program for a game, opens its drive C,
 * looks up its Steam match or opens its store. The fixture builds a model over a stored library
 * and replaces the outward calls with hooks that record what they were asked. A test then calls
 * the model, waits with drainUntil for background work, and compares the records with the issues
 * and activities the model shows. The lists the hooks fill are guarded by the fixture's lock.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "bottles/bottle.h"
#include "model/game_settings_actions.h"
#include "model/task_runner.h"
#include "support/string_table.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

using testing::addedGame;

// The tests reach this entry as "steam:620". It launches by app ID and lives in the Steam bottle,
// so its drive C is that bottle's prefix plus drive_c.
LibraryEntry steamGame() {
  return LibraryEntry{.id = GameID::steam(620),
                      .title = "Portal 2",
                      .origin = Origin::steam,
                      .bottle = BottleID::steam(),
                      .launch = LaunchMethod::steam(620),
                      .number = 2};
}

// Keeps each question; the test answers it.
class FakePicker final : public FilePicker {
 public:
  // Returns without answering, so several questions can be open at once. The two lists grow
  // together: answers[i] belongs to requests[i] until one of them is cleared.
  void choose(const Request& request, Answer answer) override {
    requests.push_back(request);
    answers.push_back(std::move(answer));
  }
  std::vector<Request> requests;
  std::vector<Answer> answers;
};

class WindowsProgramsTest : public testing::UpkeepTest {
 protected:
  // The hooks are replaced after the model is built and before the test acts on it. They capture
  // the fixture, so they see later changes to its fields.
  std::shared_ptr<AppModel> modelWithGames() {
    writeLibrary({addedGame("one"), steamGame()});
    auto model = settledModel();
    model->filePicker = picker;
    model->upkeep.startProgram = [this](const std::filesystem::path& program, const Game& game,
                                        const GameLibrary&, std::stop_token) {
      std::scoped_lock guard(lock);
      // Recorded before the throws below, so a cancelled or failed start counts in startedCount
      // too.
      started.push_back(game.id.rawValue + ":" + program.filename().string());
      if (program.filename() == "cancelled.exe") throw CancellationError();
      if (program.filename() == "broken.exe") throw OmbrelError("The program would not start.");
    };
    model->upkeep.openFolder = [this](const std::filesystem::path& folder) {
      std::scoped_lock guard(lock);
      opened.push_back(folder);
      return opens;
    };
    return model;
  }
  // Takes the lock itself, so call it before the test body takes its own guard.
  std::size_t startedCount() {
    std::scoped_lock guard(lock);
    return started.size();
  }

  // The fixture keeps its own share, so the requests can still be read after a test has dropped
  // the model.
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
  std::vector<std::string> started;
  std::vector<std::filesystem::path> opened;
  // What the file manager answers.
  bool opens = true;
};

TEST_F(WindowsProgramsTest, ThePanelStartsBesideTheProgramOrInDriveC) {
  auto model = modelWithGames();
  struct Case {
    std::string game;
    std::filesystem::path folder;
  };
  // The added game opens at its own folder on drive C. The Steam entry, launched by app ID, opens
  // at the drive's root.
  for (const Case& c :
       std::vector<Case>{{"one", Paths::bottles() / "games/drive_c/Games/one"},
                         {"steam:620", Bottle(BottleID::steam()).prefix() / "drive_c"}}) {
    // Cleared for each case, so the size check counts this case's question alone.
    picker->requests.clear();
    model->chooseProgram(c.game);
    ASSERT_EQ(picker->requests.size(), 1u) << c.game;
    EXPECT_EQ(picker->requests[0].kind, FilePicker::Request::Kind::openFile);
    EXPECT_EQ(picker->requests[0].startFolder, c.folder);
  }
  // The loop ended with the Steam entry, so the remaining request names Portal 2.
  EXPECT_EQ(picker->requests[0].message,
            "Choose a Windows program to run in Portal 2\u2019s environment.");
  // An unknown game asks nothing: the count stays at the one request left by the loop.
  model->chooseProgram("unknown");
  EXPECT_EQ(picker->requests.size(), 1u);
}

TEST_F(WindowsProgramsTest, OnlyAChosenProgramStartsAndOnlyARealFailureIsShown) {
  auto model = modelWithGames();
  // All four questions are open before the first answer, and each answer must act on its own.
  for (int i = 0; i < 4; ++i) model->chooseProgram("one");
  ASSERT_EQ(picker->answers.size(), 4u);
  // No choice means no start, which the final list shows by having three entries for four answers.
  picker->answers[0](std::nullopt);
  picker->answers[1](Paths::bottles() / "games/drive_c/cancelled.exe");
  // Waiting after each answer fixes the order of the starts, which the comparison below relies on.
  ASSERT_TRUE(drainUntil([&] { return startedCount() == 1; }));
  picker->answers[2](Paths::bottles() / "games/drive_c/broken.exe");
  // Waits for the issue, not the start: the start is recorded before its error is thrown and
  // reported.
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  picker->answers[3](Paths::bottles() / "games/drive_c/tool.exe");
  ASSERT_TRUE(drainUntil([&] { return startedCount() == 3; }));
  // Runs what is still queued, so an issue raised late by the last start would be counted below.
  main->drain();

  std::scoped_lock guard(lock);
  EXPECT_EQ(started,
            (std::vector<std::string>{"one:cancelled.exe", "one:broken.exe", "one:tool.exe"}));
  // Only broken.exe leaves an issue; the cancelled start ends silently.
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::unexpected);
}

TEST_F(WindowsProgramsTest, DriveCOpensForKnownGamesOnly) {
  auto model = modelWithGames();
  model->showCDrive("steam:620");
  model->showCDrive("unknown");
  ASSERT_TRUE(drainUntil([&] {
    std::scoped_lock guard(lock);
    return !opened.empty();
  }));
  std::scoped_lock guard(lock);
  EXPECT_EQ(opened,
            std::vector<std::filesystem::path>{Bottle(BottleID::steam()).prefix() / "drive_c"});
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(WindowsProgramsTest, DriveCThatNoFileManagerOpenedIsNamed) {
  auto model = modelWithGames();
  // The hook reads this field when it is called, so setting it after the model is built still
  // takes effect.
  opens = false;
  model->showCDrive("steam:620");
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  // The message and the path to copy both carry the normalised form, so the expected text must be
  // normalised as well.
  const std::string driveC = (Bottle(BottleID::steam()).prefix() / "drive_c").lexically_normal();
  EXPECT_EQ(model->tasks->issues.front().message, "The folder is “" + driveC + "”.");
  EXPECT_EQ(model->tasks->issues.front().recovery, Recovery::copyPathOf(driveC));
}

TEST_F(WindowsProgramsTest, OnlyAnExactSteamMatchIsStored) {
  writeLibrary({addedGame("one"), addedGame("two")});
  auto model = settledModel();
  // "two" gets only an inexact match. "one" gets two inexact ones, then two exact ones with IDs 3
  // and 4, and the first exact one must win.
  model->upkeep.steamMatches = [](const std::string& title, int limit) {
    EXPECT_EQ(limit, 5);
    if (title == "two") return std::vector<SteamAppMatch>{{1, "two online", false}};
    return std::vector<SteamAppMatch>{
        {1, "one two", false}, {2, "one classic", false}, {3, "one", true}, {4, "one", true}};
  };
  // Entry 0 is "one". Its artwork choice is set here so that the test can see it dropped when the
  // match is stored.
  model->editLibrary([](LibraryFile& file) { file.entries[0].artwork = ArtChoice::label(); });
  model->findSteamApp("two");
  model->findSteamApp("one");
  ASSERT_TRUE(drainUntil([&] { return storedEntry("one")->steamAppID.has_value(); }));
  EXPECT_EQ(storedEntry("one")->steamAppID, 3);
  EXPECT_EQ(storedEntry("one")->artwork, std::nullopt);
  EXPECT_EQ(storedEntry("two")->steamAppID, std::nullopt);
}

TEST_F(WindowsProgramsTest, OpeningAStoreRunsItsClientUnlessItRuns) {
  auto model = modelWithGames();
  model->runner().readiness = std::make_shared<Readiness>(ombrel::testing::roomyMachine(),
                                                          root.path(), std::string("26.5"));
  // Reports an engine that is already unpacked, so the opening can go on to the client.
  model->runner().engineFacts = [] {
    return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
  };
  model->runner().prepareEngine = [this](std::stop_token) { return root / "runtimes/engine"; };
  std::vector<std::string> clients;
  model->upkeep.openClient = [&](Store store, const std::filesystem::path& folder,
                                 const Preferences&, const GameLibrary&, std::stop_token) {
    std::scoped_lock guard(lock);
    // Keeps only the folder's last part: the engine folder prepared above gives "steam@engine".
    clients.push_back(std::string(rawValue(store)) + "@" + folder.filename().string());
  };

  model->openGameStore("one");  // no store
  EXPECT_TRUE(model->tasks->activities.empty());

  // With Steam's client already running, opening the store must not start a task.
  Processes::Snapshot clientRuns;
  clientRuns.clients.insert(Store::steam);
  model->running.set(clientRuns);
  model->openGameStore("steam:620");
  EXPECT_TRUE(model->tasks->activities.empty());

  model->running.set(Processes::Snapshot{});
  model->openGameStore("steam:620");
  // The activity is there as soon as the call returns, before any draining.
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities[0].title, "Opening Steam");
  ASSERT_TRUE(drainUntil([&] { return model->storesStarting->contains(Store::steam); }));
  // The store is noted with the time its opening was recorded, here the fixture's fixed time.
  EXPECT_EQ(model->storesStarting->at(Store::steam), now);
  std::scoped_lock guard(lock);
  EXPECT_EQ(clients, std::vector<std::string>{"steam@engine"});
}

// The panel's question and the store's opening task are sentences the player reads.
TEST_F(WindowsProgramsTest, TheQuestionAndTheOpeningSpeakThePlayersLanguage) {
  // Held for the whole test. Sentences that go through translation come out in brackets, so one
  // that bypassed it would stand bare.
  const auto bracketed = testing::bracketed();
  auto model = modelWithGames();
  model->runner().readiness = std::make_shared<Readiness>(ombrel::testing::roomyMachine(),
                                                          root.path(), std::string("26.5"));
  model->runner().engineFacts = [] {
    return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
  };
  model->runner().prepareEngine = [this](std::stop_token) { return root / "runtimes/engine"; };
  model->upkeep.openClient = [](Store, const std::filesystem::path&, const Preferences&,
                                const GameLibrary&, std::stop_token) {};
  model->chooseProgram("steam:620");
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].message,
            "[Choose a Windows program to run in Portal 2\u2019s environment.]");
  model->openGameStore("steam:620");
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities[0].title, "[Opening Steam]");
  // Lets the opening finish inside the test, since the engine hook uses the fixture.
  ASSERT_TRUE(drainUntil([&] { return model->storesStarting->contains(Store::steam); }));
}

TEST_F(WindowsProgramsTest, TheSheetsActionsReachTheModelWhileItLives) {
  auto model = modelWithGames();
  std::shared_ptr<GameSettingsActions> actions = model->gameSettingsActions();
  ASSERT_TRUE(actions);
  actions->chooseProgram("one");
  EXPECT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(actions->steamLaunchOptionsField("steam:620"), std::nullopt);
  // Drops the test's share of the model. The actions must not keep it alive, and calling them
  // afterwards does nothing, so the count stays at one.
  model.reset();
  actions->chooseProgram("one");
  EXPECT_EQ(picker->requests.size(), 1u);

  // A demo model offers no actions at all, so callers must expect null.
  auto demo = AppModel::makeDemo(setup, DemoRun::Scene{.id = "x", .live = false, .state = {}});
  EXPECT_EQ(demo->gameSettingsActions(), nullptr);
}

}  // namespace
}  // namespace ombrel
