/*
 * Turns a setting's scope into a wrapping caption and a longer explanation used as tooltip and
 * accessible name. Both texts choose their wording in the same order: no bottle, a store's bottle,
 * the shared bottle of added games, then a game's own. The caption is fixed at construction, and
 * an empty one makes the size methods answer zero height and painting stop early.
 */
#include "ui/kit/scope_tag.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "core/localizer.h"
#include "core/store.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

// Measuring and painting share these flags; if they differed, the text could break into other
// lines than the height was worked out for.
constexpr int wrapFlags = Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignTop;

// The scope's bottle, or none for a setting of the one game.
const BottleID* bottleOf(const SettingScope& scope) {
  // The pointer leads into `scope` itself, so it is good only as long as that scope lives.
  const auto* bottle = std::get_if<SettingScope::Bottle>(&scope.value);
  return bottle ? &bottle->id : nullptr;
}

// The box is so high that height sets no limit and only `width` makes lines break. sizeHint()
// passes the same huge number as width to get the caption unwrapped.
QSizeF textSize(const QFont& font, const QString& text, double width) {
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), wrapFlags, text).size();
}

}  // namespace

std::optional<std::string> ScopeTag::text(const SettingScope& scope) {
  const BottleID* bottle = bottleOf(scope);
  if (!bottle) return std::nullopt;
  if (std::optional<Store> store = bottle->store())
    return localized("Applies to every %@ game.", "Scope of a setting of a store's games",
                     {store::title(*store)});
  if (*bottle == BottleID::games())
    return localized("Applies to every game you added.", "Scope of a setting of added games");
  return localized("Applies to this game’s Windows space.",
                   "Scope of a setting of a game's own bottle");
}

std::string ScopeTag::explanation(const SettingScope& scope) {
  const BottleID* bottle = bottleOf(scope);
  if (!bottle)
    return localized("Only this game uses this setting.", "Explains a setting of one game");
  // Must agree with the cases in text(), or the caption and its help would describe different
  // scopes.
  if (std::optional<Store> store = bottle->store()) {
    const std::string title = store::title(*store);
    return localized("%@ starts all its games with this setting, so it applies to every %@ game.",
                     "Explains a setting of a store's games", {title, title});
  }
  if (*bottle == BottleID::games())
    return localized("Games you add share one Windows space, so this applies to all of them.",
                     "Explains a setting of added games");
  return localized("Every program in this game’s Windows space uses this setting.",
                   "Explains a setting of a game's own bottle");
}

ScopeTag::ScopeTag(SettingScope scope, QWidget* parent)
    : QWidget(parent), scope_(std::move(scope)) {
  setFont(qFont(TextStep::caption.font()));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells layouts to ask heightForWidth(), so a narrow column gives the caption more lines instead
  // of cutting it.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  if (std::optional<std::string> caption = text(scope_)) {
    text_ = QString::fromStdString(*caption);
    const QString help = QString::fromStdString(explanation(scope_));
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
  } else {
    // A setting of the one game needs no tag: nothing to show, no room taken.
    hide();
  }
}

int ScopeTag::heightForWidth(int width) const {
  if (text_.isEmpty()) return 0;
  // Rounded up: a text 28.2 high gets 29, where 28 would clip its last line.
  return static_cast<int>(std::ceil(textSize(font(), text_, width).height()));
}

QSize ScopeTag::sizeHint() const {
  if (text_.isEmpty()) return QSize(0, 0);
  const QSizeF size = textSize(font(), text_, 1e6);
  return QSize(static_cast<int>(std::ceil(size.width())),
               static_cast<int>(std::ceil(size.height())));
}

QSize ScopeTag::minimumSizeHint() const {
  if (text_.isEmpty()) return QSize(0, 0);
  // As narrow as its longest word; as high as its lines need at the width it gets.
  return QSize(0, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

void ScopeTag::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  const Environment environment = Environment::of(this);
  // On glass the tertiary level reads as secondary.
  const TextLevel level = environment.onGlass ? TextLevel::secondary : TextLevel::tertiary;
  QPainter painter(this);
  // Contrast is looked up at each paint, so a repaint is enough to pick up a change.
  painter.setPen(qColor(level.color(environment.highContrast())));
  painter.drawText(QRectF(rect()), wrapFlags, text_);
}

}  // namespace ombrel
