// A symbol drawn in a fixed box in one colour: an icon that carries no meaning of its own, so
// screen readers pass over it.
#pragma once

#include <QWidget>
#include <string>

#include "ui/kit/tokens.h"

namespace ombrel {

class SymbolMark : public QWidget {
 public:
  // The box is the symbol's size and 4 points around it unless one is given.
  SymbolMark(std::string symbol, double size, BrandColor color, QWidget* parent = nullptr,
             QSize box = {});

  const std::string& symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string symbol_;
  double size_;
  BrandColor color_;
};

}  // namespace ombrel
