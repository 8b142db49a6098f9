// The onboarding's move step: what it offers for a plan, one move per press, a failure shown
// and retried, the installed copy opened, and nothing at all for a demo model.
#include "ui/onboarding/move_step.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <atomic>
#include <latch>
#include <thread>

#include "support/qt/qt_testing.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

using AppLocation::InstalledCopy;
using AppLocation::Plan;

// Lets the step's worker answer: its result comes back through the event loop.
template <typename Done>
bool serveUntil(Done done) {
  // Gives up after 2000 rounds of at least a millisecond each, about two seconds or more. The
  // condition is asked again at the end, so a wait that ran out returns false and the caller's
  // ASSERT stops the test.
  for (int round = 0; round < 2000 && !done(); ++round) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QCoreApplication::processEvents();
  return done();
}

std::string label(KitButton* button) { return button->text().toStdString(); }

// Stands in for the system behind the step: each call is counted or noted, and the fields set
// beforehand decide what it answers. The closures point back at the fixture, which therefore has
// to outlive the step.
class MoveStepTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made.
  MoveStepTest() { testing::qtApp(); }

  MoveToApplicationsStep::Calls calls() {
    MoveToApplicationsStep::Calls made;
    made.plan = [this] {
      ++plansRead;
      return readPlan;
    };
    // The count rises before the wait, so a move held at the gate is already counted. Whether it
    // fails is read only after the gate opens.
    made.move = [this] {
      ++moves;
      if (gate) gate->wait();
      if (moveFails) throw AppLocation::MoveFailure(*moveFails);
    };
    made.openInstalled = [this](const std::filesystem::path& prefix) { opened = prefix; };
    made.quit = [this] { ++quits; };
    return made;
  }

  // The plan and the move run on the step's worker while the test reads these counts from the main
  // thread, so they are atomic.
  std::atomic<int> plansRead = 0;
  std::atomic<int> moves = 0;
  Plan readPlan;
  std::optional<AppLocation::MoveError> moveFails;
  // Holds a move in flight until the test counts it down. A latch opens once and stays open, so
  // each held move needs a new one; with none set, a move runs straight through.
  std::unique_ptr<std::latch> gate;
  std::optional<std::filesystem::path> opened;
  int quits = 0;
};

// The page as the onboarding frames it, on the canvas, for a look.
void savePage(MoveToApplicationsStep& step, const char* picture) {
  // The page lives only for this call, and adding the step and its buttons to its layouts makes
  // them the page's children for that time.
  QWidget page;
  QPalette colours = page.palette();
  colours.setColor(QPalette::Window, qColor(Brand::canvasColor));
  page.setPalette(colours);
  page.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(48, 40, 48, 40);
  column->setSpacing(16);
  for (const auto& [text, size] : {std::pair{MoveToApplicationsStep::title(), 30},
                                   std::pair{MoveToApplicationsStep::message(), 14}}) {
    auto* line = new QLabel(QString::fromStdString(text), &page);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(qFont(FontToken{double(size), FontWeight::regular, FontDesign::standard}));
    QPalette ink = line->palette();
    ink.setColor(QPalette::WindowText, qColor(Brand::creamColor));
    line->setPalette(ink);
    column->addWidget(line);
  }
  column->addWidget(&step);
  auto* actions = new QHBoxLayout;
  for (QWidget* action : step.actions()) actions->addWidget(action);
  actions->addStretch(1);
  column->addLayout(actions);
  column->addStretch(1);
  page.resize(640, 420);
  testing::savePicture(page, picture);
  // The step and its buttons outlive this frame.
  for (QWidget* action : step.actions()) action->setParent(nullptr);
  // A widget deletes its children when it goes. The step is a local of the test, so leaving it
  // under the page would destroy it twice.
  step.setParent(nullptr);
}

TEST_F(MoveStepTest, AFixedPlanWithAnInstalledCopyOffersToOpenItWithoutReadingAPlan) {
  Plan plan;
  plan.target = "/home/p/Applications/Ombrel";
  plan.installed = InstalledCopy{"/home/p/Applications/Ombrel", "1.4", 9};
  // Passing a plan is what keeps the step from reading one; the count of 0 at the end shows it.
  MoveToApplicationsStep step(calls(), plan);
  EXPECT_EQ(step.notices(), (std::vector<std::string>{
                                "Ombrel 1.4 is already in Applications. Open that copy, and this "
                                "one can go."}));
  EXPECT_EQ(label(step.mainButton()), "Open Ombrel in Applications");
  savePage(step, "onboarding-move-installed");
  step.pressMain();
  step.pressMain();
  EXPECT_EQ(opened, std::filesystem::path("/home/p/Applications/Ombrel"));
  EXPECT_EQ(quits, 1) << "the open happens once";
  EXPECT_FALSE(step.mainButton()->isEnabled());
  // A round of the event loop lets anything still queued arrive before the counts are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(plansRead, 0);
  EXPECT_EQ(moves, 0);
}

TEST_F(MoveStepTest, ThePlanIsReadOffTheMainThreadAndNamesTheFirstOlderCopy) {
  readPlan.target = "/home/p/Applications/Ombrel";
  // Two older copies are listed, and the notice names the first in the list, 1.0, though 0.9 is
  // the older.
  readPlan.replaces = {InstalledCopy{"/home/p/Applications/Ombrel 1.0", "1.0", 3},
                       InstalledCopy{"/home/p/Applications/Ombrel 0.9", "0.9", 2}};
  MoveToApplicationsStep step(calls(), std::nullopt);
  EXPECT_TRUE(step.notices().empty()) << "no notice until the plan arrives";
  EXPECT_EQ(label(step.mainButton()), "Move to Applications");
  // The plan arrives through the event loop, so without serving it the step would stay without a
  // notice.
  ASSERT_TRUE(serveUntil([&] { return step.plan().has_value(); }));
  EXPECT_EQ(plansRead, 1);
  EXPECT_EQ(step.notices(),
            (std::vector<std::string>{"The older Ombrel 1.0 in Applications goes to the Trash "
                                      "when this copy takes its place. Nothing you set up is "
                                      "stored inside the app, so it all stays."}));
  savePage(step, "onboarding-move-replaces");
}

TEST_F(MoveStepTest, OnePressMovesOnceAndAFailureIsShownUnderThePlanAndRetried) {
  Plan plan;
  plan.target = "/home/p/Applications/Ombrel";
  plan.replaces = {InstalledCopy{"/home/p/Applications/Ombrel 1.0", "1.0", 3}};
  moveFails = AppLocation::MoveError::nameTaken;
  // The closed gate keeps the first move running while the second press is made. With the move on
  // the main thread, pressMain would never return here.
  gate = std::make_unique<std::latch>(1);
  MoveToApplicationsStep step(calls(), plan);
  step.pressMain();
  step.pressMain();
  EXPECT_TRUE(step.moving());
  EXPECT_EQ(label(step.mainButton()), "Copying…");
  EXPECT_FALSE(step.mainButton()->isEnabled());
  gate->count_down();
  ASSERT_TRUE(serveUntil([&] { return !step.moving(); }));
  EXPECT_EQ(moves, 1) << "a second press while moving starts nothing";
  EXPECT_EQ(quits, 0);
  // The plan's own notice stays first and the failure comes second.
  ASSERT_EQ(step.notices().size(), 2u);
  EXPECT_EQ(step.notices()[1],
            "Another app named Ombrel is in Applications. Rename it, then try again.");
  EXPECT_EQ(label(step.mainButton()), "Move to Applications");
  EXPECT_TRUE(step.mainButton()->isEnabled());
  savePage(step, "onboarding-move-failed");

  // Again: the failure goes at once, and a move that works quits the app.
  moveFails.reset();
  // The first latch is spent. The outcome and the gate are both set before the press, as the
  // worker reads them once it starts.
  gate = std::make_unique<std::latch>(1);
  step.pressMain();
  // The new move is still held at the gate, so the failure was cleared by the press and not by the
  // move's success.
  EXPECT_EQ(step.notices().size(), 1u);
  gate->count_down();
  // The wait is for the quit and not for moving() to end, since the button goes on reading as busy
  // after a move that worked.
  ASSERT_TRUE(serveUntil([&] { return quits == 1; }));
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(label(step.mainButton()), "Copying…") << "until the app is gone";
}

TEST_F(MoveStepTest, ADemoModelReadsNoPlanAndNoButtonDoesAnything) {
  // The demo has the same counting closures as the other cases, so the zeros below show they were
  // not called.
  MoveToApplicationsStep::Calls demo = calls();
  demo.isDemo = true;
  MoveToApplicationsStep step(std::move(demo), std::nullopt);
  step.pressMain();
  step.pressQuit();
  QCoreApplication::processEvents();
  EXPECT_EQ(plansRead, 0);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(step.moving());
  // An error that is not a MoveFailure is worded as a failed copy, and its own text, "boom", is
  // not shown.
  EXPECT_EQ(MoveToApplicationsStep::failureText(std::runtime_error("boom")),
            AppLocation::description(AppLocation::MoveError::copyFailed));
}

}  // namespace
}  // namespace ombrel
