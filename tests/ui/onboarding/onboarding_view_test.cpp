// The onboarding flow moves between the welcome, machine and sources pages on its own and
// tells the model only when onboarding ends; a change of the model's step always wins. The
// backdrop drifts only where it may and keeps its place across a pause.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "platform/dbus.h"
#include "platform/idle_time.h"
#include "support/private_bus.h"
#include "support/qt/qt_testing.h"
#include "support/stand_in_power_profiles.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/onboarding/onboarding_kit.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_view.h"

namespace ombrel {
namespace {

// A piece of work with only what the case needs.
ActivityItem work(std::string id, ActivityItem::Scope scope, std::string title = {},
                  std::optional<std::string> detail = std::nullopt,
                  std::optional<double> fraction = std::nullopt) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.detail = std::move(detail);
  item.fraction = fraction;
  return item;
}

Issue problem(std::string id, IssueCode code, std::string title) {
  Issue issue;
  issue.id = std::move(id);
  issue.code = code;
  issue.title = std::move(title);
  return issue;
}

// Each test builds its own view through view(), feeds it states made by at(), and reads back what
// the callbacks recorded in the fields below. The callbacks capture the fixture, so a view must
// not outlive the test body that holds it.
class OnboardingViewTest : public ::testing::Test {
 protected:
  // Runs before the test body, because Qt widgets need the application object to exist first.
  OnboardingViewTest() { testing::qtApp(); }

  // The chosen set seeds the flow's choice before it has seen a state, which lets a test start
  // with a source already picked.
  std::unique_ptr<OnboardingView> view(std::set<OnboardingSource> chosen = {}) {
    OnboardingView::Calls calls;
    calls.step = [this](OnboardingState state) { steps.push_back(state); };
    calls.checkComputer = [this] { ++checks; };
    calls.installRosetta = [this] { ++installs; };
    // Each call overwrites the last, so a test that ends onboarding twice sees only the later set.
    calls.finish = [this](const std::set<OnboardingSource>& sources) { finished = sources; };
    calls.appFolder = [] { return std::string("/opt/ombrel/bin"); };
    calls.openURL = [this](const std::string& url) { opened.push_back(url); };
    // Reads blockedStore at the time of the call, so a test can block a store after the view is
    // built and apply the state again to have it noticed.
    calls.blockingIssue = [this](const StoreItem& item) -> std::optional<Issue> {
      if (!blockedStore || item.store != *blockedStore) return std::nullopt;
      return problem("blocked", IssueCode::rosettaMissing, "Battle.net can’t be set up here");
    };
    auto made = std::make_unique<OnboardingView>(std::move(calls), std::move(chosen));
    made->resize(1280, 820);
    return made;
  }

  // A machine whose facts are all in and good except graphics32, which is what makes the 32-bit
  // row warn. Tests change single facts from here, such as rosetta, to reach the other forms of
  // the page.
  static ViewState at(OnboardingState page) {
    ViewState state;
    state.onboarding = page;
    state.mac = MacCheck{.chip = "AMD Ryzen 7 7840U",
                         .memoryGB = 32,
                         .macOS = "Debian GNU/Linux 12",
                         .macOSSupported = true,
                         .rosetta = true,
                         .freeBytes = 400'000'000'000,
                         .wine32 = true,
                         .graphics32 = false};
    return state;
  }

  // The search goes through all descendants by object name and gives null when no button of that
  // name is there.
  static KitButton* named(QWidget& page, const char* name) {
    return page.findChild<KitButton*>(QString::fromLatin1(name));
  }

  // Stays empty for as long as the flow moves between its pages by itself.
  std::vector<OnboardingState> steps;
  int checks = 0;
  int installs = 0;
  // Without a value, finish was never called; an empty set means it was called with no source, as
  // Skip does.
  std::optional<std::set<OnboardingSource>> finished;
  std::vector<std::string> opened;
  // While this has no value, no store is blocked.
  std::optional<Store> blockedStore;
};

TEST_F(OnboardingViewTest, ContinueAndBackMoveTheFlowWithoutTellingTheModel) {
  auto flow = view();
  flow->apply(at(OnboardingState::welcome));
  EXPECT_EQ(flow->title(), "Play your Windows games on this computer.");
  // Every text of the page speaks of this system.
  std::vector<std::string> texts;
  for (QWidget* child : flow->findChildren<QWidget*>()) {
    // Page text lives in two unrelated kinds of widget, so both are collected; looking at one
    // alone would let wording in the other go unchecked.
    if (const auto* text = dynamic_cast<TextBlock*>(child)) texts.push_back(text->text());
    if (const auto* sentence = dynamic_cast<OnboardingSentence*>(child))
      texts.push_back(sentence->plainText());
  }
  // With no texts gathered, the word loop below would pass without checking anything.
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
    return text.find("your own installers on Linux.") != std::string::npos;
  }));
  for (const std::string& text : texts) {
    // The search minds case: "machine" passes, and "macOS" needs its own entry because "Mac" does
    // not match it.
    for (const char* word : {"Mac", "Apple", "macOS"}) {
      EXPECT_EQ(text.find(word), std::string::npos) << text;
    }
  }
  EXPECT_NE(flow->skipButton(), nullptr);
  EXPECT_EQ(flow->backButton(), nullptr);
  testing::savePicture(*flow, "onboarding-welcome");
  // Opening the link reports one URL and leaves the page where it is.
  named(*flow, "seeWhatRuns")->click();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(flow->page(), OnboardingState::welcome);

  flow->mainButton()->click();
  EXPECT_EQ(flow->page(), OnboardingState::mac);
  EXPECT_TRUE(flow->forward());
  EXPECT_TRUE(steps.empty());
  ASSERT_NE(flow->backButton(), nullptr);
  flow->mainButton()->click();
  EXPECT_EQ(flow->page(), OnboardingState::sources);
  EXPECT_EQ(flow->skipButton(), nullptr);
  static_cast<QAbstractButton*>(flow->backButton())->click();
  EXPECT_EQ(flow->page(), OnboardingState::mac);
  EXPECT_FALSE(flow->forward());
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(finished.has_value());

  // A change of the model's step wins over the flow's own, its direction from the comparison.
  flow->apply(at(OnboardingState::moveApp));
  EXPECT_EQ(flow->page(), OnboardingState::moveApp);
  // The model last said welcome and the flow had moved itself to the machine page; going to
  // moveApp counts as a step back from there.
  EXPECT_FALSE(flow->forward());
  // Skip on the move page only shows the welcome.
  flow->skip();
  EXPECT_EQ(flow->page(), OnboardingState::welcome);
  EXPECT_FALSE(finished.has_value());
  // From the welcome the same call ends onboarding, where on the move page it did not.
  flow->skip();
  // An optional without a value never equals a set, so this also proves that finish was called.
  EXPECT_EQ(finished, std::set<OnboardingSource>{});
}

TEST_F(OnboardingViewTest, TheMachineCheckWaitsForTheFactsAndOffersTheInstall) {
  auto flow = view();
  ViewState state = at(OnboardingState::mac);
  state.mac = emptyMacCheck();
  flow->apply(state);
  // Shown before the facts are in, the page asks for them.
  EXPECT_EQ(checks, 1);
  ASSERT_NE(flow->mainButton(), nullptr);
  // Continue is held back until the facts arrive, while Skip stays as a way out.
  EXPECT_FALSE(flow->mainButton()->isEnabled());
  EXPECT_NE(flow->skipButton(), nullptr);

  // The facts in: no Rosetta here, the 32-bit row warns and Continue stays.
  state = at(OnboardingState::mac);
  flow->apply(state);
  EXPECT_EQ(flow->mainButton()->text(), "Continue");
  EXPECT_TRUE(flow->mainButton()->isEnabled());
  flow->resize(1280, 820);
  testing::savePicture(*flow, "onboarding-mac-32-bit");

  state = at(OnboardingState::mac);
  // One changed fact turns the main button from Continue into the install and takes Skip away.
  state.mac.rosetta = false;
  flow->apply(state);
  EXPECT_EQ(flow->skipButton(), nullptr);
  EXPECT_EQ(flow->mainButton()->text(), "Install Rosetta");
  flow->mainButton()->click();
  EXPECT_EQ(installs, 1);
  flow->resize(1280, 820);
  testing::savePicture(*flow, "onboarding-mac-rosetta-waiting");
  EXPECT_NE(named(*flow, "checkAgain"), nullptr);
  named(*flow, "checkAgain")->click();
  // The first ask came from showing the page without facts and the second from this click, so
  // applying states with facts in between asked for nothing.
  EXPECT_EQ(checks, 2);

  // While app-wide work runs there is no way back.
  state.activities = {work("rosetta", ActivityItem::Scope::app())};
  flow->apply(state);
  EXPECT_EQ(flow->backButton(), nullptr);
}

TEST_F(OnboardingViewTest, SetUpHandsOverTheChoiceAndShowsTheSetUpPageAtOnce) {
  auto flow = view();
  ViewState state = at(OnboardingState::sources);
  state.stores = {StoreItem{.store = Store::steam}, StoreItem{.store = Store::battlenet}};
  flow->apply(state);
  EXPECT_FALSE(flow->mainButton()->isEnabled());
  // Qt ignores click() on a disabled button, so nothing may be handed over while the choice is
  // empty.
  flow->mainButton()->click();
  EXPECT_FALSE(finished.has_value());

  named(*flow, "steam")->click();
  EXPECT_EQ(flow->chosen(), std::set<OnboardingSource>{OnboardingSource::steam});
  EXPECT_TRUE(flow->mainButton()->isEnabled());
  testing::savePicture(*flow, "onboarding-sources");
  flow->mainButton()->click();
  EXPECT_EQ(finished, std::set<OnboardingSource>{OnboardingSource::steam});
  // No new state has been applied since the click, so the flow turned to this page by itself.
  EXPECT_EQ(flow->page(), OnboardingState::setup);

  // The model's own step arrives later: the page stays, going forward.
  state.onboarding = OnboardingState::setup;
  state.activities = {work("setup-steam", ActivityItem::Scope::store(Store::steam),
                           "Setting up Steam", "Downloading Steam", 0.4)};
  flow->apply(state);
  EXPECT_EQ(flow->page(), OnboardingState::setup);
  EXPECT_TRUE(flow->forward());
  // Two stores are on offer but only Steam has work, which gives one row. Its id is built from the
  // store and not from the activity's own id, "setup-steam".
  ASSERT_EQ(flow->setupRows().size(), 1u);
  EXPECT_EQ(flow->setupRows()[0].id, "store-steam");
  testing::savePicture(*flow, "onboarding-setup");
  named(*flow, "goToLibrary")->click();
  // This second finish replaces the recorded Steam choice with an empty set, which shows that the
  // button called it again.
  EXPECT_EQ(finished, std::set<OnboardingSource>{});
}

TEST_F(OnboardingViewTest, ABlockedStoreCantBeChosenAndLeavesTheChoice) {
  auto flow = view({OnboardingSource::battlenet});
  ViewState state = at(OnboardingState::sources);
  state.stores = {StoreItem{.store = Store::steam}, StoreItem{.store = Store::battlenet}};
  flow->apply(state);
  EXPECT_EQ(flow->chosen(), std::set<OnboardingSource>{OnboardingSource::battlenet});
  blockedStore = Store::battlenet;
  // The state is the same as before; only the answer of blockingIssue differs, so apply must ask
  // again and drop the store from the choice.
  flow->apply(state);
  EXPECT_TRUE(flow->chosen().empty());
  EXPECT_FALSE(flow->mainButton()->isEnabled());
  // Called directly, since the disabled button would swallow a click and leave toggle's own
  // refusal untested.
  flow->toggle(OnboardingSource::battlenet);
  EXPECT_TRUE(flow->chosen().empty());
  EXPECT_FALSE(named(*flow, "battlenet")->isEnabled());
}

TEST_F(OnboardingViewTest, TheStagePausesWithoutLosingItsPlace) {
  auto flow = view();
  OnboardingStage* stage = flow->stage();
  Date now = Date::fromUnixSeconds(2'000'000);
  // The stage reads the variable by reference, so assigning to now is the only way its time moves.
  stage->setClock([&now] { return now; });
  flow->apply(at(OnboardingState::welcome));
  flow->show();
  stage->setWindowShown(false);
  stage->setWindowShown(true);
  ASSERT_TRUE(stage->isDrifting());
  now = now.adding(10);
  stage->setWindowShown(false);
  EXPECT_FALSE(stage->isDrifting());
  // Drifting from 0 to 10 seconds and then paused, the clock still says 10 when asked about a
  // moment 100 seconds later. The question does not move now itself.
  EXPECT_DOUBLE_EQ(stage->clock().time(now.adding(100)), 10);
  stage->setWindowShown(true);
  now = now.adding(5);
  // Resumed at 10 with five more seconds passed gives 15; the pause adds nothing.
  EXPECT_DOUBLE_EQ(stage->clock().time(now), 15);
  // Later pages hold the wall still.
  flow->mainButton()->click();
  EXPECT_FALSE(stage->isDrifting());
  EXPECT_DOUBLE_EQ(stage->clock().time(now.adding(60)), 15);
  flow->hide();
}

// Runs the event loop until `done` holds, for a few seconds at most.
template <typename Done>
bool within(Done done) {
  // A steady clock keeps the limit right even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    // The condition is asked before the deadline, so one met by the last round of events still
    // counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// The power-saver profile switched on while the stage shows holds the wall where it is, and
// switched off lets it drift on from there: the daemon's own announcements, on a private bus.
TEST_F(OnboardingViewTest, ThePowerSaverProfileHoldsTheWallWhileItShows) {
  testing::PrivateBus bus;
  if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  // Starting on balanced leaves the stage free to drift, so the later stop can only come from the
  // switch.
  testing::StandInPowerProfiles daemon(bus.address(), "balanced");
  ASSERT_TRUE(daemon.ready());
  // Connects to the private bus by its address, which keeps the computer's own power profile out
  // of the test.
  const std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
  ASSERT_TRUE(connection);
  auto flow = view();
  OnboardingStage* stage = flow->stage();
  Date now = Date::fromUnixSeconds(2'000'000);
  stage->setClock([&now] { return now; });
  stage->setPowerSaverWatch(std::make_shared<PowerProfilesWatch>(connection));
  flow->apply(at(OnboardingState::welcome));
  flow->show();
  stage->setWindowShown(true);
  ASSERT_TRUE(stage->isDrifting());

  now = now.adding(10);
  daemon.set("power-saver");
  // The announcement arrives through the event loop after an unknown real delay. The stage's time
  // stands at 10 seconds meanwhile, so the exact values below do not depend on that delay.
  ASSERT_TRUE(within([&] { return stage->lowPower(); }))
      << "the stage never heard of the power-saver profile";
  EXPECT_FALSE(stage->isDrifting());
  EXPECT_DOUBLE_EQ(stage->clock().time(now.adding(100)), 10);

  daemon.set("balanced");
  ASSERT_TRUE(within([&] { return !stage->lowPower(); }));
  EXPECT_TRUE(stage->isDrifting());
  now = now.adding(5);
  // The wall drifted 10 seconds before the hold and 5 after it, and 15 is their sum.
  EXPECT_DOUBLE_EQ(stage->clock().time(now), 15);
  flow->hide();
}

TEST_F(OnboardingViewTest, ADemoSceneNeverDriftsAndTheRailStandsAtItsStep) {
  QWidget root;
  Environment environment;
  // Reduced motion is switched off, so the still wall below comes from the scene being a demo and
  // not from this setting.
  environment.demoReduceMotion = false;
  Environment::provide(&root, environment);
  OnboardingView::Calls calls;
  // The root owns the flow as its Qt parent and deletes it, so there is no smart pointer here.
  auto* flow = new OnboardingView(std::move(calls), {}, &root);
  flow->apply(at(OnboardingState::welcome));
  root.resize(1280, 820);
  // The root has no layout, so the flow must be given its size by hand.
  flow->resize(1280, 820);
  root.show();
  EXPECT_FALSE(flow->stage()->isDrifting());
  ASSERT_TRUE(flow->stage()->covers().has_value());
  auto* rail = dynamic_cast<OnboardingStepRail*>(
      flow->findChild<QWidget*>(QStringLiteral("stepRail")));
  // Null here means either that no widget has this name or that it is of another type.
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->shownStep(), 1);
  EXPECT_EQ(rail->accessibleName(), "Step 1 of 4, Welcome");
  root.hide();
}

}  // namespace
}  // namespace ombrel
