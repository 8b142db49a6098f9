/*
 * Draws a bare text link whose strength follows the pointer, and builds the ready-made report link
 * from it. The kit's button base supplies the state and a hover amount that moves towards what
 * lit() asks for, and paintEvent turns that amount into the opacity of the text. Measuring and
 * painting share one font helper, so the fixed size always matches the drawn words.
 */
#include "ui/game/caption_text_button.h"

#include <QPainter>

#include "compat/player_reports.h"
#include "core/localizer.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

FontToken captionFont() { return TextStep::caption.font(FontWeight::medium); }

}  // namespace

CaptionTextButton::CaptionTextButton(const QString& title, QWidget* parent) : KitButton(parent) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool CaptionTextButton::lit(const ButtonState& state) { return state.hover || state.pressed; }

double CaptionTextButton::opacity(const ButtonState& state) {
  return lit(state) || state.highContrast ? 1.0 : 0.8;
}

// Both size policies are Fixed, so this is the size a layout gives the button. It has to measure
// with the font that paintEvent draws with, or the title would be cut off.
QSize CaptionTextButton::sizeHint() const {
  const QFontMetrics metrics(qFont(captionFont()));
  return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

KitShape CaptionTextButton::focusShape() const {
  return KitShape::rounded(QRectF(rect()), focusRadius);
}

void CaptionTextButton::paintEvent(QPaintEvent*) {
  // The hover amount moves on the kit's hover curve, so the opacity eases between its two
  // values and jumps under Reduce Motion.
  const ButtonState now = state();
  const double rest = now.highContrast ? 1.0 : 0.8;
  // Halfway through the hover this gives 0.8 + 0.2 * 0.5 = 0.9.
  const double shown = now.highContrast ? 1.0 : rest + (1.0 - rest) * hoverAmount();
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(qFont(captionFont()));
  painter.setPen(qColor(Brand::creamColor, shown));
  painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

CaptionTextButton* makeReportLine(const std::string& gameID,
                                  std::function<void(const std::string& gameID)> report,
                                  QWidget* parent) {
  auto* button =
      new CaptionTextButton(QString::fromStdString(localized("Report a Problem…")), parent);
  button->setObjectName("reportProblem");
  const QString hint = QString::fromStdString(localized(
      "Opens a short report with %@ picked", "", {RunVerdicts::title(RunVerdict::problems)}));
  // Tool tips may be read as rich text, so the hint is escaped here, while the accessible
  // description takes it plain.
  button->setToolTip(hint.toHtmlEscaped());
  button->setAccessibleDescription(hint);
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [report = std::move(report), gameID] {
                     // An empty callback makes the click do nothing instead of throwing
                     // std::bad_function_call.
                     if (report) report(gameID);
                   });
  return button;
}

}  // namespace ombrel
