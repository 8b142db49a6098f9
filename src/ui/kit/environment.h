// The conditions that change how views draw: high contrast, Reduce Motion, solid glass, and a
// few layout flags. A window root provides them and every widget below it looks them up
// through its parents, so a demo scene can force them for everything it shows.
#pragma once

#include <QEvent>
#include <optional>

#include "base/brand.h"
#include "base/date.h"

class QWidget;

namespace ombrel {

struct Environment {
  // What the desktop reports; false where it cannot tell (nothing reports Reduce
  // Transparency on Linux).
  bool systemHighContrast = false;
  bool systemReduceMotion = false;
  bool systemReduceTransparency = false;
  // Set only by demo scenes; a value, true or false, wins over the desktop's.
  std::optional<bool> demoHighContrast;
  std::optional<bool> demoReduceMotion;
  std::optional<bool> demoReduceTransparency;
  // The view is drawn on translucent glass; the glass painter sets it for its content.
  bool onGlass = false;
  // The view sits in a compact layout.
  bool compact = false;
  // The view is a row of a popover list.
  bool popoverRows = false;
  // The fixed current time of a demo scene.
  std::optional<Date> demoNow;
  // The tint of the art behind the view.
  std::optional<BrandColor> artTint;

  bool highContrast() const { return demoHighContrast.value_or(systemHighContrast); }
  bool reduceMotion() const { return demoReduceMotion.value_or(systemReduceMotion); }
  // The demo override, then the desktop's Reduce Transparency, then high contrast.
  bool solidGlass() const {
    if (demoReduceTransparency) return *demoReduceTransparency;
    return systemReduceTransparency || highContrast();
  }
  // A demo scene is rendering: it always sets its Reduce Motion choice.
  bool demoScene() const { return demoReduceMotion.has_value(); }
  // The demo scene's time when it has one, else the clock's.
  Date now() const { return demoNow ? *demoNow : Date::now(); }

  // What a sub-tree changes of the environment above it (glass content, a compact column, a
  // list of popover rows, a gallery column in high contrast); unset fields pass through.
  struct Layer {
    std::optional<bool> demoHighContrast;
    std::optional<bool> demoReduceMotion;
    std::optional<bool> demoReduceTransparency;
    std::optional<bool> onGlass;
    std::optional<bool> compact;
    std::optional<bool> popoverRows;
    std::optional<Date> demoNow;
    std::optional<BrandColor> artTint;

    void applyTo(Environment& environment) const;
    bool operator==(const Layer&) const = default;
  };

  // The environment at a widget: the nearest provided one at or above it (the defaults
  // without any), with the layers between it and the widget applied, the widget's own last.
  static Environment of(const QWidget* widget);
  // Whether this very widget provides a whole environment.
  static bool isProvidedBy(const QWidget* widget);
  // Makes `widget` provide `environment` for itself and everything below it, and tells each
  // of them with an event of changedEvent() and a repaint. A window root does this.
  static void provide(QWidget* widget, const Environment& environment);
  // Lays `layer` over whatever the widget's parents provide, for it and everything below.
  static void adjust(QWidget* widget, const Layer& layer);
  // The widget provides nothing of its own any more; its parents' environment applies again.
  static void withdraw(QWidget* widget);
  // Sent to every widget under one whose environment changed.
  static QEvent::Type changedEvent();

  // What the desktop itself asks for. Widgets with no environment above them draw with it,
  // and a root that follows the desktop carries it as its system conditions.
  struct Desktop {
    bool highContrast = false;
    bool reduceMotion = false;
    bool operator==(const Desktop&) const = default;
  };
  static Desktop desktop();
  // Takes the desktop's new look and tells every window that draws with it (GUI thread).
  static void setDesktop(const Desktop& desktop);
  // The root's provided environment takes the desktop's look, now and after every change,
  // whatever it is provided with later.
  static void followDesktop(QWidget* root);

  bool operator==(const Environment&) const = default;
};

}  // namespace ombrel
