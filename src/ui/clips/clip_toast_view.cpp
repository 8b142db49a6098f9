/*
 * Paints the card for one toast and drives the window that holds it through its life: placed,
 * shown, kept for a while, faded and hidden. One window serves toast after toast, with a new card
 * each time. Every toast takes the next serial number, and its timers and button carry that
 * number, so a late call for an earlier toast does nothing. Opacity runs through one motion value,
 * whose arrival at 0 is what hides the window.
 */
#include "ui/clips/clip_toast_view.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int symbolWidth = 26;
constexpr int columnWidth = 300;

QColor symbolColour(ClipToastLook::Kind kind) {
  switch (kind) {
    case ClipToastLook::Kind::saved: return qColor(Brand::creamColor);
    case ClipToastLook::Kind::failed: return qColor(Color::foil);
    case ClipToastLook::Kind::notice: return qColor(Brand::garnetLitColor);
  }
  // Reached only by a value outside the enumeration.
  return qColor(Brand::creamColor);
}

class SymbolBox : public QWidget {
 public:
  SymbolBox(ClipToastLook::Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(symbolWidth, symbolWidth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(symbolColour(kind_));
    Symbols::draw(painter, ClipToastCard::symbolName(kind_), rect(), 18.0);
  }

 private:
  ClipToastLook::Kind kind_;
};

}  // namespace

const char* ClipToastCard::symbolName(ClipToastLook::Kind kind) {
  switch (kind) {
    case ClipToastLook::Kind::saved: return "film";
    case ClipToastLook::Kind::failed: return "exclamationmark.triangle.fill";
    case ClipToastLook::Kind::notice: return "record.circle";
  }
  return "record.circle";
}

std::string ClipToastCard::announcement(const ClipToastLook& look) {
  return look.detail ? look.title + ". " + *look.detail : look.title;
}

ClipToastCard::ClipToastCard(const ClipToastLook& look, std::function<void()> showInFiles,
                             bool highContrast, QWidget* parent)
    : QWidget(parent), look_(look), highContrast_(highContrast) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(QString::fromStdString(announcement(look)));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Space::s);
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(pad);
  row->addWidget(new SymbolBox(look.kind, this), 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* title = new QLabel(QString::fromStdString(look.title), this);
  title->setObjectName("clipToastTitle");
  // Plain text, so a "<" in a title shows as typed and isn't read as markup.
  title->setTextFormat(Qt::PlainText);
  title->setFont(qFont(FontToken{13, FontWeight::medium, FontDesign::standard}));
  QPalette cream = title->palette();
  cream.setColor(QPalette::WindowText, qColor(Brand::creamColor));
  title->setPalette(cream);
  title->setMaximumWidth(columnWidth);
  column->addWidget(title);
  if (look.detail) {
    auto* detail = new QLabel(QString::fromStdString(*look.detail), this);
    detail->setObjectName("clipToastDetail");
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setFont(qFont(FontToken{12, FontWeight::regular, FontDesign::standard}));
    QPalette muted = detail->palette();
    muted.setColor(QPalette::WindowText, qColor(Brand::stoneColor));
    detail->setPalette(muted);
    // A detail 120 pixels wide gets a least width of 122 and stays on one line; one of 500 gets
    // 300 and wraps.
    detail->setMaximumWidth(columnWidth);
    // Wrapping only past the column's width, not at the label's least width.
    detail->setMinimumWidth(std::min(columnWidth, detail->fontMetrics().horizontalAdvance(detail->text()) + 2));
    column->addWidget(detail);
  }
  row->addLayout(column, 1);
  // Only a saved clip has a file to show, so the other kinds get no button and never call
  // showInFiles.
  if (look.kind == ClipToastLook::Kind::saved) {
    QuietButtonStyle style;
    style.height = 28;
    auto* button = new QuietButton(
        QString::fromStdString(localized("Show in the file manager", "A clip toast button")), style,
        this);
    button->setObjectName("clipToastShow");
    QObject::connect(button, &QAbstractButton::clicked, this, [showInFiles] {
      if (showInFiles) showInFiles();
    });
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Gives the card its real size now, as present reads that size to fit and place the window.
  adjustSize();
}

void ClipToastCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen one pixel wide is centred on its path, so half a pixel of inset keeps the whole outline
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, Radius::xl, Radius::xl);
  painter.fillPath(shape, qColor(Brand::raisedColor));
  painter.setPen(QPen(qColor(Color::hairline(true, highContrast_)), 1));
  painter.drawPath(shape);
}

ClipToastWindow::ClipToastWindow(std::function<void(const std::string&)> reveal)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      reveal_(std::move(reveal)) {
  // Together with the flag that refuses focus, this keeps the keyboard with the window that had
  // it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName("clipToastWindow");
  setWindowTitle(QString::fromUtf8(Brand::name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pointerInside = [this] { return frameGeometry().contains(QCursor::pos()); };
  reduceMotion = [] { return Environment::desktop().reduceMotion; };
  // As the kit's other notices are spoken: an alert about the card, whose name is the text.
  speak = [](QWidget* card) {
    QAccessibleEvent spoken(card, QAccessible::Alert);
    QAccessible::updateAccessibility(&spoken);
  };
  fade_ = new MotionValue(1, this);
  connect(fade_, &MotionValue::valueChanged, this, [this](double opacity) {
    setWindowOpacity(opacity);
    // Only the current toast fades: a newer one puts the value back to 1 first.
    if (opacity <= 0) hide();
  });
}

void ClipToastWindow::present(const ClipToastLook& look, const std::string& file) {
  const std::int64_t number = ++serial_;
  if (card_) {
    layout()->removeWidget(card_);
    // Deleted later, not here: this call may come from the old card's own button, by way of
    // reveal_, while its handler is still running.
    card_->deleteLater();
  }
  QPointer<ClipToastWindow> self(this);
  card_ = new ClipToastCard(
      look,
      [self, number, file, kind = look.kind] {
        if (!self) return;
        if (kind == ClipToastLook::Kind::saved && self->reveal_) self->reveal_(file);
        // If reveal_ has presented another toast by now, the number is out of date and the new
        // toast isn't faded.
        self->fadeOut(number);
      },
      false, this);
  layout()->addWidget(card_);
  adjustSize();
  const QSize size = card_->sizeHint().expandedTo(card_->size());
  resize(size);
  // The pointer picks the screen; when it is on none of them, the primary one serves.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // With an area from 0 to 1919 and a card 300 wide, the centre is 959 and the left edge 809.
    move(area.center().x() - size.width() / 2, area.top() + 24);
  }
  // A fade still running for the toast before ends here.
  fade_->jumpTo(1);
  // Set by hand too, since a value already at 1 may have no change to report.
  setWindowOpacity(1);
  show();
  raise();
  if (speak) speak(card_);
  QTimer::singleShot(firstWait, this, [self, number] {
    if (self) self->closeWhenIdle(number);
  });
}

void ClipToastWindow::closeWhenIdle(std::int64_t number) {
  // Turns away the timer of a replaced toast, and one that fires after the window was hidden.
  if (number != serial_ || !isVisible()) return;
  // With the default waits the first check comes at 4 s and the next ones a second apart: a
  // pointer that leaves at 4.3 s lets the toast fade at 5 s. Without a pointerInside the pointer
  // counts as outside.
  if (!pointerInside || !pointerInside()) {
    fadeOut(number);
    return;
  }
  QPointer<ClipToastWindow> self(this);
  QTimer::singleShot(nextWait, this, [self, number] {
    if (self) self->closeWhenIdle(number);
  });
}

void ClipToastWindow::fadeOut(std::int64_t number) {
  // Only starts the fade; the window is hidden by the valueChanged handler once the opacity
  // reaches 0.
  if (number != serial_ || !isVisible()) return;
  // Under Reduce Motion the value jumps, and the toast goes at once.
  fade_->animateTo(0, Motion::standard, reduceMotion && reduceMotion());
}

}  // namespace ombrel
