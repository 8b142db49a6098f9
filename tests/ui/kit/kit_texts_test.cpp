// The kit's own words go through the string table: with every text bracketed, each shows its
// brackets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/notice.h"
#include "ui/kit/notification_ask.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/spinner.h"

namespace ombrel {
namespace {

// Dismissed tips are kept in a plain set, so nothing outlives the object. The two permission
// methods are fixed: permission was not asked for, and asking for it does nothing.
class Tips final : public NotificationAskServices {
 public:
  bool isTipDismissed(const std::string& tipID) const override { return tips.count(tipID) > 0; }
  void dismissTip(const std::string& tipID) override { tips.insert(tipID); }
  bool permissionAsked() const override { return false; }
  void askPermission() override {}

  std::set<std::string> tips;
};

// Reads what a screen reader would get. A widget for which Qt has no accessible interface gives an
// empty string, so the comparison fails with a message instead of crashing on a null pointer.
QString spoken(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(kind) : QString();
}

TEST(KitTexts, EveryOwnTextIsLookedUp) {
  testing::qtApp();
  // Comes before the widgets are made, so that a text looked up in a constructor is bracketed too.
  const auto texts = testing::bracketed();
  Tips tips;
  // Both layouts are built because the table below reads the turn-on button from the row and the
  // not-now button from the stacked one.
  NotificationAsk row(NotificationAsk::Layout::row, tips, false);
  NotificationAsk stacked(NotificationAsk::Layout::stacked, tips, false);
  Notice notice({.title = "Low disk space",
                 .message = "2 GB left.",
                 .tone = Notice::Tone::warning,
                 .onDismiss = [] {}});
  Spinner spinner(Spinner::Options{});
  QWidget root;
  root.resize(200, 20);
  // The null value means progress of unknown extent, which is why its spoken value is expected to
  // be words and not a number. The root widget owns the line through Qt's parent link.
  auto* line = new ProgressLine(std::nullopt, &root);
  line->setGeometry(0, 0, 200, 2);
  root.show();

  struct Case {
    const char* what;
    // A function, so the text is read in the loop below. Most of these lambdas refer to the
    // widgets above, which therefore have to outlive the table.
    std::function<QString()> text;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"the notification question",
       [] { return QString::fromStdString(NotificationAsk::question()); },
       "[Get a notification when downloads finish or a setup needs you?]"},
      {"its turn-on button",
       [&] { return qobject_cast<QAbstractButton*>(row.turnOnButton())->text(); },
       "[Turn On Notifications]"},
      {"its not-now button",
       [&] { return qobject_cast<QAbstractButton*>(stacked.notNowButton())->text(); }, "[Not Now]"},
      {"the notice's dismiss button", [&] { return notice.dismissButton()->text(); },
       "[Don’t Show Again]"},
      {"the notice's warning symbol", [&] { return notice.warningSymbol()->accessibleName(); },
       "[Warning]"},
      {"the spinner's default label", [&] { return spinner.accessibleName(); }, "[In progress]"},
      {"the progress line's name", [&] { return spoken(line, QAccessible::Name); }, "[Progress]"},
      {"the progress line's unknown value", [&] { return spoken(line, QAccessible::Value); },
       "[In progress]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text().toStdString(), c.expected.toStdString()) << c.what;
}

TEST(KitTexts, ASpinnersLabelIsLookedUpOnce) {
  testing::qtApp();
  const auto german = testing::speak({"de"}, {{"Searching Steam", "Steam wird durchsucht"}});
  // The label goes in as the table's key, in English, and comes out translated, so a caller passes
  // the untranslated text.
  Spinner spinner(Spinner::Options{.label = "Searching Steam"});
  EXPECT_EQ(spinner.accessibleName().toStdString(), "Steam wird durchsucht");
}

}  // namespace
}  // namespace ombrel
