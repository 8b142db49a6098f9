// The one base of the kit's buttons: it keeps the pointer's hover, the press, keyboard focus
// and the enabled state, animates hover and press on the app's curve, puts the focus ring on
// the window's overlay, and lets galleries force the hover and focus looks.
#pragma once

#include <QAbstractButton>

#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/text_block.h"

namespace ombrel {

class MotionValue;

// What a style draws from.
struct ButtonState {
  // The pointer is over it, or the hover look is forced.
  bool hover = false;
  bool pressed = false;
  // Keyboard focus, or the focus look is forced.
  bool focused = false;
  bool enabled = true;
  bool highContrast = false;
  bool operator==(const ButtonState&) const = default;
};

class KitButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit KitButton(QWidget* parent = nullptr);
  ~KitButton() override;

  // Draw the hover or focus look whatever the pointer and focus do.
  void setForceHover(bool force);
  bool forceHover() const { return forceHover_; }
  void setForceFocused(bool force);
  bool forceFocused() const { return forceFocused_; }

  // The pointer alone.
  bool hovering() const { return hovering_; }
  ButtonState state() const;
  Environment environment() const { return Environment::of(this); }

  // 0 at rest to 1 hovered (or pressed), on the way when animating.
  double hoverAmount() const;
  double pressAmount() const;
  MotionValue& hoverMotion() { return *hoverMotion_; }
  MotionValue& pressMotion() { return *pressMotion_; }

 protected:
  // The shape the focus ring goes around, in the button's coordinates.
  virtual KitShape focusShape() const;
  // What animates with the hover look: the hover itself for most styles.
  virtual bool hoverTarget(const ButtonState& state) const { return state.hover; }
  // Styles that show no press through scale and dim keep the press amount at 0.
  virtual bool showsPress() const { return true; }

  // Re-reads the state: moves the hover and press animations, the focus ring and repaints.
  void restate();

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

  // The title as last drawn, kept shaped for the next paint.
  KeptLine& keptTitle() { return title_; }

 private:
  void updateRing();

  KeptLine title_;

  bool hovering_ = false;
  bool forceHover_ = false;
  bool forceFocused_ = false;
  MotionValue* hoverMotion_;
  MotionValue* pressMotion_;
};

}  // namespace ombrel
