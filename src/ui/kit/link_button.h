// A button drawn as plain text with no fill: the quiet second choice beside a main button
// ("Not Now", "Don’t Show Again"). It brightens towards cream under the pointer and shows the
// focus ring around its text.
#pragma once

#include <QString>
#include <functional>

#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {

class LinkButton : public KitButton {
  Q_OBJECT

 public:
  // At rest the text is in the tertiary level's colour.
  LinkButton(const QString& title, FontToken font, std::function<void()> action = {},
             QWidget* parent = nullptr);

  FontToken font() const { return font_; }
  // The text's colour at rest and when hovered.
  QColor restColor() const;
  QColor hoverColor() const;
  // What the text is painted in now: a checked link (the shown tab of a tab row) stays lit.
  QColor textColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  FontToken font_;
};

}  // namespace ombrel
