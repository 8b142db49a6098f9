// Plain text the player can select and copy (a log path, a detail value), wrapping onto as
// many lines as it needs, long unbroken paths included, and always as high as its lines.
#pragma once

#include <QTextEdit>

#include "base/brand.h"
#include "ui/kit/tokens.h"

namespace ombrel {

// A tooltip that shows `text` as written: Qt reads tooltips that look like markup as rich
// text, so such a text is escaped inside an explicit rich-text block.
QString plainToolTip(const QString& text);

class SelectableText : public QTextEdit {
 public:
  SelectableText(const QString& text, const FontToken& font, BrandColor color,
                 QWidget* parent = nullptr);

  QString text() const { return toPlainText(); }
  void setColor(BrandColor color);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace ombrel
