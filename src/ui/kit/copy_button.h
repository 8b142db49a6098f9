// The one button behaviour for copying: it runs the caller's copy action and, when the action
// reports success, shows "Copied" in place of its title for a while. Buttons on one screen can
// share a CopyGroup so that only the one that copied last says "Copied". The caller picks the
// button's look by handing over the button; Pasteboard holds the two writes to the clipboard
// that copy actions use.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QImage;
class QSocketNotifier;

namespace ombrel {

// A one-shot wait on the main thread, restartable; the copy button's hold runs on it so tests
// can end it by hand.
class HoldTimer {
 public:
  virtual ~HoldTimer() = default;
  // Cancels a running wait, then waits `duration` and calls `fired` on the main thread.
  virtual void start(std::chrono::milliseconds duration, std::function<void()> fired) = 0;
  // A cancelled wait never calls its function.
  virtual void cancel() = 0;
};

// Counts on CLOCK_BOOTTIME, so time the machine spends asleep counts towards the hold, and
// wakes the main thread through a timerfd.
class ContinuousHoldTimer final : public HoldTimer {
 public:
  ContinuousHoldTimer();
  ~ContinuousHoldTimer() override;
  void start(std::chrono::milliseconds duration, std::function<void()> fired) override;
  void cancel() override;

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> fired_;
};

// The id of the button of a group that copied last; absent when none holds "Copied".
class CopyGroup : public QObject {
  Q_OBJECT
 public:
  explicit CopyGroup(QObject* parent = nullptr) : QObject(parent) {}
  const std::optional<std::string>& current() const { return current_; }
  void setCurrent(std::optional<std::string> id);

 signals:
  void changed();

 private:
  std::optional<std::string> current_;
};

class CopyButton : public QObject {
 public:
  // Performs the copy on the main thread and reports once, possibly later, whether it worked.
  using CopyAction = std::function<void(std::function<void(bool)> done)>;

  static constexpr std::chrono::milliseconds defaultHolds{2000};

  struct Options {
    // The title at rest: "Copy", "Copy Code", "Copy as Text".
    std::string title{};
    std::chrono::milliseconds holds = defaultHolds;
    // Owned by the screen; outlives its buttons or is cleared when it goes.
    CopyGroup* shared = nullptr;
    std::string id{};
  };

  // Drives `button`: its text, and its clicks. Lives as long as the button; null `timer`
  // means the live one.
  CopyButton(QAbstractButton* button, Options options, CopyAction copy,
             std::unique_ptr<HoldTimer> timer = nullptr);
  ~CopyButton() override;

  // Runs the copy action, as a click does.
  void copy();

  // This button copied successfully and its hold has not ended.
  bool copied() const { return copied_; }
  // Successful copies so far.
  int copies() const { return copies_; }
  // Whether the button shows "Copied" now.
  bool showsCopied() const;
  QAbstractButton* button() const { return button_; }

 private:
  void succeeded();
  void holdEnded();
  void refresh();

  QPointer<QAbstractButton> button_;
  Options options_;
  QPointer<CopyGroup> shared_;
  CopyAction copy_;
  std::unique_ptr<HoldTimer> timer_;
  bool copied_ = false;
  int copies_ = 0;
};

// The system clipboard. Each write replaces whatever it held: text, images or files.
namespace Pasteboard {
// Puts the text on the clipboard as plain text; true in every case.
bool copy(const std::string& text);
// Puts the picture on the clipboard; whether the clipboard took it.
bool write(const QImage& image);
}  // namespace Pasteboard

}  // namespace ombrel
