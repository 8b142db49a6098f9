/*
 * Paints a capsule button for the current debug-logging plan and, when pressed, builds a popup
 * panel about it. apply() and setCompact() store the new state and end in refresh(), which updates
 * visibility and texts and asks for layout and paint. sizeHint() and paintEvent() then measure the
 * same label through one helper. A press toggles setShowing(), which takes the panel's texts from
 * the plan held at that moment. The panel's three buttons go through choose(), which closes the
 * popup before the caller's function runs.
 */
#include "ui/library/logging_badge.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int panelWidth = 320;
constexpr double symbolWidth = 14;
constexpr const char* symbol = "doc.text.magnifyingglass";
constexpr FontSpec titleFont{15, FontSpec::Weight::semibold, FontSpec::Design::serif};

TextStyle styled(const FontSpec& font, BrandColor color) {
  TextStyle style;
  style.font = FontToken::from(font);
  style.color = color;
  return style;
}

// Covers the symbol, the gap and the text, but not the capsule's side padding, which sizeHint()
// adds on both sides.
double labelWidth(const QString& text) {
  return symbolWidth + Space::xs + QFontMetricsF(qFont(Font::detailText)).horizontalAdvance(text);
}

}  // namespace

class LoggingBadgePopup : public ArrowPopupWindow {
 public:
  LoggingBadgePopup(QWidget* panel, std::function<void()> closed, QWidget* transient)
      : ArrowPopupWindow(panelWidth, std::move(closed), transient) {
    setPanel(panel);
  }
};

LoggingBadge::LoggingBadge(Calls calls, QWidget* parent)
    : KitButton(parent), calls_(std::move(calls)) {
  setObjectName(QStringLiteral("loggingBadge"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // setShowing() and the popup's closed callback use the tracker without a null check, so it must
  // exist before a click can arrive.
  tracker_ = tracksFloatingPopover(this, "logging", false);
  connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing()); });
  // There is no plan yet, so this hides the badge explicitly, and showing the parent won't bring
  // it up before apply() does.
  refresh();
}

LoggingBadge::~LoggingBadge() {
  // The QPointer is null if the popup was already destroyed. Deleting in the destructor's body
  // keeps the badge's members whole, should the closed callback run during the delete.
  if (popup_) delete popup_.data();
}

std::string LoggingBadge::label(const DebugLoggingPlan& plan, bool compact) {
  if (compact) return localized("Logging", "The folded debug-logging badge");
  return localized("%@ · %@ left", "The debug-logging badge: the preset and the sessions left",
                   {debugPresetTitle(plan.preset), std::to_string(plan.sessionsLeft)});
}

std::string LoggingBadge::sentence(const DebugLoggingPlan& plan) {
  // The count is a word in this sentence and the noun is singular, so one session has its own
  // text; other counts go in as digits with the plural.
  if (plan.sessionsLeft == 1)
    return localized(
        "%@ is on for one more session: the engine writes detailed logs for support, then it "
        "turns itself off.",
        "", {debugPresetTitle(plan.preset)});
  return localized(
      "%@ is on for %@ more sessions: the engine writes detailed logs for support, then it "
      "turns itself off.",
      "", {debugPresetTitle(plan.preset), std::to_string(plan.sessionsLeft)});
}

void LoggingBadge::apply(const std::optional<DebugLoggingPlan>& plan) {
  if (plan == plan_) return;
  plan_ = plan;
  // plan_ is already empty here, which is fine because the hiding branch of setShowing() doesn't
  // read it.
  if (!plan_) setShowing(false);
  refresh();
}

void LoggingBadge::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  refresh();
}

void LoggingBadge::refresh() {
  setVisible(plan_.has_value());
  if (plan_) {
    const QString words = QString::fromStdString(sentence(*plan_));
    setToolTip(words);
    // The full label is used even when the badge is folded, so screen readers still hear the
    // preset and the sessions left.
    setAccessibleName(QString::fromStdString(label(*plan_, false)));
    setAccessibleDescription(words);
  }
  // A new plan or form can change the label's width, so the layout must ask sizeHint() again;
  // update() alone would repaint at the old size.
  updateGeometry();
  update();
}

// Closing through setShowing(false) only hides the popup, so a non-null pointer doesn't prove that
// it is open.
bool LoggingBadge::showing() const { return popup_ && popup_->isVisible(); }

// The lookup goes by the object name given in setShowing(), so the two strings must stay equal.
QWidget* LoggingBadge::panel() const {
  return popup_ ? popup_->findChild<QWidget*>("loggingBadgePanel") : nullptr;
}

// The timer's lambda holds its own copy of `call`. The badge is the timer's context, so the call
// is dropped if the badge is destroyed before the event loop gets to it.
void LoggingBadge::choose(const std::function<void()>& call) {
  setShowing(false);
  // After the popup has gone, so a settings window or Help comes up over the library.
  QTimer::singleShot(0, this, [call] {
    if (call) call();
  });
}

void LoggingBadge::setShowing(bool showing) {
  // Past this line, a request to hide means the popup is visible, so popup_ can be used below
  // without a null check.
  if (showing == this->showing()) return;
  if (!showing) {
    popup_->hide();
    return;
  }
  if (!plan_) return;
  // A hidden popup from an earlier opening may remain. It is replaced rather than reused, and
  // deleteLater() lets it finish any event it is still handling.
  if (popup_) popup_->deleteLater();

  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("loggingBadgePanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  TextStyle titleStyle = styled(titleFont, Brand::creamColor);
  titleStyle.heading = true;
  auto* title = new TextBlock(
      localized("%@ is on", "The debug-logging panel's title", {debugPresetTitle(plan_->preset)}),
      titleStyle, panel);
  title->setObjectName(QStringLiteral("loggingBadgeTitle"));
  column->addWidget(title);
  auto* body = new TextBlock(sentence(*plan_), styled(Brand::bodyFont, Brand::creamColor), panel);
  body->setObjectName(QStringLiteral("loggingBadgeSentence"));
  column->addWidget(body);
  column->addSpacing(6);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* turnOff = new QuietButton(QString::fromStdString(localized("Turn Off")));
  turnOff->setObjectName(QStringLiteral("loggingBadgeTurnOff"));
  connect(turnOff, &QAbstractButton::clicked, this, [this] { choose(calls_.turnOff); });
  buttons->addWidget(turnOff);
  auto* settings = new TextActionButton(QString::fromStdString(localized("Support Settings…")));
  settings->setObjectName(QStringLiteral("loggingBadgeSettings"));
  connect(settings, &QAbstractButton::clicked, this, [this] { choose(calls_.settings); });
  buttons->addWidget(settings);
  buttons->addStretch(1);
  auto* help = new HelpMarkButton(localized("logging for support"), [this] { choose(calls_.help); });
  help->setObjectName(QStringLiteral("loggingBadgeHelp"));
  buttons->addWidget(help);
  column->addLayout(buttons);

  auto* popup = new LoggingBadgePopup(
      panel,
      [self = QPointer<LoggingBadge>(this)] {
        // The popup can outlive the badge for a moment, so the guard comes before any member is
        // touched.
        if (!self) return;
        self->tracker_->setOpen(false);
        self->update();
      },
      this);
  popup_ = popup;
  tracker_->setOpen(true);
  popup->placeUnder(QRect(mapToGlobal(QPoint(0, 0)), size()));
  popup->show();
  // showing() is now true, so this repaint gives the capsule its lit fill; the closed callback
  // repaints to take it away.
  update();
}

QSize LoggingBadge::sizeHint() const {
  if (!plan_) return {0, static_cast<int>(BarTagButtonStyle::height)};
  const double words = labelWidth(QString::fromStdString(label(*plan_, compact_)));
  // Rounded up, because cutting 61.2 to 61 would leave the words short of room.
  return {static_cast<int>(std::ceil(words + 2 * BarTagButtonStyle::horizontalPadding)),
          static_cast<int>(BarTagButtonStyle::height)};
}

KitShape LoggingBadge::focusShape() const { return KitShape::capsule(QRectF(rect())); }

void LoggingBadge::paintEvent(QPaintEvent*) {
  if (!plan_) return;
  const BarTagButtonStyle style{forceHover(), false, false};
  // The two looks differ only in the hover flag, so the fill can be blended between them: 0.1 at
  // rest and 0.3 lit give 0.2 at a hover amount of 0.5. An open panel skips the blend and holds
  // the lit value.
  ButtonState resting = state();
  resting.hover = false;
  ButtonState hovered = state();
  hovered.hover = true;
  const auto rest = style.look(resting);
  const auto lit = style.look(hovered);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // This comes before any drawing, so the glass, the fill, the symbol and the words take the press
  // effect together.
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment().reduceMotion()));
  const KitShape shape = focusShape();
  paintGlass(painter, shape, false, environment());
  const double fill =
      showing() ? lit.fillOpacity
                : rest.fillOpacity + (lit.fillOpacity - rest.fillOpacity) * hoverAmount();
  if (fill > 0) painter.fillPath(shape.path(), qColor(Brand::creamColor, fill));

  const QString words = QString::fromStdString(label(*plan_, compact_));
  const double width = labelWidth(words);
  double x = (rect().width() - width) / 2;
  const QRectF line(x, 0, width, rect().height());
  painter.setPen(qColor(Color::foil));
  Symbols::draw(painter, symbol, QRectF(x, line.top(), symbolWidth, line.height()),
                IconSize::small);
  x += symbolWidth + Space::xs;
  painter.setFont(qFont(Font::detailText));
  painter.setPen(qColor(Brand::creamColor));
  painter.drawText(QRectF(x, line.top(), line.right() - x + 1, line.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, words);
}

}  // namespace ombrel
