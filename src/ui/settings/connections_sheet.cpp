/*
 * Builds a fixed page from a list of connection groups: a header, then a scrolling form with one
 * row per server, then a closing note. The constructor lays out everything except the Done button,
 * which joins below the scroll area once an action to dismiss the sheet is set. The groups are
 * read once at construction, so the rows don't follow later changes to the list. The scroll bar's
 * own signals keep the view at its end while the layout settles.
 */
#include "ui/settings/connections_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

std::string ConnectionsSheet::title() {
  return localized("What %@ Connects To", "", {std::string(Brand::name)});
}

// Groups that are given but empty still count as given: the sheet then shows its header and the
// closing note, not the app's own list.
ConnectionsSheet::ConnectionsSheet(bool startAtEnd, QWidget* parent,
                                   std::optional<std::vector<AppConnectionGroup>> groups)
    : QWidget(parent),
      groups_(groups ? std::move(*groups) : AppConnections::groups()),
      atEnd_(startAtEnd) {
  setObjectName(QStringLiteral("connections"));
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(500, 520);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  column_->addWidget(settings_form::sheetHeader(
      title(),
      localized("Every server %@ itself talks to, and what it asks of each. All of them over "
                "HTTPS, and only for what is said here.",
                "", {std::string(Brand::name)}),
      12, this));

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // QScrollArea::setWidget turns on background filling for the body, which paints with the Window
  // colour it inherits from here. It has to be the colour paintEvent uses, or the form would stand
  // out from the sheet.
  QPalette ground = scroll_->palette();
  ground.setColor(QPalette::Window, qColor(Brand::raisedColor));
  scroll_->setPalette(ground);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(20, 4, 20, 16);
  form->setSpacing(2);
  for (const AppConnectionGroup& group : groups_) {
    if (form->count() > 0) form->addSpacing(int(Space::m));
    form->addWidget(settings_form::sectionHeader(group.title, body));
    auto* rows = new SettingsGroup(body);
    for (const AppConnection& connection : group.connections) {
      auto* row = new SettingsFormRow(connection.host, connection.purpose, nullptr);
      row->setObjectName(QString::fromStdString("connection:" + connection.host));
      rows->add(row);
    }
    form->addWidget(rows);
  }
  form->addSpacing(int(Space::m));
  form->addWidget(settings_form::footer(
      localized("The stores’ own apps talk to their servers from inside their bottles, and the "
                "links you open go to your web browser."),
      body));
  form->addStretch(1);
  scroll_->setWidget(body);
  scroll_->viewport()->setAutoFillBackground(false);
  column_->addWidget(scroll_, 1);

  QScrollBar* bar = scroll_->verticalScrollBar();
  // The end is known only once the rows have their heights; hold it there until then.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (atEnd_) bar->setValue(maximum);
  });
  // Qt sends this for the user's scrolling and not for setValue, so the jump to the end above
  // doesn't release its own hold.
  connect(bar, &QAbstractSlider::actionTriggered, this, [this](int) { atEnd_ = false; });
}

// May be called again: the button is made once and looks up dismiss_ when it is clicked, so a
// later action takes over without a second button. An empty first action adds no button.
void ConnectionsSheet::setDismiss(std::function<void()> dismiss) {
  dismiss_ = std::move(dismiss);
  if (done_ || !dismiss_) return;
  done_ = settings_form::doneFooter(this, [this] {
    if (dismiss_) dismiss_();
  });
  column_->addWidget(done_);
}

void ConnectionsSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

// Without an action Escape goes to QWidget like other keys, so a parent can still handle it.
void ConnectionsSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && dismiss_) {
    dismiss_();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace ombrel
