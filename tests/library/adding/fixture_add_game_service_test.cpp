/*
 * Checks the canned add-game service, which answers from the rows it was built with and leaves the
 * disk and the event log alone. The rows go in through the constructor, and the tests compare what
 * the interface returns with them. The service's lists are public, so a test can also replace an
 * answer and see that bringing games over leaves them as they were.
 */
#include "library/adding/fixture_add_game_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

ImportCandidateItem offer(std::string id) {
  return ImportCandidateItem{.id = std::move(id), .title = "Quest", .app = "CrossOver"};
}

// Size and score are fixed, so two rows with the same path and hidden flag compare equal.
ProgramCandidate row(std::string path, bool hidden = false) {
  return ProgramCandidate{.url = std::move(path), .size = 10, .score = 5, .hidden = hidden};
}

// Every operation of the sheet answered through the interface, with nothing on disk.
TEST(FixtureAddGameService, AnswersEveryOperationWithItsCannedRowsAndTouchesNothing) {
  testing::TempDataRoot root;
  const std::vector<ImportCandidateItem> candidates = {offer("a"), offer("b")};
  const std::vector<ProgramCandidate> found = {row("/g/Quest.exe"), row("/g/unins.exe", true)};
  // Held through the interface, so the calls below are the ones the sheet can make.
  const std::unique_ptr<AddGameService> service =
      std::make_unique<FixtureAddGameService>(candidates, found);

  EXPECT_EQ(service->importCandidates(), candidates);
  // The folder doesn't exist; the answer doesn't depend on the path.
  EXPECT_EQ(service->programs(root / "nowhere"), found);
  EXPECT_EQ(service->runInstaller(root / "Setup.exe", "Quest"), found);
  EXPECT_EQ(service->addGame("Quest", "/g/Quest.exe", "/g", true), "user:fixture");
  // Adding the same game twice gives the same id and no error.
  EXPECT_EQ(service->addGame("Quest", "/g/Quest.exe", "/g", true), "user:fixture");
  EXPECT_EQ(service->lookInFolder(root / "folder", "Whisky"), ImportFolderItems{});
  // An id that isn't among the candidates is accepted without an error.
  service->bringOver({"a", "zzz"});

  EXPECT_TRUE(testing::folderNames(root.path()).empty());
  EXPECT_TRUE(testing::loggedEvents("addgame", "added").empty());
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.done").empty());
}

TEST(FixtureAddGameService, AnEmptyFoundListShowsTheNothingFoundPath) {
  // The third argument replaces the default id, user:fixture.
  FixtureAddGameService service({}, {}, "user:demo");
  EXPECT_TRUE(service.runInstaller("/x/Setup.exe", "").empty());
  EXPECT_TRUE(service.programs("/x").empty());
  EXPECT_EQ(service.addGame("", "/x/a.exe", "/x", false), "user:demo");
}

TEST(FixtureAddGameService, TheFolderAnswerCanBeReplacedAndBringingOverChangesNothing) {
  FixtureAddGameService service({offer("a")}, {row("/g/Quest.exe")});
  ImportFolderItems items;
  items.games = {offer("f")};
  items.partial = true;
  service.inFolder = items;
  EXPECT_EQ(service.lookInFolder("/anywhere", std::nullopt), items);
  service.bringOver({"a", "f"});
  // Even the candidate that was brought over stays on offer.
  EXPECT_EQ(service.candidates, std::vector<ImportCandidateItem>{offer("a")});
  EXPECT_EQ(service.found, std::vector<ProgramCandidate>{row("/g/Quest.exe")});
  EXPECT_EQ(service.inFolder, items);
}

}  // namespace
}  // namespace ombrel
