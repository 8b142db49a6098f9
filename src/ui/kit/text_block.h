// A painted run of plain text that wraps to the width it is given and grows downwards, never
// sideways: the text of cards, notices, sheet headers and headings. It can stop after a number
// of lines (the last one ends in "…"), add room between lines, draw digits at one width and be
// announced as a heading.
#pragma once

#include <QFont>
#include <QStaticText>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/tokens.h"

class QPainter;
class QTextLayout;

namespace ombrel {

struct TextStyle {
  FontToken font{};
  TextLevel level = TextLevel::primary;
  // A fixed colour in place of the level's.
  std::optional<BrandColor> color{};
  // 0: as many lines as the text needs.
  int maxLines = 0;
  // Points added between lines.
  double lineSpacing = 0;
  // Points added between letters (negative: tighter).
  double tracking = 0;
  // Digits keep one width, so a changing count does not shift the text after it.
  bool monospacedDigits = false;
  bool heading = false;

  bool operator==(const TextStyle&) const = default;
};

class TextBlock : public QWidget {
  // Without it, a search for text blocks among a widget's children finds every widget.
  Q_OBJECT

 public:
  explicit TextBlock(std::string text = {}, TextStyle style = {}, QWidget* parent = nullptr);
  ~TextBlock() override;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const TextStyle& style() const { return style_; }
  void setStyle(TextStyle style);

  // The colour the text is drawn in here, after high contrast and glass.
  QColor textColor() const;
  // The lines the text takes at a width, before the line limit.
  int lineCount(int width) const;
  // The first baseline from the top of the widget.
  double firstBaseline() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Laid;
  struct Painted;
  Laid layOut(double width) const;
  const Painted& paintedAt(double width);
  void changed();

  std::string text_;
  TextStyle style_;
  // What the last layouts at a few widths gave, and the lines last painted: layouts ask for
  // the same widths again and again, and shaping text is the dear part of painting it.
  mutable std::vector<std::pair<double, std::shared_ptr<const Laid>>> laidAt_;
  std::unique_ptr<Painted> painted_;
};

// One line of plain text, shaped once and drawn again from its glyphs until the text, the
// font or the room for it changes.
class KeptLine {
 public:
  // Draws the text in the painter's font and pen, placed in the box as QPainter::drawText
  // places a single line; with `elide`, a line longer than the box ends in "…".
  void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text,
            bool elide = false);
  // The text as last drawn: cut short when it was elided.
  QString shownText() const { return line_.text(); }

 private:
  QStaticText line_;
  QString text_;
  QFont font_;
  bool elide_ = false;
  double room_ = -1;
  QSizeF size_;
  double height_ = 0;
  bool ready_ = false;
};

}  // namespace ombrel
