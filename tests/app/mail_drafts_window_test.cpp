// Every place that writes a mail, pressed in the library window over the live model as the app
// wires it, with a stand-in xdg-open: one that exits 4, as it does on a desktop with no mail
// app, brings the card that says so with the support address and the draft to copy, and a run
// report is not noted as mailed; one whose mail app took the draft brings no card, and the
// report is noted as mailed.
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/live_library.h"
#include "base/brand.h"
#include "model/mail_draft.h"
#include "play/run_report_centre.h"
#include "support/qt/child_views.h"
#include "support/stand_in_opener.h"
#include "ui/community/community_panel.h"
#include "ui/game/run_report_sheet.h"
#include "ui/kit/button_styles.h"

namespace ombrel {
namespace {

using testing::StandInOpener;

class MailDraftsWindowTest;

struct Site {
  std::string name;
  std::function<void(MailDraftsWindowTest&)> press;
  // The run report's: whether it is noted as mailed is checked too.
  bool report = false;
};

class MailDraftsWindowTest
    : public testing::LiveLibrary,
      public ::testing::WithParamInterface<std::tuple<Site, StandInOpener::Kind>> {
 protected:
  void SetUp() override {
    writeGames(1);
    start({.adjust = [this](ModelSetup& setup) { setup.ports.runReports = centre; }});
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    model->select("g0");
    publishView();
  }

 public:
  static void helpMenu(MailDraftsWindowTest& test) {
    QAction* item = test.menuItem(QStringLiteral("Help"), QString::fromUtf8("Contact Support…"));
    ASSERT_NE(item, nullptr);
    item->trigger();
  }

  static void communityPanel(MailDraftsWindowTest& test) {
    CommunityButton* button = nullptr;
    for (CommunityButton* shown : testing::childViews<CommunityButton>(*test.window, "communityButton"))
      if (shown->isVisible()) button = shown;
    ASSERT_NE(button, nullptr);
    button->button()->click();
    test.serve();
    ASSERT_NE(button->panel(), nullptr);
    button->panel()->supportButton()->click();
  }

  // A play of twenty minutes, then the full report of it and its Send by Email….
  static void runReport(MailDraftsWindowTest& test) {
    const Date began{800000000};
    test.model->beginRunSession("g0", began);
    test.model->recordRun("g0", began, began.adding(1200), false, false);
    test.publishView();
    test.libraryRoot()->ui().show(LibraryUIState::Sheet{
        LibraryUIState::Sheet::RunReport{"g0", RunVerdict::playable, "Slow in town.", false}});
    test.serve();
    RunReportSheet* sheet = nullptr;
    for (RunReportSheet* shown : testing::childViews<RunReportSheet>(*test.window, "runReportSheet"))
      if (shown->isVisible()) sheet = shown;
    ASSERT_NE(sheet, nullptr);
    // A game off the players' list: the main button is Send by Email….
    sheet->mainButton()->click();
  }

 protected:
  std::vector<Issue> notOpened() const {
    std::vector<Issue> found;
    for (const Issue& issue : model->tasks->issues)
      if (issue.id.starts_with("notOpened@")) found.push_back(issue);
    return found;
  }

  std::shared_ptr<LiveRunReportCenter> centre = LiveRunReportCenter::make({});
};

TEST_P(MailDraftsWindowTest, NoMailAppSaysSoWithTheDraftAndOnlyATakenMailIsNotedAsMailed) {
  const auto& [site, kind] = GetParam();
  const StandInOpener opener(kind);
  site.press(*this);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(serveUntil([&] { return !opener.targets().empty(); })) << "xdg-open was asked";
  ASSERT_TRUE(serveUntil([&] { return model->busyWorkers() == 0; })) << "its answer came";
  serve();
  const std::string asked = opener.targets().front();
  const std::optional<MailDraft> draft = MailDraft::of(asked);
  ASSERT_TRUE(draft) << asked;
  EXPECT_EQ(draft->address, Brand::supportAddress);

  std::optional<RunReport> report;
  if (site.report) {
    ASSERT_EQ(centre->reports().size(), 1u) << "the report is saved whatever the mail app does";
    report = centre->reports().front();
    EXPECT_EQ(report->note, "Slow in town.");
  }
  if (kind == StandInOpener::Kind::opens) {
    EXPECT_TRUE(notOpened().empty());
    if (report) {
      EXPECT_TRUE(report->mailed) << "the mail app took it";
    }
    return;
  }
  const std::vector<Issue> cards = notOpened();
  ASSERT_EQ(cards.size(), 1u) << "nothing opened, and the player is told";
  const Issue& card = cards.front();
  EXPECT_EQ(card.title, "No mail app opened");
  EXPECT_EQ(card.message, std::string("Write to ") + Brand::supportAddress +
                              " from your e-mail: Copy Draft puts the draft on the clipboard.");
  EXPECT_EQ(card.recovery.kind, Recovery::Kind::copyDraft);
  EXPECT_EQ(card.recovery.path, draft->text()) << "the draft asked for, to copy";
  EXPECT_TRUE(card.recovery.path->starts_with(std::string("To: ") + Brand::supportAddress + "\n"));
  if (report) {
    EXPECT_FALSE(report->mailed) << "no mail app took it, so it was not mailed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachPlace, MailDraftsWindowTest,
    ::testing::Combine(
        ::testing::Values(Site{"HelpMenuContactSupport", &MailDraftsWindowTest::helpMenu},
                          Site{"CommunityContactSupport", &MailDraftsWindowTest::communityPanel},
                          Site{"RunReportSendByEmail", &MailDraftsWindowTest::runReport, true}),
        ::testing::Values(StandInOpener::Kind::noProgram, StandInOpener::Kind::opens)),
    [](const ::testing::TestParamInfo<MailDraftsWindowTest::ParamType>& param) {
      return std::get<0>(param.param).name +
             (std::get<1>(param.param) == StandInOpener::Kind::opens ? "_MailAppTakesIt"
                                                                    : "_NoMailApp");
    });

}  // namespace
}  // namespace ombrel
