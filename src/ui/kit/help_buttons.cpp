/*
 * Builds the question-mark button in its two looks and ties a press to the app's Help. The square
 * look leaves size, focus shape and painting to QuietButton, while the mark look replaces all
 * three to show a bare glyph. A topic button hands its base class an action made by openTopic(),
 * which runs an optional first step and then calls a ShowHelp function, such as the one
 * showHelpThrough() makes from the model.
 */
#include "ui/kit/help_buttons.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr double markSide = 18;
constexpr double glyphSize = 12;

QString qText(const std::string& text) { return QString::fromStdString(text); }

// The first character (a whole grapheme) in upper case, the rest as it is.
std::string firstUpper(const std::string& text) {
  const QString whole = qText(text);
  if (whole.isEmpty()) return text;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  // The boundary finder answers -1 when it has no next boundary; the split then falls back to one
  // code unit. "logging for support" splits after the "l" and becomes "Logging for support".
  const qsizetype end = graphemes.toNextBoundary();
  const qsizetype split = end > 0 ? end : 1;
  return (whole.left(split).toUpper() + whole.mid(split)).toStdString();
}

}  // namespace

std::string HelpMarkButton::accessibilityHint(const std::string& about) {
  return localized("Opens %@ Help about %@", "Hint of a help button", {Brand::name, about});
}

std::string HelpMarkButton::accessibilityLabel(const std::string& about) {
  return localized("Help: %@", "Label of a help button", {firstUpper(about)});
}

HelpMarkButton::HelpMarkButton(std::string about, Look look, std::function<void()> action,
                               QWidget* parent)
    : QuietButton(QString(), QuietButtonStyle{true, look.height, false, false}, parent),
      about_(std::move(about)),
      look_(look),
      action_(std::move(action)) {
  setSymbol(QStringLiteral("questionmark"), glyphSize);
  // Reads the member, because the `about` parameter was moved from in the initialiser list.
  const QString hint = qText(accessibilityHint(about_));
  setToolTip(hint);
  setAccessibleDescription(hint);
  setAccessibleName(qText(accessibilityLabel(about_)));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
}

BrandColor HelpMarkButton::markColor() const {
  // The bare mark follows the pointer alone, with no animation.
  return hovering() ? Brand::creamColor : TextLevel::tertiaryColor(environment().highContrast());
}

QSize HelpMarkButton::sizeHint() const {
  if (look_.kind == Look::Kind::square) return QuietButton::sizeHint();
  const int side = static_cast<int>(std::ceil(markSide));
  return QSize(side, side);
}

KitShape HelpMarkButton::focusShape() const {
  if (look_.kind == Look::Kind::square) return QuietButton::focusShape();
  return KitShape::circle(QRectF(rect()));
}

void HelpMarkButton::paintEvent(QPaintEvent* event) {
  if (look_.kind == Look::Kind::square) {
    QuietButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the glyph is drawn, so that the press look applies to it.
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), 1, Lift::pressDim, environment().reduceMotion()));
  painter.setPen(qColor(markColor()));
  Symbols::draw(painter, "questionmark.circle", QRectF(rect()), glyphSize);
}

ShowHelp showHelpThrough(AppModel& model) {
  // The function holds a reference to the model, not a copy, so the model must outlive each button
  // that keeps it.
  return [&model](std::optional<std::string> topic, std::optional<std::string> query) {
    model.showHelp(std::move(topic), std::move(query));
  };
}

namespace {

std::function<void()> openTopic(std::string topic, ShowHelp showHelp,
                                std::function<void()> before) {
  return [topic = std::move(topic), showHelp = std::move(showHelp), before = std::move(before)] {
    // Runs first, so what it does is done by the time Help is asked for. Either function may be
    // empty and is then skipped.
    if (before) before();
    if (showHelp) showHelp(topic, std::nullopt);
  };
}

}  // namespace

// The base class is built before topic_, so openTopic() gets a copy of the topic; moving it there
// would leave topic_ without its text.
HelpTopicButton::HelpTopicButton(std::string topic, std::string about, ShowHelp showHelp, Look look,
                                 std::function<void()> before, QWidget* parent)
    : HelpMarkButton(std::move(about), look,
                     openTopic(topic, std::move(showHelp), std::move(before)), parent),
      topic_(std::move(topic)) {}

}  // namespace ombrel
