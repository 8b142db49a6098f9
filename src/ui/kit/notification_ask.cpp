/*
 * Builds the question with its two buttons in one of two arrangements and turns a click into calls
 * on the services. Both answers end the same way: the tip is dismissed, then dismissed() is
 * emitted. The view does not hide itself; isShown() reads the same tip, so a caller that asks it
 * again learns that the question is settled.
 */
#include "ui/kit/notification_ask.h"

#include <QBoxLayout>

#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/link_button.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr double kTurnOnHeight = 32;

}  // namespace

std::string NotificationAsk::question() {
  return localized("Get a notification when downloads finish or a setup needs you?");
}

bool NotificationAsk::isShown(const NotificationAskServices& services, bool isDemo) {
  // This test comes before the demo one, so a dismissed question stays away in a demo too.
  if (services.isTipDismissed(tipID)) return false;
  if (isDemo) return true;
  return !services.permissionAsked();
}

NotificationAsk::NotificationAsk(Layout layout, NotificationAskServices& services, bool isDemo,
                                 QWidget* parent)
    : QWidget(parent), layout_(layout), services_(services), isDemo_(isDemo) {
  TextStyle questionStyle;
  questionStyle.font = FontToken::from(layout == Layout::row ? Brand::bodyFont : Brand::smallFont);
  questionStyle.color = Brand::creamColor;
  question_ = new TextBlock(question(), questionStyle);

  QuietButtonStyle turnOnStyle;
  turnOnStyle.height = kTurnOnHeight;
  auto* turnOn =
      new QuietButton(QString::fromStdString(localized("Turn On Notifications")), turnOnStyle);
  QObject::connect(turnOn, &QAbstractButton::clicked, this, [this] { this->turnOn(); });
  turnOn_ = turnOn;
  notNow_ = new LinkButton(QString::fromStdString(localized("Not Now")),
                           FontToken::from(Brand::bodyFont), [this] { this->notNow(); });

  if (layout == Layout::row) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(Space::m));
    // Only the question stretches, which pushes both buttons to the end of the row.
    row->addWidget(question_, 1, Qt::AlignVCenter);
    row->addWidget(turnOn_, 0, Qt::AlignVCenter);
    row->addWidget(notNow_, 0, Qt::AlignVCenter);
  } else {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(Space::s));
    column->addWidget(question_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(static_cast<int>(Space::s));
    buttons->addWidget(turnOn_, 0, Qt::AlignVCenter);
    buttons->addWidget(notNow_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);
  }
}

void NotificationAsk::turnOn() {
  // A demo model asks the system nothing.
  if (!isDemo_) services_.askPermission();
  // The tip is stored before the signal, so a slot that calls isShown() gets the new answer. The
  // signal comes last because its receiver takes the view away.
  services_.dismissTip(tipID);
  emit dismissed();
}

void NotificationAsk::notNow() {
  services_.dismissTip(tipID);
  emit dismissed();
}

}  // namespace ombrel
