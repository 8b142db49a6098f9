/*
 * Drives IssueView, the card that presents an Issue, through its public inputs and reads back its
 * child widgets. A test takes inputs(), sets the callbacks and flags it cares about, and usually
 * passes them to Shown, which lays the card out in a window of its own. Callbacks decide which
 * buttons exist, while the width and the compact flag decide how they are arranged. Geometry is
 * read after the layout has been activated, since no event loop runs here. The later tests place
 * the card in columns without an alignment, where it must neither be cut nor grow past its
 * content.
 */
#include "ui/kit/issue_card.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/selectable_text.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// Both defaults matter to other tests: the recovery has a title, so a recovery button appears, and
// the log path gives the details something to show. Pass std::nullopt as the log to take the path
// away.
Issue sampleIssue(Recovery recovery = Recovery::of(Recovery::Kind::tryAgain),
                  std::optional<std::string> log = "/var/log/ombrel/steam-setup.log") {
  return Issue{"downloadFailed@store:steam",
               IssueCode::downloadFailed,
               ActivityItem::Scope::store(Store::steam),
               "Steam’s installer didn’t download",
               "The connection dropped before the download finished. Check the network and try "
               "again.",
               std::move(recovery),
               std::move(log)};
}

// A card in a window of its own, laid out at a width.
struct Shown {
  // The opener stands in for whatever opens web pages, so a test can record the address. Left
  // empty, it is handed to the card as it is.
  explicit Shown(IssueView::Inputs inputs, int width = 430, IssueView::URLOpener opener = {}) {
    testing::qtApp();
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(20, 20, 20, 20);
    card = new IssueView(std::move(inputs), window.get(), std::move(opener));
    // The alignment lets the card keep its own size at the top instead of being stretched over the
    // column's cell.
    column->addWidget(card, 0, Qt::AlignLeading | Qt::AlignTop);
    column->addStretch(1);
    // The extra 40 is the two side margins of 20, so the card is offered exactly the width that
    // was asked for.
    window->resize(width + 40, 600);
    window->show();
    // Lays the column out at once; otherwise the new geometry could wait for an event that no test
    // here processes.
    column->activate();
  }
  std::unique_ptr<QWidget> window;
  // Owned by the window as its child, so it must not be used after the Shown is gone.
  IssueView* card = nullptr;
};

// Sets the recovery action alone. The dismiss, log, help and diagnostics actions stay unset, and
// their absence is what several tests check, so adding one here would change those results.
IssueView::Inputs inputs(Issue issue = sampleIssue()) {
  IssueView::Inputs in;
  in.issue = std::move(issue);
  in.onRecover = [] {};
  return in;
}

// The first five flags are inputs and the last four are what the card must show. Rows are filled
// by position, so a new field has to be added to each row in the same place.
struct PresenceCase {
  const char* name;
  bool recoveryTitled;
  bool log;
  bool showLog;
  bool diagnostics;
  bool startOpen;
  // What the card shows.
  bool hasToggle;
  bool detailsShown;
  bool showLogButton;
  bool diagnosticsButton;
};

class IssueViewPresenceTest : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(IssueViewPresenceTest, ShowsTheButtonsItsInputsAskFor) {
  const PresenceCase& c = GetParam();
  IssueView::Inputs in =
      inputs(sampleIssue(c.recoveryTitled ? Recovery::of(Recovery::Kind::tryAgain)
                                          : Recovery::of(Recovery::Kind::none),
                         c.log ? std::optional<std::string>("/tmp/logs/a.log") : std::nullopt));
  // A request, not a promise: in the row "noDetails" it is true, yet showDetails() must come back
  // false because there is neither a log nor a diagnostics action.
  in.showDetails = c.startOpen;
  if (c.showLog) in.onShowLog = [] {};
  if (c.diagnostics) in.onSendDiagnostics = [] {};
  Shown shown(std::move(in));
  IssueView& card = *shown.card;

  EXPECT_EQ(card.recoveryButton() != nullptr, c.recoveryTitled);
  EXPECT_EQ(card.detailsToggle() != nullptr, c.hasToggle);
  EXPECT_NE(card.helpButton(), nullptr) << "Help is always there";
  EXPECT_EQ(card.showDetails(), c.detailsShown);
  // The section may be null when there are no details, so the pointer is tested before its
  // visibility. Visibility also needs the window to be shown, which Shown has done.
  EXPECT_EQ(card.detailsSection() != nullptr && card.detailsSection()->isVisible(), c.detailsShown);
  EXPECT_EQ(card.showLogButton() != nullptr, c.showLogButton);
  EXPECT_EQ(card.sendDiagnosticsButton() != nullptr, c.diagnosticsButton);
  // The path depends on the log alone, not on whether the details are open: "closedAtFirst"
  // expects it although its section is hidden.
  EXPECT_EQ(card.logPath() != nullptr, c.log);
}

// The toggle appears with a log path or a diagnostics action; a show-log action alone is not
// enough, as "noDetailsEvenWithShowLog" has it and expects no toggle. The show-log button needs
// both the path and its action. In "closedAtFirst" the two detail buttons already exist while the
// section is hidden, so their pointers say nothing about visibility.
INSTANTIATE_TEST_SUITE_P(
    Inputs, IssueViewPresenceTest,
    ::testing::Values(
        PresenceCase{"everything", true, true, true, true, true, true, true, true, true},
        PresenceCase{"closedAtFirst", true, true, true, true, false, true, false, true, true},
        // A recovery without a title leaves the toggle and Help.
        PresenceCase{"recoveryNone", false, true, false, false, false, true, false, false, false},
        // Nothing to show in details: no toggle, and the details never open.
        PresenceCase{"noDetails", true, false, false, false, true, false, false, false, false},
        PresenceCase{"noDetailsEvenWithShowLog", true, false, true, false, true, false, false,
                     false, false},
        // A log path alone, still selectable, without its button.
        PresenceCase{"logWithoutShowLog", true, true, false, false, true, true, true, false, false},
        // Diagnostics without a log: the button and its footnote alone.
        PresenceCase{"diagnosticsWithoutLog", true, false, false, true, true, true, true, false,
                     true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(IssueViewTest, TheLogPathIsSelectableTextInTheMonoStep) {
  IssueView::Inputs in = inputs();
  in.showDetails = true;
  Shown shown(std::move(in));
  SelectableText* path = shown.card->logPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->text().toStdString(), "/var/log/ombrel/steam-setup.log");
  EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(path->isReadOnly());
  // Compares the family and not the size, so the mono step can be resized without touching this
  // test.
  EXPECT_EQ(path->font().family(), qFont(TextStep::mono.font()).family());
}

TEST(IssueViewTest, ALongLogPathWrapsInsideTheCard) {
  // The path has no spaces, so wrapping between words would not be enough to keep it inside the
  // card.
  IssueView::Inputs in = inputs(sampleIssue(
      Recovery::of(Recovery::Kind::tryAgain),
      "/home/player/.local/share/Ombrel/logs/bottles/steam/installer-2026-12-28-0452.log"));
  in.compact = true;
  in.showDetails = true;
  Shown shown(std::move(in), IssueView::compactMaxWidth);
  const QRect path = shown.card->logPath()->geometry();
  EXPECT_LE(path.right(), shown.card->width());
  EXPECT_GT(path.height(), QFontMetrics(shown.card->logPath()->font()).height())
      << "takes more than one line";
}

TEST(IssueViewTest, TheToggleOpensAndClosesTheDetails) {
  IssueView::Inputs in = inputs();
  in.onSendDiagnostics = [] {};
  Shown shown(std::move(in));
  IssueView& card = *shown.card;
  QAbstractButton* toggle = card.detailsToggle();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), "Details");
  EXPECT_EQ(toggle->accessibleDescription(), "Hidden");
  // Taken before the first click, as the base for the check that opening makes the card taller.
  const int closedHeight = card.height();

  toggle->click();
  // Opening the details changes the size the card needs, and the window's layout must run again
  // before its height can be read. The second click below checks visibility and text, which need
  // no new layout.
  shown.window->layout()->activate();
  EXPECT_TRUE(card.showDetails());
  EXPECT_TRUE(card.detailsSection()->isVisible());
  EXPECT_EQ(toggle->text(), "Hide Details");
  EXPECT_EQ(toggle->accessibleDescription(), "Shown");
  EXPECT_GT(card.height(), closedHeight);

  toggle->click();
  EXPECT_FALSE(card.detailsSection()->isVisible());
  EXPECT_EQ(toggle->text(), "Details");
}

TEST(IssueViewTest, EachButtonRunsItsOwnAction) {
  // Declared before the card, so it outlives the callbacks that hold a reference to it.
  std::vector<std::string> ran;
  IssueView::Inputs in = inputs();
  in.showDetails = true;
  in.onRecover = [&] { ran.push_back("recover"); };
  in.onDismiss = [&] { ran.push_back("dismiss"); };
  in.onShowLog = [&] { ran.push_back("log"); };
  in.onHelp = [&] { ran.push_back("help"); };
  in.onSendDiagnostics = [&] { ran.push_back("diagnostics"); };
  Shown shown(std::move(in));
  IssueView& card = *shown.card;
  card.recoveryButton()->click();
  card.closeButton()->click();
  card.showLogButton()->click();
  card.helpButton()->click();
  card.sendDiagnosticsButton()->click();
  // One list for all five actions catches crossed wires as well as missing ones: a button tied to
  // its neighbour's action, or one that runs two, changes the sequence.
  EXPECT_EQ(ran, (std::vector<std::string>{"recover", "dismiss", "log", "help", "diagnostics"}));
}

// A mail address carries no attachment on this desktop: the button's note says the file is
// shown for the player to attach, never that a mail comes with it attached.
TEST(IssueViewTest, TheDiagnosticsNoteSaysWhatTheButtonDoes) {
  IssueView::Inputs in = inputs();
  in.showDetails = true;
  in.onSendDiagnostics = [] {};
  Shown shown(std::move(in));
  IssueView& card = *shown.card;
  ASSERT_NE(card.footnoteText(), nullptr);
  ASSERT_NE(card.sendDiagnosticsButton(), nullptr);
  const std::string note = "Opens an e-mail to support and shows a diagnostics file to attach.";
  EXPECT_EQ(card.footnoteText()->text(), note);
  // The tooltip repeats the footnote word for word, so the two must be changed together.
  EXPECT_EQ(card.sendDiagnosticsButton()->toolTip().toStdString(), note);
}

TEST(IssueViewTest, HelpWithoutAnActionOpensTheIssuesWebPage) {
  std::vector<std::string> opened;
  Shown shown(inputs(), 430, [&](const std::string& url) { opened.push_back(url); });
  shown.card->helpButton()->click();
  // The address ends in the issue's code, "downloadFailed", and not in its full identifier,
  // "downloadFailed@store:steam".
  EXPECT_EQ(opened, std::vector<std::string>{std::string(Brand::site) + "/help/downloadFailed/"});
}

// A help action replaces the web page rather than running beside it, so the opener must not be
// called at all.
TEST(IssueViewTest, HelpWithAnActionLeavesTheWebPageAlone) {
  std::vector<std::string> opened;
  int helped = 0;
  IssueView::Inputs in = inputs();
  in.onHelp = [&] { ++helped; };
  Shown shown(std::move(in), 430, [&](const std::string& url) { opened.push_back(url); });
  shown.card->helpButton()->click();
  EXPECT_EQ(helped, 1);
  EXPECT_TRUE(opened.empty());
}

TEST(IssueViewTest, HelpIsNamedAfterTheIssue) {
  Shown shown(inputs());
  QAbstractButton* help = shown.card->helpButton();
  EXPECT_EQ(help->text(), "Help");
  // The visible text stays the short "Help", while the accessible name adds the issue's title,
  // which tells the Help buttons of several cards apart.
  EXPECT_EQ(help->accessibleName().toStdString(), "Help: Steam’s installer didn’t download");
  EXPECT_EQ(help->toolTip(), "What this means and what else you can try");
  EXPECT_GE(help->height(), 32);
}

TEST(IssueViewTest, TheCloseButtonIsThereOnlyWithADismissAction) {
  Shown without(inputs());
  EXPECT_EQ(without.card->closeButton(), nullptr);

  IssueView::Inputs in = inputs();
  in.onDismiss = [] {};
  Shown with(std::move(in));
  QAbstractButton* close = with.card->closeButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), "Dismiss");
  EXPECT_EQ(close->toolTip(), "Dismiss");
  // It stays clear of the title and reaches towards the corner.
  const QRect title = with.card->titleText()->geometry();
  // A loose bound: the button's right edge must pass the last third of the title's box, so the
  // test does not pin an exact position.
  EXPECT_GT(close->geometry().right(), title.right() - title.width() / 3);
  EXPECT_LE(close->geometry().right(), with.card->width());
  // Together with the line above, this keeps the right edge within 16 pixels of the card's: on a
  // card 430 wide it must lie from 415 to 430.
  EXPECT_GT(close->geometry().right(), with.card->width() - 16);
}

// The same issue is shown twice. This store has a long name, which makes the recovery button too
// wide to share a 200 pixel row with the other two, while 430 pixels hold all three.
TEST(IssueViewTest, ANarrowCardStacksTheRecoveryAboveDetailsAndHelp) {
  IssueView::Inputs in = inputs(
      sampleIssue(Recovery::forStore(Recovery::Kind::quitStoreAndRetry, Store::battlenetCN)));
  in.onSendDiagnostics = [] {};
  in.compact = true;
  // The inputs are copied and not moved, because the wide card below uses them again.
  Shown narrow(in, 200);
  IssueView& card = *narrow.card;
  EXPECT_FALSE(card.actionsInOneRow());
  const QRect recovery = card.recoveryButton()->geometry();
  const QRect toggle = card.detailsToggle()->geometry();
  const QRect help = card.helpButton()->geometry();
  EXPECT_GE(toggle.top(), recovery.bottom());
  EXPECT_EQ(recovery.left(), toggle.left());
  // Equal vertical centres mean that Details and Help share the second row, even if their heights
  // differ.
  EXPECT_EQ(toggle.center().y(), help.center().y());
  EXPECT_GT(help.left(), toggle.right());

  in.compact = false;
  Shown wide(in, 430);
  EXPECT_TRUE(wide.card->actionsInOneRow());
  const QRect wideRecovery = wide.card->recoveryButton()->geometry();
  const QRect wideToggle = wide.card->detailsToggle()->geometry();
  EXPECT_EQ(wideRecovery.center().y(), wideToggle.center().y());
  EXPECT_GT(wideToggle.left(), wideRecovery.right());
}

TEST(IssueViewTest, TheOneRowFormWinsWheneverItFits) {
  IssueView::Inputs in = inputs();
  in.onSendDiagnostics = [] {};
  in.compact = true;
  Shown shown(in, 300);
  IssueView& card = *shown.card;
  // Stops here if the row was stacked, since the sum of widths below describes a single row.
  ASSERT_TRUE(card.actionsInOneRow());
  // Three buttons side by side have two gaps of 8 pixels between them.
  const int needed = card.recoveryButton()->width() + card.detailsToggle()->width() +
                     card.helpButton()->width() + 2 * 8;
  // Content starts 15 pixels from the left in the compact form, as the test of both forms also
  // checks. A card 300 wide therefore leaves 285 for the buttons and their gaps.
  const int contentWidth = card.width() - 15;
  EXPECT_LE(needed, contentWidth);
}

TEST(IssueViewTest, CompactAndRegularFormsDifferInFrameWidthAndRecoveryStyle) {
  IssueView::Inputs in = inputs();
  // Asks for the focused look through the inputs, so the styles compared below do not depend on
  // which window has the keyboard focus.
  in.forceFocused = true;
  in.compact = true;
  // 600 is wider than either form allows, so the widths checked below come from the card's own
  // limits, 300 and 430, and not from the window.
  Shown compact(in, 600);
  in.compact = false;
  Shown regular(in, 600);

  EXPECT_EQ(compact.card->maximumWidth(), 300);
  EXPECT_EQ(regular.card->maximumWidth(), 430);
  EXPECT_EQ(compact.card->width(), 300);
  EXPECT_EQ(regular.card->width(), 430);

  // The cast tells which class of button was built: a quiet one in the compact form, a primary one
  // in the regular form. The style comparison after it covers the whole style value, so a new
  // style field has to be considered here.
  auto* quiet = dynamic_cast<QuietButton*>(compact.card->recoveryButton());
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->style(), (QuietButtonStyle{false, 32, true, false}));
  auto* primary = dynamic_cast<PrimaryButton*>(regular.card->recoveryButton());
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->style(), (PrimaryButtonStyle{true, false, true, false}));

  // The content sits beside the stripe in the compact form, inside padding in the regular.
  EXPECT_EQ(compact.card->titleText()->geometry().left(), 15);
  EXPECT_EQ(regular.card->titleText()->geometry().left(), 19);
  EXPECT_EQ(compact.card->titleText()->geometry().top(), 0);
  EXPECT_EQ(regular.card->titleText()->geometry().top(), 12);
}

TEST(IssueViewTest, TheCardTakesTheHeightItsContentNeeds) {
  IssueView::Inputs in = inputs();
  in.compact = true;
  Shown shown(in, 300);
  IssueView& card = *shown.card;
  EXPECT_EQ(card.height(), card.heightForWidth(card.width()));
  const QRect help = card.helpButton()->geometry();
  // The button's geometry is relative to its parent, so the point is mapped from that parent and
  // not from the button.
  const QPoint helpBottom = card.helpButton()->parentWidget()->mapTo(&card, help.bottomLeft());
  // QRect's bottom is the last row inside the rectangle. A button at 100 with a height of 32 has
  // its bottom at 131, and adding 1 gives 132, the height the card must have.
  EXPECT_EQ(helpBottom.y() + 1, card.height()) << "nothing below the action row in compact form";
}

TEST(IssueViewTest, TheChangesLineCountsFromTheDemoSceneTime) {
  // A fixed moment, so that the day counts below do not depend on when the test runs.
  const Date goodEnded = Date::fromUnixSeconds(1'800'000'000);
  IssueView::Inputs in = inputs();
  in.changes = RunChangesReport{
      .gameID = "steam:730",
      .goodEnded = goodEnded,
      .badEnded = goodEnded.adding(3600),
      .changes = {RunChange{.kind = RunChange::Kind::engine, .before = "10.2", .after = "10.3"},
                  RunChange{.kind = RunChange::Kind::setting, .name = "Frame rate limit"}}};
  testing::qtApp();
  auto clock = std::make_shared<MinuteClock>();
  // The scope is kept in a local declared before the root widget, so it is destroyed after the
  // card that uses the clock.
  auto scope = MinuteClock::shared().override(clock);
  QWidget root;
  Environment environment;
  // A minute past three full days gives "3 days ago". Counted from the bad session, which ended an
  // hour later, it would be less than three days, so this also fixes the good session as the
  // starting point.
  environment.demoNow = goodEnded.adding(3 * 86400 + 60);
  Environment::provide(&root, environment);
  auto* card = new IssueView(in, &root);
  ASSERT_NE(card->changesLine(), nullptr);
  EXPECT_EQ(card->changesLine()->text().toStdString(),
            "2 things changed since your good session 3 days ago.");

  environment.demoNow = goodEnded.adding(4 * 86400 + 60);
  // Provided again on the same root: the existing card must pick up the new time without being
  // rebuilt.
  Environment::provide(&root, environment);
  EXPECT_EQ(card->changesLine()->text().toStdString(),
            "2 things changed since your good session 4 days ago.")
      << "a new environment redraws the line";

  // A minute's tick draws it again, still from the scene's moment and not from the clock.
  clock->tick();
  EXPECT_EQ(card->changesLine()->text().toStdString(),
            "2 things changed since your good session 4 days ago.");
}

TEST(IssueViewTest, WithoutChangesThereIsNoChangesLine) {
  Shown shown(inputs());
  EXPECT_EQ(shown.card->changesLine(), nullptr);
}

// A title of std::nullopt means the recovery has no button text. The presence table shows the
// result on a card: no recovery button for Recovery::Kind::none.
struct TitleCase {
  const char* name;
  Recovery recovery;
  std::optional<std::string> title;
};

class RecoveryTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(RecoveryTitleTest, NamesTheButtonOfEachRecovery) {
  // Compares optionals, so an empty string would not pass for a missing title.
  EXPECT_EQ(recoveryTitle(GetParam().recovery), GetParam().title);
}

using K = Recovery::Kind;
// Store recoveries put the store's name into the title, and "vc1999" shows that an unrecognised
// component gives no title instead of a made-up one. A new kind of recovery needs a row here,
// including when it has no title.
INSTANTIATE_TEST_SUITE_P(
    Recoveries, RecoveryTitleTest,
    ::testing::Values(
        TitleCase{"setUp", Recovery::forStore(K::setUpStore, Store::steam), "Set Up Steam"},
        TitleCase{"open", Recovery::forStore(K::openStore, Store::battlenet), "Open Battle.net"},
        TitleCase{"show", Recovery::forStore(K::showStore, Store::steam), "Show Steam"},
        TitleCase{"quitStore", Recovery::forStore(K::quitStoreAndRetry, Store::steam),
                  "Quit Steam…"},
        TitleCase{"restart", Recovery::forStore(K::restartStore, Store::battlenetCN),
                  "Restart Battle.net (China)"},
        TitleCase{"locate", Recovery::forGame(K::chooseProgram, "user:1"), "Locate…"},
        TitleCase{"finder", Recovery::forGame(K::showInFinder, "user:1"),
                  "Show in the file manager"},
        TitleCase{"dx11", Recovery::forGame(K::useDirectX11, "user:1"), "Use DirectX 11"},
        TitleCase{"component", Recovery::installComponentFor("user:1", "vc2013"),
                  "Install Visual C++ 2013"},
        TitleCase{"unknownComponent", Recovery::installComponentFor("user:1", "vc1999"),
                  std::nullopt},
        TitleCase{"tryAgain", Recovery::of(K::tryAgain), "Try Again"},
        TitleCase{"repair", Recovery::of(K::repairEngine), "Repair Engine"},
        TitleCase{"rosetta", Recovery::of(K::installRosetta), std::nullopt},
        TitleCase{"storage", Recovery::of(K::openStorageSettings), "Open Data Folder"},
        TitleCase{"download", Recovery::of(K::downloadOmbrel),
                  std::string("Download ") + Brand::name},
        TitleCase{"quitAll", Recovery::of(K::quitAllAndRetry), "Quit Stores and Games…"},
        TitleCase{"move", Recovery::of(K::moveToApplications), "Move to Applications"},
        TitleCase{"update", Recovery::of(K::openSoftwareUpdate), std::nullopt},
        TitleCase{"copyDraft", Recovery::copying(K::copyDraft, "To: a@b.c"), "Copy Draft"},
        TitleCase{"copyLink", Recovery::copying(K::copyLink, "https://b.c/"), "Copy Link"},
        TitleCase{"none", Recovery::of(K::none), std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Pictures of both forms, closed and open, with and without high contrast, and narrow.
TEST(IssueViewGalleryTest, BothFormsClosedOpenHighContrastAndNarrow) {
  // One row for each picture. The name is handed to savePicture, so it must differ from row to
  // row.
  struct Picture {
    const char* name;
    bool compact;
    bool open;
    bool highContrast;
    int width;
  };
  for (const Picture& picture :
       {Picture{"issue_card_regular", false, false, false, 430},
        Picture{"issue_card_regular_details", false, true, false, 430},
        Picture{"issue_card_regular_high_contrast", false, true, true, 430},
        Picture{"issue_card_compact", true, false, false, 300},
        Picture{"issue_card_compact_details", true, true, false, 300},
        Picture{"issue_card_compact_narrow", true, false, false, 210}}) {
    testing::qtApp();
    QWidget root;
    Environment environment;
    environment.demoHighContrast = picture.highContrast;
    // Two days after the good session set further down, so the changes line shows the same age in
    // each run.
    environment.demoNow = Date::fromUnixSeconds(1'800'000'000 + 2 * 86400);
    Environment::provide(&root, environment);
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window,
                     qColor(picture.compact ? Brand::panelColor : Brand::canvasColor));
    root.setPalette(palette);
    root.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(24, 24, 24, 24);
    IssueView::Inputs in = inputs(sampleIssue(Recovery::forStore(K::setUpStore, Store::steam)));
    in.compact = picture.compact;
    in.showDetails = picture.open;
    in.onDismiss = [] {};
    in.onShowLog = [] {};
    in.onSendDiagnostics = [] {};
    // The changes line is part of the regular pictures alone.
    if (!picture.compact)
      in.changes = RunChangesReport{.gameID = "steam:730",
                                    .goodEnded = Date::fromUnixSeconds(1'800'000'000),
                                    .badEnded = Date::fromUnixSeconds(1'800'003'600),
                                    .changes = {RunChange{.kind = RunChange::Kind::engine}}};
    auto* card = new IssueView(in, &root);
    column->addWidget(card, 0, Qt::AlignLeading | Qt::AlignTop);
    // The 48 is two margins of 24. The height of 10 is provisional, since the real one is worked
    // out after the first layout pass.
    root.resize(picture.width + 48, 10);
    root.show();
    column->activate();
    // QWidget::heightForWidth gives -1 when the height does not depend on the width, and the size
    // hint is used in that case. The layout is activated once more afterwards so the card takes up
    // the new height before the picture is saved.
    root.resize(picture.width + 48, root.heightForWidth(picture.width + 48) > 0
                                        ? root.heightForWidth(picture.width + 48)
                                        : root.sizeHint().height());
    column->activate();
    EXPECT_TRUE(testing::savePicture(root, picture.name)) << picture.name;
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// Callers that add the card to a column without an alignment still get every line of it,
// and a frame only around its content when the column gives it more room.
TEST(IssueViewTest, InAColumnWithoutAlignmentNothingIsCutAndTheFrameHugsTheContent) {
  testing::qtApp();
  // One width below the compact limit of 300 and one exactly at it.
  for (int width : {210, 300}) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    IssueView::Inputs in = inputs();
    in.compact = true;
    in.showDetails = true;
    in.onSendDiagnostics = [] {};
    auto* card = new IssueView(in, &window);
    // No alignment on purpose: the layout may then offer the card the whole cell, here 900 pixels
    // tall.
    column->addWidget(card);
    window.resize(width, 900);
    window.show();
    column->activate();
    TextBlock* title = card->titleText();
    // A text block shorter than its height for its own width would lose its last line.
    EXPECT_GE(title->height(), title->heightForWidth(title->width())) << width;
    TextBlock* footnote = card->footnoteText();
    ASSERT_NE(footnote, nullptr);
    EXPECT_GE(footnote->height(), footnote->heightForWidth(footnote->width())) << width;
    // Uses the height and not the rectangle's bottom, so the point already lies just past the last
    // row and needs no added pixel.
    const QPoint footnoteBottom = footnote->mapTo(card, QPoint(0, footnote->height()));
    // With the details open the footnote comes last, so the height the card asks for must end
    // exactly there, whatever the column offers.
    EXPECT_EQ(footnoteBottom.y(), card->heightForWidth(card->width())) << width;
    const QRect help = card->helpButton()->geometry();
    EXPECT_LE(help.bottom(), card->helpButton()->parentWidget()->height()) << width;
  }
}

// A column wider than the card asks it for its height at the column's width, but the card is
// laid out at its own maximum width: it still gets every line and every button, closed and
// with its details open.
TEST(IssueViewTest, HeldNarrowerThanItsColumnTheCardStillGetsEveryLine) {
  testing::qtApp();
  struct Case {
    bool compact;
    int columnWidth;
  };
  // The first case is exactly as wide as the compact limit; the others exceed the limits of 300
  // and 430. At 480, for instance, the column asks about 480 while the card is laid out at 300,
  // where the text may need more lines.
  for (const Case c : {Case{true, 300}, Case{true, 480}, Case{true, 900}, Case{false, 700}}) {
    for (bool details : {false, true}) {
      // Names the failing combination, since the same checks run eight times.
      SCOPED_TRACE(std::to_string(c.columnWidth) + (c.compact ? " compact" : " regular") +
                   (details ? " with details" : ""));
      QWidget window;
      window.resize(c.columnWidth + 40, 1200);
      auto* holder = new QWidget(&window);
      auto* column = new QVBoxLayout(holder);
      column->setContentsMargins(0, 0, 0, 0);
      IssueView::Inputs in = inputs();
      in.compact = c.compact;
      in.showDetails = details;
      in.onSendDiagnostics = [] {};
      auto* card = new IssueView(in, holder);
      column->addWidget(card);
      // The holder is placed at the height its column asks for, as a home section is.
      holder->setGeometry(0, 0, c.columnWidth, holder->heightForWidth(c.columnWidth));
      window.show();
      column->activate();
      EXPECT_GE(card->height(), card->heightForWidth(card->width()));
      for (TextBlock* text : {card->titleText(), card->messageText(), card->footnoteText()}) {
        // With the details closed the footnote may be hidden or null, and hidden widgets have no
        // layout worth checking.
        if (!text || !text->isVisible()) continue;
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text();
      }
      for (QAbstractButton* button :
           {card->recoveryButton(), card->detailsToggle(), card->helpButton(),
            card->sendDiagnosticsButton()}) {
        if (!button || !button->isVisible()) continue;
        // Buttons may sit in nested rows, so their frames are mapped to the card before being
        // compared with its rectangle.
        const QRect frame(button->mapTo(card, QPoint()), button->size());
        EXPECT_TRUE(card->rect().contains(frame)) << button->text().toStdString();
        // Qt clips a child to its parent, so a button can lie within the card and still be cut by
        // a row that is too short. Both rectangles have to be checked.
        EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()))
            << button->text().toStdString() << " sliced by its row";
      }
    }
  }
}

}  // namespace
}  // namespace ombrel
