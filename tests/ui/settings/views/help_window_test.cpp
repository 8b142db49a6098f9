// The Help window searches its topics offline, opens a topic by id and refuses an unknown
// one, and lets topic links reach only a settings row or an https page; the inline Markdown
// renderer keeps what it does not know as typed and never makes a link of another scheme.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/settings/help_window.h"
#include "ui/kit/environment.h"
#include "ui/kit/inline_markdown.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// Builds small fixed catalogues, drives a help window through them and checks what it lists, opens
// and hands out. The fixture's two callbacks append to vectors, so a test reads the effect of a
// link or button there and nothing leaves the process; tests that need neither pass empty
// callbacks. The topic texts carry the search expectations: "launch" is only a keyword of the
// second topic, while "check" occurs only in the first until the larger catalogue adds another
// topic with it. The last tests call static helpers and the Markdown parser without a window.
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

// Creates the Qt application before a test body can build a widget, and collects what the window
// asks its owner to do.
class HelpWindowTest : public ::testing::Test {
 protected:
  HelpWindowTest() { testing::qtApp(); }
  // The callbacks capture the fixture, so the window must not outlive it; each test keeps the
  // window in a local, which is destroyed before the fixture's members.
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
  // The word appears in no title, summary or body, so this result can come only from the topic's
  // keywords.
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
  // With nothing listed there is no first result to open, and the call reports that by returning
  // false.
  EXPECT_FALSE(help->openFirstResult());
  // Escape clears a typed search.
  QTest::keyClick(help->searchField(), Qt::Key_Escape);
  EXPECT_TRUE(help->searchField()->text().isEmpty());
  EXPECT_EQ(help->listedTopics().size(), 2u);
}

// The window's and the start page's title are the app's words, in the player's language.
TEST_F(HelpWindowTest, TheTitleIsInThePlayersLanguage) {
  // Comes before the window is built, so that its texts are looked up while the table returns them
  // in brackets. A title that bypassed the table would lack the brackets and fail below.
  const auto bracketed = testing::bracketed();
  auto help = window();
  const QString title = QString::fromStdString("[" + std::string(Brand::name) + " Help]");
  EXPECT_EQ(help->windowTitle(), title);
  // A search without a name takes the first label Qt finds, so this relies on the start page's
  // heading being that label.
  const auto* heading = help->findChild<QLabel*>();
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(), title);
}

TEST_F(HelpWindowTest, ATopicWinsOverAQueryAndAnUnknownIdLeavesThePage) {
  auto help = window();
  help->resize(820, 580);
  testing::savePicture(*help, "help");
  // Both a topic and a query are given: the topic must open, though "launch" by itself would find
  // the other one.
  help->open("ready-to-play", std::string("launch"));
  EXPECT_EQ(help->topicID(), "ready-to-play");
  testing::savePicture(*help, "help-topic");
  EXPECT_FALSE(help->openTopic("nothing-like-it"));
  EXPECT_EQ(help->topicID(), "ready-to-play");
  // Without a topic the query takes over: the page opened above is closed, so the id is empty, and
  // the field holds the query.
  help->open(std::nullopt, std::string("check"));
  EXPECT_FALSE(help->topicID());
  EXPECT_EQ(help->searchField()->text(), "check");
  // Each section pairs a heading with its text. This topic has what, fix and write filled in and
  // gives three sections; the first heading differs between a topic with an issue code and one
  // without.
  const auto issue = HelpWindow::sections(*help->catalog().topic("gameDidntStart"));
  ASSERT_EQ(issue.size(), 3u);
  EXPECT_EQ(issue[0].first, "What happened");
  EXPECT_EQ(issue[2].first, "When to write to us");
  EXPECT_EQ(HelpWindow::sections(*help->catalog().topic("ready-to-play"))[0].first,
            "What it does");
}

// The rule above the web link is the hairline of the window's contrast, following a change of
// it, 32 points under what comes before it and 12 above the link.
TEST_F(HelpWindowTest, TheTopicsDividerFollowsTheContrastAndKeepsItsRoom) {
  auto help = window();
  help->resize(820, 900);
  help->open("ready-to-play", std::nullopt);
  // The positions measured below exist only once the window has been shown and the pending layout
  // events have run.
  help->show();
  QCoreApplication::processEvents();
  auto* divider = help->findChild<QWidget*>(QStringLiteral("helpDivider"));
  auto* web = help->findChild<QAbstractButton*>(QStringLiteral("openOnSite"));
  ASSERT_NE(divider, nullptr);
  ASSERT_NE(web, nullptr);
  // Ends on false again, so a rule that brightens with the contrast but never returns to its
  // normal colour fails as well.
  for (const bool contrast : {false, true, false}) {
    Environment environment;
    environment.systemHighContrast = contrast;
    Environment::provide(help.get(), environment);
    QCoreApplication::processEvents();
    EXPECT_EQ(divider->palette().color(QPalette::Window), qColor(Color::hairline(false, contrast)))
        << contrast;
  }
  EXPECT_EQ(divider->height(), 1);
  // What the page shows just above the rule.
  int above = -1;
  // Finds the lowest bottom edge among the visible siblings that end above the rule. Hidden ones
  // take no room on the page and are skipped; -1 left over means that nothing was found.
  for (QWidget* sibling : divider->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (sibling == divider || !sibling->isVisible()) continue;
    if (sibling->geometry().bottom() < divider->geometry().top())
      above = std::max(above, sibling->geometry().bottom());
  }
  ASSERT_GE(above, 0);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. A sibling ending at row
  // 199 leaves row 200 free, so the rule belongs at 232; being one pixel high it ends there too,
  // and the link starts at 233 + 12 = 245.
  EXPECT_EQ(divider->geometry().top() - (above + 1), 32);
  // Geometry is relative to the parent widget, so this comparison holds only while the link and
  // the rule share one parent.
  EXPECT_EQ(web->geometry().top() - (divider->geometry().bottom() + 1), 12);
}

TEST_F(HelpWindowTest, LinksReachOnlyASettingsRowOrAnHttpsPage) {
  auto help = window();
  EXPECT_TRUE(help->handleLink("ombrel://settings/debugLogging"));
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed[0],
            HelpAction{HelpAction::Setting{SettingLink::settings(SettingsRow::debugLogging)}});
  EXPECT_TRUE(help->handleLink("https://example.org/page"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/page"});
  // A refused link returns false and reaches neither callback, which the unchanged counts after
  // the loop confirm. The fourth has the accepted scheme and path start but names no settings row,
  // so a check of the prefix alone would let it through.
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

  // The window already exists here, so this shows that being built does not count as showing; only
  // show() and hide() change the answer.
  EXPECT_FALSE(HelpWindow::isShowing());
  help->show();
  EXPECT_TRUE(HelpWindow::isShowing());
  // With no topic open the search field takes the keys.
  EXPECT_TRUE(help->searchField()->hasFocus() || !help->isActiveWindow());
  help->hide();
  EXPECT_FALSE(HelpWindow::isShowing());
}

// A catalogue with two topics that share a word in different groups, for the result rows.
HelpCatalog twoGroupCatalog() {
  HelpCatalog made = catalog();
  HelpTopic steam{.id = "steam-check", .code = {}, .group = "starting",
                  .title = "Steam checks its files before every start", .summary = "",
                  .what = {}, .fix = {}, .write = {}, .keywords = {}, .actions = {},
                  .webURL = ""};
  // Index 1 is the "starting" group, matching the group id written in the topic.
  made.groups[1].topics.push_back(steam);
  return made;
}

// Gives one entry per row in display order, with "-" for a row without a group line, so a missing
// line can't pass for an empty one.
std::vector<std::string> detailsOf(HelpWindow& help) {
  std::vector<std::string> details;
  for (HelpTopicRow* row : help.rows())
    details.push_back(row->detailText() ? row->detailText()->text() : "-");
  return details;
}

std::string captionText(HelpWindow& help, const char* name) {
  const auto* line = help.findChild<QLabel*>(QString::fromLatin1(name));
  // Asks for the label's own hidden flag, because isVisible() is false for every child of a window
  // that isn't shown. A missing label and a hidden one both read as an empty string.
  return line && !line->isHidden() ? line->text().toStdString() : std::string();
}

TEST_F(HelpWindowTest, SearchRowsNameTheirGroupUnderTheTitleAndTheListOnlyTitles) {
  auto help = std::make_unique<HelpWindow>(HelpWindow::Inputs{.catalog = twoGroupCatalog(), .perform = {}, .openURL = {}});
  help->resize(820, 580);
  struct Case {
    const char* query;
    std::vector<std::string> ids;
    // The group line of each row, "-" for none.
    std::vector<std::string> details;
    std::string count;
    std::string nothing;
  };
  // For "check" the added topic comes first although the catalogue lists it last: it has the word
  // in its title, the other topic only outside its title. The padded "zebra" query shows that the
  // sentence quotes the search without its outer spaces.
  const Case cases[] = {
      {"", {"ready-to-play", "gameDidntStart", "steam-check"}, {"-", "-", "-"}, "", ""},
      // Spaces alone are no search: the grouped list stays.
      {"   ", {"ready-to-play", "gameDidntStart", "steam-check"}, {"-", "-", "-"}, "", ""},
      {"launch", {"gameDidntStart"}, {"Starting games"}, "1 topic", ""},
      {"check", {"steam-check", "ready-to-play"}, {"Starting games", "Basics"}, "2 topics", ""},
      {"  zebra ", {}, {}, "", "Nothing in Help matches “zebra”."},
      // Punctuation alone is a search without words.
      {"?!", {}, {}, "", "Nothing in Help matches “?!”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("query \"") + c.query + "\"");
    help->searchField()->setText(QString::fromUtf8(c.query));
    EXPECT_EQ(help->listedTopics(), c.ids);
    // Reads the ids from the row widgets themselves, apart from what listedTopics() reports. Each
    // object name is a six-character prefix followed by the topic id; a name shorter than six
    // would make substr throw.
    std::vector<std::string> rowIDs;
    for (HelpTopicRow* row : help->rows())
      rowIDs.push_back(row->objectName().toStdString().substr(6));
    EXPECT_EQ(rowIDs, c.ids);
    EXPECT_EQ(detailsOf(*help), c.details);
    EXPECT_EQ(captionText(*help, "resultCount"), c.count);
    auto* nothing = help->findChild<QWidget*>(QStringLiteral("noResult"));
    // Existence counts here, not visibility: a hidden widget would still be found. No events run
    // inside the loop, so the old one must have left the window's tree by the time setText()
    // returns.
    EXPECT_EQ(nothing != nullptr, !c.nothing.empty());
    if (nothing) {
      const auto* sentence = nothing->findChild<QLabel*>();
      ASSERT_NE(sentence, nullptr);
      EXPECT_EQ(sentence->text().toStdString(), c.nothing);
      EXPECT_NE(nothing->findChild<QAbstractButton*>(QStringLiteral("openHelpOnSite")), nullptr);
    }
    // Group headers head the list only while not searching.
    EXPECT_EQ(help->findChild<QLabel*>(QStringLiteral("groupHeader")) != nullptr,
              c.count.empty() && c.nothing.empty());
    // The clear button shows for any typed text, spaces too.
    EXPECT_EQ(help->searchCapsule()->clearButton()->isVisibleTo(help.get()), *c.query != '\0');
  }
  help->searchField()->setText("check");
  testing::savePicture(*help, "help-search-groups");
}

TEST_F(HelpWindowTest, AResultRowKeepsTheSearchWhenClickedAndATitleWrapsRatherThanBeingCut) {
  auto help = std::make_unique<HelpWindow>(HelpWindow::Inputs{.catalog = twoGroupCatalog(), .perform = {}, .openURL = {}});
  help->resize(820, 580);
  help->show();
  help->searchField()->setText("check");
  // Stops the test here if the count is wrong, as the rows are indexed below.
  ASSERT_EQ(help->rows().size(), 2u);
  help->rows()[0]->click();
  EXPECT_EQ(help->topicID(), "steam-check");
  EXPECT_EQ(help->searchField()->text(), "check");
  EXPECT_EQ(help->listedTopics(), (std::vector<std::string>{"steam-check", "ready-to-play"}));
  std::vector<bool> selected;
  for (HelpTopicRow* row : help->rows()) selected.push_back(row->selected());
  EXPECT_EQ(selected, (std::vector<bool>{true, false}));
  QCoreApplication::processEvents();
  // The long title takes two lines inside the sidebar, and the group line stays whole under it.
  HelpTopicRow* row = help->rows()[0];
  EXPECT_LE(row->geometry().right(), 264);
  TextBlock* title = row->titleText();
  EXPECT_GT(title->lineCount(title->width()), 1);
  // The label must be at least as high as its wrapped text needs at this width; anything less
  // would cut the second line.
  EXPECT_GE(title->height(), title->heightForWidth(title->width()));
  ASSERT_NE(row->detailText(), nullptr);
  EXPECT_GE(row->detailText()->y(), title->geometry().bottom());
  EXPECT_LE(row->detailText()->geometry().bottom(), row->height());
  // Clearing the search from the capsule's button brings back the grouped list.
  help->searchCapsule()->clearButton()->click();
  EXPECT_TRUE(help->searchField()->text().isEmpty());
  EXPECT_EQ(help->listedTopics().size(), 3u);
  EXPECT_EQ(help->topicID(), "steam-check");
  help->hide();
}

TEST_F(HelpWindowTest, TheCapsulesBorderBrightensWhileTheFieldHasTheKeys) {
  auto help = window();
  help->show();
  HelpSearchField* capsule = help->searchCapsule();
  EXPECT_EQ(capsule->height(), HelpSearchField::fieldHeight);
  // With no topic open the field takes the keys when the window shows. Opening a topic and moving
  // the focus to the window itself gives the resting border something to be checked against.
  help->open("ready-to-play", std::nullopt);
  help->setFocus();
  ASSERT_FALSE(help->searchField()->hasFocus());
  EXPECT_EQ(capsule->borderColor(), qColor(Color::hairline(true, false)));
  help->searchField()->setFocus();
  // A window that the platform does not activate can't give its field the focus, so the brighter
  // border is compared only where the focus really arrived.
  if (help->searchField()->hasFocus()) {
    EXPECT_EQ(capsule->borderColor(), qColor(Brand::creamColor, 0.35));
  }
  // The text field draws no frame or ground of its own inside the capsule.
  EXPECT_FALSE(help->searchField()->hasFrame());
  EXPECT_EQ(help->searchField()->palette().color(QPalette::Base).alpha(), 0);
  help->hide();
}

// The summary is trimmed before it is compared: "  Why it stops.\n" becomes "Why it stops." and
// then equals the topic's own text, so no lead is shown. A summary of blanks alone gives none
// either.
TEST(HelpTopicLeadTest, TheSummaryShowsOnlyWhenItAddsSomething) {
  HelpTopic topic;
  topic.summary = "  Why it stops.\n";
  EXPECT_EQ(HelpWindow::lead(topic), "Why it stops.");
  topic.what = "Why it stops.";
  EXPECT_EQ(HelpWindow::lead(topic), std::nullopt);
  // Removes the text that caused the previous empty result, so the next one can come only from the
  // blank summary.
  topic.what.reset();
  topic.summary = " \n ";
  EXPECT_EQ(HelpWindow::lead(topic), std::nullopt);
  EXPECT_FALSE(HelpWindow::siteName().empty());
}

TEST(InlineMarkdownTest, MarksBecomeRunsAndTheRestStaysAsTyped) {
  using Runs = std::vector<InlineRun>;
  // The three flags of a run stand for double stars, single stars and backticks, in that order,
  // and the last field holds the link. Spaces stay with the plain text around a mark, so this
  // gives "a ", "b" and " c".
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
    // Must hold before runs[0] is read. It also shows that plain text is not split at an
    // underscore, a line break or a star without a partner.
    ASSERT_EQ(runs.size(), 1u) << kept;
    EXPECT_EQ(runs[0].text, kept);
    EXPECT_FALSE(runs[0].link);
  }
  // Unclosed marks and bad UTF-8 show the text unchanged.
  for (const char* unread : {"**open", "[text](https://x", "`code", "bad \xff byte"}) {
    // One unreadable part makes the whole input a single plain run, with the opening marks kept.
    // The byte 0xff can't occur in valid UTF-8, and the text comes back with that byte in place,
    // neither dropped nor replaced.
    EXPECT_EQ(InlineMarkdown::parse(unread), (Runs{{unread, false, false, false, {}}})) << unread;
  }
}

}  // namespace
}  // namespace ombrel
