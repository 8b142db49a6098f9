// The General pane's frame-rate sharing switch stores the choice and then tells the model,
// which stops sending and withdraws what was sent when it is turned off.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>

#include "model/model_fixture.h"
#include "support/logged_events.h"
#include "support/qt/qt_testing.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

// Opens the real settings window over the fixture's live model, flips the switch on and then off,
// and after each flip compares the stored preference, the newest logged event and the checkbox.
// The constructor calls qtApp() before the test builds any widget.
class GeneralSharingTest : public testing::ModelTest {
 protected:
  GeneralSharingTest() { testing::qtApp(); }
};

TEST_F(GeneralSharingTest, TheSwitchStoresTheChoiceAndTellsTheModel) {
  auto model = makeLive();
  auto preferences = std::make_shared<UIPreferences>();
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  inputs.preferences = preferences;
  // Background work is dropped here, so no expectation may rest on its result.
  inputs.background = [](std::function<void()>) {};
  inputs.memory = std::uint64_t(16) << 30;
  SettingsWindow settings(std::move(inputs));
  settings.showPane(SettingsPane::general);
  // Looks the row up by title at each use, so no widget pointer has to survive the event
  // processing between uses.
  const auto shareSwitch = [&]() -> QCheckBox* {
    for (SettingsFormRow* row : settings.rows())
      if (row->title() == "Share frame rates from this computer")
        return qobject_cast<QCheckBox*>(row->control());
    return nullptr;
  };
  ASSERT_NE(shareSwitch(), nullptr);
  ASSERT_FALSE(shareSwitch()->isChecked());
  // The switch starts off, so both steps are real changes; setting a checkbox to its present state
  // emits no toggle.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    shareSwitch()->setChecked(on);
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
    EXPECT_EQ(preferences->flag(UIPreferences::Flag::shareFrameRates), on);
    const auto logged = testing::loggedEvents("model", "frame-rates.switch");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back()["on"], on ? "true" : "false");
    ASSERT_NE(shareSwitch(), nullptr);
    EXPECT_EQ(shareSwitch()->isChecked(), on);
  }
}

}  // namespace
}  // namespace ombrel
