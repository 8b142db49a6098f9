// The Help window searches its topics offline, opens a topic by id and refuses an unknown
// one, and lets topic links reach only a settings row or an https page; the inline Markdown
// renderer keeps what it does not know as typed and never makes a link of another scheme.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/settings/help_window.h"
#include "ui/kit/inline_markdown.h"

namespace ombrel {
namespace {

HelpCatalog catalog() {
  HelpTopic start{.id = "ready-to-play", .code = {}, .group = "basics", .title = "Ready to play",
                  .summary = "What the check looks at.", .what = "It checks **before** a game.",
                  .fix = "Turn it off in [Settings](ombrel://settings/readyCheck).", .write = {},
                  .keywords = {"check"}, .actions = {}, .webURL = "https://example.org/help/x/"};
  HelpTopic crash{.id = "gameDidntStart", .code = IssueCode::gameDidntStart, .group = "starting",
                  .title = "The game didn't start", .summary = "No window appeared.",
                  .what = "Its processes ended.", .fix = "Export diagnostics.",
                  .write = "When it still won't start.", .keywords = {"launch"}, .actions = {},
                  .webURL = ""};
  HelpCatalog made;
  made.groups = {{"basics", "Basics", {start}}, {"starting", "Starting games", {crash}}};
  return made;
}

class HelpWindowTest : public ::testing::Test {
 protected:
  HelpWindowTest() { testing::qtApp(); }
  std::unique_ptr<HelpWindow> window() {
    return std::make_unique<HelpWindow>(HelpWindow::Inputs{
        .catalog = catalog(),
        .perform = [this](const HelpAction& action) { performed.push_back(action); },
        .openURL = [this](const std::string& url) { opened.push_back(url); },
    });
  }
  std::vector<HelpAction> performed;
  std::vector<std::string> opened;
};

TEST_F(HelpWindowTest, SearchesOfflineAndOpensTheFirstResult) {
  auto help = window();
  EXPECT_EQ(help->listedTopics(), (std::vector<std::string>{"ready-to-play", "gameDidntStart"}));
  EXPECT_EQ(help->resultLine(), "");
  help->searchField()->setText("launch");
  EXPECT_EQ(help->listedTopics(), std::vector<std::string>{"gameDidntStart"});
  EXPECT_EQ(help->resultLine(), "1 topic");
  QTest::keyClick(help->searchField(), Qt::Key_Return);
  EXPECT_EQ(help->topicID(), "gameDidntStart");
  help->resize(820, 580);
  testing::savePicture(*help, "help-search");
  help->searchField()->setText("zebra");
  EXPECT_TRUE(help->listedTopics().empty());
  EXPECT_EQ(help->resultLine(), "Nothing in Help matches “zebra”.");
  EXPECT_FALSE(help->openFirstResult());
  // Escape clears a typed search.
  QTest::keyClick(help->searchField(), Qt::Key_Escape);
  EXPECT_TRUE(help->searchField()->text().isEmpty());
  EXPECT_EQ(help->listedTopics().size(), 2u);
}

TEST_F(HelpWindowTest, ATopicWinsOverAQueryAndAnUnknownIdLeavesThePage) {
  auto help = window();
  help->resize(820, 580);
  testing::savePicture(*help, "help");
  help->open("ready-to-play", std::string("launch"));
  EXPECT_EQ(help->topicID(), "ready-to-play");
  testing::savePicture(*help, "help-topic");
  EXPECT_FALSE(help->openTopic("nothing-like-it"));
  EXPECT_EQ(help->topicID(), "ready-to-play");
  help->open(std::nullopt, std::string("check"));
  EXPECT_FALSE(help->topicID());
  EXPECT_EQ(help->searchField()->text(), "check");
  const auto issue = HelpWindow::sections(*help->catalog().topic("gameDidntStart"));
  ASSERT_EQ(issue.size(), 3u);
  EXPECT_EQ(issue[0].first, "What happened");
  EXPECT_EQ(issue[2].first, "When to write to us");
  EXPECT_EQ(HelpWindow::sections(*help->catalog().topic("ready-to-play"))[0].first,
            "What it does");
}

TEST_F(HelpWindowTest, LinksReachOnlyASettingsRowOrAnHttpsPage) {
  auto help = window();
  EXPECT_TRUE(help->handleLink("ombrel://settings/debugLogging"));
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed[0],
            HelpAction{HelpAction::Setting{SettingLink::settings(SettingsRow::debugLogging)}});
  EXPECT_TRUE(help->handleLink("https://example.org/page"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/page"});
  for (const char* refused : {"ombrel://play?game=x&k=y", "file:///etc/passwd", "http://a.b/",
                              "ombrel://settings/nothing", "javascript:alert(1)"}) {
    EXPECT_FALSE(help->handleLink(refused)) << refused;
  }
  EXPECT_EQ(performed.size(), 1u);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(HelpWindowTest, ASearchWithoutResultsOffersTheSiteAndTheWindowSaysWhenItShows) {
  auto help = window();
  help->searchField()->setText("zebra");
  auto* web = help->findChild<QAbstractButton*>(QStringLiteral("openHelpOnSite"));
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->text().toStdString(), "Open Help on " + HelpWindow::siteName());
  web->click();
  EXPECT_EQ(opened, std::vector<std::string>{Brand::supportPage()});

  EXPECT_FALSE(HelpWindow::isShowing());
  help->show();
  EXPECT_TRUE(HelpWindow::isShowing());
  // With no topic open the search field takes the keys.
  EXPECT_TRUE(help->searchField()->hasFocus() || !help->isActiveWindow());
  help->hide();
  EXPECT_FALSE(HelpWindow::isShowing());
}

TEST(HelpTopicLeadTest, TheSummaryShowsOnlyWhenItAddsSomething) {
  HelpTopic topic;
  topic.summary = "  Why it stops.\n";
  EXPECT_EQ(HelpWindow::lead(topic), "Why it stops.");
  topic.what = "Why it stops.";
  EXPECT_EQ(HelpWindow::lead(topic), std::nullopt);
  topic.what.reset();
  topic.summary = " \n ";
  EXPECT_EQ(HelpWindow::lead(topic), std::nullopt);
  EXPECT_FALSE(HelpWindow::siteName().empty());
}

TEST(InlineMarkdownTest, MarksBecomeRunsAndTheRestStaysAsTyped) {
  using Runs = std::vector<InlineRun>;
  EXPECT_EQ(InlineMarkdown::parse("a **b** c"),
            (Runs{{"a ", false, false, false, {}}, {"b", true, false, false, {}},
                  {" c", false, false, false, {}}}));
  EXPECT_EQ(InlineMarkdown::parse("use `wine64` *now*"),
            (Runs{{"use ", false, false, false, {}}, {"wine64", false, false, true, {}},
                  {" ", false, false, false, {}}, {"now", false, true, false, {}}}));
  EXPECT_EQ(InlineMarkdown::parse("[Open](https://a.example/x)"),
            (Runs{{"Open", false, false, false, std::string("https://a.example/x")}}));
  // A link elsewhere shows its text alone.
  EXPECT_EQ(InlineMarkdown::parse("[run](ombrel://play?game=1)"),
            (Runs{{"run", false, false, false, {}}}));
  // As typed: list marks, two spaces, line breaks, snake_case, "<img>", a lone star.
  for (const char* kept : {"- item\n- two  spaces", "snake_case_name", "<img src=\"file:///x\">",
                           "5 * 3 = 15", "# not a heading"}) {
    const Runs runs = InlineMarkdown::parse(kept);
    ASSERT_EQ(runs.size(), 1u) << kept;
    EXPECT_EQ(runs[0].text, kept);
    EXPECT_FALSE(runs[0].link);
  }
  // Unclosed marks and bad UTF-8 show the text unchanged.
  for (const char* unread : {"**open", "[text](https://x", "`code", "bad \xff byte"}) {
    EXPECT_EQ(InlineMarkdown::parse(unread), (Runs{{unread, false, false, false, {}}})) << unread;
  }
}

}  // namespace
}  // namespace ombrel
