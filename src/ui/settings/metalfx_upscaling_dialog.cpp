/*
 * Lays out the question from top to bottom in the constructor, then keeps the checkbox and the
 * Turn on button in step with a confirmation that the presenter holds. The dialog keeps no copy of
 * it: confirmation() reads it through the binding, a tick writes a changed value back, and
 * follow() reads it again and shows the outcome. The buttons and the keys end in the same turnOn()
 * and cancel(), which report the choice first and ask to be dismissed second.
 */
#include "ui/settings/metalfx_upscaling_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/setting_words.h"

namespace ombrel {
namespace {

constexpr FontToken messageFont{13, FontWeight::regular, FontDesign::standard};
constexpr FontToken noteFont{12, FontWeight::regular, FontDesign::standard};

// With no colour given, the style's colour stays unset and the level is left to set the text's
// strength, as the notice at the foot does with tertiary.
TextBlock* line(const std::string& words, FontToken font, std::optional<BrandColor> color,
                QWidget* parent, TextLevel level = TextLevel::primary) {
  TextStyle style;
  style.font = font;
  style.color = color;
  style.level = level;
  style.lineSpacing = 2;
  return new TextBlock(words, style, parent);
}

// A warning line: the triangle before the text, in the caution colour.
TextBlock* warning(const std::string& words, QWidget* parent) {
  TextBlock* shown = line("⚠ " + words, noteFont, Color::foil, parent);
  // The accessible name says "Warning:" in words where the drawn text has the triangle.
  shown->setAccessibleName(QString::fromStdString(localized("Warning: %@", "", {words})));
  return shown;
}

}  // namespace

std::string MetalFXUpscalingDialog::gameName(const std::string& game) {
  return game.empty() ? localized("this game") : game;
}

MetalFXUpscalingDialog::MetalFXUpscalingDialog(std::string game, MetalFXUpscaling::Offer offer,
                                               Binding binding, Actions actions,
                                               QWidget* parent)
    : QWidget(parent),
      game_(std::move(game)),
      offer_(offer),
      binding_(std::move(binding)),
      actions_(std::move(actions)) {
  setObjectName("metalfxDialog");
  setFixedWidth(width);
  setFocusPolicy(Qt::StrongFocus);
  // This name goes into the sentences below; game_ keeps the title as it was passed, possibly
  // empty, and the risk line is given that one.
  const std::string name = gameName(game_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(int(Space::l), int(Space::l), int(Space::l), int(Space::l));
  column->setSpacing(int(Space::s));

  TextStyle titleStyle;
  titleStyle.font = FontToken{17, FontWeight::semibold, FontDesign::serif};
  titleStyle.color = Brand::creamColor;
  titleStyle.heading = true;
  column->addWidget(new TextBlock(GameSettingCopy::metalfxQuestion(name), titleStyle, this));
  column->addWidget(line(GameSettingCopy::metalfxHow(name), messageFont, Brand::stoneColor, this));
  if (!offer_.tested) {
    auto* untested =
        line(GameSettingCopy::metalfxUntested(name), messageFont, Brand::stoneColor, this);
    untested->setObjectName("metalfxUntested");
    column->addWidget(untested);
  }
  column->addSpacing(int(Space::xxs));
  column->addWidget(warning(GameSettingCopy::metalfxCopyProtection(), this));
  // The risk line names the title itself, with its own fallbacks.
  auto* risk = warning(GameSettingCopy::metalfxRisk(game_, offer_.risk), this);
  risk->setObjectName("metalfxRisk");
  column->addWidget(risk);

  PrimaryButtonStyle compact;
  compact.compact = true;
  // Made here but placed in the button row further down. follow() uses it without a null check, so
  // it has to exist before the first call.
  turnOn_ = new PrimaryButton(QString::fromStdString(GameSettingCopy::turnOn()), compact, this);
  turnOn_->setObjectName("metalfxTurnOn");
  // The need for an acknowledgement is read once, here: a confirmation that changes later neither
  // adds the box nor takes it away. Without the need, acknowledge_ stays null, which follow()
  // allows for.
  if (confirmation().needsAcknowledgment) {
    acknowledge_ =
        new QCheckBox(QString::fromStdString(GameSettingCopy::metalfxAcknowledgement()), this);
    acknowledge_->setObjectName("metalfxAcknowledge");
    acknowledge_->setFont(qFont(messageFont));
    // The box's outline stands out from the dialog's ground, as the settings' boxes do.
    QPalette colours = acknowledge_->palette();
    colours.setColor(QPalette::Base, qColor(Brand::raisedColor));
    colours.setColor(QPalette::Window, qColor(Brand::stoneColor));
    colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
    colours.setColor(QPalette::ButtonText, qColor(Brand::creamColor));
    acknowledge_->setPalette(colours);
    column->addSpacing(int(Space::xxs));
    column->addWidget(acknowledge_);
    connect(acknowledge_, &QCheckBox::toggled, this, [this](bool on) {
      // The whole confirmation is read, one field is changed and the whole is written back, so the
      // other fields return as they came. follow() then sets the box right if the presenter kept
      // another value.
      MetalFXUpscaling::Confirmation changed = this->confirmation();
      changed.acknowledged = on;
      if (binding_.set) binding_.set(changed);
      follow();
    });
  }
  column->addSpacing(int(Space::xxs));
  auto* notice = line(GameSettingCopy::dlssNotice(), noteFont, std::nullopt, this,
                      TextLevel::tertiary);
  notice->setObjectName("metalfxNotice");
  column->addWidget(notice);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(int(Space::s));
  buttons->addStretch(1);
  QuietButtonStyle quiet;
  quiet.height = 32;
  cancel_ = new QuietButton(QString::fromStdString(localized("Cancel")), quiet, this);
  cancel_->setObjectName("metalfxCancel");
  buttons->addWidget(cancel_);
  buttons->addWidget(turnOn_);
  column->addSpacing(int(Space::xs));
  column->addLayout(buttons);
  // Given more height than it needs, the question keeps its spacing and the rest stays below.
  column->addStretch(1);
  connect(cancel_, &KitButton::clicked, this, [this] { cancel(); });
  connect(turnOn_, &KitButton::clicked, this, [this] { turnOn(); });
  follow();
}

// Without a getter, a default confirmation answers instead. A tick then has nowhere to stay:
// follow() puts the box back to the default's value.
MetalFXUpscaling::Confirmation MetalFXUpscalingDialog::confirmation() const {
  return binding_.get ? binding_.get() : MetalFXUpscaling::Confirmation{};
}

// The checkbox and Turn on show what the presenter holds, which may have refused the write.
void MetalFXUpscalingDialog::follow() {
  const MetalFXUpscaling::Confirmation now = confirmation();
  if (acknowledge_ && acknowledge_->isChecked() != now.acknowledged) {
    // Without the blocker, setChecked() would emit toggled, and its handler would write to the
    // presenter and call follow() again. Say a tick is refused: the box is on, now.acknowledged is
    // false, and the box goes off without a second write.
    const QSignalBlocker quiet(acknowledge_);
    acknowledge_->setChecked(now.acknowledged);
  }
  turnOn_->setEnabled(now.canConfirm());
}

void MetalFXUpscalingDialog::turnOn() {
  // Return and Enter come here without passing through the button, so its disabled state alone
  // would not hold them back.
  if (!confirmation().canConfirm()) return;
  // Either may end the dialog; the actions are held apart from it.
  const Actions actions = actions_;
  // The report comes before the dismissal. From here on no member is touched, as the first
  // callback may already have destroyed the dialog.
  if (actions.onTurnOn) actions.onTurnOn();
  if (actions.dismiss) actions.dismiss();
}

// Needs no confirmation, so it works in any state. The actions are copied for the same reason as
// in turnOn().
void MetalFXUpscalingDialog::cancel() {
  const Actions actions = actions_;
  if (actions.onCancel) actions.onCancel();
  if (actions.dismiss) actions.dismiss();
}

void MetalFXUpscalingDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      cancel();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      turnOn();
      return;
    default:
      // Other keys go to QWidget, which ignores them, so they pass on to the parent widget.
      QWidget::keyPressEvent(event);
  }
}

void MetalFXUpscalingDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

}  // namespace ombrel
