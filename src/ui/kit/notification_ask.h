// The question whether to turn on notifications, offered once: in the onboarding set-up page
// as a row, in the library's store panel stacked. Either answer dismisses it for good, and it
// never comes back once the permission was asked elsewhere.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

namespace ombrel {

class TextBlock;

// What the question reads and writes of the app's services: the dismissed tips of the
// interface preferences and the notifier's permission.
class NotificationAskServices {
 public:
  virtual ~NotificationAskServices() = default;
  virtual bool isTipDismissed(const std::string& tipID) const = 0;
  // Remembered at once; dismissing twice changes nothing.
  virtual void dismissTip(const std::string& tipID) = 0;
  // "ui.notify.permissionAsked".
  virtual bool permissionAsked() const = 0;
  // Asks once and remembers that it did; the answer is not waited for.
  virtual void askPermission() = 0;
};

class NotificationAsk : public QWidget {
  Q_OBJECT
 public:
  enum class Layout { row, stacked };

  static constexpr const char* tipID = "onboarding-notifications";
  static std::string question();

  // Whether to show the question: not once its tip is dismissed; always in a demo model;
  // otherwise only while the permission has not been asked.
  static bool isShown(const NotificationAskServices& services, bool isDemo);

  // `services` must outlive the view.
  NotificationAsk(Layout layout, NotificationAskServices& services, bool isDemo,
                  QWidget* parent = nullptr);

  Layout layout() const { return layout_; }
  QWidget* turnOnButton() const { return turnOn_; }
  QWidget* notNowButton() const { return notNow_; }
  TextBlock* questionText() const { return question_; }

  // What the two buttons do.
  void turnOn();
  void notNow();

 signals:
  // A button dismissed the question; the caller takes the view away.
  void dismissed();

 private:
  Layout layout_;
  NotificationAskServices& services_;
  bool isDemo_;
  TextBlock* question_;
  QWidget* turnOn_;
  QWidget* notNow_;
};

}  // namespace ombrel
