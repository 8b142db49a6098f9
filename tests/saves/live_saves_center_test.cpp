/*
 * Drives a saves centre through its public calls against a throwaway bottle and checks the backups
 * it lists, the files on disk, the logged events and the exact sentences the player reads. Most
 * calls start work on a worker and answer through a main queue that runs when the test drains it,
 * so a test calls, settles, then checks. The removal calls and the wait before a launch do their
 * work on the calling thread instead and need no settling. The fixture's context, targets and fake
 * time are read through lambdas, so a test changes them between calls and the centre sees the
 * change. To catch two jobs overlapping, a test holds the shared backup lock or stops a restore at
 * its unpack, asks for the second job, then lets the first go on.
 */
#include "saves/live_saves_center.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "base/error.h"
#include "saves/save_files.h"
#include "saves/save_test_context.h"
#include "support/game_builder.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

// Owns everything the centre reads: the save context and root folder come from the base class, the
// queue, clock and targets from the members here. A base class is built before the members, so
// `root` and `context` are ready when the centre is made, and the destructor's wait runs while all
// of them are still there.
class LiveSavesCenterTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  // The centre's start-up worker can still hold it when the test ends, and it reads the
  // context this fixture owns: it ends before the fixture does.
  ~LiveSavesCenterTest() override { center->finishWork(); }

  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  FakeClock clock;
  // Empty unless a test assigns it. The centre gets a lambda that reads this member, not a copy
  // taken when it is made, so a test can change the installed games at any point between calls.
  // The same goes for `programs`.
  std::vector<SaveTarget> targets;
  // The program of a target's game, by game id, whose version resource names it.
  std::map<std::string, std::filesystem::path> programs;
  // The inputs of the fixture's centre, which a test that makes one of its own changes.
  LiveSavesCenter::Inputs inputs() {
    // The context lambda returns a copy on each call. Replacing `context.zip.pack` or
    // `context.trash` therefore reaches the next job that asks for a context, not one that already
    // has its own. The lambda ignores the settings it is handed, so a folder stored in saves.json
    // does not move where these tests back up. The fixed time zone keeps texts such as "Today at
    // 18:04" the same on each machine.
    return {.main = main,
            .targets = [this] { return testing::unread(targets, programs); },
            .settingsFile = root.path() / "saves.json",
            .context = [this](const SaveBackupSettings&) { return context; },
            .dataRoot = root.path(),
            .bottles = root.path() / "bottles",
            .engineHome = root.path() / "home",
            .timeZone = "UTC",
            .clock = &clock};
  }
  // Must stay below the members above: they are initialised in the order they are declared, and
  // `inputs()` takes `main` and the address of `clock` while this one is being made.
  std::shared_ptr<LiveSavesCenter> center = LiveSavesCenter::make(inputs());

  // Bottle "b1" has the raw value "game-b1" and the game the id "g-Quill". The tests below use
  // those spellings when they ask for this game or read its name back from a log or a title.
  SaveTarget quill() { return testing::saveTarget("Quill", "b1", bottle.prefix()); }
  static std::filesystem::path pe(const std::string& name) {
    return testing::sourceDir() / "tests" / "fixtures" / "pe" / name;
  }
  // Runs the main queue until `answered` holds, while a worker may stay blocked.
  bool drainUntil(const std::function<bool()>& answered) {
    // Measured on the real clock, not the fake one, so a job that hangs turns into a failed check
    // after a minute instead of a test that doesn't end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered() && std::chrono::steady_clock::now() < deadline) {
      main->drain();
      std::this_thread::yield();
    }
    // Asked once more because the loop can end on the deadline right after a drain that brought
    // the answer.
    return answered();
  }
  // Makes each restore's unpack wait there until `release` is kept; `reached` says one came.
  struct UnpackGate {
    // Kept once, by the test, and before any call that waits for the workers: `finishWork` would
    // otherwise wait for a worker that waits here. Destroying an unkept promise also makes its
    // future ready, so a test that returns early does not leave the worker stuck.
    std::promise<void> release;
    // Shared with the lambda in the context, because that lambda can live on after the gate, a
    // local of the test, has gone.
    std::shared_ptr<std::atomic<bool>> reached = std::make_shared<std::atomic<bool>>(false);
  };
  // Serves one call per gate, since a promise gives out its future once. The context stays gated
  // afterwards, but once `release` is kept the future remains ready and later unpacks go straight
  // through. A test that wants the plain unpack back saves `context.zip` before this call and puts
  // it back itself.
  void gateUnpack(UnpackGate& gate) {
    // Shared, because the lambda goes into a function object that may be copied, and a plain
    // future can't be.
    const std::shared_future<void> released = gate.release.get_future().share();
    // Copied before `context.zip.unpack` is replaced. Reading it from the context inside the
    // lambda would make the new unpack call itself.
    const SaveZip zip = context.zip;
    context.zip.unpack = [zip, released, reached = gate.reached](
                             const auto& archive, const auto& folder, const auto& limits) {
      *reached = true;
      released.wait();
      zip.unpack(archive, folder, limits);
    };
  }
  // A restore hops to the main thread and back, so the queue and the workers are run
  // until both are quiet.
  void settle() {
    // Traced for a restore: round one finds nothing to drain and waits for the worker that reads
    // the archive; round two drains the hop to the main thread and waits for the worker that puts
    // the saves back; round three drains the report. A job with more hops than that would need
    // more rounds.
    for (int round = 0; round < 3; ++round) {
      main->drain();
      center->finishWork();
    }
    // Delivers what the last wait let the workers post. Without it an answer could still be in the
    // queue when the test looks.
    main->drain();
  }
};

TEST_F(LiveSavesCenterTest, AnAutomaticBackupAppearsAndAnUnchangedGameIsSkipped) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  targets = {quill()};
  // No game list is passed, so the games come from `targets`. The second call below gives another
  // reason, which shows that unchanged saves are skipped whatever the reason is.
  center->backUpAutomatically(SaveBackupReason::engineChange);
  settle();
  auto listed = center->backups();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].title, "Quill");
  EXPECT_EQ(listed[0].reason, "Before an engine change");
  now = now.adding(60);
  center->backUpAutomatically(SaveBackupReason::windowsComponents);
  settle();
  EXPECT_EQ(center->backups().size(), 1u);

  // Written straight to the file, behind the back of a centre that already exists. The count
  // staying at 1 shows the centre goes by what the file says at the time of the call.
  SaveBackupSettings{.automatic = false}.save(root.path() / "saves.json");
  // The new file makes the saves differ from the last backup, so the switched-off setting is what
  // keeps the count at 1, not the skip for unchanged saves tested above.
  bottle.file("users/player/Saved Games/Quill/b.sav");
  center->backUpAutomatically(SaveBackupReason::engineChange);
  settle();
  EXPECT_EQ(center->backups().size(), 1u);
}

// The removal's backup has three ends, and the caller must tell them apart: true when a backup was
// written, false when the removal may go on without a new one, and an exception when the backup
// failed and the removal must stop. It runs on the calling thread, so nothing here settles.
TEST_F(LiveSavesCenterTest, ARemovalBacksUpFirstAndAFailedBackupStopsIt) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  EXPECT_TRUE(center->backUpBeforeRemovingGame(quill())) << "the removal hears a backup was made";
  ASSERT_EQ(center->backups().size(), 1u);
  EXPECT_EQ(center->backups()[0].reason, "Before the game was removed");
  // A backup that worked is no problem to show.
  EXPECT_EQ(center->note(),
            (SavesCenter::Finished{
                "Quill’s saves were backed up before it was removed. You can restore them here.",
                false}));
  EXPECT_FALSE(center->backUpBeforeRemovingGame(quill())) << "unchanged saves: no new backup";

  // Unchanged saves need no new backup; changed ones get one, and this one fails.
  now = now.adding(60);
  bottle.file("users/player/Saved Games/Quill/b.sav");
  EXPECT_TRUE(center->backUpBeforeRemovingGame(quill()));
  bottle.file("users/player/Saved Games/Quill/c.sav");
  // Stands for a write that fails with a technical message. The check below wants it turned into
  // an `OmbrelError` with a sentence for the player: a bare `runtime_error` would pass by the
  // catch, and "disk gone" must not show.
  context.zip.pack = [](const auto&, const auto&) { throw std::runtime_error("disk gone"); };
  try {
    center->backUpBeforeRemovingGame(quill());
    ADD_FAILURE() << "the failed backup let the removal go on";
  } catch (const OmbrelError& error) {
    EXPECT_STREQ(error.what(),
                 "Couldn’t write the backup of Quill’s saves into the backups folder. Check that "
                 "it’s there and you can write to it.");
  }
  // With automatic backups off the removal goes on without one.
  SaveBackupSettings{.automatic = false}.save(root.path() / "saves.json");
  // Starts as true, so the false checked below can come from nowhere but the call. The pack still
  // throws here, which shows that no archive was tried at all.
  bool backedUp = true;
  EXPECT_NO_THROW(backedUp = center->backUpBeforeRemovingGame(quill()));
  EXPECT_FALSE(backedUp);
}

TEST_F(LiveSavesCenterTest, ABackupByHandAndARestoreReportOnTheMainThread) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  targets = {quill()};
  std::vector<SavesCenter::Finished> finished;
  // No game id means every installed game. With one target the sentence still names that game
  // instead of counting: "Quill’s saves are backed up."
  center->backUpNow(std::nullopt, [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].text, "Quill’s saves are backed up.");
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  // A day on, the note names the backup's day.
  now = now.adding(24 * 60 * 60);
  // The backup was made at 18:04 on the fixture's day and `now` has since moved 24 * 60 * 60 =
  // 86,400 seconds, so the text must say "yesterday at 18:04". A restore with no time moved says
  // "today", as a later test checks.
  center->restore(center->backups()[0].archive,
                  [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_FALSE(finished[1].problem) << finished[1].text;
  EXPECT_EQ(finished[1].text, "Quill’s saves are back as they were yesterday at 18:04.");
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"), "first");
}

// A folder a backup leaves out: one over the size bound (a sparse file, so it costs no disk),
// or one whose walk is cut short (a branch deeper than the walk goes).
enum class LeftOut { none, tooBig, cutShort };

// `kept` and `leftOut` are separate on purpose. The first writes a folder under Saved Games that a
// backup takes, the second one under AppData/Roaming that it won't, so a game can have either,
// both or neither. With both, the game counts as backed up and its other folder is still reported.
void saveFolders(const testing::SaveBottle& bottle, const std::string& title, bool kept,
                 LeftOut leftOut) {
  if (kept) bottle.file("users/player/Saved Games/" + title + "/a.sav");
  const std::filesystem::path roaming = "users/player/AppData/Roaming/" + title;
  if (leftOut == LeftOut::tooBig) {
    bottle.file(roaming / "huge.pak");
    // One byte past the bound, the smallest size that is refused. A bound that let even a single
    // extra byte through would fail the test.
    std::filesystem::resize_file(bottle.driveC() / roaming / "huge.pak",
                                 SaveFiles::maxLocationBytes + 1);
  } else if (leftOut == LeftOut::cutShort) {
    // A location whose only files lie too deep is dropped, not left out.
    bottle.file(roaming / "slot.sav");
    std::filesystem::path deep = roaming;
    // The `<=` makes one folder more than the walk's depth: a `maxDepth` of 3 would give d/d/d/d.
    // With `<` the last file would lie one folder higher and the walk might still reach it.
    for (int level = 0; level <= SaveFiles::maxDepth; ++level) deep /= "d";
    bottle.file(deep / "slot.sav");
  }
}

// Each row sets up one or two games, asks for the look first and the backup second, and compares
// their sentences. The rule the table keeps is that `problem` is true exactly when a folder was
// left out: finding no saves at all is not a problem, while a backup that wrote both games but
// skipped a folder is one.
TEST_F(LiveSavesCenterTest, ABackupByHandSaysWhatItLeftOutAndNeverCallsThatASuccess) {
  const std::string quillTooBig =
      "Left out of Quill’s backup: AppData › Roaming › Quill, 2 GB. That’s more than saves "
      "usually take, or more files than a backup takes.";
  const std::string inkwellCutShort =
      "Left out of Inkwell’s backup: AppData › Roaming › Inkwell, 4 bytes. That’s more than "
      "saves usually take, or more files than a backup takes.";
  struct Game {
    bool kept;
    LeftOut leftOut;
  };
  // No `inkwell` value means the game isn't installed, which differs from an Inkwell that is
  // installed with no saves: the first gives "No saves found for Quill.", the second "No saves
  // found to back up."
  struct Case {
    const char* name;
    Game quill;
    std::optional<Game> inkwell;
    // Backs up Quill alone; else every installed game.
    bool quillOnly;
    SavesCenter::Finished shown;
  };
  // How the text is put together: a game written whole is named, but as soon as something is left
  // out the games are counted, so "Quill’s saves are backed up." becomes "1 game’s saves are
  // backed up." plus the left-out sentence. When nothing was written the count goes and the
  // left-out sentences stand alone. Inkwell's sentence comes before Quill's although Quill is
  // first in `targets`.
  const Case cases[] = {
      {"one game, all written",
       {true, LeftOut::none},
       std::nullopt,
       true,
       {"Quill’s saves are backed up.", false}},
      {"all games, all written",
       {true, LeftOut::none},
       Game{true, LeftOut::none},
       false,
       {"2 games’ saves are backed up.", false}},
      {"one game, some left out",
       {true, LeftOut::tooBig},
       std::nullopt,
       true,
       {"1 game’s saves are backed up. " + quillTooBig, true}},
      {"one game, all left out", {false, LeftOut::tooBig}, std::nullopt, true, {quillTooBig, true}},
      {"all games, some left out",
       {true, LeftOut::tooBig},
       Game{false, LeftOut::cutShort},
       false,
       {"1 game’s saves are backed up. " + inkwellCutShort + " " + quillTooBig, true}},
      {"all games written, some left out",
       {true, LeftOut::tooBig},
       Game{true, LeftOut::none},
       false,
       {"2 games’ saves are backed up. " + quillTooBig, true}},
      {"all games, all left out",
       {false, LeftOut::tooBig},
       Game{false, LeftOut::cutShort},
       false,
       {inkwellCutShort + " " + quillTooBig, true}},
      {"one game, nothing found",
       {false, LeftOut::none},
       std::nullopt,
       true,
       {"No saves found for Quill.", false}},
      {"one installed game, nothing found",
       {false, LeftOut::none},
       std::nullopt,
       false,
       {"No saves found for Quill.", false}},
      {"all games, nothing found",
       {false, LeftOut::none},
       Game{false, LeftOut::none},
       false,
       {"No saves found to back up.", false}},
  };
  int round = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Each case has bottles of its own.
    const std::string suffix = std::to_string(++round);
    // The folder name and the id given to `saveTarget` below must match: id "q1" goes with the
    // folder "game-q1". Fresh names keep one round's save folders out of the next, while the
    // backups folder is shared by all rounds.
    const testing::SaveBottle quillBottle{root.path(), "game-q" + suffix};
    const testing::SaveBottle inkwellBottle{root.path(), "game-i" + suffix};
    saveFolders(quillBottle, "Quill", each.quill.kept, each.quill.leftOut);
    targets = {testing::saveTarget("Quill", "q" + suffix, quillBottle.prefix())};
    if (each.inkwell) {
      saveFolders(inkwellBottle, "Inkwell", each.inkwell->kept, each.inkwell->leftOut);
      targets.push_back(testing::saveTarget("Inkwell", "i" + suffix, inkwellBottle.prefix()));
    }
    // Before the backup, the look tells the games whose folders it will all leave out in the
    // same words, for the backup sheet.
    std::vector<std::string> whollyLeftOut;
    // The look reports only games that would get no backup at all. In "all games, some left out"
    // Quill keeps one folder, so just Inkwell is told here, although the backup's own text then
    // names both. The order is also different: with both games left out the look gives Quill
    // first, as in `targets`, and the backup gives Inkwell first.
    if (!each.quill.kept && each.quill.leftOut != LeftOut::none)
      whollyLeftOut.push_back(quillTooBig);
    if (each.inkwell && !each.inkwell->kept && each.inkwell->leftOut != LeftOut::none)
      whollyLeftOut.push_back(inkwellCutShort);
    std::optional<SavesCenter::Overview> looked;
    center->lookForSaves([&](SavesCenter::Overview made) { looked = std::move(made); });
    settle();
    ASSERT_TRUE(looked);
    std::vector<std::string> told;
    for (const auto& game : looked->leftOut) told.push_back(game.text);
    EXPECT_EQ(told, whollyLeftOut);

    std::vector<SavesCenter::Finished> finished;
    center->backUpNow(each.quillOnly ? std::optional(GameID{"g-Quill"}) : std::nullopt,
                      [&](SavesCenter::Finished f) { finished.push_back(f); });
    settle();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].text, each.shown.text);
    EXPECT_EQ(finished[0].problem, each.shown.problem);
    EXPECT_TRUE(center->note() == each.shown) << "the saves section shows it when it opens";
  }

  // A backup before a change tells the same sentences to its caller.
  const testing::SaveBottle quillBottle{root.path(), "game-qc"};
  const testing::SaveBottle inkwellBottle{root.path(), "game-ic"};
  saveFolders(quillBottle, "Quill", false, LeftOut::tooBig);
  saveFolders(inkwellBottle, "Inkwell", false, LeftOut::cutShort);
  targets = {testing::saveTarget("Quill", "qc", quillBottle.prefix()),
             testing::saveTarget("Inkwell", "ic", inkwellBottle.prefix())};
  std::optional<SavesCenter::AutomaticEnd> ended;
  // The empty game list means every game, and true means a backup was started, so the callback
  // will come. Both games are wholly left out, yet `failed` stays false: leaving folders out is
  // reported in `leftOut`, apart from a write that went wrong.
  EXPECT_TRUE(center->backUpBeforeChange(SaveBackupReason::engineChange, {},
                                         [&](SavesCenter::AutomaticEnd made) { ended = made; }));
  settle();
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->failed);
  EXPECT_EQ(ended->leftOut, inkwellCutShort + " " + quillTooBig);
}

TEST_F(LiveSavesCenterTest, ARestoreIsRefusedWhileABackupByHandOfItsGameOrOfAllGamesRuns) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  // Inkwell gets no files, because this test needs its backup to be under way, not to find
  // anything.
  targets = {quill(), testing::saveTarget("Inkwell", "b2", root.path() / "bottles/game-b2")};
  center->backUpNow(GameID{"g-Quill"}, {});
  settle();
  ASSERT_EQ(center->backups().size(), 1u);
  const auto archive = center->backups()[0].archive;
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  struct Case {
    const char* name;
    std::optional<GameID> backingUp;
    bool refused;
  };
  const Case cases[] = {
      {"all games", std::nullopt, true},
      {"this game", GameID{"g-Quill"}, true},
      // Another game's backup only keeps the restore waiting on the backup lock.
      {"another game", GameID{"g-Inkwell"}, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::optional<SavesCenter::Finished> backedUp, restored;
    {
      // The backup by hand waits on the lock this thread holds, so it runs until let go.
      std::unique_lock held(SaveBackup::lock());
      center->backUpNow(each.backingUp, [&](SavesCenter::Finished f) { backedUp = f; });
      main->drain();
      center->restore(archive, [&](SavesCenter::Finished f) { restored = f; });
      // The refusal must arrive while the lock is still held, which shows it is decided from what
      // is running and not after waiting in line. The restore that isn't refused does wait for the
      // lock, so it gets its answer in the settle below.
      if (each.refused) {
        ASSERT_TRUE(drainUntil([&] { return restored.has_value(); }));
        EXPECT_EQ(restored->text, "Wait for the backup to finish, then restore.");
        EXPECT_TRUE(restored->problem);
      }
    }
    settle();
    ASSERT_TRUE(backedUp);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->problem, each.refused) << restored->text;
    EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"),
              each.refused ? "second" : "first");
    // The last case really restores and leaves "first" in the file. Writing "second" again lets
    // the final restore show that it changed something.
    bottle.file("users/player/Saved Games/Quill/a.sav", "second");
    now = now.adding(60);
  }
  // Once they ended, nothing holds a restore back.
  std::optional<SavesCenter::Finished> restored;
  center->restore(archive, [&](SavesCenter::Finished f) { restored = f; });
  settle();
  ASSERT_TRUE(restored);
  EXPECT_FALSE(restored->problem) << restored->text;
}

// A backup by hand asked for while the same one, or one of every game, runs starts nothing:
// its caller hears how the running one ended. One of every game may start beside a game's.
TEST_F(LiveSavesCenterTest, ABackupByHandOfSavesAlreadyBeingBackedUpStartsNothing) {
  // Inkwell has its own bottle with a save in it, so both games have something to write and the
  // runs can be told apart by the log.
  const testing::SaveBottle inkwellBottle{root.path(), "game-b2"};
  bottle.file("users/player/Saved Games/Quill/a.sav");
  inkwellBottle.file("users/player/Saved Games/Inkwell/a.sav");
  targets = {quill(), testing::saveTarget("Inkwell", "b2", inkwellBottle.prefix())};
  const std::optional<GameID> quillOnly = GameID{"g-Quill"};
  const std::optional<GameID> everyGame;
  struct Case {
    const char* name;
    std::optional<GameID> running;
    std::optional<GameID> asked;
    std::size_t runs;
  };
  // `runs` is how many backups the log must gain for the two requests. One means the second
  // request joined the first, because the running one covers all it asked for. "every game during
  // a game's" gives two: a backup of Quill alone does not cover Inkwell.
  const Case cases[] = {
      {"the same game", quillOnly, quillOnly, 1},
      {"every game twice", everyGame, everyGame, 1},
      {"a game during every game's", everyGame, quillOnly, 1},
      {"every game during a game's", quillOnly, everyGame, 2},
      {"another game during a game's", quillOnly, GameID{"g-Inkwell"}, 2},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Logged events add up over the cases, so each case compares against the count from before it
    // began.
    const std::size_t before = testing::loggedEvents("saves", "backup.manual").size();
    std::vector<SavesCenter::Finished> first, second;
    {
      // The first backup waits on the lock this thread holds, so it runs while the second is
      // asked for.
      std::unique_lock held(SaveBackup::lock());
      center->backUpNow(each.running, [&](SavesCenter::Finished f) { first.push_back(f); });
      // Drained between the two requests so the first is under way before the second is asked for.
      main->drain();
      center->backUpNow(each.asked, [&](SavesCenter::Finished f) { second.push_back(f); });
      main->drain();
    }
    settle();
    EXPECT_EQ(testing::loggedEvents("saves", "backup.manual").size() - before, each.runs);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u) << "each caller hears an end";
    EXPECT_FALSE(first[0].problem) << first[0].text;
    EXPECT_FALSE(second[0].problem) << second[0].text;
    if (each.runs == 1) {
      EXPECT_EQ(second[0], first[0]) << "told how the running one ended";
    }
    now = now.adding(60);
  }
  // Once they ended, the same backup starts again.
  const std::size_t before = testing::loggedEvents("saves", "backup.manual").size();
  // Uses the id that was running in several of the cases above. One more event shows that an ended
  // backup no longer counts as running.
  center->backUpNow(quillOnly, {});
  settle();
  EXPECT_EQ(testing::loggedEvents("saves", "backup.manual").size() - before, 1u);
}

// A restore of the game holds its key too: a backup of the game asked for meanwhile starts
// nothing and says why.
TEST_F(LiveSavesCenterTest, ABackupByHandOfAGameBeingRestoredStartsNothing) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  targets = {quill()};
  center->backUpNow(GameID{"g-Quill"}, {});
  settle();
  ASSERT_EQ(center->backups().size(), 1u);
  const std::filesystem::path archive = center->backups()[0].archive;
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  now = now.adding(60);

  // Copied before the gate goes in, so the ungated unpack can be put back once the restore has
  // been let go.
  const SaveZip live = context.zip;
  UnpackGate gate;
  gateUnpack(gate);
  std::optional<SavesCenter::Finished> restored, backedUp;
  center->restore(archive, [&](SavesCenter::Finished f) { restored = f; });
  if (!drainUntil([&] { return gate.reached->load(); })) {
    gate.release.set_value();
    FAIL() << "the restore never reached its unpack";
  }
  const std::size_t before = testing::loggedEvents("saves", "backup.manual").size();
  center->backUpNow(GameID{"g-Quill"}, [&](SavesCenter::Finished f) { backedUp = f; });
  const bool answered = drainUntil([&] { return backedUp.has_value(); });
  // Released before the first assertion is made. `answered` keeps what happened while the restore
  // was still stopped, and it is checked after everything has ended, so a failure here doesn't
  // leave a worker waiting.
  gate.release.set_value();
  context.zip = live;
  settle();
  ASSERT_TRUE(answered);
  EXPECT_EQ(*backedUp,
            (SavesCenter::Finished{"Wait for the restore to finish, then back up.", true}));
  // Equal, not one more: the refused backup must not even have logged a start. The text alone
  // would not show that.
  EXPECT_EQ(testing::loggedEvents("saves", "backup.manual").size(), before);
  ASSERT_TRUE(restored);
  EXPECT_FALSE(restored->problem) << restored->text;
}

TEST_F(LiveSavesCenterTest, ALookFindsTheFoldersNamedAfterItsProgramsProductAndPublisher) {
  // Named after neither game's title, programs or install folder: only the version resource
  // of its program ties each folder to its game.
  bottle.file("users/player/Saved Games/Shadow Game/slot.sav", "abc");
  bottle.file("users/player/AppData/LocalLow/Hollow Works Ltd/QLK/slot.sav", "abcd");
  // Both games share one bottle, so the scan can't tell their folders apart by where they lie. The
  // match has to come from the programs listed below.
  targets = {quill(), testing::saveTarget("Quiet Lantern Keep", "b1", bottle.prefix())};
  programs = {{"g-Quill", pe("game.exe")}, {"g-Quiet Lantern Keep", pe("publisher-only.exe")}};
  std::optional<SavesCenter::Overview> overview;
  center->lookForSaves([&](SavesCenter::Overview made) { overview = std::move(made); });
  settle();
  ASSERT_TRUE(overview);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& row : overview->rows) rows.emplace_back(row.title, row.summary);
  // The sizes show which folder went to which game: "abcd" is 4 bytes and belongs to Quiet Lantern
  // Keep, "abc" is 3 bytes and belongs to Quill. The rows come sorted by title, not in the order
  // of `targets`, where Quill is first.
  EXPECT_EQ(rows,
            (std::vector<std::pair<std::string, std::string>>{
                {"Quiet Lantern Keep", "1 folder, 4 bytes."}, {"Quill", "1 folder, 3 bytes."}}));
  EXPECT_EQ(overview->gamesWithoutSaves, 0);

  // The removal's backup reads the program it is handed, and a backup by hand reads them too.
  SaveTarget removed = testing::saveTarget("Quiet Lantern Keep", "b1", bottle.prefix());
  // Set on the target itself, because this call is handed its target and doesn't look it up by id,
  // so the `programs` map would not reach it.
  removed.program = pe("publisher-only.exe");
  EXPECT_TRUE(center->backUpBeforeRemovingGame(removed));
  center->backUpNow(GameID{"g-Quill"}, {});
  settle();
  std::set<std::string> titles;
  for (const auto& backup : center->backups()) titles.insert(backup.title);
  EXPECT_EQ(titles, (std::set<std::string>{"Quiet Lantern Keep", "Quill"}));

  // The app's removal reads them as well: both folders are the games' own, none is left to
  // the environment's other saves.
  now = now.adding(60);
  // False means the games go with the app. A folder tied to no game would be backed up here as
  // "Other saves in game-b1", the title the later removal test expects for such a folder, so its
  // absence shows that both folders found their game.
  center->removalSaves(false, {});
  settle();
  EXPECT_EQ(center->backUpBeforeRemovingAppAccepting(false, std::nullopt), std::nullopt);
  titles.clear();
  for (const auto& backup : center->backups()) titles.insert(backup.title);
  EXPECT_FALSE(titles.contains("Other saves in game-b1")) << "the folders weren’t tied to a game";
}

TEST_F(LiveSavesCenterTest, TheRestorePreviewListsEachFolderAndOnlyTheTickedOnesGoBack) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  bottle.file("users/player/AppData/Roaming/Quill/b.sav", "first");
  targets = {quill()};
  center->backUpNow(std::nullopt, {});
  settle();
  ASSERT_EQ(center->backups().size(), 1u);
  const auto archive = center->backups()[0].archive;
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  bottle.file("users/player/AppData/Roaming/Quill/b.sav", "second");

  std::optional<SavesCenter::RestorePreview> preview;
  center->restorePreview(archive, [&](SavesCenter::RestorePreview made) { preview = made; });
  settle();
  ASSERT_TRUE(preview);
  // The streamed `*preview->problem` is evaluated only when the check fails, which is when the
  // optional holds a text.
  EXPECT_FALSE(preview->problem) << *preview->problem;
  ASSERT_EQ(preview->folders.size(), 2u);
  std::set<std::string> places;
  for (const auto& folder : preview->folders) {
    places.insert(folder.place);
    EXPECT_TRUE(folder.include);
    // "1 file," is seven characters long. The rest of the line is not checked here.
    EXPECT_EQ(folder.fromBackup.substr(0, 7), "1 file,") << folder.fromBackup;
    EXPECT_FALSE(folder.now.empty()) << "saves are there now";
  }
  EXPECT_EQ(places, (std::set<std::string>{"Saved Games › Quill", "AppData › Roaming › Quill"}));

  // Only the ticked folder goes back; the other keeps what is there now.
  std::vector<SavesCenter::Finished> finished;
  // Folders are named by their path inside the C drive with forward slashes, not by the "Saved
  // Games › Quill" shown to the player. Roaming is not in the list, so its file must still read
  // "second" afterwards.
  center->restoreFolders(archive, {"users/player/Saved Games/Quill"},
                         [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].problem) << finished[0].text;
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"), "first");
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/AppData/Roaming/Quill/b.sav"),
            "second");

  // A backup that went is said so.
  preview.reset();
  center->restorePreview(root.path() / "gone.zip",
                         [&](SavesCenter::RestorePreview made) { preview = made; });
  settle();
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->problem, "This backup isn’t in the backups folder anymore.");
}

TEST_F(LiveSavesCenterTest, RemovingEverythingBacksUpEachGameItsEnvironmentsOtherSavesAndTheWhole) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  bottle.file("users/player/Saved Games/Other/o.sav");
  targets = {quill()};
  std::optional<SavesCenter::RemovalSaves> shown;
  center->removalSaves(false, [&](SavesCenter::RemovalSaves saves) { shown = saves; });
  settle();
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->hasGaps());
  // No value back means the removal may go on; a text would be the reason it may not. No accepted
  // list is passed, which is enough here because the look above found no gaps.
  EXPECT_EQ(center->backUpBeforeRemovingAppAccepting(false, std::nullopt), std::nullopt);
  std::vector<std::string> titles;
  for (const auto& backup : center->backups()) titles.push_back(backup.title);
  // Three backups from one bottle: Quill's own, the folder "Other" that no game covers, and the
  // environment as a whole. The same file may lie in more than one of them. The order of the list
  // isn't part of the check.
  EXPECT_EQ(titles.size(), 3u);
  const auto has = [&](const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  };
  EXPECT_TRUE(has("Quill"));
  EXPECT_TRUE(has("Other saves in game-b1")) << "the saves no game covers";
}

TEST_F(LiveSavesCenterTest, SettingsChangesReachSavesJSONAndTheFolderCheckRefuses) {
  // The centre's data root is `root`, so this folder lies inside the app's own and is refused with
  // a text. The load that follows checks that the refused folder was not stored either.
  EXPECT_EQ(center->setBackupsFolder(root.path() / "Backups"),
            "Pick a folder outside Ombrel’s own folder, so removing Ombrel never takes your "
            "backups.");
  EXPECT_FALSE(SaveBackupSettings::load(root.path() / "saves.json").folder);
  EXPECT_EQ(center->setBackupsFolder(backups / "Mine"), std::nullopt);
  EXPECT_EQ(center->setAutomaticBackups(false), std::nullopt);
  // Two calls wrote one file, one setting each. Finding both values shows that the second write
  // kept what the first had stored.
  const auto stored = SaveBackupSettings::load(root.path() / "saves.json");
  EXPECT_EQ(stored.folder, (backups / "Mine").string());
  EXPECT_FALSE(stored.automatic);
}

TEST_F(LiveSavesCenterTest, ASettingThatCantBeWrittenSaysSo) {
  // saves.json's folder is a file, so the write fails.
  testing::writeFile(root.path() / "taken", "a file");
  LiveSavesCenter::Inputs in = inputs();
  in.settingsFile = root.path() / "taken/saves.json";
  auto unwritable = LiveSavesCenter::make(std::move(in));
  EXPECT_EQ(unwritable->setAutomaticBackups(false), "Couldn’t save this setting. Try again.");
  EXPECT_EQ(unwritable->setBackupsFolder(backups / "Mine"),
            "Couldn’t save this setting. Try again.");
  // The fixture's destructor waits for `center` alone. A centre a test makes itself reads the same
  // fixture, so the test has to end its work before returning.
  unwritable->finishWork();
}

TEST_F(LiveSavesCenterTest, ALaunchWaitsAtMostTenSecondsForABackupOfItsBottle) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  std::vector<std::string> steps;
  // A backup of the bottle under way: the removal's, held on the lock by this thread.
  std::unique_lock held(SaveBackup::lock());
  // On its own thread because this backup runs on its caller and stays there until the lock is let
  // go. The launch below then has a running backup of its bottle to wait for.
  std::jthread removal([&] { center->backUpBeforeRemovingGame(quill()); });
  // Until the removal's backup has counted itself, the launch has nothing to wait for.
  while (true) {
    bool waited = false;
    // Called when the centre sleeps on the fake clock. A sleep is the sign that the launch saw the
    // backup; a round without one came too early and is tried again.
    clock.onSleep = [&](auto) { waited = true; };
    center->waitBeforePlay(quill().bottle,
                           [&](const std::string& text, auto) { steps.push_back(text); }, {});
    if (waited) break;
    std::this_thread::yield();
  }
  EXPECT_EQ(steps.front(), "Backing up saves");
  const auto waits = testing::loggedEvents("saves", "play.waits");
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back()["bottle"], "game-b1");
  EXPECT_EQ(waits.back()["restoring"], false);
  // Rounds that had nothing to wait for did not sleep, so the fake time passed is the length of
  // the one real wait. It must reach the ten seconds and may go past them by less than 400
  // milliseconds.
  EXPECT_GE(clock.now(), std::chrono::seconds(10));
  EXPECT_LT(clock.now(), std::chrono::milliseconds(10'400));
  // Unlocked before the join: the removal thread can't end while this thread holds the lock.
  held.unlock();
  removal.join();
  const auto before = clock.now();
  // With no backup running the launch must go on without a single sleep, so the fake clock still
  // shows the time read just before.
  center->waitBeforePlay(testing::bottleNamed("b1"), {}, {});
  EXPECT_EQ(clock.now(), before);
}

TEST_F(LiveSavesCenterTest, RemovingTheAppKeepingGamesBacksUpWhatLiesInTheEngineHome) {
  // Nothing of the bottles' saves lies in the engine's home: nothing to do.
  bottle.file("users/player/Saved Games/Quill/a.sav");
  // True means the games stay. Their bottles stay too, so an ordinary save in a bottle isn't at
  // risk and no backup is made.
  EXPECT_EQ(center->backUpBeforeRemovingApp(true), std::nullopt);
  EXPECT_TRUE(center->backups().empty());

  // Documents leads into it, as Wine links it: that goes with the app, so it is backed up.
  const auto home = root.path() / "home";
  testing::writeFile(home / "Documents/Quill/slot.sav", "kept");
  // The link makes Documents look like part of the bottle while its files lie in the engine's
  // home, which goes with the app. The backup must judge by where the files really are.
  std::filesystem::create_directory_symlink(home / "Documents", bottle.user() / "Documents");
  // Switched off to show that this backup is made all the same: with the setting off the removal
  // of a single game goes on without one, but the removal of the app does not.
  SaveBackupSettings{.automatic = false}.save(root.path() / "saves.json");
  EXPECT_EQ(center->backUpBeforeRemovingApp(true), std::nullopt);
  const auto listed = center->backups();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].wholeEnvironment);
  EXPECT_EQ(listed[0].reason, "Before Ombrel was removed");
  EXPECT_EQ(listed[0].when, "Today at 18:04");

  now = now.adding(60);
  context.zip.pack = [](const auto&, const auto&) { throw std::runtime_error("disk gone"); };
  // Two sentences joined: that nothing was removed, then the same reason a failed pack gives
  // elsewhere, here naming the environment instead of a game.
  EXPECT_EQ(center->backUpBeforeRemovingApp(true),
            "Couldn’t back up the saves in Ombrel’s own folder, so nothing was removed. Couldn’t "
            "write the backup of game-b1 environment’s saves into the backups folder. Check that "
            "it’s there and you can write to it.");
}

TEST_F(LiveSavesCenterTest, RemovingTheAppWithItsGamesBacksUpEveryEnvironmentOrRefuses) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  testing::writeFile(bottle.prefix() / "user.reg", "REGISTRY");
  EXPECT_EQ(center->backUpBeforeRemovingApp(false), std::nullopt);
  ASSERT_EQ(center->backups().size(), 1u);

  // A folder a backup can't take whole: the player is told, and nothing may be removed.
  std::filesystem::path deep = "users/player/AppData/Roaming";
  // Deep enough that the walk is cut short. The folder is then a gap: saves may lie below the
  // point where the walk stops, so the backup can't claim to hold all of it.
  for (int level = 0; level < 34; ++level) deep /= "d";
  bottle.file(deep / "deep.sav");
  EXPECT_EQ(center->backUpBeforeRemovingApp(false),
            "AppData › Roaming in game-b1’s Windows environment holds more files than a backup "
            "takes, so it isn’t backed up. Nothing was removed. To remove anyway, turn on Remove "
            "without a backup of these saves.");
  // Still 1: the gap is found before anything is written, so a refused removal leaves no new
  // backup behind.
  EXPECT_EQ(center->backups().size(), 1u);

  // The sheet shows the gap; accepted, the rest is backed up and the removal may go on.
  std::optional<SavesCenter::RemovalSaves> shown;
  // Asks for the list the player sees before the removal. Its gaps are handed back with the call
  // below as what was accepted, so the centre can compare them with what it finds then.
  center->removalSaves(false, [&](SavesCenter::RemovalSaves saves) { shown = saves; });
  settle();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->gaps, shown->uncovered);
  ASSERT_EQ(shown->gaps.size(), 1u);
  ASSERT_GE(shown->lines.size(), 2u);
  EXPECT_TRUE(
      shown->lines.front().starts_with("Before anything moves, Ombrel backs up the save "
                                       "folders of every Windows environment"))
      << shown->lines.front();
  EXPECT_EQ(shown->lines.back(), "Saves a game keeps in its own folder aren’t backed up.");
  now = now.adding(60);
  EXPECT_EQ(center->backUpBeforeRemovingAppAccepting(false, shown), std::nullopt);
  EXPECT_EQ(center->backups().size(), 2u);

  // A gap that turned up after the list was shown stops it again.
  std::filesystem::path deeper = "users/player/Documents";
  for (int level = 0; level < 34; ++level) deeper /= "e";
  bottle.file(deeper / "deep.sav");
  EXPECT_EQ(center->backUpBeforeRemovingAppAccepting(false, shown),
            "Your saves changed since the list was shown, so nothing was removed. Documents in "
            "game-b1’s Windows environment holds more files than a backup takes, so it isn’t "
            "backed up. Look at the list again before you remove.");

  // A backups folder inside the app's own folder would go with it.
  SaveBackupContext inside = context;
  inside.folder = root.path() / "Backups";
  context = inside;
  // The two gaps are still there and nothing is accepted in this call, yet the text is about the
  // backups folder: that check comes before the one for gaps. The sentence is the one
  // `setBackupsFolder` gives for the same folder.
  EXPECT_EQ(center->backUpBeforeRemovingApp(false),
            "Pick a folder outside Ombrel’s own folder, so removing Ombrel never takes your "
            "backups.");
}

TEST_F(LiveSavesCenterTest, TheLastGamesEnvironmentIsBackedUpWholeBeforeItGoes) {
  bottle.file("users/player/Saved Games/Other/o.sav");
  SaveBackupSettings{.automatic = false}.save(root.path() / "saves.json");
  // Returns nothing: the caller may go on if it returns and must stop if it throws. With automatic
  // backups off it returns without writing.
  center->backUpEnvironmentBeforeRemovingGame(quill());
  EXPECT_TRUE(center->backups().empty()) << "automatic backups are off";

  SaveBackupSettings{}.save(root.path() / "saves.json");
  // This target is made without naming a prefix, and the backup must still find the environment of
  // game-b1.
  center->backUpEnvironmentBeforeRemovingGame(testing::saveTarget("Quill", "b1"));
  auto listed = center->backups();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].reason, "Before Quill was removed");
  EXPECT_TRUE(listed[0].wholeEnvironment);

  std::filesystem::path deep = "users/player/AppData/Local";
  for (int level = 0; level < 34; ++level) deep /= "d";
  // A bottle that is about to be deleted must be backed up in full, so a gap here is an error and
  // not a note. The count below stays at 1, which shows that no partial backup was written before
  // the throw.
  bottle.file(deep / "deep.sav");
  now = now.adding(60);
  try {
    center->backUpEnvironmentBeforeRemovingGame(testing::saveTarget("Quill", "b1"));
    ADD_FAILURE() << "a gap let the bottle go";
  } catch (const OmbrelError& error) {
    EXPECT_STREQ(error.what(),
                 "AppData › Local in game-b1’s Windows environment holds more files "
                 "than a backup takes, so it isn’t backed up.");
  }
  EXPECT_EQ(center->backups().size(), 1u);
}

TEST_F(LiveSavesCenterTest, TheSavesListComesBackOnTheMainThread) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "abc");
  targets = {quill()};
  center->backUpNow(std::nullopt, {});
  settle();
  std::optional<SavesCenter::Overview> overview;
  center->lookForSaves([&](SavesCenter::Overview made) { overview = std::move(made); });
  // Checked before any drain. The answer can reach the callback only through the main queue, and
  // this thread is the one that runs it, so the check doesn't depend on how fast the worker is.
  EXPECT_FALSE(overview) << "the look runs away from the main thread";
  settle();
  ASSERT_TRUE(overview);
  ASSERT_EQ(overview->rows.size(), 1u);
  EXPECT_EQ(overview->rows[0].title, "Quill");
  EXPECT_EQ(overview->rows[0].summary, "1 folder, 3 bytes.");
  EXPECT_EQ(overview->rows[0].backups.size(), 1u);
  EXPECT_EQ(overview->folder, context.folder);
  EXPECT_EQ(overview->lastBackup, "Today at 18:04");
}

// The caller of this backup shows its own progress, so the end goes to the callback and the centre
// writes no note, even on failure. The note appears when the caller asks for it with
// `showChangeNote`. `backUpAutomatically` has no callback and leaves its note itself, as a later
// test checks.
TEST_F(LiveSavesCenterTest, ABackupBeforeAChangeTakesItsGamesAndLeavesTheNoteToItsCaller) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  bottle.file("users/player/Saved Games/Inkwell/a.sav");
  targets = {quill(), testing::saveTarget("Inkwell", "b1", bottle.prefix())};
  std::vector<SavesCenter::AutomaticEnd> ends;
  const auto collect = [&](SavesCenter::AutomaticEnd ended) { ends.push_back(ended); };
  // Both games live in the same bottle, but the list names Quill alone. One backup in the result
  // shows that the games are picked by id, not by bottle.
  EXPECT_TRUE(center->backUpBeforeChange(SaveBackupReason::windowsComponents, {GameID{"g-Quill"}},
                                         collect));
  settle();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].failed);
  ASSERT_EQ(center->backups().size(), 1u);
  EXPECT_EQ(center->backups()[0].title, "Quill");

  now = now.adding(60);
  bottle.file("users/player/Saved Games/Quill/b.sav");
  context.zip.pack = [](const auto&, const auto&) { throw std::runtime_error("disk gone"); };
  EXPECT_TRUE(center->backUpBeforeChange(SaveBackupReason::engineChange, {}, collect));
  settle();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[1].failed);
  EXPECT_EQ(center->note(), std::nullopt);

  // Counted first because the log may already hold such events. Showing the note must add exactly
  // one, with "done" set to "no" for a backup that is still running.
  const auto logged = testing::loggedEvents("saves", "backup.automatic.late-or-failed").size();
  center->showChangeNote(SaveBackupReason::windowsComponents,
                         SavesCenter::ChangeNote::stillBackingUp);
  EXPECT_EQ(center->note(),
            (SavesCenter::Finished{
                "The game’s saves were still being backed up when the Windows components started "
                "installing. The backup keeps going.",
                true}));
  const auto events = testing::loggedEvents("saves", "backup.automatic.late-or-failed");
  ASSERT_EQ(events.size(), logged + 1);
  EXPECT_EQ(events.back()["done"], "no");

  SaveBackupSettings{.automatic = false}.save(root.path() / "saves.json");
  // False means that no backup was started and the callback won't come. `ends` staying at 2 checks
  // the second half, so a caller must go by the returned value and not wait for an end.
  EXPECT_FALSE(center->backUpBeforeChange(SaveBackupReason::engineChange, {}, collect));
  settle();
  EXPECT_EQ(ends.size(), 2u);
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// Checks the rule itself, without a centre: it takes a snapshot of what runs, the library, the ids
// of games being launched and the bottle to restore into, and gives back a text or nothing. Games
// are reported by id, so the library is needed to find their bottle: g-Inkwell lies in b1 and
// blocks, g-Far lies in b2 and doesn't.
TEST(SaveRestoreBlocker, AnythingRunningInTheBottleMustBeQuitFirst) {
  const BottleID bottle = *BottleID::game("b1");
  const BottleID other = *BottleID::game("b2");
  const GameLibrary library({testing::gameWith({.id = GameID{"g-Quill"}, .bottle = bottle}),
                             testing::gameWith({.id = GameID{"g-Inkwell"}, .bottle = bottle}),
                             testing::gameWith({.id = GameID{"g-Far"}, .bottle = other})});
  // Names the game being restored, whatever it is that runs. A setup.exe or Inkwell in the bottle
  // gives this same sentence about Quill.
  const std::string quit = "Quit Quill and anything else in its Windows environment first.";
  using S = Processes::Snapshot;
  // Starts from an empty snapshot, so each case has one thing running and a wrong answer points at
  // one rule.
  const auto with = [](const std::function<void(S&)>& change) {
    S snapshot;
    change(snapshot);
    return snapshot;
  };
  struct Case {
    const char* name;
    Processes::Snapshot running;
    std::set<std::string> launching;
    BottleID restoring;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"nothing runs", {}, {}, bottle, std::nullopt},
      {"the bottle is busy", with([&](S& s) { s.busyBottles = {bottle}; }), {}, bottle, quit},
      {"a program runs in it",
       with([&](S& s) { s.programs = {{.pid = 40, .exe = "setup.exe", .bottle = bottle}}; }),
       {},
       bottle,
       quit},
      {"a program runs elsewhere",
       with([&](S& s) { s.programs = {{.pid = 40, .exe = "setup.exe", .bottle = other}}; }),
       {},
       bottle,
       std::nullopt},
      {"another game of the bottle runs",
       with([](S& s) { s.games = {"g-Inkwell"}; }),
       {},
       bottle,
       quit},
      {"a game of another bottle runs",
       with([](S& s) { s.games = {"g-Far"}; }),
       {},
       bottle,
       std::nullopt},
      {"a game of the bottle is starting", {}, {"g-Inkwell"}, bottle, quit},
      {"a game of another bottle is starting", {}, {"g-Far"}, bottle, std::nullopt},
      {"the store's client runs in its own bottle",
       with([](S& s) { s.clients = {Store::steam}; }),
       {},
       BottleID::steam(),
       quit},
      {"another store's client runs",
       with([](S& s) { s.clients = {Store::steam}; }),
       {},
       BottleID::battlenet(),
       std::nullopt},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(SaveRestore::blocker(each.running, library, each.launching, each.restoring, "Quill"),
              each.expected);
  }
}

TEST_F(LiveSavesCenterTest, ARestoreIsRefusedWhileSomethingRunsInTheBottle) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  targets = {quill()};
  std::vector<SavesCenter::Finished> finished;
  center->backUpNow(std::nullopt, [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  // Captured by reference in the lambda below, so clearing it later unblocks the same centre
  // without making a new one.
  std::optional<std::string> blocker =
      "Quit Quill and anything else in its Windows environment first.";
  std::vector<std::pair<std::string, std::string>> asked;
  LiveSavesCenter::Inputs in = inputs();
  in.restoreBlocker = [&](const BottleID& id, const std::string& title) {
    asked.emplace_back(id.rawValue(), title);
    return blocker;
  };
  // A second centre over the same folders and context. It lists the backup the fixture's centre
  // has just made.
  auto blocked = LiveSavesCenter::make(std::move(in));
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  const auto restore = [&] {
    blocked->restore(blocked->backups()[0].archive,
                     [&](SavesCenter::Finished f) { finished.push_back(f); });
    // The same rounds as `settle`, which can't be used here because it waits for the fixture's own
    // centre.
    for (int round = 0; round < 3; ++round) {
      main->drain();
      blocked->finishWork();
    }
    main->drain();
  };
  restore();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[1].text, *blocker);
  EXPECT_TRUE(finished[1].problem);
  // The question is put once, with the bottle and title of the game in the backup. The file still
  // reading "second" shows that it is asked before anything is moved.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"game-b1", "Quill"}}));
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"), "second");

  blocker.reset();
  restore();
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_FALSE(finished[2].problem) << finished[2].text;
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"), "first");
}

TEST_F(LiveSavesCenterTest, ARestoreWhoseOldSavesTheTrashRefusedSaysWhereTheyAre) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  targets = {quill()};
  std::vector<SavesCenter::Finished> finished;
  center->backUpNow(std::nullopt, [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  // By the time the old saves go to the Trash the backup's files are in place. A Trash that
  // refuses must therefore not undo the restore, but it is still a problem to show, because the
  // old saves now lie in a hidden folder the player has to be told about.
  context.trash = [](const FileHandle&, const std::string&, const EntryIdentity&,
                     const std::filesystem::path&) { throw std::runtime_error("no Trash"); };
  center->restore(center->backups()[0].archive,
                  [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_TRUE(finished[1].problem);
  EXPECT_TRUE(finished[1].text.starts_with(
      "Quill’s saves are back as they were today at 18:04. The Trash didn’t take the saves that "
      "were there, so they’re in "))
      << finished[1].text;
  // The start and end of the text are checked apart because the path between them changes from run
  // to run.
  EXPECT_TRUE(finished[1].text.ends_with("press Ctrl+H to see it.")) << finished[1].text;
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"), "first");
}

TEST_F(LiveSavesCenterTest, AFailedAutomaticBackupLeavesANoteNamingTheChange) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  targets = {quill()};
  context.zip.pack = [](const auto&, const auto&) { throw std::runtime_error("disk gone"); };
  const std::pair<SaveBackupReason, std::string> cases[] = {
      {SaveBackupReason::engineChange,
       "Couldn’t back up every game’s saves before the engine change. Check the backups folder, "
       "then use Back Up All."},
      {SaveBackupReason::windowsComponents,
       "Couldn’t back up the game’s saves before installing Windows components. Check the "
       "backups folder, then use Back Up All."},
  };
  for (const auto& [reason, text] : cases) {
    // Nothing clears the note between the rounds, but the two texts differ, so the first can't
    // pass for the second. The saves are unchanged as well, yet the second round isn't skipped: no
    // backup of them was ever written.
    center->backUpAutomatically(reason);
    settle();
    EXPECT_EQ(center->note(), (SavesCenter::Finished{text, true}));
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST_F(LiveSavesCenterTest, ALaunchWaitsForARunningRestoreToItsEnd) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  targets = {quill()};
  std::vector<SavesCenter::Finished> finished;
  center->backUpNow(std::nullopt, [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  bottle.file("users/player/Saved Games/Quill/a.sav", "second");
  // The restore's unpack goes on only when the test lets it.
  UnpackGate gate;
  gateUnpack(gate);
  std::promise<void>& release = gate.release;
  const auto& unpacking = gate.reached;
  center->restore(center->backups()[0].archive,
                  [&](SavesCenter::Finished f) { finished.push_back(f); });
  // Read on a worker, marked on the main thread, then run on a worker that waits at the
  // unpack.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!*unpacking && std::chrono::steady_clock::now() < deadline) {
    main->drain();
    std::this_thread::yield();
  }
  if (!*unpacking) {
    release.set_value();
    FAIL() << "the restore never reached its unpack";
  }
  std::vector<std::string> said;
  std::atomic<bool> returned = false;
  // On its own thread, since the call returns only when the restore has ended, and the restore
  // waits for this thread to release it.
  std::jthread launch([&] {
    center->waitBeforePlay(quill().bottle,
                           [&](const std::string& text, auto) { said.push_back(text); }, {});
    returned = true;
  });
  // Well past the ten seconds a backup is waited for: a restore is waited for to its end.
  while (clock.now() < std::chrono::seconds(40) && !returned &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(returned);
  // The main queue isn't drained between this and the join. The launch must learn of the restore's
  // end from the workers, because the thread that runs the queue is waiting for it here.
  release.set_value();
  launch.join();
  // One text for the whole wait, however many times the launch slept during it.
  EXPECT_EQ(said, std::vector<std::string>{"Restoring saves"});
  const auto waits = testing::loggedEvents("saves", "play.waits");
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back()["restoring"], true);
  settle();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_FALSE(finished[1].problem) << finished[1].text;
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/a.sav"), "first");
}

// While a restore runs, a restore of its bottle (another game's) is refused, and so is one of
// its game (from a backup of the game in another bottle).
TEST_F(LiveSavesCenterTest, ARunningRestoreRefusesAnotherOfItsBottleOrOfItsGame) {
  struct Case {
    const char* what;
    SaveTarget other;
  };
  const testing::SaveBottle secondBottle{root.path(), "game-b2"};
  // The two cases share one half each with Quill in b1: Ink has the same bottle and another game,
  // the second the same game in another bottle. Either match is enough to refuse.
  const Case cases[] = {
      {"another game of the bottle", testing::saveTarget("Ink", "b1", bottle.prefix())},
      {"the game in another bottle", testing::saveTarget("Quill", "b2", secondBottle.prefix())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the backups of the case before, so the list below holds exactly one when the
    // other game's archive is picked from it.
    std::filesystem::remove_all(context.folder);
    bottle.file("users/player/Saved Games/Quill/a.sav", "first");
    const testing::SaveBottle& otherBottle =
        c.other.bottle == quill().bottle ? bottle : secondBottle;
    otherBottle.file("users/player/Saved Games/" + c.other.title + "/b.sav", "other's");
    std::vector<SavesCenter::Finished> finished;
    const auto done = [&](SavesCenter::Finished f) { finished.push_back(f); };
    // The games are backed up one at a time, with `targets` changed in between, so the archives
    // can be told apart: the first is the only one listed, and Quill's is the one that isn't it.
    targets = {c.other};
    center->backUpNow(std::nullopt, done);
    settle();
    ASSERT_EQ(center->backups().size(), 1u);
    const std::filesystem::path otherArchive = center->backups()[0].archive;
    targets = {quill()};
    center->backUpNow(std::nullopt, done);
    settle();
    std::filesystem::path quillArchive;
    for (const auto& listed : center->backups()) {
      if (listed.archive != otherArchive) quillArchive = listed.archive;
    }
    ASSERT_FALSE(quillArchive.empty());
    // Drops the two backups' reports, so that the refusal is the first entry and the end of
    // Quill's restore the second.
    finished.clear();

    // Quill's restore waits at its unpack until the test lets it go on.
    const SaveZip live = context.zip;
    UnpackGate gate;
    gateUnpack(gate);
    center->restore(quillArchive, done);
    if (!drainUntil([&] { return gate.reached->load(); })) {
      gate.release.set_value();
      FAIL() << "the restore never reached its unpack";
    }
    center->restore(otherArchive, done);
    // The first report to come must be the refusal, since Quill's restore is still stopped at its
    // unpack. It has the same text as a refusal during a backup.
    const bool answered = drainUntil([&] { return !finished.empty(); });
    gate.release.set_value();
    context.zip = live;
    settle();
    ASSERT_TRUE(answered);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_TRUE(finished[0].problem);
    EXPECT_EQ(finished[0].text, "Wait for the backup to finish, then restore.");
    EXPECT_FALSE(finished[1].problem) << finished[1].text;
    EXPECT_EQ(testing::readFile(otherBottle.driveC() / "users/player/Saved Games" / c.other.title /
                                "b.sav"),
              "other's");
  }
}

TEST_F(LiveSavesCenterTest, ARestoreThatPutNothingBackSaysSo) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "first");
  targets = {quill()};
  std::vector<SavesCenter::Finished> finished;
  center->backUpNow(std::nullopt, [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  const auto archive = center->backups()[0].archive;
  // A backup whose folder holds no files: the manifest alone.
  testing::TempDir out;
  SaveZip::live().unpack(archive, testing::openedFolder(out.path()), 1 << 20);
  // The manifest still lists Quill's folder while its files are gone, so the archive opens and
  // reads as a backup but has nothing to put back. That must end as a problem, not as a restore
  // that worked.
  std::filesystem::remove_all(out / "files");
  SaveZipPlan plan;
  plan.entries.push_back(
      {.name = "manifest.json", .text = testing::readFile(out / "manifest.json")});
  std::filesystem::remove(archive);
  // Written to the same path as before, so the path taken from the list above still leads to it.
  SaveZip::live().pack(plan, archive);
  center->restore(archive, [&](SavesCenter::Finished f) { finished.push_back(f); });
  settle();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_TRUE(finished[1].problem);
  EXPECT_EQ(finished[1].text,
            "None of the folders you chose are in this backup, so none of Quill’s saves were put "
            "back.");
}

TEST_F(LiveSavesCenterTest, AStartFinishesWhatKilledRestoresLeftAndKeepsWhatThePlayerWasShown) {
  // The fixture's own centre has done its start first.
  center->finishWork();
  // Killed while it unpacked: nothing swapped, only its copy in the bottle.
  const auto unpacked = bottle.prefix() / ".ombrel-restore-0f0e/unpacked/files/0";
  std::filesystem::create_directories(unpacked);
  // No journal is written beside it, unlike in the folder below. That is the state of a restore
  // stopped before its first swap: the game's own saves were not touched, so the copy can go.
  testing::writeFile(unpacked / "a.sav", "unpacked");
  // Old saves the Trash refused, which the restore's message said were kept here.
  const auto kept = bottle.prefix() / ".ombrel-restore-4b1d";
  std::filesystem::create_directories(kept / "replaced/0/Quill");
  testing::writeFile(kept / "replaced/0/Quill/a.sav", "old");
  // "kept" marks a restore that ended with its old saves left here. A start must leave this folder
  // alone, since it may hold the only copy of what the player had before.
  testing::writeFile(kept / "journal.json", R"({"state": "kept", "steps": []})");
  // Making a centre begins its start-up work on a worker, and that is where leftovers are
  // finished. The wait that follows is needed before looking at the folder.
  auto started = LiveSavesCenter::make(inputs());
  started->finishWork();
  EXPECT_EQ(testing::folderNames(bottle.prefix()),
            (std::vector<std::string>{".ombrel-restore-4b1d", "drive_c"}));
  EXPECT_EQ(testing::readFile(kept / "replaced/0/Quill/a.sav"), "old");
}

TEST_F(LiveSavesCenterTest, ARemovalBacksUpSavesFirstOnlyWithAutomaticBackupsOn) {
  EXPECT_TRUE(center->backsUpBeforeRemoval());
  // False here means that no error text came back, so the setting was stored. It is not the value
  // of the setting.
  EXPECT_FALSE(center->setAutomaticBackups(false));
  EXPECT_FALSE(center->backsUpBeforeRemoval());
}

}  // namespace
}  // namespace ombrel
