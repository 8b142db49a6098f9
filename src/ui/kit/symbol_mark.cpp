/*
 * Draws a single symbol in one colour in a fixed-size widget that lets mouse events through.
 */
#include "ui/kit/symbol_mark.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/decorative.h"
#include "ui/kit/symbols.h"

namespace ombrel {

SymbolMark::SymbolMark(std::string symbol, double size, BrandColor color, QWidget* parent,
                       QSize box)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(color) {
  markDecorative(this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const int side = static_cast<int>(std::ceil(size_ + 4));
  // A valid box wins; otherwise the side is the size plus 4, rounded up, so 13.5 gives 18.
  setFixedSize(box.isValid() ? box : QSize(side, side));
}

void SymbolMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.setPen(qColor(color_));
  Symbols::draw(painter, symbol_, QRectF(rect()), size_);
}

}  // namespace ombrel
