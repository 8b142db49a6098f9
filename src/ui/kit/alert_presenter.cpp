#include "ui/kit/alert_presenter.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <utility>

#include "base/brand.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

QMessageBox::ButtonRole roleOf(AlertQuestion::Button::Role role) {
  switch (role) {
    case AlertQuestion::Button::Role::confirm:
      return QMessageBox::AcceptRole;
    case AlertQuestion::Button::Role::destructive:
      return QMessageBox::DestructiveRole;
    case AlertQuestion::Button::Role::cancel:
      return QMessageBox::RejectRole;
  }
  return QMessageBox::AcceptRole;
}

// A button title is shown as written: "&" is no mnemonic in a game's or store's name.
QString buttonText(const std::string& title) {
  return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The app's mark at the size the question shows it, for the screen's pixel ratio.
QPixmap markPixmap(double width, double ratio) {
  const QSizeF size(width, width * DodGeometry::aspect);
  QPixmap picture((size * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  paintDodMark(painter, QRectF(QPointF(0, 0), size), false, QColor());
  return picture;
}

// The question in the app's own look: its mark in place of the desktop's warning sign, the
// dark raised ground, the app's fonts, cream text and a garnet for the risky choice. The
// message box underneath keeps the desktop's modal run, default and escape buttons.
void dressAsOwnQuestion(QMessageBox& box) {
  box.setObjectName(QStringLiteral("ownQuestion"));
  QPalette colours = box.palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Window, qColor(Brand::raisedColor));
    colours.setColor(group, QPalette::Base, qColor(Brand::canvasColor));
    colours.setColor(group, QPalette::WindowText, qColor(Brand::creamColor));
    colours.setColor(group, QPalette::Text, qColor(Brand::creamColor));
    colours.setColor(group, QPalette::Button, qColor(Brand::canvasColor));
    colours.setColor(group, QPalette::ButtonText, qColor(Brand::creamColor));
    colours.setColor(group, QPalette::Highlight, qColor(Brand::garnetColor));
    colours.setColor(group, QPalette::HighlightedText, qColor(Brand::creamColor));
  }
  box.setPalette(colours);
  box.setAutoFillBackground(true);
  box.setFont(qFont(Brand::bodyFont));
  box.setIconPixmap(markPixmap(36, box.devicePixelRatioF()));
  if (auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    message->setFont(qFont(FontToken{17, FontWeight::semibold, FontDesign::serif}));
  if (auto* more = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    // A sentence or two reads on two lines at most rather than in a narrow column.
    more->setMinimumWidth(300);
    QPalette quiet = more->palette();
    quiet.setColor(QPalette::WindowText, qColor(Brand::stoneColor));
    more->setPalette(quiet);
  }
}

// The window active before the question comes forward again, its focus where it was, or where
// the window would put it when that widget is gone.
void giveKeysBack(const QPointer<QWidget>& window, const QPointer<QWidget>& focused) {
  if (!window || !window->isVisible()) return;
  window->activateWindow();
  if (focused && focused->window() == window && focused->isVisible())
    focused->setFocus(Qt::ActiveWindowFocusReason);
}

class QtAlert final : public Alert {
 public:
  explicit QtAlert(const AlertQuestion& question) : box_(new QMessageBox()) {
    box_->setAttribute(Qt::WA_DeleteOnClose, false);
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setTextFormat(Qt::PlainText);
    box_->setText(QString::fromStdString(question.message));
    box_->setInformativeText(QString::fromStdString(question.informative));
    box_->setAccessibleName(QString::fromStdString(question.message));
    dressAsOwnQuestion(*box_);
    QAbstractButton* escape = nullptr;
    for (const AlertQuestion::Button& button : question.buttons) {
      QPushButton* made = box_->addButton(buttonText(button.title), roleOf(button.role));
      made->setAccessibleName(QString::fromStdString(button.title));
      if (button.role == AlertQuestion::Button::Role::destructive) {
        QPalette risky = made->palette();
        risky.setColor(QPalette::ButtonText, qColor(Brand::garnetLitColor));
        made->setPalette(risky);
      }
      buttons_.push_back(made);
      if (button.role == AlertQuestion::Button::Role::cancel && !escape) escape = made;
    }
    if (!escape && buttons_.size() == 1) escape = buttons_.front();
    if (escape) box_->setEscapeButton(escape);
    // QMessageBox picks a default of its own otherwise, which could be the risky button.
    if (question.returnButton < buttons_.size()) {
      box_->setDefaultButton(buttons_[question.returnButton]);
    }
    if (question.checkBox) {
      auto* check = new QCheckBox(QString::fromStdString(*question.checkBox));
      check->setChecked(false);
      check->setAccessibleName(QString::fromStdString(*question.checkBox));
      box_->setCheckBox(check);
    }
  }

  ~QtAlert() override { delete box_.data(); }

  AlertAnswer run() override {
    if (!box_) return {};
    // The question is a window of its own with no parent: once it is gone, nothing hands the
    // keys back to the window it was asked over unless this does.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    box_->exec();
    giveKeysBack(window, focused);
    if (!box_) return {};
    AlertAnswer answer;
    QAbstractButton* clicked = box_->clickedButton();
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
      if (buttons_[index] == clicked) answer.button = index;
    }
    // An aborted run ends with no button at all.
    if (aborted_) answer.button.reset();
    if (QCheckBox* check = box_->checkBox()) answer.checked = check->isChecked();
    return answer;
  }

  bool isCurrentModal() const override {
    return box_ && QApplication::activeModalWidget() == box_.data();
  }

  void abort() override {
    if (!box_) return;
    aborted_ = true;
    box_->done(-1);
  }

 private:
  QPointer<QMessageBox> box_;
  std::vector<QPushButton*> buttons_;
  bool aborted_ = false;
};

// The timer may be dropped from inside its own callback, so it is stopped at once and
// deleted once the event loop is back.
class QtTimerHandle final : public TimerHandle {
 public:
  QtTimerHandle(QObject* timer, std::function<void()> disarm)
      : timer_(timer), disarm_(std::move(disarm)) {}
  ~QtTimerHandle() override {
    if (!timer_) return;
    disarm_();
    timer_->deleteLater();
  }
  QtTimerHandle(const QtTimerHandle&) = delete;
  QtTimerHandle& operator=(const QtTimerHandle&) = delete;

 private:
  QPointer<QObject> timer_;
  std::function<void()> disarm_;
};

// A one-shot wait on CLOCK_BOOTTIME: QTimer's clock stops while the machine sleeps.
class ContinuousWait final : public QObject {
 public:
  ContinuousWait(std::chrono::milliseconds delay, std::function<void()> fire)
      : fire_(std::move(fire)) {
    fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
      // No boot-time clock to wait on: the monotonic wait is the nearest there is.
      QTimer::singleShot(delay, this, [this] { ring(); });
      return;
    }
    itimerspec spec{};
    const auto count = delay.count() > 0 ? delay.count() : 1;
    spec.it_value.tv_sec = static_cast<time_t>(count / 1000);
    spec.it_value.tv_nsec = static_cast<long>((count % 1000) * 1000000);
    timerfd_settime(fd_, 0, &spec, nullptr);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
      ring();
    });
  }
  ~ContinuousWait() override {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
  }
  ContinuousWait(const ContinuousWait&) = delete;
  ContinuousWait& operator=(const ContinuousWait&) = delete;

  void disarm() {
    fired_ = true;
    if (notifier_) notifier_->setEnabled(false);
  }

 private:
  void ring() {
    if (notifier_) notifier_->setEnabled(false);
    if (!fired_) {
      fired_ = true;
      if (fire_) fire_();
    }
  }

  std::function<void()> fire_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool fired_ = false;
};

}  // namespace

QtAlertPresenter::QtAlertPresenter(std::function<void()> activate)
    : activate_(std::move(activate)) {}

std::shared_ptr<Alert> QtAlertPresenter::make(const AlertQuestion& question) {
  return std::make_shared<QtAlert>(question);
}

void QtAlertPresenter::activateApplication() {
  if (activate_) activate_();
}

void QtAlertPresenter::post(std::function<void()> work) {
  // Queued calls also run inside the nested loops of menus and modal questions.
  QMetaObject::invokeMethod(
      qApp, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

std::unique_ptr<TimerHandle> QtAlertPresenter::every(std::chrono::milliseconds interval,
                                                     std::function<void()> tick) {
  auto* timer = new QTimer();
  timer->setInterval(interval);
  QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] { tick(); });
  timer->start();
  return std::make_unique<QtTimerHandle>(timer, [timer] { timer->stop(); });
}

std::unique_ptr<TimerHandle> QtAlertPresenter::after(std::chrono::milliseconds delay,
                                                     std::function<void()> fire) {
  auto* wait = new ContinuousWait(delay, std::move(fire));
  return std::make_unique<QtTimerHandle>(wait, [wait] { wait->disarm(); });
}

namespace {

class EventLoopWait final : public MainLoopWait {
 public:
  void run() override {
    if (ended_) return;
    // A nested loop ends with the application's own, so a wait never holds the quit.
    loop_.exec();
  }
  void end() override {
    ended_ = true;
    loop_.quit();
  }

 private:
  QEventLoop loop_;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<MainLoopWait> AlertPresenter::makeWait() {
  return std::make_shared<EventLoopWait>();
}

}  // namespace ombrel
