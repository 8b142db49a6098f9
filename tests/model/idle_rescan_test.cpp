// The poll's rescans over a library at rest: unchanged files cost no fact work and publish
// nothing, while a program that goes or comes is still seen on the next due cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "library/adding/import_probes.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::addedGame;

fs::path programOf(const std::string& id) {
  return Paths::bottles() / "games/drive_c/Games" / id / (id + ".exe");
}

LibraryEntry scannedGame(const std::string& id) {
  LibraryEntry entry = addedGame(id);
  entry.compat = testing::currentReport();
  return entry;
}

class IdleRescan : public testing::UpkeepTest {
 protected:
  // A model whose start-up upkeep is over: every report current, nothing left to measure.
  std::shared_ptr<AppModel> restingModel() {
    measureNothing = true;
    auto model = settledModel();
    // The file's write lands after the start-up scans; the next due cycle reads it once.
    LibraryStore::shared()->flush();
    dueCycle(*model);
    model->onChange([this] { ++notices; });
    return model;
  }
  // One poll cycle with no game running and an even counter, so the store files are due.
  void dueCycle(AppModel& model) {
    cycle += 2;
    model.applySnapshot(snapshot, cycle);
    rest(model);
  }
  long long cycle = 0;
  int notices = 0;
};

TEST_F(IdleRescan, UnchangedFilesWorkOutNoFactsAndPublishNothing) {
  writeLibrary({scannedGame("one"), scannedGame("two")});
  // A library on a drive that is not there keeps its issue; posting it again is no change.
  SteamDiscovery::Library away;
  away.windowsPath = "E:\\SteamLibrary";
  away.label = "Games";
  away.driveConnected = false;
  missingLibraries = {away};
  auto model = restingModel();
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  const std::int64_t facts = model->scanner().factsWorkedOut();
  const long long views = model->viewBuilds;
  const GameLibrary library = model->library.get();

  for (int i = 0; i < 3; ++i) dueCycle(*model);

  EXPECT_EQ(model->scanner().factsWorkedOut(), facts);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(model->viewBuilds, views);
  EXPECT_EQ(model->library.get(), library);
  EXPECT_EQ(model->tasks->issues.size(), 1u);
}

TEST_F(IdleRescan, ImportSourcesReadAgainThatOfferTheSameGamesPublishNothing) {
  writeLibrary({scannedGame("one")});
  auto model = restingModel();
  const long long views = model->viewBuilds;
  const int reads = importScans;

  // A bottle with no game in it changes what the sources' stamps say, not what they offer.
  fs::create_directories(ImportSources::crossOverRoot() / "Empty");
  dueCycle(*model);

  ASSERT_GT(importScans, reads);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(model->viewBuilds, views);
}

TEST_F(IdleRescan, AProgramThatGoesOrComesIsSeenOnTheNextDueCycle) {
  struct Case {
    const char* name;
    bool presentAtFirst;
    bool missingAfter;
  };
  for (const Case& c :
       {Case{"program removed", true, true}, Case{"program put back", false, false}}) {
    SCOPED_TRACE(c.name);
    writeLibrary({scannedGame("stays"), scannedGame("changes")});
    if (!c.presentAtFirst) fs::remove(programOf("changes"));
    auto model = restingModel();
    ASSERT_EQ(model->librarySources.disk.missing.contains(GameID{"changes"}), !c.presentAtFirst);
    const std::int64_t facts = model->scanner().factsWorkedOut();

    if (c.presentAtFirst)
      fs::remove(programOf("changes"));
    else
      std::ofstream(programOf("changes")) << "MZ";
    dueCycle(*model);

    EXPECT_EQ(model->scanner().factsWorkedOut(), facts + 1);
    EXPECT_EQ(model->librarySources.disk.missing.contains(GameID{"changes"}), c.missingAfter);
    EXPECT_FALSE(model->librarySources.disk.missing.contains(GameID{"stays"}));
    const Game* game = model->library->game(GameID{"changes"});
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->isInstalled(), !c.missingAfter);
    EXPECT_GT(notices, 0);
  }
}

TEST_F(IdleRescan, AGameAddedToTheFileIsSeenOnTheNextDueCycle) {
  writeLibrary({scannedGame("one")});
  auto model = restingModel();
  const std::int64_t facts = model->scanner().factsWorkedOut();

  // Written by another process: only the file's stamp tells.
  LibraryStore other(LibraryStore::shared()->url());
  other.update([](LibraryFile& file) { file.entries.push_back(scannedGame("two")); });
  other.flush();
  dueCycle(*model);

  EXPECT_GT(model->scanner().factsWorkedOut(), facts);
  EXPECT_NE(model->library->game(GameID{"two"}), nullptr);
}

// Whatever the rescans at rest skip, each change below reaches the library and the view on
// the first due cycle after it, as it did when every rescan worked everything out afresh.
TEST_F(IdleRescan, EveryChangeOfAProgramOrTheFileIsSeenOnTheFirstDueCycle) {
  struct Case {
    const char* name;
    std::function<void()> change;
    // The game "changes" after the cycle: whether it is in the library, and installed.
    bool listed;
    bool installed;
  };
  const auto otherProcess = [](const std::function<void(LibraryFile&)>& edit) {
    LibraryStore other(LibraryStore::shared()->url());
    other.update(edit);
    other.flush();
  };
  const std::vector<Case> cases{
      {"program removed", [] { fs::remove(programOf("changes")); }, true, false},
      {"program rewritten", [] { std::ofstream(programOf("changes")) << "MZ and more"; }, true,
       true},
      {"program replaced by another file",
       [] {
         const fs::path program = programOf("changes");
         std::ofstream(program.string() + ".new") << "MZ";
         fs::rename(program.string() + ".new", program);
       },
       true, true},
      {"program moved away in the file",
       [&] {
         otherProcess([](LibraryFile& file) {
           for (LibraryEntry& entry : file.entries)
             if (entry.id.rawValue == "changes")
               entry.launch = LaunchMethod::direct(
                   {.exe = HostPath::inBottle("drive_c/Games/elsewhere/changes.exe")});
         });
       },
       true, false},
      {"program moved on disk and in the file",
       [&] {
         fs::create_directories(Paths::bottles() / "games/drive_c/Games/moved");
         fs::rename(programOf("changes"),
                    Paths::bottles() / "games/drive_c/Games/moved/changes.exe");
         otherProcess([](LibraryFile& file) {
           for (LibraryEntry& entry : file.entries)
             if (entry.id.rawValue == "changes")
               entry.launch = LaunchMethod::direct(
                   {.exe = HostPath::inBottle("drive_c/Games/moved/changes.exe")});
         });
       },
       true, true},
      {"game removed from the file",
       [&] {
         otherProcess([](LibraryFile& file) {
           std::erase_if(file.entries,
                         [](const LibraryEntry& entry) { return entry.id.rawValue == "changes"; });
         });
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeLibrary({scannedGame("stays"), scannedGame("changes")});
    auto model = restingModel();
    ASSERT_NE(model->library->game(GameID{"changes"}), nullptr);
    ASSERT_TRUE(model->library->game(GameID{"changes"})->isInstalled());

    c.change();
    dueCycle(*model);

    const Game* game = model->library->game(GameID{"changes"});
    ASSERT_EQ(game != nullptr, c.listed);
    const auto row = std::find_if(model->view->games.begin(), model->view->games.end(),
                                  [](const GameItem& item) { return item.id == "changes"; });
    ASSERT_EQ(row != model->view->games.end(), c.listed);
    if (c.listed) {
      EXPECT_EQ(game->isInstalled(), c.installed);
      EXPECT_EQ(row->state.isInstalled(), c.installed);
      EXPECT_EQ(model->librarySources.disk.missing.contains(GameID{"changes"}), !c.installed);
    }
    const Game* stays = model->library->game(GameID{"stays"});
    ASSERT_NE(stays, nullptr);
    EXPECT_TRUE(stays->isInstalled());
  }
}

TEST_F(IdleRescan, RequestsDuringEveryScanNeverHoldBackItsFindings) {
  writeLibrary({scannedGame("one")});
  auto model = restingModel();
  // Lets a held discovery end before the model's workers are joined.
  struct Release {
    std::function<void()> release;
    ~Release() { release(); }
  } release{[this] { releaseDiscoveries(); }};
  LibraryStore other(LibraryStore::shared()->url());
  other.update([](LibraryFile& file) { file.entries.push_back(scannedGame("two")); });
  other.flush();
  model->scanLibrary(false);
  ASSERT_TRUE(main->waitForWork(std::chrono::seconds(10)));
  // Another request comes while this scan runs, and its scan stays under way.
  {
    std::scoped_lock guard(lock);
    holdDiscoveries = true;
  }
  model->scanLibrary(true);
  // Held only once the first scan's findings were handled and the next one began.
  ASSERT_TRUE(drainUntil([&] {
    std::scoped_lock guard(lock);
    return heldDiscoveries > 0;
  }));

  EXPECT_TRUE(model->scanning);
  EXPECT_NE(model->library->game(GameID{"two"}), nullptr);
  releaseDiscoveries();
  settle(*model);
  EXPECT_NE(model->library->game(GameID{"two"}), nullptr);
}

TEST_F(IdleRescan, AScanThatMissedAnEditNeverTurnsTheLibraryBack) {
  writeLibrary({scannedGame("one")});
  auto model = restingModel();
  std::vector<std::string> titles;
  model->library.subscribe([&](const GameLibrary& library) {
    if (const Game* game = library.game(GameID{"one"})) titles.push_back(game->title);
  });

  // The scan reads the file and hands its result to the main queue before the edit lands.
  model->scanLibrary(false);
  ASSERT_TRUE(main->waitForWork(std::chrono::seconds(10)));
  ASSERT_TRUE(model->editLibrary([](LibraryFile& file) { file.entries[0].title = "Renamed"; }));
  settle(*model);
  main->drain();

  ASSERT_FALSE(titles.empty());
  for (const std::string& title : titles) EXPECT_EQ(title, "Renamed");
  EXPECT_EQ(model->library->game(GameID{"one"})->title, "Renamed");
}

// The same with a scan that does bring findings (another game arrived in the file): what it
// read of the library file predates the edit and must not be shown.
TEST_F(IdleRescan, AScanWithFindingsThatMissedAnEditKeepsTheEdit) {
  writeLibrary({scannedGame("one")});
  auto model = restingModel();
  writeLibrary({scannedGame("one"), scannedGame("two")});
  LibraryStore::shared()->flush();
  std::vector<std::string> titles;
  model->library.subscribe([&](const GameLibrary& library) {
    if (const Game* game = library.game(GameID{"one"})) titles.push_back(game->title);
  });

  model->scanLibrary(false);
  ASSERT_TRUE(main->waitForWork(std::chrono::seconds(10)));
  ASSERT_TRUE(model->editLibrary([](LibraryFile& file) {
    for (LibraryEntry& entry : file.entries)
      if (entry.id.rawValue == "one") entry.title = "Renamed";
  }));
  settle(*model);
  main->drain();

  ASSERT_FALSE(titles.empty());
  for (const std::string& title : titles) EXPECT_EQ(title, "Renamed");
  EXPECT_EQ(model->library->game(GameID{"one"})->title, "Renamed");
}

}  // namespace
}  // namespace ombrel
