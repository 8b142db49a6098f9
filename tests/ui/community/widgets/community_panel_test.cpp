/*
 * Checks the community button in the bar and the popover panel it opens, in copies with and
 * without a chat address. Tests fill CommunityPanel::Calls with an address, flags and callbacks,
 * then build a panel or button from it and read its widgets, texts and colours. The callbacks add
 * to a list, which shows the order of effects: a click closes the popover at once, and the action
 * follows when events are next processed. The last tests cover the drawn mark, the layout and the
 * join button's fill.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/community/community_panel.h"
#include "ui/community/community_views_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

TEST(CommunityButton, BothFormsCarryTheTooltipAndTheNameButOnlyTheFullOneTheWord) {
  testing::qtApp();
  CommunityButton button({}, true);
  // Run for full, icon only and full again, so the switch has to work in both directions. The icon
  // form has no text at all, which leaves the accessible name and tooltip as the only words saying
  // what it is.
  const auto check = [&](bool labeled) {
    SCOPED_TRACE(labeled);
    BarTagButton* tag = button.button();
    EXPECT_EQ(tag->style().iconOnly, !labeled);
    EXPECT_EQ(tag->text().isEmpty(), !labeled);
    EXPECT_EQ(tag->accessibleName().toStdString(), "Community");
    EXPECT_EQ(tag->toolTip().toStdString(), CommunityPanelCopy::buttonTooltip({}));
    // The expected colour is worked out from the same empty Calls the button got, so this holds
    // whichever colour belongs to a copy without a chat.
    EXPECT_EQ(tag->symbolColor(), CommunityPanelCopy::markColor(CommunityPanel::Calls{}.offers()));
    EXPECT_EQ(tag->cursor().shape(), Qt::PointingHandCursor);
  };
  check(true);
  button.setLabeled(false);
  check(false);
  button.setLabeled(true);
  check(true);
}

// Every control that leads away closes the popover before its effect runs, so nothing opens
// behind it; a demo panel only closes.
TEST(CommunityPanel, EveryWayOutClosesThePopoverFirst) {
  testing::qtApp();
  struct Case {
    const char* name;
    bool demo;
    // A function rather than a pointer, because each case builds its own panel and the control
    // doesn't exist until then.
    std::function<QAbstractButton*(CommunityPanel&)> control;
    std::vector<std::string> done;
  };
  // In a demo, chat and support close the panel and do nothing more, as they would lead out of the
  // app. Help still runs, so it has the same two entries in both modes.
  const std::vector<Case> cases{
      {"chat", false, [](CommunityPanel& p) { return p.chatButton(); },
       {"close", "open https://chat.example/ombrel"}},
      {"chat in a demo", true, [](CommunityPanel& p) { return p.chatButton(); }, {"close"}},
      {"help", false, [](CommunityPanel& p) { return p.helpButton(); }, {"close", "help"}},
      {"help in a demo", true, [](CommunityPanel& p) { return p.helpButton(); }, {"close", "help"}},
      {"support", false, [](CommunityPanel& p) { return p.supportButton(); }, {"close", "mail"}},
      {"support in a demo", true, [](CommunityPanel& p) { return p.supportButton(); }, {"close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> done;
    CommunityPanel::Calls calls;
    calls.demo = c.demo;
    calls.close = [&] { done.push_back("close"); };
    calls.openURL = [&](const std::string& url) { done.push_back("open " + url); };
    calls.showHelp = [&] { done.push_back("help"); };
    calls.contactSupport = [&] { done.push_back("mail"); };
    calls.chat = "https://chat.example/ombrel";
    // A new panel and a new list for each case, so no waiting effect of one control can show up
    // under the next.
    CommunityPanel panel(calls);
    c.control(panel)->click();
    // The effect waits for the next turn, once the popover is gone.
    EXPECT_EQ(done, std::vector<std::string>{"close"});
    QApplication::processEvents();
    EXPECT_EQ(done, c.done);
  }
}

// A build without a community chat offers none: neither the button nor its note.
TEST(CommunityPanel, TheChatIsOfferedOnlyWithItsAddress) {
  testing::qtApp();
  // A lone space counts as no address, so testing only for an empty string in the panel wouldn't
  // be enough.
  for (const char* address : {"", " ", "https://chat.example/ombrel"}) {
    SCOPED_TRACE(address);
    CommunityPanel::Calls calls;
    calls.chat = address;
    CommunityPanel panel(calls);
    const bool offered = std::string_view(address).starts_with("https");
    EXPECT_EQ(panel.chatButton() != nullptr, offered);
    EXPECT_EQ(panel.chatNote() != nullptr, offered);
    // Help doesn't depend on the chat and is there in all three cases.
    EXPECT_NE(panel.helpButton(), nullptr);
  }
}

// Every sentence of the panel and the button's tooltip is true of the copy: a build with no
// chat names neither the chat service nor its invitations, and the vote's news is promised
// only where there is a vote.
TEST(CommunityPanel, SaysOnlyWhatThisCopyHas) {
  testing::qtApp();
  struct Case {
    const char* name;
    std::string chat;
    bool vote;
    std::vector<std::string> texts;
    std::string tooltip;
  };
  const std::string name = Brand::name;
  const std::string discordTooltip =
      "The " + name + " community on Discord, and other ways to get help";
  // The chat decides nearly everything: the subtitle, the invitations, the notes and the tooltip.
  // The vote changes a single line, the one about updates, and only when there is a chat, so the
  // first two cases expect the same texts.
  const std::vector<Case> cases{
      {"no chat, no vote", "", false,
       {"The " + name + " community", "Help from us, in the app or by e-mail."},
       "Get help from the " + name + " team"},
      {"no chat, a vote", "", true,
       {"The " + name + " community", "Help from us, in the app or by e-mail."},
       "Get help from the " + name + " team"},
      {"a chat, no vote", "https://chat.example/ombrel", false,
       {"The " + name + " community", "Players helping players, on Discord.",
        "Get help from other players, and from us", "See how games run on computers like yours",
        "Hear about updates first", "Opens Discord in your browser.", "Rather ask us directly?"},
       discordTooltip},
      {"a chat and a vote", "https://chat.example/ombrel", true,
       {"The " + name + " community", "Players helping players, on Discord.",
        "Get help from other players, and from us", "See how games run on computers like yours",
        "Hear about updates and the next vote first", "Opens Discord in your browser.",
        "Rather ask us directly?"},
       discordTooltip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommunityPanel::Calls calls;
    calls.chat = c.chat;
    calls.vote = c.vote;
    CommunityPanel panel(calls);
    std::vector<std::string> texts;
    // Collects every text block at any depth, in the order of the widget tree. The whole list is
    // compared, so a text added, dropped or moved in the panel has to be changed in the table too.
    for (TextBlock* text : panel.findChildren<TextBlock*>()) texts.push_back(text->text());
    EXPECT_EQ(texts, c.texts);
    EXPECT_NE(panel.helpButton(), nullptr);
    EXPECT_NE(panel.supportButton(), nullptr);
    // Built from the same Calls as the panel, so the tooltip and the panel's texts are held to the
    // same facts.
    CommunityButton button(calls, true);
    EXPECT_EQ(button.button()->toolTip().toStdString(), c.tooltip);
  }
}

// The chat service's mark and colour are worn only where there is a chat to join: a build
// without one shows the help symbol on the button, in the button's own colour, and on the
// panel's badge.
TEST(CommunityButton, WearsTheChatsMarkOnlyWithAChat) {
  testing::qtApp();
  struct Case {
    const char* chat;
    // Empty means that no colour is set and the button draws the symbol in its own.
    std::optional<BrandColor> buttonMark;
    bool chatLogo;
  };
  for (const Case& c : {Case{"", std::nullopt, false}, Case{" ", std::nullopt, false},
                        Case{"https://chat.example/ombrel", CommunityPanelCopy::chatColor, true}}) {
    SCOPED_TRACE(c.chat);
    CommunityPanel::Calls calls;
    calls.chat = c.chat;
    CommunityButton button(calls, true);
    // Dropping the label must not change the colour, so both forms are checked against the same
    // value.
    for (bool labeled : {true, false}) {
      button.setLabeled(labeled);
      EXPECT_EQ(button.button()->symbolColor(), c.buttonMark) << labeled;
    }
    CommunityPanel panel(calls);
    // The badge is found by its object name, so renaming it in the panel breaks this test.
    auto* badge = panel.findChild<QWidget*>("communityBadge");
    ASSERT_NE(badge, nullptr);
    // The kit's marks have no meta-object of their own: they are told apart by their type.
    std::size_t logos = 0;
    for (QWidget* widget : panel.findChildren<QWidget*>())
      if (dynamic_cast<DiscordLogo*>(widget)) ++logos;
    // Counted over the whole panel, not just the badge. With a chat there is exactly one logo, and
    // the next check finds it in the badge, so no other part of the panel wears it.
    EXPECT_EQ(logos, c.chatLogo ? 1u : 0u);
    std::vector<std::string> badgeMarks;
    for (QWidget* widget : badge->findChildren<QWidget*>()) {
      if (dynamic_cast<DiscordLogo*>(widget)) badgeMarks.push_back("chat logo");
      if (auto* mark = dynamic_cast<SymbolMark*>(widget)) badgeMarks.push_back(mark->symbol());
    }
    // A list with one entry also proves that the badge never holds both marks, or two of the same
    // kind.
    EXPECT_EQ(badgeMarks, std::vector<std::string>{c.chatLogo ? "chat logo" : "lifepreserver"});
  }
  // Each call sets the two offers to opposite values, which shows that the vote has no say in the
  // symbol.
  EXPECT_STREQ(CommunityPanelCopy::markSymbol({.chat = false, .vote = true}), "lifepreserver");
  EXPECT_STREQ(CommunityPanelCopy::markSymbol({.chat = true, .vote = false}), "discord");
}

TEST(CommunityButton, TheButtonOpensThePanelAndItsControlsCloseIt) {
  testing::qtApp();
  std::vector<std::string> done;
  CommunityPanel::Calls calls;
  calls.showHelp = [&] { done.push_back("help"); };
  // These Calls carry no close callback and no chat. The button has to close its own popover, and
  // help is a control that is there without a chat.
  CommunityButton button(calls);
  button.show();
  button.button()->click();
  ASSERT_TRUE(button.showing());
  ASSERT_NE(button.panel(), nullptr);
  button.panel()->helpButton()->click();
  // The popover is already closed before events are processed, and only then does the help
  // callback run.
  EXPECT_FALSE(button.showing());
  QApplication::processEvents();
  EXPECT_EQ(done, std::vector<std::string>{"help"});
  // Pressed again, it opens again; a second press closes it.
  button.button()->click();
  EXPECT_TRUE(button.showing());
  button.button()->click();
  EXPECT_FALSE(button.showing());
}

TEST(DiscordSymbol, TheMarkKeepsItsShapeAndIsCentredInAnyRectangle) {
  testing::qtApp();
  const double aspect = CommunityPanelCopy::markAspectRatio;
  // In a square the width is the tighter side: the mark fills all 100 across and is 100 / aspect
  // high. Its centre stays in the middle of the rectangle, at 20 + 50 = 70.
  const QRectF square = DiscordSymbol::path(QRectF(10, 20, 100, 100)).boundingRect();
  EXPECT_NEAR(square.width(), 100, 0.5);
  EXPECT_NEAR(square.left(), 10, 0.5);
  EXPECT_NEAR(square.height(), 100 / aspect, 0.5);
  EXPECT_NEAR(square.center().y(), 70, 0.5);
  // Here the height is the tighter side. The mark is 50 high and 50 * aspect wide, centred at x
  // 200 with the spare room split evenly left and right.
  const QRectF wide = DiscordSymbol::path(QRectF(0, 0, 400, 50)).boundingRect();
  EXPECT_NEAR(wide.height(), 50, 0.5);
  EXPECT_NEAR(wide.width(), 50 * aspect, 0.5);
  EXPECT_NEAR(wide.center().x(), 200, 0.5);
  // Odd-even filling leaves shapes inside the outline open as holes, whichever direction they are
  // drawn in.
  EXPECT_EQ(DiscordSymbol::path(QRectF(0, 0, 20, 20)).fillRule(), Qt::OddEvenFill);
  DiscordLogo logo(11, CommunityPanelCopy::chatColor);
  EXPECT_EQ(logo.height(), 11);
  // The width is rounded up to whole pixels, since rounding down could cut off the mark's edge.
  EXPECT_EQ(logo.width(), static_cast<int>(std::ceil(11 * aspect)));
}

TEST(CommunityPanel, TheInvitationsWrapWholeInsideThePanelAndContrastLiftsTheNote) {
  testing::qtApp();
  CommunityPanel::Calls calls;
  // The address is needed here: without a chat the panel has no invitations to measure and no note
  // to recolour.
  calls.chat = "https://chat.example/ombrel";
  CommunityPanel panel(calls);
  panel.adjustSize();
  panel.show();
  QApplication::processEvents();
  EXPECT_EQ(panel.width(), 340);
  EXPECT_EQ(panel.titleText()->text(), std::string("The ") + Brand::name + " community");
  ASSERT_EQ(panel.featureTexts().size(), 3u);
  for (TextBlock* text : panel.featureTexts()) {
    SCOPED_TRACE(text->text());
    EXPECT_EQ(text->style().maxLines, 0);
    // The height a text needs is asked for at the width it really got. A smaller height would mean
    // that wrapped lines are cut off.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    // The right edge is mapped into the panel's coordinates, as the texts may sit inside other
    // widgets. It has to end by 340 - 16 = 324, which keeps the margin free.
    EXPECT_LE(text->mapTo(&panel, QPoint(text->width(), 0)).x(), 340 - 16);
  }
  EXPECT_EQ(panel.chatNote()->textColor(), qColor(Color::ash));
  EXPECT_TRUE(testing::savePicture(panel, "community-panel"));
  Environment::Layer contrast;
  contrast.demoHighContrast = true;
  // Applied to a panel that is already on screen, so the note has to take its new colour without
  // being built again.
  Environment::adjust(&panel, contrast);
  EXPECT_EQ(panel.chatNote()->textColor(), qColor(Brand::stoneColor));
  // The contrast is read at the rule, a part of the panel, which shows that the layer set on the
  // panel reaches it. The opacity is computed from that, not measured from pixels.
  EXPECT_EQ(Color::hairline(false, Environment::of(panel.rule()).highContrast()).opacity, 0.25);
  EXPECT_TRUE(testing::savePicture(panel, "community-panel-contrast"));
}

TEST(DiscordButton, PressWinsOverHoverInTheFill) {
  testing::qtApp();
  DiscordButton button("Join Our Discord");
  button.resize(300, 40);
  // Stands in for a pointer over the button, so the test doesn't depend on where the real one is.
  button.setForceHover(true);
  EXPECT_EQ(button.fillOpacity(), 0.92);
  EXPECT_EQ(button.borderOpacity(), 0.25);
  // Hover is still forced on while the button is down, so 0.8 rather than 0.92 shows which of the
  // two wins.
  button.setDown(true);
  EXPECT_EQ(button.fillOpacity(), 0.8);
}

}  // namespace
}  // namespace ombrel
