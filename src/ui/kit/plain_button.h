// A borderless button drawn as its text alone, in the font and colour its caller gives,
// brightening to another colour under the pointer when asked; the whole rectangle takes the
// click. Used where a card wants a quiet word ("Help", "Show Log").
#pragma once

#include <optional>

#include "base/brand.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {

class PlainButton : public KitButton {
  Q_OBJECT

 public:
  struct Look {
    FontToken font = TextStep::callout.font();
    BrandColor color = Brand::creamColor;
    // The colour under the pointer; none: the same as at rest.
    std::optional<BrandColor> hoverColor;
    double horizontalPadding = 0;
    double minimumHeight = 0;
    bool operator==(const Look&) const = default;
  };

  PlainButton(const QString& text, Look look, QWidget* parent = nullptr);

  const Look& look() const { return look_; }
  void setLook(const Look& look);
  // The colour the label is drawn in now.
  BrandColor textColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }

 private:
  Look look_;
};

}  // namespace ombrel
