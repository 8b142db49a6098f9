/*
 * Builds a column of text and button rows once, in the constructor, on a child widget, and paints
 * the accent bar on the notice itself, to the left of them. Sizes are worked out from the body's
 * layout, with widths capped by widthWithin(), and resizeEvent() stretches the body over the
 * notice. When the rows ask for new room, the body passes the request up; a change of environment
 * repaints the bar.
 */
#include "ui/kit/notice.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/link_button.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int kBarWidth = 2;
constexpr int kBarSpacing = 14;
constexpr double kSymbolSize = 11;

// The warning triangle of a warning's title row.
class WarningSymbol final : public QWidget {
 public:
  explicit WarningSymbol(QWidget* parent = nullptr) : QWidget(parent) {
    setAccessibleName(QString::fromStdString(localized("Warning")));
    // The size rounds up and leaves 1 px on each side: 11 gives a square of 13.
    setFixedSize(static_cast<int>(std::ceil(kSymbolSize)) + 2,
                 static_cast<int>(std::ceil(kSymbolSize)) + 2);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(qColor(Color::foil));
    Symbols::draw(painter, "exclamationmark.triangle", QRectF(rect()), kSymbolSize);
  }
};

// The notice's rows. When they ask for new room, the notice asks its own layout.
class NoticeBody final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  bool event(QEvent* event) override {
    // The notice has no layout of its own to catch the request, so without this call the layout
    // around it could keep the old height when the rows change.
    if (event->type() == QEvent::LayoutRequest && parentWidget()) parentWidget()->updateGeometry();
    return QWidget::event(event);
  }
};

}  // namespace

BrandColor Notice::accentColor(Tone tone, bool highContrast) {
  if (tone == Tone::warning) return Color::foil;
  return highContrast ? Color::danger : Brand::garnetColor;
}

BrandColor Notice::accentColor() const {
  return accentColor(tone_, Environment::of(this).highContrast());
}

// Apart from the tone, the options live on only in the child widgets. Optional parts left out keep
// their pointers null, so callers of the accessors must check.
Notice::Notice(Options options, QWidget* parent) : QWidget(parent), tone_(options.tone) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMaximumWidth(static_cast<int>(maxWidth));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  // The rows live on a body of their own: a layout set on the notice itself would be asked
  // its height at the width of the notice's column, which can be wider than the notice.
  body_ = new NoticeBody(this);
  auto* column = new QVBoxLayout(body_);
  // The left margin of 2 + 14 = 16 px keeps the rows clear of the bar.
  column->setContentsMargins(kBarWidth + kBarSpacing, 0, 0, 0);
  column->setSpacing(10);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(3);
  if (options.title) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    // The symbol belongs to the title row: a warning without a title shows none.
    if (tone_ == Tone::warning) {
      symbol_ = new WarningSymbol;
      titleRow->addWidget(symbol_, 0, Qt::AlignVCenter);
    }
    TextStyle titleStyle;
    titleStyle.font = FontToken::from(Brand::bodyMediumFont);
    titleStyle.color = Brand::creamColor;
    title_ = new TextBlock(*options.title, titleStyle);
    titleRow->addWidget(title_, 1, Qt::AlignVCenter);
    texts->addLayout(titleRow);
  }
  TextStyle messageStyle;
  messageStyle.font = FontToken::from(Brand::smallFont);
  messageStyle.color = Brand::stoneColor;
  message_ = new TextBlock(options.message, messageStyle);
  texts->addWidget(message_);
  column->addLayout(texts);

  if (options.actionTitle || options.onDismiss) {
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(14);
    // A title without an action would be a button that does nothing.
    if (options.actionTitle && options.action) {
      QuietButtonStyle style;
      style.forceFocused = options.forceFocused;
      auto* button = new QuietButton(QString::fromStdString(*options.actionTitle), style);
      QObject::connect(button, &QAbstractButton::clicked, button, options.action);
      action_ = button;
      buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    if (options.onDismiss) {
      dismiss_ = new LinkButton(QString::fromStdString(localized("Don’t Show Again")),
                                FontToken::from(Brand::smallFont), options.onDismiss);
      buttons->addWidget(dismiss_, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the buttons stay together at the start of the row.
    buttons->addStretch(1);
    column->addLayout(buttons);
  }
}

// A caller may set a maximum width below maxWidth, and the smallest wins: with a maximum of 300,
// room for 600 gives 300. Negative room gives 0.
int Notice::widthWithin(int width) const {
  return std::max(0, std::min({width, maximumWidth(), static_cast<int>(maxWidth)}));
}

int Notice::heightForWidth(int width) const {
  return body_->layout()->totalHeightForWidth(widthWithin(width));
}

QSize Notice::sizeHint() const {
  // The width is settled first, because text held to the cap can wrap and need more height than
  // the layout's own hint allows.
  const int width = widthWithin(body_->layout()->totalSizeHint().width());
  return {width, heightForWidth(width)};
}

QSize Notice::minimumSizeHint() const {
  const QSize least = body_->layout()->totalMinimumSize();
  return {widthWithin(least.width()), least.height()};
}

void Notice::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the body, so it has to follow the notice's size by hand.
  body_->setGeometry(rect());
}

void Notice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, kBarWidth, height()), qColor(accentColor()));
}

bool Notice::event(QEvent* event) {
  // accentColor() reads the contrast at paint time, so a repaint is enough to pick up the new
  // colour.
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

}  // namespace ombrel
