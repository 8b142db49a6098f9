// The community's views in the wired library window over the live model: the top bar's
// community button opens its panel, the report-games sheet sends a Steam game's verdict to
// the players' list and opens the short report for any other game, and a came-true note shows
// once over the library until it is dismissed.
#include "app/workspace.h"
#include "community/player_reports.h"
#include "live_library.h"
#include "support/community_service.h"
#include "play/run_report_centre.h"
#include "support/qt/child_views.h"
#include "ui/community/came_true_card.h"
#include "ui/community/community_panel.h"
#include "ui/community/report_games_sheet.h"
#include "ui/game/run_report_sheet.h"
#include "ui/kit/button_styles.h"
#include "ui/library/top_bar.h"

namespace ombrel {
namespace {

// A report service that takes every report at once.
class AcceptingReports final : public PlayerReports {
 public:
  bool canSend() const override { return true; }
  bool canSendLogs() const override { return false; }
  // The report is recorded before `done` runs, and `done` runs before `send` returns, so a caller
  // has its outcome within the same call and can already find the report in `sent`.
  void send(const PlayerReportPayload& payload, std::function<void(Outcome)> done) override {
    sent.push_back(payload.report);
    done(Sent{});
  }
  // The log package is ignored: the report itself counts as sent while the logs come back as
  // `notSent`. Both overloads add to `sent`, so its size counts reports whichever way they went.
  void send(const PlayerReportPayload& payload, const ReportLogs::Package&,
            std::function<void(Outcome, std::optional<LogsOutcome>)> done) override {
    sent.push_back(payload.report);
    done(Sent{}, LogsOutcome::notSent);
  }
  void refreshBoard(bool, const Date&, std::function<void()> done) override {
    ++refreshes;
    done();
  }
  std::vector<RunReport> sent;
  int refreshes = 0;
};

// The vote's notes that came true; dismissing one drops it.
class NotesVote final : public VoteModelStandIn {
 public:
  std::vector<VoteCameTrue> notes;
  std::vector<std::function<void()>> listeners;
  std::vector<VoteCameTrue> cameTrueNotes() const override { return notes; }
  void dismissCameTrue(const VoteCameTrue& note) override {
    // Notes are matched by `appID` alone, so every note for that game goes at once. The listeners
    // run after the erase and therefore read the shortened list.
    std::erase_if(notes, [&](const VoteCameTrue& each) { return each.appID == note.appID; });
    for (const auto& listener : listeners) listener();
  }
  void onChange(std::function<void()> changed) override { listeners.push_back(std::move(changed)); }
};

class CommunityWindowTest : public testing::LiveLibrary {
 protected:
  // Starts the window over two games, the first with Steam app ID 570. The library is written
  // before `start`, and the play times are set before `publishView` so the published view includes
  // them. With no `vote`, the port keeps what the setup already holds.
  void startWith(std::shared_ptr<VoteModel> vote = nullptr) {
    writeGames(2);
    // Game 0 is a Steam game, so its verdicts go to the players' list.
    LibraryStore::shared()->update([](LibraryFile& file) { file.entries[0].steamAppID = 570; });
    LibraryStore::shared()->flush();
    start({.adjust = [this, vote](ModelSetup& setup) {
      setup.ports.runReports = centre;
      if (vote) setup.ports.vote = vote;
    }});
    // Set once the model exists. A test that wants another report service replaces it after
    // `startWith` and before it opens the sheet.
    model->reportList = reports;
    Playtime played;
    // g0 has both the longer play time (1800 s against 600 s) and the later last play, and the
    // tests rely on it being the sheet's first row.
    played.seconds = {{"g0", 1800}, {"g1", 600}};
    played.lastPlayed = {{"g0", Date{800000000}}, {"g1", Date{700000000}}};
    model->playtime.set(played);
    publishView();
  }
  // Serves the queues first, so a view opened or closed by the step before is settled. Null means
  // no visible view of that name, which lets a test also check that one has gone.
  template <class View>
  View* shown(const char* name) {
    serve();
    if (!window) return nullptr;
    for (View* view : testing::childViews<View>(*window, name))
      if (view->isVisible()) return view;
    return nullptr;
  }
  // Null when the row has no button for `verdict`; the tests click the result directly, so they
  // ask only for verdicts the row offers.
  static VerdictButton* verdictOf(ReportGameRow* row, RunVerdict verdict) {
    for (VerdictButton* button : row->buttons())
      if (button->verdict() == verdict) return button;
    return nullptr;
  }

  // Made before `start`, which hands this same centre to the model's ports, so a test reads here
  // the reports the window stored.
  std::shared_ptr<LiveRunReportCenter> centre = LiveRunReportCenter::make({});
  std::shared_ptr<AcceptingReports> reports = std::make_shared<AcceptingReports>();
};

TEST_F(CommunityWindowTest, TheReportSheetSendsASteamGamesVerdictAndOpensTheShortReportForOthers) {
  startWith();
  libraryRoot()->ui().show(LibraryUIState::Sheet{LibraryUIState::Sheet::ReportGames{}});
  auto* sheet = shown<ReportGamesSheet>("reportGamesSheet");
  ASSERT_NE(sheet, nullptr) << "Report Your Games opens the sheet";
  EXPECT_TRUE(serveUntil([&] { return reports->refreshes > 0; })) << "the board is refreshed";
  ASSERT_EQ(sheet->rows().size(), 2u);
  ReportGameRow* steam = sheet->rows()[0];
  EXPECT_EQ(steam->gameID(), "g0");
  verdictOf(steam, RunVerdict::great)->click();
  ASSERT_TRUE(serveUntil([&] { return !reports->sent.empty(); })) << "the verdict goes out";
  EXPECT_EQ(reports->sent[0].verdict, RunVerdict::great);
  EXPECT_EQ(reports->sent[0].context.gameID, "g0");
  ASSERT_EQ(centre->reports().size(), 1u) << "and is the game's stored report";
  EXPECT_EQ(centre->reports()[0].verdict, RunVerdict::great);
  publishView();
  // The sheet and its rows are looked up again after the publish, so nothing rests on pointers
  // taken before it.
  sheet = shown<ReportGamesSheet>("reportGamesSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(verdictOf(sheet->rows()[0], RunVerdict::great)->current());

  ReportGameRow* local = sheet->rows()[1];
  EXPECT_EQ(local->gameID(), "g1");
  EXPECT_TRUE(local->statusText()->text().ends_with("Reports go by e-mail"));
  verdictOf(local, RunVerdict::playable)->click();
  auto* report = shown<RunReportSheet>("runReportSheet");
  ASSERT_NE(report, nullptr) << "a game off the list opens the short report";
  EXPECT_EQ(report->verdict(), RunVerdict::playable);
  // Still the one report from g0: tapping a verdict for g1 opened the short report and sent
  // nothing.
  EXPECT_EQ(reports->sent.size(), 1u);
}

TEST_F(CommunityWindowTest, AVerdictTappedInTheSheetReachesTheService) {
  testing::LoopbackCommunityService service;
  service.answer("/v1/report", {.status = 200, .body = R"({"game":{"appID":570,"great":1}})"});
  startWith();
  auto live = std::make_shared<LivePlayerReports>(LivePlayerReports::Service::live(service.link()),
                                                  false, std::nullopt, main);
  model->reportList = live;
  libraryRoot()->ui().show(LibraryUIState::Sheet{LibraryUIState::Sheet::ReportGames{}});
  auto* sheet = shown<ReportGamesSheet>("reportGamesSheet");
  ASSERT_NE(sheet, nullptr);
  ASSERT_FALSE(sheet->rows().empty());
  verdictOf(sheet->rows()[0], RunVerdict::problems)->click();
  ASSERT_TRUE(serveUntil([&] { return service.count("/v1/report") == 1; }));
  // The request being counted only shows that it arrived. The reply is handled later, so the
  // thanks are waited for separately, and are empty until there is something to show.
  EXPECT_TRUE(serveUntil([&] {
    return live->thanks() && live->thanks()->phase == PlayerReports::Thanks::Phase::sent;
  })) << "the service took it";
  // 570 is the app ID `startWith` gave game 0, so the request names the game that was tapped.
  EXPECT_NE(service.requests("/v1/report")[0].body.find("570"), std::string::npos);
  ASSERT_EQ(centre->reports().size(), 1u);
  EXPECT_EQ(centre->reports()[0].verdict, RunVerdict::problems);
}

TEST_F(CommunityWindowTest, ACameTrueNoteShowsOnceAndShowGameTakesThePlayerToIt) {
  auto vote = std::make_shared<NotesVote>();
  // The note carries game 0's app ID, which ties it to g0, the selection expected after the click.
  vote->notes = {{570, "Game 0", std::string("1.2")}};
  startWith(vote);
  auto* slot = shown<VoteCameTrueSlot>("voteCameTrueSlot");
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->card(), nullptr);
  EXPECT_EQ(slot->announcements().size(), 1u);
  slot->card()->showButton()->click();
  serve();
  EXPECT_TRUE(vote->notes.empty());
  EXPECT_EQ(selected(), "g0");
  EXPECT_EQ(shown<VoteCameTrueSlot>("voteCameTrueSlot"), nullptr);
}

TEST_F(CommunityWindowTest, TheTopBarsCommunityButtonOpensThePanelWhoseSupportButtonWritesAMail) {
  // Asked from the model's worker.
  std::mutex lock;
  std::vector<std::string> opened;
  Workspace::setOpener([&](const std::string& url) {
    std::scoped_lock guard(lock);
    opened.push_back(url);
    return true;
  });
  const auto openedNow = [&] {
    std::scoped_lock guard(lock);
    // A copy made under the lock, so the checks can look at it while the worker may still add to
    // the original.
    return opened;
  };
  startWith();
  auto* button = shown<CommunityButton>("communityButton");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->labeled()) << "the bar has room for its word";
  EXPECT_TRUE(testing::savePicture(*window, "community-window"));
  // The word goes as soon as the bar folds anything.
  auto* bar = dynamic_cast<TopBar*>(libraryRoot()->topBar());
  ASSERT_NE(bar, nullptr);
  for (int width : {1060, 1280, 1600}) {
    SCOPED_TRACE(width);
    window->resize(width, 800);
    serve();
    // The word is compared with the bar's own density at each width, so the test fixes no width at
    // which folding starts; the button itself must stay visible at all three.
    EXPECT_EQ(button->labeled(), bar->density() == TopBar::Density::full);
    EXPECT_TRUE(button->button()->isVisible());
  }
  button->button()->click();
  serve();
  ASSERT_TRUE(button->showing());
  ASSERT_NE(button->panel(), nullptr);
  EXPECT_TRUE(button->panel()->isVisible());
  button->panel()->supportButton()->click();
  EXPECT_FALSE(button->showing());
  // The panel closes within the click, but the address is opened from a worker, so it has to be
  // waited for.
  ASSERT_TRUE(serveUntil([&] { return !openedNow().empty(); }));
  ASSERT_EQ(openedNow().size(), 1u);
  EXPECT_TRUE(openedNow()[0].starts_with("mailto:")) << openedNow()[0];
  // The opener refers to this test's own `lock` and `opened`, so it is replaced before they go out
  // of scope.
  Workspace::setOpener({});
}

}  // namespace
}  // namespace ombrel
