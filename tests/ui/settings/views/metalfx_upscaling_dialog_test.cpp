// The question before MetalFX upscaling: which lines it shows for an offer, the
// acknowledgement that holds Turn on back, the keys, and the presenter's say over the state.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>

#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/metalfx_upscaling_dialog.h"

namespace ombrel {
namespace {

using Risk = MetalFXUpscaling::Risk;
using Offer = MetalFXUpscaling::Offer;

// By C++ type: a text block does not declare itself to Qt's type system.
std::vector<std::string> textsOf(const QWidget& widget) {
  // findChildren walks the whole tree, a parent before its children and siblings in the order they
  // were added, so the title check below can rely on front() for the first text block.
  std::vector<std::string> texts;
  for (QWidget* child : widget.findChildren<QWidget*>())
    if (auto* block = dynamic_cast<TextBlock*>(child)) texts.push_back(block->text());
  return texts;
}

// Null both when no child has the name and when the child is not a TextBlock, so callers assert on
// it before reading it.
TextBlock* named(const QWidget& widget, const char* name) {
  return dynamic_cast<TextBlock*>(widget.findChild<QWidget*>(name));
}

bool hasTextStarting(const QWidget& widget, const std::string& start) {
  for (const std::string& text : textsOf(widget))
    if (text.starts_with(start)) return true;
  return false;
}

// A presenter that holds the confirmation as the graphics section does.
struct Presenter {
  // The one copy of the state. The dialog gets copies from the binding and changes it only by
  // writing a whole confirmation back.
  MetalFXUpscaling::Confirmation confirmation;
  int turnedOn = 0;
  int cancelled = 0;
  int dismissed = 0;

  // The request is made before a dialog exists, so the first read through the binding already
  // finds a pending question for this offer.
  explicit Presenter(const Offer& offer) { confirmation.request(true, offer); }

  // The callbacks hold this presenter by address, so it must outlive the dialog. The tests declare
  // it first, which destroys the dialog before it.
  std::unique_ptr<MetalFXUpscalingDialog> dialog(const std::string& game, const Offer& offer) {
    testing::qtApp();
    MetalFXUpscalingDialog::Binding binding;
    binding.get = [this] { return confirmation; };
    binding.set = [this](const MetalFXUpscaling::Confirmation& changed) { confirmation = changed; };
    MetalFXUpscalingDialog::Actions actions;
    actions.onTurnOn = [this] { ++turnedOn; };
    actions.onCancel = [this] { ++cancelled; };
    // Counted apart from the two answers, since turning on and cancelling each dismiss the dialog
    // as well.
    actions.dismiss = [this] { ++dismissed; };
    return std::make_unique<MetalFXUpscalingDialog>(game, offer, std::move(binding),
                                                    std::move(actions));
  }
};

struct OfferCase {
  const char* name;
  std::string game;
  Offer offer;
  bool untestedLine;
  bool checkbox;
  const char* title;
  // The text after the warning sign, which the test puts in front itself.
  const char* riskStart;
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }

class DialogLines : public ::testing::TestWithParam<OfferCase> {};

TEST_P(DialogLines, ShowWhatTheOfferCallsFor) {
  const OfferCase& c = GetParam();
  Presenter presenter(c.offer);
  auto dialog = presenter.dialog(c.game, c.offer);
  // The same value as minimum and maximum means the width is fixed; only the height may follow the
  // lines shown.
  EXPECT_EQ(dialog->minimumWidth(), MetalFXUpscalingDialog::width);
  EXPECT_EQ(dialog->maximumWidth(), MetalFXUpscalingDialog::width);
  const std::vector<std::string> texts = textsOf(*dialog);
  // This has to stop the test, since front() on an empty vector is undefined.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), c.title);
  EXPECT_EQ(dialog->findChild<QWidget*>("metalfxUntested") != nullptr, c.untestedLine);
  EXPECT_EQ(dialog->acknowledgement() != nullptr, c.checkbox);
  auto* risk = named(*dialog, "metalfxRisk");
  ASSERT_NE(risk, nullptr);
  EXPECT_TRUE(risk->text().starts_with(std::string("⚠ ") + c.riskStart)) << risk->text();
  // Expected for each offer, whatever its risk, unlike the untested line and the checkbox.
  EXPECT_TRUE(hasTextStarting(*dialog, "⚠ Copy protection"));
  // With no acknowledgement to give, Turn on is open at once.
  EXPECT_EQ(dialog->turnOnButton()->isEnabled(), !c.checkbox);
  // The dialog is never shown here, so it takes its preferred size by hand before the picture is
  // made.
  dialog->resize(dialog->sizeHint());
  EXPECT_TRUE(testing::savePicture(*dialog, std::string("metalfx-dialog-") + c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Offers, DialogLines,
    ::testing::Values(
        OfferCase{"anticheat", "Overwatch", {false, Risk::antiCheat, false}, true, true,
                  "Turn on MetalFX Upscaling for Overwatch?", "Overwatch uses anti-cheat"},
        OfferCase{"tested-unknown", "Hollow Garden", {true, Risk::unknown, false}, false, false,
                  "Turn on MetalFX Upscaling for Hollow Garden?", "If Hollow Garden has"},
        // Still pending: the risk may yet change, so it is acknowledged.
        OfferCase{"pending", "Hollow Garden", Offer::unknown(), true, true,
                  "Turn on MetalFX Upscaling for Hollow Garden?", "If Hollow Garden has"},
        OfferCase{"untitled-online", "", {true, Risk::online, false}, false, true,
                  "Turn on MetalFX Upscaling for this game?", "This game has online play"}),
    [](const ::testing::TestParamInfo<OfferCase>& offer) {
      // GoogleTest allows only letters, digits and underscores in these names, so "tested-unknown"
      // becomes "tested_unknown"; the picture's file name keeps the dash.
      std::string name = offer.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(MetalFXUpscalingDialog, TurnOnFollowsTheAcknowledgementBothWays) {
  const Offer offer{false, Risk::antiCheat, false};
  Presenter presenter(offer);
  auto dialog = presenter.dialog("Overwatch", offer);
  QCheckBox* box = dialog->acknowledgement();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(dialog->turnOnButton()->isEnabled());
  // Called directly, past the disabled button: the method must hold back by itself, because the
  // keys can reach it without the button.
  dialog->turnOn();
  EXPECT_EQ(presenter.turnedOn, 0) << "Turn on is held back before the tick";
  EXPECT_EQ(presenter.dismissed, 0);

  box->setChecked(true);
  EXPECT_TRUE(presenter.confirmation.acknowledged) << "the tick is the presenter's";
  EXPECT_TRUE(dialog->turnOnButton()->isEnabled());
  box->setChecked(false);
  EXPECT_FALSE(presenter.confirmation.acknowledged);
  EXPECT_FALSE(dialog->turnOnButton()->isEnabled());

  box->setChecked(true);
  // A click on a disabled button does nothing, so the count of 1 also shows that the second tick
  // opened it again.
  dialog->turnOnButton()->click();
  EXPECT_EQ(presenter.turnedOn, 1);
  EXPECT_EQ(presenter.dismissed, 1);
  EXPECT_EQ(presenter.cancelled, 0);
}

// A presenter that refuses the write keeps the box unticked and Turn on closed.
TEST(MetalFXUpscalingDialog, TheBoxShowsWhatThePresenterHolds) {
  const Offer offer{false, Risk::antiCheat, false};
  MetalFXUpscaling::Confirmation fixed;
  fixed.request(true, offer);
  testing::qtApp();
  MetalFXUpscalingDialog::Binding binding;
  // Each read gives the same unacknowledged state and the write below is dropped, so a tick has
  // nowhere to be kept.
  binding.get = [fixed] { return fixed; };
  binding.set = [](const MetalFXUpscaling::Confirmation&) {};
  MetalFXUpscalingDialog dialog("Overwatch", offer, std::move(binding), {});
  ASSERT_NE(dialog.acknowledgement(), nullptr);
  // The tick reaches the box before the presenter is asked, so the dialog must read the state back
  // after writing and untick the box to match.
  dialog.acknowledgement()->setChecked(true);
  EXPECT_FALSE(dialog.acknowledgement()->isChecked());
  EXPECT_FALSE(dialog.turnOnButton()->isEnabled());
}

TEST(MetalFXUpscalingDialog, EscapeCancelsAndReturnTurnsOnOnlyWhenAllowed) {
  const Offer offer{false, Risk::antiCheat, false};
  Presenter presenter(offer);
  auto dialog = presenter.dialog("Overwatch", offer);
  QTest::keyClick(dialog.get(), Qt::Key_Return);
  EXPECT_EQ(presenter.turnedOn, 0);
  EXPECT_EQ(presenter.dismissed, 0);
  // Dismissing only adds to a counter here. The dialog stays alive after Escape, which lets the
  // same one be used for the allowed case below.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(presenter.cancelled, 1);
  EXPECT_EQ(presenter.dismissed, 1);
  dialog->acknowledgement()->setChecked(true);
  // Enter is the keypad's key and Return the main one; both have to work. The second dismissal is
  // this one, the first was Escape's.
  QTest::keyClick(dialog.get(), Qt::Key_Enter);
  EXPECT_EQ(presenter.turnedOn, 1);
  EXPECT_EQ(presenter.dismissed, 2);
}

TEST(MetalFXUpscalingDialog, HighContrastBrightensOnlyTheTrademarkNote) {
  const Offer offer{true, Risk::online, false};
  Presenter presenter(offer);
  QWidget window;
  auto dialog = presenter.dialog("Overwatch", offer);
  // Gives the dialog an ancestor whose environment can change. It is declared after the window, so
  // it is destroyed first and leaves the window's children before the window deletes them.
  dialog->setParent(&window);
  auto* notice = named(*dialog, "metalfxNotice");
  auto* risk = named(*dialog, "metalfxRisk");
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(risk, nullptr);
  EXPECT_EQ(notice->textColor(), qColor(TextLevel::tertiaryColor(false)));
  // Kept from before the change, so that the last check compares the warning with its own earlier
  // colour.
  const QColor riskColour = risk->textColor();
  Environment::Layer contrast;
  contrast.demoHighContrast = true;
  // Adjusted on the window and not on the dialog, so the note has to pick the change up from its
  // parent.
  Environment::adjust(&window, contrast);
  EXPECT_EQ(notice->textColor(), qColor(TextLevel::tertiaryColor(true)));
  // If both levels had the same colour, the check above would pass without any change in the note.
  EXPECT_NE(qColor(TextLevel::tertiaryColor(true)), qColor(TextLevel::tertiaryColor(false)));
  EXPECT_EQ(risk->textColor(), riskColour);
}

}  // namespace
}  // namespace ombrel
