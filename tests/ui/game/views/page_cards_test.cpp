/*
 * Exercises the game page's smaller views as live widgets: a test builds a model value, lays the
 * view on a Canvas, reads back its texts and geometry, then clicks its buttons and compares what
 * the callbacks wrote down. The later GamePageCards tests do the same one level up, where an
 * ActionRowModel decides which views exist and the game and the ViewState fill them. Time is not
 * waited for: animations are moved on with seek(), and the copy button's hold timer is replaced by
 * a fake that only notes its duration.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/game/caption_text_button.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/import_note.h"
#include "ui/game/launch_capsule.h"
#include "ui/game/ready_check_card.h"
#include "ui/game/run_panel_slot.h"
#include "ui/game/tip_card.h"
#include "ui/game/tuning_session_line.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/page_card.h"
#include "ui/kit/presence_fade.h"
#include "ui/kit/text_block.h"
#include "ui/game/views/page_canvas.h"

namespace ombrel {
namespace {

using testing::Canvas;
using testing::placed;

// Notes how long each hold was asked to last and drops the callback, so a hold never ends and the
// state it guards stays readable. The vector belongs to the test and must still exist whenever
// start() runs.
class FakeHoldTimer final : public HoldTimer {
 public:
  explicit FakeHoldTimer(std::vector<std::chrono::milliseconds>* starts) : starts_(starts) {}
  void start(std::chrono::milliseconds duration, std::function<void()>) override {
    starts_->push_back(duration);
  }
  void cancel() override {}

 private:
  std::vector<std::chrono::milliseconds>* starts_;
};

// Takes the last `of` steps of the full list, and current counts from 1. progress(2, 3) leaves out
// installingEngine, and its current step is openingStore. Nothing is checked here, so `of` must be
// 1 to 4 and current 1 to `of`.
LaunchProgress progress(int current, int of, std::optional<double> fraction = {}) {
  using Step = LaunchProgress::Step;
  const std::vector<Step> all{Step::installingEngine(), Step::preparingShaders(),
                              Step::openingStore(Store::steam), Step::startingGame()};
  LaunchProgress made;
  made.steps.assign(all.end() - of, all.end());
  made.current = made.steps[static_cast<std::size_t>(current - 1)];
  made.fraction = fraction;
  return made;
}

TEST(LaunchCapsuleView, DemoScenesShowTheRealFillAtOnceAndLiveUseDrainsFromFull) {
  {
    Canvas canvas({320, 90});
    Environment demo;
    demo.demoReduceMotion = false;
    // The environment hangs on the canvas, so it is provided before placed() puts the capsule in
    // there and shows it.
    Environment::provide(&canvas, demo);
    auto* capsule = new LaunchCapsule();
    capsule->apply(progress(3, 4), true);
    placed(canvas, capsule, 240);
    // Step 3 of 4 has two steps behind it, and 2 / 4 is 0.5. In the demo environment this value is
    // there from the first moment.
    EXPECT_DOUBLE_EQ(capsule->shownFill(), 0.5);
    EXPECT_FALSE(capsule->arrived());
    EXPECT_EQ(capsule->width(), 240);
    // The compact form has the count in its label. The wide one below says only "Starting", and
    // there the count is left to the accessible description.
    EXPECT_EQ(capsule->labelText().toStdString(), "Starting  3 of 4");
    EXPECT_EQ(capsule->accessibleName().toStdString(), "Starting");
    EXPECT_EQ(capsule->accessibleDescription().toStdString(), "Step 3 of 4");
    testing::savePicture(canvas, "launch_capsule_compact_half");
  }
  {
    Canvas canvas({320, 90});
    Environment::provide(&canvas, Environment{});
    auto* capsule = new LaunchCapsule();
    capsule->apply(progress(2, 3, 0.5), false);
    placed(canvas, capsule, 264);
    EXPECT_TRUE(capsule->arrived());
    EXPECT_EQ(capsule->width(), 264);
    EXPECT_EQ(capsule->labelText().toStdString(), "Starting");
    EXPECT_EQ(capsule->accessibleDescription().toStdString(), "Step 2 of 3");
    // One finished step and half of the second, out of three: (1 + 0.5) / 3 = 0.5. This is where
    // the fill is heading; what is drawn starts from full and is still above it just after
    // placing.
    EXPECT_DOUBLE_EQ(capsule->fillMotion().target(), 0.5);
    EXPECT_GT(capsule->shownFill(), 0.5);
    // Moves the animation to its end by hand, so the test doesn't depend on real time.
    capsule->fillMotion().seek(1.0);
    EXPECT_DOUBLE_EQ(capsule->shownFill(), 0.5);
    // Later progress still slides, Reduce Motion or not.
    capsule->apply(progress(3, 3, 1.0), false);
    // The target goes from 0.5 to (2 + 1) / 3 = 1, and the fill gets there by animating, not by a
    // jump.
    EXPECT_TRUE(capsule->fillMotion().animating());
    EXPECT_DOUBLE_EQ(capsule->fillMotion().target(), 1.0);
  }
  {
    Canvas canvas({320, 90});
    Environment reduced;
    reduced.systemReduceMotion = true;
    Environment::provide(&canvas, reduced);
    auto* capsule = new LaunchCapsule();
    capsule->apply(progress(1, 3), false);
    placed(canvas, capsule, 264);
    // With Reduce Motion the drain from full is left out, so the first fill shown is already the
    // real one.
    EXPECT_FALSE(capsule->arrived());
    // The first of three steps with no fraction would be 0 / 3, yet 0.06 is shown: the bar keeps a
    // sliver instead of looking empty.
    EXPECT_NEAR(capsule->shownFill(), 0.06, 1e-9);
    testing::savePicture(canvas, "launch_capsule_first_step");
  }
}

// The text holds markup and a %1 on purpose of the check below: QString::arg would replace the %1,
// and the line is expected to carry both unchanged.
GameTip tip(std::optional<std::string> code, std::optional<std::string> credit) {
  return GameTip{"tip-1", "Turn off <b>V-Sync</b> %1 in the launcher.", std::move(code),
                 std::move(credit)};
}

TEST(TipCardView, ShowsTheCodeAndCreditThatAreThere) {
  struct Case {
    const char* name;
    GameTip tip;
    bool hasCode, hasCredit;
  };
  const Case cases[] = {
      {"text only", tip({}, {}), false, false},
      {"credit only", tip({}, "From the players"), false, true},
      {"code only", tip("-dx11", {}), true, false},
      {"both", tip("-dx11", "From the players"), true, true},
  };
  for (const Case& c : cases) {
    // A fresh canvas for each case owns that case's card and deletes it at the end of the round.
    Canvas canvas({520, 220});
    auto* card = placed(canvas, new TipCard(c.tip, {}, PageCardSurface::raised), 470);
    ASSERT_NE(card->card(), nullptr) << c.name;
    EXPECT_EQ(card->lineText().toStdString(), "Tip: " + c.tip.text) << c.name;
    EXPECT_EQ(card->card()->cardSurface(), PageCardSurface::raised);
    // One row holds the code and the credit, so it exists when either is there and is null for
    // "text only". That case has nothing more to look at and moves on to the next.
    EXPECT_EQ(card->code() != nullptr, c.hasCode || c.hasCredit) << c.name;
    if (!card->code()) continue;
    EXPECT_EQ(card->code()->code() != nullptr, c.hasCode) << c.name;
    EXPECT_EQ(card->code()->copyButton() != nullptr, c.hasCode) << c.name;
    EXPECT_EQ(card->code()->credit() != nullptr, c.hasCredit) << c.name;
    if (c.hasCode) {
      // Plain text keeps Qt from guessing that a code with angle brackets is rich text and hiding
      // part of it.
      EXPECT_EQ(card->code()->code()->textFormat(), Qt::PlainText);
      EXPECT_EQ(card->code()->copyButton()->text().toStdString(), "Copy Code");
    }
    testing::savePicture(canvas, std::string("tip_card_") + c.name);
  }
}

// The code contains "<b>", so the test also shows that the clipboard gets the raw characters and
// neither the credit nor the tip's sentence.
TEST(TipCardView, CopyCodePutsOnlyTheCodeOnTheClipboardAndHoldsTwoSeconds) {
  Canvas canvas({520, 220});
  std::vector<std::chrono::milliseconds> holds;
  auto* card = placed(canvas,
                      new TipCard(tip("-dx11 <b>", "Credit"), {}, PageCardSurface::glass,
                                  std::make_unique<FakeHoldTimer>(&holds)),
                      470);
  // The clipboard outlives a single test. A known value first means that a click which copies
  // nothing can't pass on leftovers.
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(card->code()->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "-dx11 <b>");
  // Comparing the whole list demands exactly one hold, of 2000 ms. As the fake never calls back,
  // the copied state is still on when it is read next.
  EXPECT_EQ(holds, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)}));
  EXPECT_TRUE(card->code()->copier()->showsCopied());
}

TEST(TipCardView, ADismissedTipTakesNoRoomAndClosingDismissesForGood) {
  std::set<std::string> dismissed{"old"};
  // Both cards share this pair, one callback to ask and one to record, over the same set. "old" is
  // in it from the start, and "tip-1" gets in only through the click.
  TipDismissal dismissal{[&](const std::string& id) { return dismissed.contains(id); },
                         [&](const std::string& id) { dismissed.insert(id); }};
  {
    Canvas canvas({520, 220});
    GameTip old = tip({}, {});
    old.id = "old";
    auto* card = placed(canvas, new TipCard(old, dismissal, PageCardSurface::glass), 470);
    EXPECT_EQ(card->card(), nullptr);
    // isHidden() tells whether the widget itself is hidden, whatever its parent does. The card
    // must stay so although placed() has just shown the canvas, as showing a parent leaves
    // explicitly hidden children alone.
    EXPECT_TRUE(card->isHidden());
  }
  Canvas canvas({520, 220});
  auto* card = placed(canvas, new TipCard(tip({}, {}), dismissal, PageCardSurface::glass), 470);
  ASSERT_NE(card->card(), nullptr);
  auto* close = static_cast<QAbstractButton*>(card->card()->closeButton());
  EXPECT_EQ(close->toolTip().toStdString(), "Don’t show again");
  EXPECT_EQ(close->accessibleName().toStdString(), "Don’t show this tip again");
  QTest::mouseClick(close, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(dismissed.contains("tip-1"));
  EXPECT_TRUE(card->isHidden());
}

// The same tip is laid out twice and only the width differs, 560 against 240, so the change of
// layout can come from nothing else.
TEST(TipCardView, ANarrowCardPutsTheCreditUnderTheCode) {
  const GameTip long_ = tip("-dx11 -windowed -nointro", "Shared by many players of the forum");
  Canvas wide({620, 220});
  auto* roomy = placed(wide, new TipCode(long_), 560);
  EXPECT_TRUE(roomy->wide());
  Canvas narrow({320, 220});
  auto* tight = placed(narrow, new TipCode(long_), 240);
  EXPECT_FALSE(tight->wide());
  EXPECT_GE(tight->credit()->geometry().top(), tight->copyButton()->geometry().bottom());
  // The second row costs height, and heightForWidth has to report it, or the card around it would
  // cut off the credit.
  EXPECT_GT(tight->heightForWidth(240), roomy->heightForWidth(560));
}

TEST(RunPanelSlotView, ShowsTheTipOnGlassReplacesItForAnotherGameAndStepsAsideForPopovers) {
  // Declared before the canvas, so it is destroyed after it. The slot holds a pointer to the
  // registry and lives as long as the canvas.
  FloatingPopovers registry;
  Canvas canvas({460, 260});
  auto* slot = new RunPanelSlot({}, {}, &registry);
  placed(canvas, slot, RunPanelSlot::panelWidth);
  slot->apply(RunPanelContent{RunPanelContent::Tip{tip({}, {})}}, "g1");
  QApplication::processEvents();
  auto* card = dynamic_cast<TipCard*>(slot->card());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->card()->cardSurface(), PageCardSurface::glass);
  EXPECT_EQ(slot->width(), 400);
  EXPECT_TRUE(slot->isVisible());

  const QWidget* first = slot->card();
  // An equal tip for the same game must keep the very same widget, so repeated snapshots don't
  // rebuild the card. The pointer is compared for that reason, not the text. The next call has the
  // same tip under "g2", and the game's id alone is enough to replace the card.
  slot->apply(RunPanelContent{RunPanelContent::Tip{tip({}, {})}}, "g1");
  EXPECT_EQ(slot->card(), first);
  slot->apply(RunPanelContent{RunPanelContent::Tip{tip({}, {})}}, "g2");
  EXPECT_NE(slot->card(), first);

  // An open popover hides the slot without emptying it. When the same key is cleared, the slot is
  // back with no new apply().
  registry.set("overflow", true);
  EXPECT_FALSE(slot->isVisible());
  registry.set("overflow", false);
  EXPECT_TRUE(slot->isVisible());

  slot->apply(std::nullopt, "g2");
  EXPECT_EQ(slot->card(), nullptr);
  EXPECT_FALSE(slot->isVisible());
  // The run views make the last-run card; without them it shows nothing.
  slot->apply(RunPanelContent{RunPanelContent::LastRunCard{}}, "g2");
  EXPECT_EQ(slot->card(), nullptr);
}

TEST(ImportNoteView, NamesTheOtherAppAndOffersNothingToPress) {
  Canvas canvas({480, 160});
  CrossOverInfo info;
  info.app = "Bottler";
  // Counted in bytes and shown in decimal units: 4,200,000,000 reads as "4.2 GB".
  info.size = 4'200'000'000;
  info.volume = "Archive";
  // With true as the last argument the note goes straight to bringing the game over. The page test
  // further down gets the other wording, which begins with setting up Steam.
  auto* note = placed(canvas, new ImportNote(info, Store::steam, true), 430);
  EXPECT_EQ(note->titleText()->text(), "Already installed in Bottler");
  EXPECT_EQ(note->messageText()->text(),
            "Bring it over instead of downloading it again. This copies 4.2 GB from “Archive”.");
  EXPECT_EQ(note->tone(), Notice::Tone::info);
  // Both buttons are null, not merely hidden, so the note has nothing that could take a click or
  // the focus.
  EXPECT_EQ(note->actionButton(), nullptr);
  EXPECT_EQ(note->dismissButton(), nullptr);
  testing::savePicture(canvas, "import_note_other_volume");
}

TEST(TuningSessionLineView, WithAndWithoutAFolder) {
  // One list serves both blocks, so the comparison at the end checks the order across them: show
  // and dismiss from the first line, dismiss from the second.
  std::vector<std::string> calls;
  TuningSessionLine::Calls c{[&](const std::string& id) { calls.push_back("show " + id); },
                             [&] { calls.push_back("dismiss"); }};
  {
    Canvas canvas({520, 100});
    auto* line = placed(canvas, new TuningSessionLine(TuningSaved{"g1", "/tmp/t"}, c), 480);
    // Compares the characters; EXPECT_EQ on C strings would compare the pointers.
    EXPECT_STREQ(line->symbol(), "checkmark");
    EXPECT_EQ(line->status()->text(), "Tuning session saved.");
    ASSERT_NE(line->showButton(), nullptr);
    EXPECT_EQ(line->showButton()->text().toStdString(), "Show in the file manager");
    ASSERT_NE(line->hint(), nullptr);
    EXPECT_EQ(line->hint()->text(), "Send this folder with a support request.");
    testing::savePicture(canvas, "tuning_line_saved");
    // The callback gets the game's id, not the folder's path, so "show g1" is expected and not
    // "/tmp/t".
    QTest::mouseClick(line->showButton(), Qt::LeftButton);
    QTest::mouseClick(line->closeButton(), Qt::LeftButton);
  }
  {
    Canvas canvas({520, 100});
    // A notice without a folder means that saving failed. The line then has neither the button nor
    // the hint, since there is no folder to open or send, but it can still be closed.
    auto* line = placed(canvas, new TuningSessionLine(TuningSaved{"g1", std::nullopt}, c), 480);
    EXPECT_STREQ(line->symbol(), "exclamationmark.triangle");
    EXPECT_EQ(line->status()->text(), "The tuning session couldn’t be saved.");
    EXPECT_EQ(line->showButton(), nullptr);
    EXPECT_EQ(line->hint(), nullptr);
    EXPECT_EQ(line->closeButton()->toolTip().toStdString(), "Hide this line");
    EXPECT_EQ(line->closeButton()->accessibleName().toStdString(),
              "Hide the tuning session line");
    testing::savePicture(canvas, "tuning_line_failed");
    QTest::mouseClick(line->closeButton(), Qt::LeftButton);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"show g1", "dismiss", "dismiss"}));
}

// With a window its Quit can ask to close.
ReadyCheck::BusyApp busy(std::string name, std::optional<std::string> id, std::int64_t cpu = 80) {
  ReadyCheck::BusyApp app;
  app.name = std::move(name);
  app.bundleID = std::move(id);
  // The default of 80 turns up again in the headline's tooltip as "80% of a core".
  app.cpuPercent = cpu;
  app.windowOwners = {{.pid = 4242, .startTime = 10}};
  return app;
}

TEST(ReadyCheckCardView, QuitButtonsHelpAndTurnOff) {
  ReadyCheck check;
  check.gameID = "g1";
  // Four apps for at most two buttons. "Lone <b>" has no id and gets none, Ark and Bolt take both
  // places, and Cog is left out although it has an id. The headline still names all four.
  check.busyApps = {busy("Lone <b>", std::nullopt), busy("Ark", "ark.desktop"),
                    busy("Bolt", "bolt.desktop"), busy("Cog", "cog.desktop")};
  check.heat = ReadyCheck::Heat::serious;
  std::vector<std::string> calls;
  ReadyCheckCard::Calls all{[&](const std::string& id) { calls.push_back("quit " + id); },
                            [&] { calls.push_back("dismiss"); },
                            [&] { calls.push_back("settings"); },
                            [&] { calls.push_back("help"); }};
  Canvas canvas({520, 240});
  auto* card = placed(canvas, new ReadyCheckCard(check, all), 470);
  ASSERT_EQ(card->quitButtons().size(), 2u);
  EXPECT_EQ(card->quitButtons()[0]->text().toStdString(), "Quit Ark");
  EXPECT_EQ(card->quitButtons()[1]->text().toStdString(), "Quit Bolt");
  EXPECT_EQ(card->quitButtons()[0]->toolTip().toStdString(),
            "Asks the windows of Ark to close, as their close buttons do. It may ask about "
            "unsaved work, and it may keep running without a window.");
  EXPECT_EQ(card->card()->titleText()->text(), "Before you play");
  EXPECT_EQ(card->headline()->text(),
            "Lone <b>, Ark, Bolt and Cog are busy, and your computer is warm. Quitting them "
            "leaves more for the game.");
  // The tooltip is rich text to Qt, so the app's name goes in escaped.
  EXPECT_TRUE(card->headline()->toolTip().startsWith("Lone &lt;b&gt; is busy (80% of a core)."));
  // The accessible name is read as it stands, so here the same words must not be escaped; "&lt;"
  // would be read aloud.
  EXPECT_TRUE(card->headline()->accessibleName().startsWith("Lone <b> is busy"));
  EXPECT_NE(card->helpButton(), nullptr);
  ASSERT_NE(card->turnOffButton(), nullptr);
  // The inset is 4 beside quit buttons and 0 on the card below, where the turn-off button has no
  // quit buttons next to it.
  EXPECT_EQ(card->turnOffInset(), 4);
  EXPECT_EQ(static_cast<QAbstractButton*>(card->card()->closeButton())->accessibleName()
                .toStdString(),
            "Close Before you play");
  testing::savePicture(canvas, "ready_check_card");
  // The clicks go in a different order from the buttons' own, and the list has to follow the
  // clicks. The second button must give Bolt's id, "bolt.desktop", not its name or Ark's id.
  QTest::mouseClick(card->quitButtons()[1], Qt::LeftButton);
  QTest::mouseClick(card->turnOffButton(), Qt::LeftButton);
  QTest::mouseClick(card->helpButton(), Qt::LeftButton);
  QTest::mouseClick(static_cast<QAbstractButton*>(card->card()->closeButton()), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"quit bolt.desktop", "settings", "help", "dismiss"}));

  ReadyCheck lowPower;
  lowPower.lowPowerMode = true;
  Canvas bare({520, 200});
  // Only the settings callback is filled, so only the turn-off button appears: a button without a
  // callback is left out. With no callbacks at all, as in the next card, the whole row of actions
  // is gone.
  auto* plain = placed(bare, new ReadyCheckCard(lowPower, {{}, {}, [] {}, {}}), 470);
  EXPECT_TRUE(plain->quitButtons().empty());
  EXPECT_EQ(plain->helpButton(), nullptr);
  ASSERT_NE(plain->turnOffButton(), nullptr);
  EXPECT_EQ(plain->turnOffInset(), 0);
  auto* none = placed(bare, new ReadyCheckCard(lowPower, {}), 470);
  EXPECT_EQ(none->turnOffButton(), nullptr);
  EXPECT_EQ(none->card()->actionsRow(), nullptr);
}

TEST(CaptionTextButtonLook, OpacityByHoverPressAndContrast) {
  struct Case {
    bool hover, pressed, highContrast;
    double opacity;
  };
  // The first row is the resting look. Each other row switches on a single flag, so each flag must
  // raise the opacity from 0.8 to 1.0 by itself.
  const Case cases[] = {{false, false, false, 0.8}, {true, false, false, 1.0},
                        {false, true, false, 1.0},  {false, false, true, 1.0}};
  for (const Case& c : cases) {
    ButtonState state;
    state.hover = c.hover;
    state.pressed = c.pressed;
    state.highContrast = c.highContrast;
    EXPECT_EQ(CaptionTextButton::opacity(state), c.opacity)
        << c.hover << c.pressed << c.highContrast;
  }
}

TEST(ReportLine, OpensTheReportForTheGameWithItsHint) {
  Canvas canvas({300, 60});
  std::vector<std::string> reported;
  auto* line = makeReportLine("g1", [&](const std::string& id) { reported.push_back(id); });
  // Laid at the width that the line asks for, so the click in its middle lands on the text.
  placed(canvas, line, line->sizeHint().width());
  EXPECT_EQ(line->text().toStdString(), "Report a Problem…");
  EXPECT_EQ(line->toolTip().toStdString(), "Opens a short report with Had problems picked");
  // Assistive tools get the same hint as the pointer does, so the two must not drift apart.
  EXPECT_EQ(line->accessibleDescription(), line->toolTip());
  EXPECT_EQ(line->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(line, Qt::LeftButton);
  EXPECT_EQ(reported, (std::vector<std::string>{"g1"}));
}

// What the page's smaller views call, written down.
struct CardCalls {
  // Holds the page's calls in the order they came. Dismissed tips go into the set below instead
  // and leave no entry here.
  std::vector<std::string> calls;
  std::set<std::string> dismissed;
  // The callbacks capture this, so the recorder must stay where it is and outlive each
  // GamePageCalls made from it. Calls not set here stay at their defaults.
  GamePageCalls all() {
    GamePageCalls c;
    c.show = [this](const LibraryUIState::Sheet& sheet) {
      // get_if gives null for any other sheet. " problems" is added only for a report with that
      // verdict, an empty note and no logs, so one string checks the whole request.
      const auto* report = std::get_if<LibraryUIState::Sheet::RunReport>(&sheet.value);
      calls.push_back("sheet " + sheet.id() +
                      (report && report->verdict == RunVerdict::problems && report->note.empty() &&
                               !report->logs
                           ? " problems"
                           : ""));
    };
    c.quitBusyApp = [this](const std::string& id) { calls.push_back("quit " + id); };
    c.dismissReadyCheck = [this] { calls.push_back("dismissReadyCheck"); };
    c.readyCheckSettings = [this] { calls.push_back("settings"); };
    c.showHelp = [this](std::optional<std::string> topic, std::optional<std::string>) {
      calls.push_back("help " + topic.value_or(""));
    };
    c.isTipDismissed = [this](const std::string& id) { return dismissed.contains(id); };
    c.dismissTip = [this](const std::string& id) { dismissed.insert(id); };
    c.showTuningSession = [this](const std::string& id) { calls.push_back("tuning " + id); };
    c.dismissTuningSaved = [this] { calls.push_back("dismissTuning"); };
    return c;
  }
};

TEST(GamePageCards, FollowTheRowModelAndCallThePagesCalls) {
  CardCalls recorder;
  // The cards get a pointer to this, so it is declared before them and destroyed after them.
  const GamePageCalls calls = recorder.all();
  Canvas canvas({900, 500});
  auto* page = new QWidget(&canvas);
  page->setGeometry(0, 0, 900, 500);
  GamePageCards cards(&calls, page);
  canvas.show();

  GameItem game;
  game.id = "g1";
  game.title = "Lantern";
  game.store = Store::steam;
  game.tip = GameTip{"t1", "Use the windowed mode.", std::nullopt, std::nullopt};
  CrossOverInfo info;
  info.app = "Bottler";
  info.sameVolume = true;
  game.crossOver = info;
  ViewState state;
  // The state has a notice without a folder, a ready check and a tip's game, but these only supply
  // content. Which views appear is up to the row model below.
  state.tuningSaved = TuningSaved{"g1", std::nullopt};
  ReadyCheck check;
  check.gameID = "g1";
  check.busyApps = {busy("Ark", "ark.desktop")};
  state.readyCheck = check;

  ActionRowModel row;
  row.status = ActionRowModel::Status::importNote;
  row.tuningLine = true;
  row.card = ActionRowModel::Card::readyCheck;
  row.reportLink = true;
  row.panel = ActionRowModel::Panel::tip;
  row.panelTip = game.tip;
  cards.apply(game, state, row, false);
  QApplication::processEvents();

  ASSERT_NE(cards.importNote(), nullptr);
  // Steam has no ready entry in the snapshot: set it up first.
  EXPECT_EQ(cards.importNote()->messageText()->text(),
            "After Steam is set up, bring it over instead of downloading it again.");
  ASSERT_NE(cards.tuningLine(), nullptr);
  // The notice came while the page showed: the line fades in first.
  cards.tuningLine()->presence().progress().seek(Motion::standard.duration);
  ASSERT_NE(cards.readyCheckCard(), nullptr);
  ASSERT_NE(cards.reportLine(), nullptr);
  ASSERT_NE(dynamic_cast<TipCard*>(cards.runPanel()->card()), nullptr);
  // QRect::right() is left + width - 1, so on a page 900 wide the panel's right edge is 899, and
  // its bottom is 499 of 500: flush in the corner.
  EXPECT_EQ(cards.runPanel()->geometry().right(), page->width() - 1);
  EXPECT_EQ(cards.runPanel()->geometry().bottom(), page->height() - 1);
  // The capsule exists from the start and is only hidden while no launch runs, unlike the other
  // views, whose accessors return null when they are absent.
  EXPECT_FALSE(cards.capsule()->isVisible());

  QTest::mouseClick(cards.reportLine(), Qt::LeftButton);
  QTest::mouseClick(cards.readyCheckCard()->quitButtons().front(), Qt::LeftButton);
  QTest::mouseClick(cards.readyCheckCard()->helpButton(), Qt::LeftButton);
  QTest::mouseClick(cards.tuningLine()->closeButton(), Qt::LeftButton);
  // Read again here, after the other clicks, because it is the page's panel that owns the card.
  auto* tip = dynamic_cast<TipCard*>(cards.runPanel()->card());
  QTest::mouseClick(static_cast<QAbstractButton*>(tip->card()->closeButton()), Qt::LeftButton);
  // The full list is compared, so a call made twice or out of order fails too. The tip's dismissal
  // is not in it and is checked in the set afterwards.
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"sheet " + LibraryUIState::Sheet{
                                                     LibraryUIState::Sheet::RunReport{
                                                         "g1", RunVerdict::problems, "", false}}
                                                     .id() +
                                          " problems",
                                      "quit ark.desktop", "help ready-to-play", "dismissTuning"}));
  EXPECT_TRUE(recorder.dismissed.contains("t1"));

  // A compact page has no corner card; a starting game shows the capsule; the row's model
  // asking for nothing takes every view away.
  LaunchProgress launch = progress(1, 2);
  game.state = GameState::starting(launch);
  // The state still has its notice and its ready check. That both views go all the same shows that
  // the row model decides, not the state.
  cards.apply(game, state, ActionRowModel{}, true);
  QApplication::processEvents();
  EXPECT_TRUE(cards.capsule()->isVisible());
  EXPECT_EQ(cards.capsule()->width(), 240);
  EXPECT_EQ(cards.importNote(), nullptr);
  EXPECT_EQ(cards.tuningLine(), nullptr);
  EXPECT_EQ(cards.readyCheckCard(), nullptr);
  EXPECT_EQ(cards.reportLine(), nullptr);
  EXPECT_EQ(cards.runPanel()->card(), nullptr);
  // The slot closes along with the note, so no empty gap is left in the row.
  EXPECT_FALSE(cards.importNoteSlot()->isVisible());
}

TEST(GamePageCards, TheTuningLineFadesInWithItsNoticeAndOutBeforeItsSlotCloses) {
  CardCalls recorder;
  const GamePageCalls calls = recorder.all();
  GameItem game;
  game.id = "g1";
  game.title = "Lantern";
  ActionRowModel row;
  row.tuningLine = true;
  ViewState saved;
  saved.tuningSaved = TuningSaved{"g1", "/tmp/t"};
  // Both rounds apply the same snapshot. The only difference is whether the canvas was shown
  // before it, and that decides between fading in and standing in place.
  for (const bool onScreen : {true, false}) {
    SCOPED_TRACE(onScreen ? "page on screen" : "page not shown yet");
    Canvas canvas({900, 500});
    auto* page = new QWidget(&canvas);
    page->setGeometry(0, 0, 900, 500);
    GamePageCards cards(&calls, page);
    if (onScreen) canvas.show();
    cards.apply(game, saved, row, false);
    TuningSessionLine* line = cards.tuningLine();
    ASSERT_NE(line, nullptr);
    // A page built with its notice shows the line in place.
    EXPECT_EQ(line->presence().moving(), onScreen);
    // The line that stands in place has no fade to follow, so the second round ends here.
    if (!onScreen) continue;
    EXPECT_EQ(line->presence().now().opacity, 0);
    // Halfway the line is partly visible, and its offset has to be 0 as well.
    line->presence().progress().seek(Motion::standard.duration / 2);
    EXPECT_GT(line->presence().now().opacity, 0);
    EXPECT_EQ(line->presence().now().offset, 0) << "a fade, no slide";
    line->presence().progress().seek(Motion::standard.duration);
    EXPECT_FALSE(line->presence().moving());
    EXPECT_TRUE(line->showButton()->isVisible());

    // Turns null when the widget is deleted, which a raw pointer can't tell. It follows the line
    // after the accessor has let go of it.
    QPointer<TuningSessionLine> going(line);
    // The row still asks for the line, but the state has no notice any more. The accessor is null
    // at once, while the widget lives on to fade out in its open slot.
    cards.apply(game, ViewState{}, row, false);
    EXPECT_EQ(cards.tuningLine(), nullptr);
    ASSERT_TRUE(going);
    EXPECT_TRUE(going->presence().moving());
    EXPECT_TRUE(cards.tuningSlot()->isVisible()) << "open while the line fades";
    // Another snapshot meanwhile leaves the fading line be.
    cards.apply(game, ViewState{}, row, false);
    EXPECT_TRUE(cards.tuningSlot()->isVisible());
    // The end of the fade closes the slot straight away; the widget itself is deleted a little
    // later.
    going->presence().progress().seek(Motion::standard.duration);
    EXPECT_FALSE(cards.tuningSlot()->isVisible());
    QApplication::processEvents();
    // processEvents() doesn't carry out deletions posted by deleteLater() outside a running event
    // loop, so they are sent by hand. Without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(going) << "and then it goes";
  }
}

}  // namespace
}  // namespace ombrel
