// The monthly vote in the library window as the app wires it, against the web service on the
// loopback: the top bar's vote capsule opens the vote sheet, a Steam search finds a game, a
// vote is cast for it and the game's page then says where it stands.
#include <gtest/gtest.h>

#include "app/live_library.h"
#include "community/vote_model.h"
#include "support/community_service.h"
#include "support/qt/child_views.h"
#include "ui/community/vote_sheet.h"
#include "ui/community/vote_widgets.h"
#include "ui/kit/button_styles.h"

namespace ombrel {
namespace {

// Steam's store as the test gives it: one search answer, and every term asked.
class ScriptedSteam final : public SteamStoreClient {
 public:
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t, std::stop_token) override {
    return std::nullopt;
  }
  std::vector<SearchItem> search(const std::string& term, std::stop_token) override {
    std::scoped_lock hold(lock);
    asked.push_back(term);
    return {{2881650, "Content Warning", true, false}, {9, "Content Warning Soundtrack", false, true}};
  }
  // Guards asked.
  std::mutex lock;
  std::vector<std::string> asked;
};

class VoteWindowTest : public testing::LiveLibrary {
 protected:
  void modelMade() override { model->steamStore = steam; }

  std::shared_ptr<ScriptedSteam> steam = std::make_shared<ScriptedSteam>();
};

// The round closes five days from now; the ballot's reply carries its board.
std::string boardJSON(int contentWarningVotes, int ballots) {
  const auto closes = static_cast<std::int64_t>(Date::now().unixSeconds()) + 5 * 86'400;
  return R"({"month":"2026-12","closesAt":)" + std::to_string(closes) + R"(,"ballots":)" +
         std::to_string(ballots) + R"(,"games":[{"appID":3527290,"title":"PEAK","votes":17},)" +
         R"({"appID":2881650,"title":"Content Warning","votes":)" +
         std::to_string(contentWarningVotes) + "}]}";
}
const std::string board = boardJSON(4, 41);
const std::string empty = R"({"votes":[],"board":)" + boardJSON(4, 41) + "}";
const std::string voted =
    R"({"votes":[{"appID":2881650,"title":"Content Warning"}],"board":)" + boardJSON(5, 42) + "}";

TEST_F(VoteWindowTest, TheCapsuleOpensTheSheetWhereASearchedGameGetsAVoteThatItsPageShows) {
  testing::LoopbackCommunityService service;
  service.always("/v1/vote/board", {.status = 200, .body = board});
  service.answer("/v1/vote", {.status = 200, .body = empty});
  service.answer("/v1/vote", {.status = 200, .body = voted});
  service.always("/v1/vote", {.status = 200, .body = voted});
  const std::shared_ptr<LiveVoteModel> vote =
      LiveVoteModel::make({.service = LiveVoteModel::Service::live(service.link()),
                           .cacheFile = root / "community" / "vote-board.json",
                           .main = main});
  // A Steam game of the player's, the one the vote is about.
  LibraryStore::shared()->update([&](LibraryFile& file) {
    const std::filesystem::path folder = root / "Games";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "cw.exe") << "MZ";
    file.entries.push_back(LibraryEntry{
        .id = GameID{"content-warning"},
        .title = "Content Warning",
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct({.exe = HostPath::external((folder / "cw.exe").string())}),
        .processNames = {"cw.exe"},
        .installDir = HostPath::external(folder.string()),
        .steamAppID = 2881650,
        .addedAt = Date{500000000},
        .inYourGames = true});
  });
  LibraryStore::shared()->flush();
  start({.adjust = [&](ModelSetup& setup) { setup.ports.vote = vote; }});
  ASSERT_NE(window, nullptr);

  // The capsule in the top bar opens the sheet.
  TopBarVoteButton* capsule = testing::childView<TopBarVoteButton>(*window, "topBarVoteButton");
  ASSERT_NE(capsule, nullptr);
  capsule->button()->click();
  VoteSheet* sheet = nullptr;
  ASSERT_TRUE(serveUntil([&] {
    sheet = testing::childView<VoteSheet>(*window, "voteSheet");
    return sheet && sheet->isVisible() && vote->board() && !sheet->boardRows().empty();
  })) << "the sheet shows this month's board: sheet " << (sheet != nullptr) << " visible "
        << (sheet && sheet->isVisible()) << " board " << vote->board().has_value() << " requests "
        << service.count("/v1/vote/board") << " ballot reads " << service.count("/v1/vote") << " can vote " << vote->canVote()
        << " port " << (model->ports().vote.get() == vote.get()) << " loading " << vote->loading() << " offline "
        << vote->offline();
  EXPECT_EQ(sheet->boardRows().size(), 2u);
  EXPECT_TRUE(steam->asked.empty()) << "Steam is asked nothing before the player types";

  // A search finds the game; the Mac-only item is left out.
  sheet->setTerm("content warning");
  ASSERT_TRUE(serveUntil([&] { return sheet->results() && !sheet->searching(); }));
  serve();
  ASSERT_EQ(sheet->resultRows().size(), 1u);
  VoteGameRow* found = sheet->resultRows().front();
  EXPECT_EQ(found->inputs().title, "Content Warning");
  EXPECT_EQ(found->tags(), std::vector<std::string>{"In your library"});
  ASSERT_NE(found->toggle(), nullptr);
  EXPECT_EQ(found->toggle()->text(), "Vote");

  // The vote goes to the service and comes back with the board.
  found->toggle()->click();
  ASSERT_TRUE(serveUntil([&] { return vote->confirmation().has_value() && !vote->sending(); }));
  EXPECT_EQ(vote->confirmation(), (VoteConfirmation{2881650, "Content Warning", true}));
  const std::vector<testing::LoopbackCommunityService::Request> sent = service.requests("/v1/vote");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.back().json()["votes"], nlohmann::json::parse("[2881650]"));
  ASSERT_TRUE(serveUntil([&] { return sheet->confirmationLine() != nullptr; }));
  EXPECT_EQ(sheet->confirmationLine()->text(),
            "Your vote for Content Warning is in. 2nd place with 5 votes.");
  // A chip added to the shown ballot shows on the next turn of the loop.
  EXPECT_TRUE(serveUntil([&] { return sheet->chips().size() == 1u; }))
      << "chips shown: " << sheet->chips().size();

  // Done, then the game's page: its vote line says the vote is in and where it stands.
  for (QAbstractButton* button : testing::childViews<QAbstractButton>(*sheet))
    if (button->text() == "Done") button->click();
  serve();
  model->select("content-warning");
  publishView();
  GameVoteLine* line = nullptr;
  ASSERT_TRUE(serveUntil([&] {
    line = testing::childView<GameVoteLine>(*window, "gameVoteLine");
    return line && line->shown() && line->isVisible();
  }));
  EXPECT_TRUE(line->shown()->yours);
  const VoteStanding::Line expected = VoteStanding::lineTexts(
      VoteStanding{VoteStanding::Yours{}}, 2881650, vote->board(), vote->ballot(),
      vote->confirmation(), Date::now());
  EXPECT_EQ(line->shown()->headline, expected.headline.value_or(""));
  EXPECT_EQ(line->shown()->detail, expected.detail);
  EXPECT_EQ(line->shown()->toggleTitle, "Voted");
  ASSERT_NE(line->toggleButton(), nullptr);
  EXPECT_TRUE(line->toggleButton()->voted()) << "the line uses the vote sheet's toggle";
  testing::savePicture(*window, "vote_window_line");
}

}  // namespace
}  // namespace ombrel
