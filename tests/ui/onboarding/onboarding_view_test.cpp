// Onboarding follows the view state's step, and each page's button moves the model on: the
// welcome checks this computer, the machine check lets the player on only once it is read,
// the sources page hands the ticked sources over, and the set-up page leaves for the library
// while the work under way is listed.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "support/qt/qt_testing.h"
#include "ui/kit/kit_button.h"
#include "ui/onboarding/onboarding_view.h"

namespace ombrel {
namespace {

class OnboardingViewTest : public ::testing::Test {
 protected:
  OnboardingViewTest() { testing::qtApp(); }

  std::unique_ptr<OnboardingView> view() {
    OnboardingView::Calls calls;
    calls.step = [this](OnboardingState state) { steps.push_back(state); };
    calls.checkComputer = [this] { ++checks; };
    calls.finish = [this](const std::set<OnboardingSource>& chosen) { finished = chosen; };
    calls.appFolder = [] { return std::string("/opt/ombrel/bin"); };
    return std::make_unique<OnboardingView>(std::move(calls));
  }

  static ViewState at(OnboardingState page) {
    ViewState state;
    state.onboarding = page;
    return state;
  }

  std::vector<OnboardingState> steps;
  int checks = 0;
  std::optional<std::set<OnboardingSource>> finished;
};

TEST_F(OnboardingViewTest, EachPagesButtonMovesToTheNextStep) {
  struct Case {
    OnboardingState page;
    OnboardingState next;
    std::string title;
    const char* picture;
  };
  const std::vector<Case> cases{
      {OnboardingState::moveApp, OnboardingState::welcome, "Where Ombrel runs from", "onboarding-app-location"},
      {OnboardingState::welcome, OnboardingState::mac, "Welcome to Ombrel", "onboarding-welcome"},
      {OnboardingState::setup, OnboardingState::done, "Setting up", "onboarding-setup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    steps.clear();
    auto page = view();
    page->apply(at(c.page));
    page->resize(1060, 700);
    testing::savePicture(*page, c.picture);
    EXPECT_EQ(page->title(), c.title);
    ASSERT_NE(page->mainButton(), nullptr);
    page->mainButton()->click();
    EXPECT_EQ(steps, std::vector<OnboardingState>{c.next});
  }
  EXPECT_EQ(checks, 1);
}

TEST_F(OnboardingViewTest, TheMachineCheckLetsThePlayerOnOnceItIsRead) {
  auto page = view();
  ViewState state = at(OnboardingState::mac);
  page->apply(state);
  ASSERT_NE(page->mainButton(), nullptr);
  EXPECT_FALSE(page->mainButton()->isEnabled());
  state.mac.chip = "AMD Ryzen 7";
  state.mac.memoryGB = 8;
  state.mac.macOS = "Debian GNU/Linux 12";
  state.mac.macOSSupported = true;
  state.mac.rosetta = true;
  state.mac.freeBytes = 20'000'000'000;
  page->apply(state);
  page->resize(1060, 700);
  testing::savePicture(*page, "onboarding-mac");
  EXPECT_TRUE(page->mainButton()->isEnabled());
  const auto warnings = OnboardingView::warningLines(state.mac);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("60 GB"), std::string::npos);
  EXPECT_NE(warnings[1].find("16 GB"), std::string::npos);
  page->mainButton()->click();
  EXPECT_EQ(steps, std::vector<OnboardingState>{OnboardingState::sources});
}

TEST_F(OnboardingViewTest, TheSourcesPageHandsOverWhatIsTicked) {
  auto page = view();
  ViewState state = at(OnboardingState::sources);
  state.crossOverCount = 2;
  page->apply(state);
  const auto& offered = page->offered();
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), OnboardingSource::steam);
  EXPECT_NE(std::find(offered.begin(), offered.end(), OnboardingSource::crossOver), offered.end());
  page->resize(1060, 700);
  testing::savePicture(*page, "onboarding-sources");
  auto* crossOver = page->findChild<QCheckBox*>(QStringLiteral("crossOver"));
  ASSERT_NE(crossOver, nullptr);
  crossOver->setChecked(true);
  auto* steam = page->findChild<QCheckBox*>(QStringLiteral("steam"));
  ASSERT_NE(steam, nullptr);
  EXPECT_TRUE(steam->isChecked());
  steam->setChecked(false);
  // The same state again keeps the player's ticks.
  page->apply(state);
  page->mainButton()->click();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(finished->contains(OnboardingSource::steam));
  EXPECT_TRUE(finished->contains(OnboardingSource::crossOver));
}

TEST_F(OnboardingViewTest, TheSetupPageListsTheWorkUnderWay) {
  auto page = view();
  ViewState state = at(OnboardingState::setup);
  ActivityItem steam;
  steam.id = "steam";
  steam.title = "Setting up Steam";
  steam.detail = "Downloading";
  ActivityItem done;
  done.id = "old";
  done.title = "Installed";
  done.finished = true;
  state.activities = {steam, done};
  page->apply(state);
  EXPECT_EQ(page->setupLines(), std::vector<std::string>{"Setting up Steam — Downloading"});
  page->apply(at(OnboardingState::done));
  EXPECT_EQ(page->mainButton(), nullptr);
}

}  // namespace
}  // namespace ombrel
