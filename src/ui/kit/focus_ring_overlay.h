// The one transparent layer over each window that draws what reaches outside a control:
// keyboard-focus rings and tint glows, so neither needs the control to reserve room. A glow
// drawn on top looks as one drawn behind, as a soft shadow never shows inside its shape.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>

#include "ui/kit/modifiers.h"

namespace ombrel {

class FocusRingOverlay : public QWidget {
  Q_OBJECT

 public:
  // The overlay of the widget's window, made on first use.
  static FocusRingOverlay* of(QWidget* widget);
  // The overlay of the widget's window if it has one yet.
  static FocusRingOverlay* find(const QWidget* widget);

  // Draws a ring around `shape`, given in `source`'s coordinates, until hidden, the source
  // hides or goes away.
  void showRing(QWidget* source, const KitShape& shape, double opacity = 1);
  void hideRing(QWidget* source);
  // The ring of a source as drawn, in the overlay's coordinates.
  std::optional<KitShape> ringOf(const QWidget* source) const;
  std::size_t ringCount() const { return rings_.size(); }

  // A glow around `shape` in `source`'s coordinates; `shown` fades it.
  void showGlow(QWidget* source, const KitShape& shape, const ShadowSpec& spec, const QColor& color,
                double shown = 1);
  void hideGlow(QWidget* source);
  bool hasGlow(const QWidget* source) const { return glows_.count(source) != 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FocusRingOverlay(QWidget* window);

  struct Ring {
    QPointer<QWidget> source;
    KitShape shape;
    double opacity = 1;
  };
  struct Glow {
    QPointer<QWidget> source;
    KitShape shape;
    ShadowSpec spec;
    QColor color;
    double shown = 1;
  };
  void watch(QWidget* source);
  void forget(QWidget* source);

  std::map<const QWidget*, Ring> rings_;
  std::map<const QWidget*, Glow> glows_;
};

// A ring around the whole widget with the corner radius of its shape, or none.
void focusRing(QWidget* widget, bool shown, double radius);
// The same around a capsule (or a circle) the size of the widget.
void capsuleFocusRing(QWidget* widget, bool shown, bool circle = false);

}  // namespace ombrel
