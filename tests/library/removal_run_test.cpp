#include "library/removal_run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/error.h"
#include "core/paths.h"
#include "library/removal_guards.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

// The places a plan's steps move to the Trash, in step order.
std::vector<std::filesystem::path> trashItemsOf(const RemovalPlan& plan) {
  std::vector<std::filesystem::path> items;
  for (const auto& step : plan.steps)
    if (const auto* trash = std::get_if<RemovalPlan::TrashItem>(&step)) items.push_back(trash->url);
  return items;
}

namespace fs = std::filesystem;

class RemovalRunTest : public ::testing::Test {
 protected:
  RemovalRunTest() {
    facts->home = "/nonexistent-home";
    folder = Paths::bottles() / "games/drive_c/Games/Racer";
    testing::writeFile(folder / "racer.exe", "MZ");
    // The entry and its settings share one id, so tests can tell a removal that keeps the settings
    // from one that drops them.
    store->update([&](LibraryFile& file) {
      file.entries.push_back(
          LibraryEntry{.id = GameID{"user:racer"}, .title = "Racer", .bottle = BottleID::games()});
      GameSettings settings;
      settings.rawMouse = true;
      file.settings["user:racer"] = settings;
    });
    context.store = store;
    // Records the item and leaves it on disk. Tests read the list to learn whether the run got as
    // far as the Trash.
    context.trash = [this](const FileHandle&, const std::string&, const EntryIdentity&,
                           const fs::path& item) -> std::optional<fs::path> {
      trashed.push_back(item);
      return trashGives;
    };
  }
  // The steps are taken as given, without asking Removal::plan. With saves the plan also names
  // whose saves to back up first. program stays empty, so a test that needs the check for a
  // leftover program sets it.
  RemovalPlan plan(std::vector<RemovalPlan::Step> steps, bool saves = false) const {
    RemovalPlan value{.game = GameID{"user:racer"}, .title = "Racer", .steps = std::move(steps)};
    value.processNames = {"racer.exe"};
    value.bottle = BottleID::games();
    if (saves) {
      value.saves =
          Removal::SaveTarget{.game = value.game, .title = "Racer", .bottle = BottleID::games()};
    }
    return value;
  }
  // Reads the library back from the store. These tests keep one game in it at most, so any entry
  // left is that game.
  bool stillInLibrary() const { return !store->load().entries.empty(); }
  // An engine whose wine ends at once: the uninstaller's first program.
  void useStandInEngine() {
    testing::writeFile(engine / "bin/wine", "#!/bin/sh\nexit 0\n");
    // Without the execute permission the script couldn't be started as wine.
    fs::permissions(engine / "bin/wine", fs::perms::owner_all);
    context.engine = engine.path();
    context.environment = [](const Bottle&, const fs::path&) {
      return Bottle::Environment{{"PATH", "/usr/bin:/bin"}};
    };
  }

  // Declared first because the store's initialiser below asks Paths for the library file, which
  // must already lie in the temporary root.
  testing::TempDataRoot root;
  std::shared_ptr<Removal::HostFacts> facts = std::make_shared<Removal::HostFacts>();
  Shared<const Removal::HostFacts>::Override useFacts =
      Removal::HostFacts::sharedHolder().override(facts);
  std::shared_ptr<LibraryStore> store = std::make_shared<LibraryStore>(
      Paths::libraryFile(), LibraryStore::Options{.interval = std::chrono::milliseconds(1)});
  fs::path folder;
  std::vector<fs::path> trashed;
  // When the Trash gives no path back, the run records the item's own path as the place it went
  // to; TrashSteps checks this.
  std::optional<fs::path> trashGives = std::nullopt;
  Removal::Context context;
  testing::TempDir engine;
};

// With a tombstone the entry goes, its id is noted among the tombstones and its settings stay. The
// outcome equals an empty one, since nothing was trashed or found missing.
TEST_F(RemovalRunTest, ForgetWithATombstone) {
  const auto outcome =
      Removal::run(plan({RemovalPlan::Forget{GameID{"user:racer"}, true}}), context);
  EXPECT_EQ(outcome, Removal::Outcome{});
  const auto file = store->load();
  EXPECT_TRUE(file.entries.empty());
  EXPECT_EQ(file.tombstones, std::set<std::string>{"user:racer"});
  EXPECT_EQ(file.settings.count("user:racer"), 1u);
}

// Without a tombstone nothing under the game's id is left in the file, its settings included.
TEST_F(RemovalRunTest, ForgetWithoutATombstoneDropsTheSettings) {
  Removal::run(plan({RemovalPlan::Forget{GameID{"user:racer"}, false}}), context);
  const auto file = store->load();
  EXPECT_TRUE(file.entries.empty());
  EXPECT_TRUE(file.tombstones.empty());
  EXPECT_TRUE(file.settings.empty());
}

// One failing backup has two results. A plan that just forgets the game leaves its saves on disk,
// so the failure is logged and the run goes on. With a trash step the saves could go along with
// the folder, so the run throws before it calls the Trash.
TEST_F(RemovalRunTest, FailedBackupStopsOnlyARemovalThatChangesFiles) {
  context.backUpSaves = [](const Removal::SaveTarget&) { throw OmbrelError("The disk is full."); };
  Removal::run(plan({RemovalPlan::Forget{GameID{"user:racer"}, false}}, true), context);
  EXPECT_FALSE(stillInLibrary());
  EXPECT_EQ(testing::loggedEvents("removal", "saves.backup-failed").size(), 1u);

  // The first run took the entry out, so it is put back for the second.
  store->update([](LibraryFile& file) {
    file.entries.push_back(
        LibraryEntry{.id = GameID{"user:racer"}, .title = "Racer", .bottle = BottleID::games()});
  });
  try {
    Removal::run(
        plan({RemovalPlan::TrashItem::of(folder), RemovalPlan::Forget{GameID{"user:racer"}, false}},
             true),
        context);
    // FAIL returns from the test, so when nothing is thrown the checks after the catch aren't
    // reached.
    FAIL();
  } catch (const OmbrelError& error) {
    // The backup's own message is joined on after the app's sentence, so the player is told the
    // cause as well.
    EXPECT_EQ(
        std::string(error.what()),
        "Couldn’t back up Racer’s saves, so it stays in your library. Check the backups folder in "
        "Settings › Games, then try again. The disk is full.");
  }
  EXPECT_TRUE(trashed.empty());
  EXPECT_TRUE(stillInLibrary());
}

// Setting idleBottle makes the run back up the environment as well as the saves. The saves' backup
// works and the environment's doesn't, and that alone is enough to stop before the Trash. The
// plain runtime_error comes out of the run as an OmbrelError.
TEST_F(RemovalRunTest, FailedEnvironmentBackupKeepsTheBottle) {
  int saves = 0;
  context.backUpSaves = [&](const Removal::SaveTarget&) { ++saves; };
  context.backUpEnvironment = [](const Removal::SaveTarget&) { throw std::runtime_error("no"); };
  auto whole = plan(
      {RemovalPlan::TrashItem::of(folder), RemovalPlan::Forget{GameID{"user:racer"}, false}}, true);
  whole.idleBottle = BottleID::games();
  EXPECT_THROW(Removal::run(whole, context), OmbrelError);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(trashed.empty());
  EXPECT_TRUE(stillInLibrary());
}

TEST_F(RemovalRunTest, TrashSteps) {
  // Nothing exists at this path. A missing item is noted in the outcome and the run goes on to the
  // next step, while an item that is there but changed ends the run.
  const auto gone = Paths::bottles() / "games/drive_c/Games/Gone";
  const auto outcome =
      Removal::run(plan({RemovalPlan::TrashItem::of(gone), RemovalPlan::TrashItem::of(folder),
                         RemovalPlan::Forget{GameID{"user:racer"}, false}}),
                   context);
  EXPECT_EQ(outcome.missing, std::vector<fs::path>{gone});
  EXPECT_EQ(outcome.trashed, (std::map<fs::path, fs::path>{{folder, folder}}));
  EXPECT_FALSE(stillInLibrary());
  // Two trash steps, one event: the missing item isn't logged as trashed.
  EXPECT_EQ(testing::loggedEvents("removal", "trashed").size(), 1u);
}

TEST_F(RemovalRunTest, AGameDirectlyInMyGamesLeavesMyGamesInPlace) {
  // No stored install folder: the program's own folder would be the one trashed.
  const auto myGames = Paths::bottles() / "games/drive_c/users/player/Documents/My Games";
  testing::writeFile(myGames / "puzzle.exe", "MZ");
  testing::writeFile(myGames / "Racer/save.dat", "another game's save");
  // The entry takes the id the fixture stored, so Forget finds it. Its program lies right in My
  // Games, a folder it shares with another game's saves.
  const LibraryEntry puzzle{
      .id = GameID{"user:racer"},
      .title = "Racer",
      .bottle = BottleID::games(),
      .launch = LaunchMethod::direct(
          {.exe = HostPath::inBottle("drive_c/users/player/Documents/My Games/puzzle.exe")}),
      .processNames = {"puzzle.exe"}};
  // An uninstall without an uninstaller takes the game's folder when that folder is its own. Here
  // it is shared, so no trash step is planned and the game is still forgotten.
  const auto removal = Removal::plan(
      puzzle, Removal::Kind{Removal::Kind::Uninstall{}},
      {.context = store->load().entries, .catalogPrograms = std::vector<std::string>{}});
  EXPECT_TRUE(trashItemsOf(removal).empty());
  EXPECT_FALSE(removal.offersFolderToTrash);
  Removal::run(removal, context);
  EXPECT_TRUE(trashed.empty());
  EXPECT_TRUE(fs::exists(myGames / "Racer/save.dat"));
  EXPECT_FALSE(stillInLibrary());
}

TEST_F(RemovalRunTest, FolderReplacedByALinkIsRefused) {
  testing::TempDir outside;
  const auto linked = Paths::bottles() / "games/drive_c/Games/Linked";
  // The link leads to a folder that exists, so the path doesn't count as missing. Moving what it
  // leads to would reach outside the bottles, so the run has to stop at the link itself.
  fs::create_directory_symlink(outside.path(), linked);
  try {
    Removal::run(
        plan({RemovalPlan::TrashItem::of(linked), RemovalPlan::Forget{GameID{"user:racer"}, false}}),
        context);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Linked changed since you confirmed, so Racer stays in your library.");
  }
  EXPECT_TRUE(trashed.empty());
  EXPECT_TRUE(stillInLibrary());
  EXPECT_EQ(testing::loggedEvents("removal", "trash.refused").size(), 1u);
}

TEST_F(RemovalRunTest, TrashThatRefusesKeepsTheGame) {
  // A filesystem error from the Trash is replaced by a sentence for the player, without the
  // system's own text, and it ends the run before Forget.
  context.trash = [](const FileHandle&, const std::string&, const EntryIdentity&,
                     const fs::path&) -> std::optional<fs::path> {
    throw fs::filesystem_error("no", std::make_error_code(std::errc::permission_denied));
  };
  try {
    Removal::run(
        plan({RemovalPlan::TrashItem::of(folder), RemovalPlan::Forget{GameID{"user:racer"}, false}}),
        context);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Couldn’t move Racer to the Trash, so Racer stays in your library. Move it yourself "
              "in the file manager, then remove the game again.");
  }
  EXPECT_TRUE(stillInLibrary());
}

// A refused cache root doesn't end the run, unlike a refused trash item: it is logged and left in
// place, and the next step still deletes the game's own cache.
TEST_F(RemovalRunTest, CacheRootOutsideTheGamesFolderIsRefused) {
  const auto stray = root / "elsewhere/cache";
  fs::create_directories(stray);
  fs::create_directories(Paths::game("user:racer"));
  Removal::run(plan({RemovalPlan::DeleteCacheRoot{stray},
                     RemovalPlan::DeleteCacheRoot{Paths::game("user:racer")}}),
               context);
  EXPECT_TRUE(fs::exists(stray));
  EXPECT_FALSE(fs::exists(Paths::game("user:racer")));
  EXPECT_EQ(testing::loggedEvents("removal", "cache-root.refused").size(), 1u);
}

// The game counts as running by its id. The refusal comes before the first step, so the list of
// trashed items stays empty.
TEST_F(RemovalRunTest, RefusesWhileTheGameRuns) {
  context.running.games = {"user:racer"};
  EXPECT_THROW(Removal::run(plan({RemovalPlan::TrashItem::of(folder)}), context), OmbrelError);
  EXPECT_TRUE(trashed.empty());
}

// The fixture's context has no engine until useStandInEngine() sets one, so this run has nothing
// to start the uninstaller with.
TEST_F(RemovalRunTest, UninstallerNeedsAnEngine) {
  try {
    Removal::run(plan({RemovalPlan::RunUninstaller{"{K}", BottleID::games()}}), context);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Racer’s uninstaller needs the engine. Set it up again in Settings, then try again.");
  }
}

TEST_F(RemovalRunTest, UninstallerThatLeavesTheProgramFails) {
  useStandInEngine();
  context.quietPeriod = std::chrono::milliseconds(0);
  auto uninstall = plan({RemovalPlan::RunUninstaller{"{K}", BottleID::games()},
                         RemovalPlan::Forget{GameID{"user:racer"}, false}});
  // Names the file whose presence decides the result; the fixture has created it.
  uninstall.program = folder / "racer.exe";
  try {
    Removal::run(uninstall, context);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Racer is still installed. Its uninstaller may have been cancelled.");
  }
  EXPECT_TRUE(stillInLibrary());
  EXPECT_EQ(testing::loggedEvents("removal", "uninstaller.left-program").size(), 1u);
}

// Moves on only while the removal watches the programs of the uninstaller's run: the
// stand-in uninstaller's own run takes no time, so the limits count the watch's looks.
class WatchClock final : public Clock {
 public:
  Duration now() const override { return now_; }
  void sleep(Duration duration, std::stop_token) override {
    if (watching)
      now_ += duration;
    else
      std::this_thread::yield();
  }
  bool watching = false;

 private:
  Duration now_{0};
};

// What the removal sees at the running programs for a number of looks, and what the
// uninstaller did to the game's program before the first of them.
struct Look {
  std::vector<Processes::Program> programs;
  // The change to the file is made once, as this entry's first look begins and before the list is
  // handed over.
  enum class Program { kept, deleted, putBack } program = Program::kept;
  // How many looks in a row get this answer. Eight looks make the 2 s gap in the table below, so a
  // look stands for 250 ms and 40 of them for 10 s.
  int looks = 1;
};

Processes::Program inGames(pid_t pid, std::string exe) {
  return {.pid = pid, .exe = std::move(exe), .bottle = BottleID::games()};
}
// A program whose bottle isn't known. Its name decides: unins000.exe is waited for as an
// uninstaller, launcher.exe is not.
Processes::Program unplaced(pid_t pid, std::string exe) {
  return {.pid = pid, .exe = std::move(exe), .bottle = std::nullopt};
}

struct WatchCase {
  std::string name;
  // The first look is taken before the uninstaller starts; the last one stays.
  std::vector<Look> script;
  // Empty when the game is removed.
  std::string failure;
  // When the removal judged, on the watch's time.
  std::chrono::milliseconds atLeast;
  // A second above atLeast in the table, since looks come 250 ms apart and a judgement can fall a
  // little after the sum of the waits.
  std::chrono::milliseconds atMost;
  // Whether the plan knows the game's program file.
  bool knowsProgram = true;
};

using namespace std::chrono_literals;
using Kept = Look::Program;

// Each row plays a script of running programs to one uninstall and checks three things: the
// message, whether the game stays, and when the run made up its mind. The uninstaller's first
// program ends at once, so what counts is the programs that appear after it and whether the game's
// file is gone when they have ended.
TEST_F(RemovalRunTest, UninstallIsJudgedOnceTheProgramsOfItsRunHaveEnded) {
  // copy and tidy show up after the uninstaller has started, so they belong to its run whatever
  // they are called. tray is in the first look already and isn't waited for.
  const Processes::Program copy = inGames(200, "Un.exe");
  const Processes::Program tidy = inGames(201, "tidy.exe");
  const Processes::Program tray = inGames(100, "tray.exe");
  const std::string cancelled =
      "Racer is still installed. Its uninstaller may have been cancelled.";
  const std::string tooLong = "Uninstalling Racer took too long.";
  // The times come from three waits: about 3 s of quiet once the run's programs have ended, 60 s
  // for programs that stay after the game's file is gone, and 1 h overall. In the first row 40
  // looks make 10 s, one more 0.25 s, and the quiet brings it to 13.25 s. The uninstaller that
  // starts again takes 1 + 2 + 10 + 0.25 + 0.25 + 3 = 16.5 s.
  const std::vector<WatchCase> cases = {
      // Longer than the quiet period, as an uninstaller that waits for the player.
      {"a copy of the uninstaller does the work after the first program has ended",
       {{}, {{copy}, Kept::kept, 40}, {{copy}, Kept::deleted}, {}},
       "",
       13s,
       14s},
      {"a copy under a name of its own does the work",
       {{}, {{tidy}, Kept::kept, 40}, {{tidy}, Kept::deleted}, {}},
       "",
       13s,
       14s},
      {"the copy ends without deleting the program",
       {{}, {{copy}, Kept::kept, 40}, {}},
       cancelled,
       13s,
       14s},
      {"the copy deletes the program and puts it back before it ends",
       {{}, {{copy}, Kept::deleted, 20}, {{copy}, Kept::putBack, 20}, {}},
       cancelled,
       13s,
       14s},
      {"a program that ran before the uninstaller never ends",
       {{{tray}}, {{tray}, Kept::deleted}},
       "",
       3s,
       4s},
      {"a program of another bottle never ends",
       {{}, {{{.pid = 300, .exe = "Un.exe", .bottle = BottleID(Store::steam)}}, Kept::deleted}},
       "",
       3s,
       4s},
      {"a program placed in no bottle that isn't an uninstaller never ends",
       {{}, {{unplaced(301, "launcher.exe")}, Kept::deleted}},
       "",
       3s,
       4s},
      {"a program of the run never ends after the game's program is gone",
       {{}, {{copy}, Kept::kept, 40}, {{copy, tidy}, Kept::deleted}},
       "",
       70s,
       71s},
      {"a program of the run never ends and the game's program stays",
       {{}, {{copy}}},
       tooLong,
       1h,
       1h + 1s},
      {"an uninstaller placed in no bottle never ends and the game's program stays",
       {{}, {{unplaced(302, "unins000.exe")}}},
       tooLong,
       1h,
       1h + 1s},
      // Its 2 s gap is shorter than the quiet period: the quiet starts again after the copy.
      {"the uninstaller starts again before the quiet period is over",
       {{},
        {{copy}, Kept::kept, 4},
        {{}, Kept::kept, 8},
        {{copy}, Kept::kept, 40},
        {{}, Kept::kept, 1},
        {{copy}, Kept::deleted},
        {}},
       "",
       16s,
       17s},
      {"a plan that knows no program: its run ends",
       {{}, {{copy}, Kept::kept, 4}, {}},
       "",
       4s,
       5s,
       false},
      // Without a program there is nothing to see gone: the run is waited for to the limit.
      {"a plan that knows no program: a program of its run never ends",
       {{}, {{copy}}},
       tooLong,
       1h,
       1h + 1s,
       false},
  };
  useStandInEngine();
  const fs::path program = folder / "racer.exe";
  for (const WatchCase& row : cases) {
    SCOPED_TRACE(row.name);
    // The row before may have deleted the program and had the game forgotten. Both are put back,
    // so no row depends on the one before it.
    testing::writeFile(program, "MZ");
    store->update([](LibraryFile& file) {
      file.entries = {
          LibraryEntry{.id = GameID{"user:racer"}, .title = "Racer", .bottle = BottleID::games()}};
    });
    // A new clock for each row, so the time read at the end is this row's watch alone.
    WatchClock clock;
    context.clock = &clock;
    std::size_t step = 0;
    int looked = 0;
    int calls = 0;
    context.programs = [&] {
      // The first look comes before the uninstaller starts, the others from the watch.
      clock.watching = ++calls > 1;
      // Refers to the entry itself, so moving step on below doesn't change which programs this
      // call returns.
      const Look& look = row.script[step];
      // looked is 0 on an entry's first look, so the file is deleted or written once, however many
      // looks the entry lasts.
      if (looked == 0 && look.program == Kept::deleted) fs::remove(program);
      if (looked == 0 && look.program == Kept::putBack) testing::writeFile(program, "MZ");
      // An entry of 40 looks answers 40 calls, then the count starts again for the next one. The
      // last entry has no next, so it answers for as long as the watch goes on.
      if (++looked >= look.looks && step + 1 < row.script.size()) {
        ++step;
        looked = 0;
      }
      return look.programs;
    };
    auto uninstall = plan({RemovalPlan::RunUninstaller{"{K}", BottleID::games()},
                           RemovalPlan::Forget{GameID{"user:racer"}, false}});
    // Without a program there is no file to check, so the end of the run's programs is what
    // decides.
    if (row.knowsProgram) uninstall.program = program;
    std::string failure;
    try {
      Removal::run(uninstall, context);
    } catch (const OmbrelError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, row.failure);
    // The game leaves the library exactly in the rows that expect no message.
    EXPECT_EQ(stillInLibrary(), !row.failure.empty());
    EXPECT_GE(clock.now(), row.atLeast);
    EXPECT_LE(clock.now(), row.atMost);
  }
  // One row gives up waiting and still succeeds: the game's file is gone while Un.exe and tidy.exe
  // stay past their 60 s. The rows that reach the hour fail instead and add no such event.
  const auto left = testing::loggedEvents("removal", "uninstaller.programs-left");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["programs"], "Un.exe, tidy.exe");
}

// The run's own messages are the app's texts, looked up in its language with the game's and
// the item's names put in; the still-installed sentence alone is joined as plain text.
TEST_F(RemovalRunTest, ItsMessagesGoThroughTheLocaliser) {
  const auto texts = testing::bracketed();
  using Setup = std::function<RemovalPlan(Removal::Context&)>;
  const auto trashAndForget = [this](const fs::path& item, bool saves = false) {
    return plan(
        {RemovalPlan::TrashItem::of(item), RemovalPlan::Forget{GameID{"user:racer"}, false}},
        saves);
  };
  WatchClock clock;
  struct Case {
    std::string name;
    Setup setup;
    std::string failure;
  };
  // The outer brackets show that a sentence was looked up whole, with the names put in. Words
  // outside them, such as the backup's own message, were joined on afterwards.
  const Case cases[] = {
      {"a failed backup",
       [&](Removal::Context& c) {
         c.backUpSaves = [](const Removal::SaveTarget&) { throw OmbrelError("Disk full."); };
         return trashAndForget(folder, true);
       },
       "[Couldn’t back up Racer’s saves, so it stays in your library. Check the backups folder "
       "in Settings › Games, then try again.] Disk full."},
      {"an item changed since the question",
       [&](Removal::Context&) {
         const auto linked = Paths::bottles() / "games/drive_c/Games/Linked";
         fs::create_directory_symlink(engine.path(), linked);
         return trashAndForget(linked);
       },
       "[Linked changed since you confirmed, so Racer stays in your library.]"},
      {"the Trash refusing",
       [&](Removal::Context& c) {
         c.trash = [](const FileHandle&, const std::string&, const EntryIdentity&,
                      const fs::path&) -> std::optional<fs::path> {
           throw fs::filesystem_error("no", std::make_error_code(std::errc::permission_denied));
         };
         return trashAndForget(folder);
       },
       "[Couldn’t move Racer to the Trash, so Racer stays in your library. Move it yourself in "
       "the file manager, then remove the game again.]"},
      {"no engine for the uninstaller",
       [&](Removal::Context& c) {
         // c is this case's own copy of the context, so the other cases keep their engine.
         c.engine.reset();
         return plan({RemovalPlan::RunUninstaller{"{K}", BottleID::games()}});
       },
       "[Racer’s uninstaller needs the engine. Set it up again in Settings, then try again.]"},
      {"an uninstaller that never ends",
       [&](Removal::Context& c) {
         c.clock = &clock;
         // The callback is called after this setup has returned, so it takes its own copy of the
         // count and is mutable to advance it. The clock is declared outside the table and can be
         // taken by reference.
         int calls = 0;
         // Nothing before the uninstaller starts; then a copy of it that never ends.
         c.programs = [&clock, calls]() mutable {
           clock.watching = ++calls > 1;
           if (!clock.watching) return std::vector<Processes::Program>{};
           return std::vector<Processes::Program>{inGames(200, "Un.exe")};
         };
         auto uninstall = plan({RemovalPlan::RunUninstaller{"{K}", BottleID::games()}});
         // The file stays on disk, so the wait runs to the hour's limit and not to the 60 s that
         // apply once it is gone.
         uninstall.program = folder / "racer.exe";
         return uninstall;
       },
       // The step's name is looked up again as the time limit's words take it.
       "[[[Uninstalling Racer]] took too long.]"},
      {"the program left by the uninstaller",
       [&](Removal::Context& c) {
         c.quietPeriod = std::chrono::milliseconds(0);
         auto uninstall = plan({RemovalPlan::RunUninstaller{"{K}", BottleID::games()}});
         uninstall.program = folder / "racer.exe";
         return uninstall;
       },
       "Racer is still installed. Its uninstaller may have been cancelled."},
  };
  // Called before the loop, because each case copies the context and needs the engine already in
  // it.
  useStandInEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy keeps one case's callbacks out of the next. The store behind it is shared, but
    // every case ends in a failure, so the game is still there for the one that follows.
    Removal::Context each = context;
    const RemovalPlan made = c.setup(each);
    std::string failure;
    try {
      Removal::run(made, each);
    } catch (const OmbrelError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace ombrel

#include "platform/trash.h"
#include "platform/user_folders.h"

namespace ombrel {
namespace {

TEST(RemovalTrash, FolderGoesToTheFreedesktopTrashWithItsInfo) {
  testing::TempDataRoot root;
  testing::TempDir home;
  auto facts = std::make_shared<Removal::HostFacts>();
  facts->home = home.path();
  const auto useFacts = Removal::HostFacts::sharedHolder().override(facts);
  const auto folders =
      std::make_shared<FixedUserFolders>(home.path(), home / ".local/share", home / "Videos");
  const auto useFolders = UserFolders::sharedHolder().override(folders);
  const auto useTrash = Trash::sharedHolder().override(std::make_shared<FreedesktopTrash>(folders));

  const auto folder = Paths::bottles() / "games/drive_c/Games/Racer";
  testing::writeFile(folder / "racer.exe", "MZ");
  const LibraryEntry entry{
      .id = GameID{"user:racer"},
      .title = "Racer",
      .bottle = BottleID::games(),
      .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/Racer/racer.exe")}),
      .installDir = HostPath::inBottle("drive_c/Games/Racer")};
  auto store = std::make_shared<LibraryStore>(
      Paths::libraryFile(), LibraryStore::Options{.interval = std::chrono::milliseconds(1)});
  store->update([&](LibraryFile& file) { file.entries.push_back(entry); });
  const auto plan =
      Removal::plan(entry, {Removal::Kind::RemoveFromLibrary{true}},
                    {.context = {entry}, .catalogPrograms = std::vector<std::string>{}});
  // Ends the test if the plan aims at anything but the game's folder, before a Trash that really
  // moves things is set to work.
  ASSERT_EQ(trashItemsOf(plan), std::vector<fs::path>{folder});
  Removal::Context context;
  context.store = store;
  const auto outcome = Removal::run(plan, context);
  // at() below throws when the folder isn't a key, so the count is checked first.
  ASSERT_EQ(outcome.trashed.size(), 1u);
  const auto inTrash = outcome.trashed.at(folder);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(inTrash / "racer.exe"));
  // The Trash keeps an item under files and its record under info, so Trash/files/Racer belongs to
  // Trash/info/Racer.trashinfo. The name comes from the returned path, since an item can get
  // another name when its own is taken in the Trash.
  const auto info =
      inTrash.parent_path().parent_path() / "info" / (inTrash.filename().string() + ".trashinfo");
  const std::string text = testing::readFile(info);
  // The keys are looked for without their values, as the path and the date differ from run to run.
  EXPECT_NE(text.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(text.find("Path="), std::string::npos);
  EXPECT_NE(text.find("DeletionDate="), std::string::npos);
  EXPECT_TRUE(store->load().entries.empty());
}

}  // namespace
}  // namespace ombrel
