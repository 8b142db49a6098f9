/*
 * Drives the import side of AddGameServiceLive, with seams standing in for the import model and
 * the folder scan. The seams read the fixture's members when they are called, so a test scripts
 * modelRows_, scan_ or onScan_, acts through a service, and then reads calls_ and looked_. A
 * service remembers the games its last finished folder look found, and bringOver uses that memory
 * to choose a route for each id. Tests that chain a look and a bringOver therefore keep one
 * service for both.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "library/adding/add_game_service.h"
#include "library/library_store.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Source = ImportCandidate::Source;
using Kind = ImportCandidate::Kind;

// The id depends on the first argument alone: game("b", "") and game("b", "Beta") both give
// folder:/p/b:steam:1, so a check can name a row without its title.
ImportCandidate game(const std::string& id, const std::string& title) {
  return ImportCandidate{"folder:/p/" + id + ":steam:1",
                         title,
                         Source::folder(std::nullopt, {"Heroic", "p"}, "/p/" + id),
                         Kind::steamGame(1, "/p/" + id + "/common/G", "/p/" + id + "/m.acf"),
                         std::nullopt,
                         false,
                         std::nullopt,
                         GameID{"steam:" + id},
                         {}};
}

class AddGameImports : public ::testing::Test {
 protected:
  AddGameImports() {
    LibraryStore::Options options;
    // An hour is far longer than a test, so nothing the store ties to this interval comes due
    // during one.
    options.interval = std::chrono::hours(1);
    store_ = std::make_shared<LibraryStore>(root_ / "library.json", options);
    seams_.prepare = [](const BottleID&) { return fs::path("/engine"); };
    seams_.imports.candidates = [this] { return modelRows_; };
    // Both bring-over routes write to one list, under the prefixes ids: and games:, so a check
    // sees the route, its contents and the order of the calls together.
    seams_.imports.bringOver = [this](const std::vector<std::string>& ids) {
      calls_.push_back("ids:" + joined(ids));
    };
    seams_.imports.bringOverGames = [this](const std::vector<ImportCandidate>& games) {
      std::vector<std::string> ids;
      for (const auto& g : games) ids.push_back(g.id);
      calls_.push_back("games:" + joined(ids));
    };
    seams_.scanFolder = [this](const fs::path& folder, const std::optional<std::string>& app,
                               const std::function<bool()>& isCancelled) {
      looked_.push_back(folder.string() + "|" + app.value_or("-"));
      // Runs before the cancel question below, so a test can request a stop in mid-scan and have
      // this same scan notice it.
      if (onScan_) onScan_();
      if (isCancelled()) throw CancellationError();
      return scan_;
    };
  }
  // Builds a new service from the seams as they stand, so a test changes seams_ first.
  AddGameServiceLive service() { return AddGameServiceLive(store_, seams_); }
  static std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
  }

  testing::TempDataRoot root_;
  std::shared_ptr<LibraryStore> store_;
  AddGameServiceLive::Seams seams_;
  std::vector<ImportCandidateItem> modelRows_;
  std::vector<std::string> calls_;
  std::vector<std::string> looked_;
  ImportSources::FolderScan scan_;
  std::function<void()> onScan_;
};

TEST_F(AddGameImports, ImportCandidatesAreTheModelsRowsOrNone) {
  modelRows_ = {ImportCandidateItem{.id = "quarlo:bnet:wow", .title = "World of Warcraft"}};
  EXPECT_EQ(service().importCandidates(), modelRows_);
  // A model seam that isn't set counts as no rows.
  seams_.imports.candidates = nullptr;
  EXPECT_TRUE(service().importCandidates().empty());
}

TEST_F(AddGameImports, ALookListsGamesToBringBeforeGamesAlreadyHereAndLogsWhatItFound) {
  scan_.candidates = {game("a", "Alpha"), game("b", "Beta")};
  scan_.alreadyHere = {game("c", "Gamma")};
  scan_.prefixes = 3;
  scan_.partial = true;
  auto live = service();
  const ImportFolderItems items = live.lookInFolder("/games", "Heroic");
  EXPECT_EQ(looked_, std::vector<std::string>{"/games|Heroic"});
  ASSERT_EQ(items.games.size(), 3u);
  EXPECT_EQ(items.games[0], scan_.candidates[0].item());
  EXPECT_EQ(items.games[1], scan_.candidates[1].item());
  ImportCandidateItem here = scan_.alreadyHere[0].item();
  here.inOmbrel = true;
  EXPECT_EQ(items.games[2], here);
  EXPECT_TRUE(items.partial);
  // Only the two candidates are remembered for bringing over; Gamma is listed in the rows but left
  // out here.
  EXPECT_EQ(live.folderGames(), scan_.candidates);

  const auto events = testing::loggedEvents("addgame", "folder.looked");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["prefixes"], 3);
  EXPECT_EQ(events[0]["games"], 2);
  EXPECT_EQ(events[0]["have"], 1);
  EXPECT_EQ(events[0]["partial"], true);
}

TEST_F(AddGameImports, ACancelledLookThrowsAndKeepsTheLastLooksGames) {
  scan_.candidates = {game("a", "Alpha")};
  auto live = service();
  live.lookInFolder("/first", std::nullopt);
  std::stop_source stop;
  scan_.candidates = {game("z", "Zeta")};
  onScan_ = [&] { stop.request_stop(); };
  EXPECT_THROW(live.lookInFolder("/second", std::nullopt, stop.get_token()), CancellationError);
  EXPECT_EQ(live.folderGames(), std::vector<ImportCandidate>{game("a", "Alpha")});
  EXPECT_EQ(testing::loggedEvents("addgame", "folder.looked").size(), 1u);

  // A scan that ends without asking, after the stop, is not taken either.
  seams_.scanFolder = [&](const fs::path&, const std::optional<std::string>&,
                          const std::function<bool()>&) {
    stop.request_stop();
    return scan_;
  };
  auto other = service();
  std::stop_source second;
  // Both sources now share one stop state, so the lambda's request on stop reaches second's token;
  // the state stop held before was already stopped.
  stop = second;
  EXPECT_THROW(other.lookInFolder("/third", std::nullopt, second.get_token()), CancellationError);
  EXPECT_TRUE(other.folderGames().empty());
}

TEST_F(AddGameImports, ScanErrorsPassThrough) {
  // The body only throws, so without a spelled-out return type the lambda would deduce void and
  // not fit the seam.
  seams_.scanFolder = [](const fs::path&, const std::optional<std::string>&,
                         const std::function<bool()>&) -> ImportSources::FolderScan {
    throw OmbrelError("That folder is part of Ombrel\u2019s own data.");
  };
  auto live = service();
  EXPECT_THROW(live.lookInFolder("/data", std::nullopt), OmbrelError);
}

TEST_F(AddGameImports, BringingOverSplitsTheFolderLooksGamesFromTheModelsIds) {
  auto live = service();
  // Without a folder look every id goes to the model at once.
  live.bringOver({"x", "y"});
  EXPECT_EQ(calls_, std::vector<std::string>{"ids:x,y"});

  scan_.candidates = {game("a", "Alpha"), game("b", "Beta")};
  live.lookInFolder("/games", std::nullopt);
  calls_.clear();
  live.bringOver({"m", game("b", "Beta").id, "n", game("a", "Alpha").id});
  // Each list keeps the order asked for, b before a, not the scan's order, and the folder games go
  // first.
  EXPECT_EQ(calls_, (std::vector<std::string>{"games:" + game("b", "").id + "," + game("a", "").id,
                                              "ids:m,n"}));
  calls_.clear();
  live.bringOver({game("a", "Alpha").id});
  // With no id left over for the model, that route isn't called at all, not even with an empty
  // list.
  EXPECT_EQ(calls_, std::vector<std::string>{"games:" + game("a", "").id});
}

}  // namespace
}  // namespace ombrel
