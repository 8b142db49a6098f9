/*
 * Drives a CopyButton wrapped around a plain QPushButton and checks its label before, during and
 * after a copy, alone and in a CopyGroup. A click runs an injected copy action, whose answer may
 * come at once or later. A successful answer starts a hold on a fake timer, and endHold runs the
 * stored callback as if the wait had passed. The last tests use the real ContinuousHoldTimer and
 * the application's clipboard instead.
 */
#include "ui/kit/copy_button.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/localizer.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

// A hold that only ends when the test says so; it records every wait asked of it.
class FakeHoldTimer final : public HoldTimer {
 public:
  // Kept apart from the timer because the CopyButton takes the timer by unique_ptr. The test reads
  // the log through its own shared_ptr, which stays valid after the timer is destroyed.
  struct Log {
    std::vector<std::chrono::milliseconds> starts;
    std::function<void()> pending;
    int cancels = 0;
  };
  explicit FakeHoldTimer(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void start(std::chrono::milliseconds duration, std::function<void()> fired) override {
    log_->starts.push_back(duration);
    // A new start overwrites the stored callback, so endHold can only end the newest wait.
    log_->pending = std::move(fired);
  }
  void cancel() override {
    ++log_->cancels;
    log_->pending = nullptr;
  }

 private:
  std::shared_ptr<Log> log_;
};

void endHold(FakeHoldTimer::Log& log) {
  // The slot is emptied before the call, so a callback that starts another hold keeps its new
  // entry. The explicit nullptr is needed because a moved-from std::function has no specified
  // state.
  auto fired = std::move(log.pending);
  log.pending = nullptr;
  ASSERT_TRUE(fired) << "no hold is running";
  fired();
}

// Made never deletes copy, and the tests read it only while button is alive. Moving a Made leaves
// the QPushButton at the same address, so the pointer given to the CopyButton still holds.
struct Made {
  std::unique_ptr<QPushButton> button;
  CopyButton* copy;
  std::shared_ptr<FakeHoldTimer::Log> log;
};

Made make(CopyButton::Options options, CopyButton::CopyAction action) {
  // Qt needs its application object before the first widget is built.
  testing::qtApp();
  Made made;
  made.button = std::make_unique<QPushButton>();
  made.log = std::make_shared<FakeHoldTimer::Log>();
  made.copy = new CopyButton(made.button.get(), std::move(options), std::move(action),
                             std::make_unique<FakeHoldTimer>(made.log));
  return made;
}

CopyButton::CopyAction answering(bool ok) {
  // Answers inside the action itself, so the label has already settled when click() returns.
  return [ok](std::function<void(bool)> done) { done(ok); };
}

struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    auto found = table.find(std::string(key));
    // A key without a translation comes back unchanged, which is why only the words under test
    // need a table entry.
    return found == table.end() ? std::string(key) : found->second;
  }
};

TEST(CopyButton, SaysCopiedInTheAppsLanguage) {
  auto french = std::make_shared<Translations>();
  french->table = {{"Copied", "Copié"}};
  const auto use = Localizer::sharedHolder().override(french);
  Made made = make({.title = "Copier"}, answering(true));
  made.button->click();
  EXPECT_EQ(made.button->text(), QString::fromUtf8("Copié"));
}

TEST(CopyButton, ShowsItsTitleAtRestAndCopiedAfterASuccessfulClick) {
  Made made = make({.title = "Copy Code"}, answering(true));
  EXPECT_EQ(made.button->text(), "Copy Code");
  made.button->click();
  EXPECT_EQ(made.button->text(), "Copied");
  EXPECT_TRUE(made.copy->copied());
  EXPECT_EQ(made.copy->copies(), 1);
  // Stops the test here if no hold was started, before starts[0] would read an empty vector.
  ASSERT_EQ(made.log->starts.size(), 1u);
  EXPECT_EQ(made.log->starts[0], CopyButton::defaultHolds);
  endHold(*made.log);
  EXPECT_EQ(made.button->text(), "Copy Code");
  EXPECT_FALSE(made.copy->copied());
}

TEST(CopyButton, AFailedCopyKeepsTheTitleAndStartsNoHold) {
  Made made = make({.title = "Copy"}, answering(false));
  made.button->click();
  EXPECT_EQ(made.button->text(), "Copy");
  EXPECT_FALSE(made.copy->copied());
  EXPECT_EQ(made.copy->copies(), 0);
  EXPECT_TRUE(made.log->starts.empty());
}

TEST(CopyButton, TheLabelWaitsForACopyThatAnswersLater) {
  // Declared before made so that it is destroyed after it: the action holds a reference to this
  // variable.
  std::function<void(bool)> answer;
  Made made = make({.title = "Copy as Text"},
                   [&](std::function<void(bool)> done) { answer = std::move(done); });
  made.button->click();
  EXPECT_EQ(made.button->text(), "Copy as Text");
  ASSERT_TRUE(answer);
  answer(true);
  EXPECT_EQ(made.button->text(), "Copied");
}

TEST(CopyButton, AnAnswerAfterTheButtonWentAwayIsDropped) {
  std::function<void(bool)> answer;
  Made made =
      make({.title = "Copy"}, [&](std::function<void(bool)> done) { answer = std::move(done); });
  made.button->click();
  // The answer outlives the button in the local variable. There is nothing left to compare
  // afterwards; the test passes if the late call runs without reaching freed memory.
  made.button.reset();
  ASSERT_TRUE(answer);
  answer(true);  // must not touch the deleted button
}

TEST(CopyButton, ASecondCopyDuringTheHoldRestartsTheWholeHold) {
  Made made = make({.title = "Copy", .holds = std::chrono::milliseconds(1600)}, answering(true));
  made.button->click();
  auto firstHold = made.log->pending;
  made.button->click();
  EXPECT_EQ(made.copy->copies(), 2);
  ASSERT_EQ(made.log->starts.size(), 2u);
  // The second wait is the full 1600 ms again, not the time left of the first.
  EXPECT_EQ(made.log->starts[1], std::chrono::milliseconds(1600));
  // The live timer never calls a replaced wait; the second one is what ends the hold.
  EXPECT_EQ(made.button->text(), "Copied");
  endHold(*made.log);
  EXPECT_EQ(made.button->text(), "Copy");
}

// Members are destroyed in reverse order, so group outlives both buttons, which were given its
// address.
struct Pair {
  CopyGroup group;
  Made a;
  Made b;
};

std::unique_ptr<Pair> makePair() {
  // Built on the heap so that the group's address, stored in both buttons' options, stays the same
  // when the Pair is handed to the test.
  auto pair = std::make_unique<Pair>();
  pair->a = make({.title = "Copy A", .shared = &pair->group, .id = "a"}, answering(true));
  pair->b = make({.title = "Copy B", .shared = &pair->group, .id = "b"}, answering(true));
  return pair;
}

TEST(CopyButtonGroup, OnlyTheButtonThatCopiedLastSaysCopied) {
  auto pair = makePair();
  pair->a.button->click();
  EXPECT_EQ(pair->group.current(), "a");
  EXPECT_EQ(pair->a.button->text(), "Copied");
  EXPECT_EQ(pair->b.button->text(), "Copy B");

  pair->b.button->click();
  EXPECT_EQ(pair->group.current(), "b");
  EXPECT_EQ(pair->a.button->text(), "Copy A");
  EXPECT_TRUE(pair->a.copy->copied()) << "A's own hold has not ended";
  EXPECT_EQ(pair->b.button->text(), "Copied");

  // Each button has its own timer log, so A's wait is still pending after B's click. Its end may
  // empty the group only while the group names A; here it names B and must stay.
  endHold(*pair->a.log);
  EXPECT_EQ(pair->group.current(), "b") << "A's hold leaves B in the group";
  EXPECT_EQ(pair->b.button->text(), "Copied");

  endHold(*pair->b.log);
  EXPECT_EQ(pair->group.current(), std::nullopt);
  EXPECT_EQ(pair->b.button->text(), "Copy B");
}

TEST(CopyButtonGroup, AnEmptyGroupShowsEveryTitleWhateverTheButtonsHold) {
  auto pair = makePair();
  pair->a.button->click();
  // In a group the label follows the group's current id, not the button's own hold: copied() stays
  // true while the title is back.
  pair->group.setCurrent(std::nullopt);
  EXPECT_TRUE(pair->a.copy->copied());
  EXPECT_EQ(pair->a.button->text(), "Copy A");
  EXPECT_EQ(pair->b.button->text(), "Copy B");
}

TEST(CopyButtonGroup, WithoutAGroupTheIDPlaysNoPart) {
  Made first = make({.title = "Copy", .id = "same"}, answering(true));
  Made second = make({.title = "Copy", .id = "same"}, answering(true));
  first.button->click();
  EXPECT_EQ(first.button->text(), "Copied");
  EXPECT_EQ(second.button->text(), "Copy");
}

TEST(ContinuousHoldTimer, ACancelledWaitNeverFires) {
  testing::qtApp();
  ContinuousHoldTimer timer;
  bool fired = false;
  timer.start(std::chrono::milliseconds(1), [&] { fired = true; });
  timer.cancel();
  QCoreApplication::processEvents();
  EXPECT_FALSE(fired);
}

TEST(Pasteboard, CopyReplacesWhateverTheClipboardHeld) {
  testing::qtApp();
  QClipboard* clipboard = QGuiApplication::clipboard();
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  // The picture goes in first, so the missing image at the end shows that copy replaced the whole
  // content and did not just add text beside it.
  clipboard->setImage(picture);
  EXPECT_TRUE(Pasteboard::copy("ombrel --version"));
  EXPECT_EQ(clipboard->text(), "ombrel --version");
  EXPECT_FALSE(clipboard->mimeData()->hasImage());
}

TEST(Pasteboard, WriteTakesAPictureAndSaysWhetherItHeld) {
  testing::qtApp();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("old text");
  QImage picture(8, 6, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  EXPECT_TRUE(Pasteboard::write(picture));
  EXPECT_TRUE(clipboard->mimeData()->hasImage());
  // The sides differ so that a swapped width and height would be noticed.
  EXPECT_EQ(clipboard->image().size(), QSize(8, 6));
  EXPECT_FALSE(clipboard->mimeData()->hasText());
  EXPECT_FALSE(Pasteboard::write(QImage()));
}

}  // namespace
}  // namespace ombrel
