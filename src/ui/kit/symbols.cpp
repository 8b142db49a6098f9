#include "ui/kit/symbols.h"

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <array>
#include <cmath>

namespace ombrel::Symbols {

namespace {

constexpr std::array kTable{
    // Closing, help and warnings.
    Entry{"xmark", 0xE5CD},                     // close
    Entry{"xmark.circle.fill", 0xE5C9},         // cancel
    Entry{"questionmark", 0xEB8B},              // question_mark
    Entry{"questionmark.circle", 0xE8FD},       // help_outline
    Entry{"exclamationmark.triangle", 0xF083},  // warning_amber
    // Activities.
    Entry{"shippingbox", 0xE1A1},        // inventory_2
    Entry{"doc.on.doc", 0xE14D},         // content_copy
    Entry{"arrow.down.circle", 0xF181},  // arrow_circle_down
    // Settings panes and game settings.
    Entry{"slider.horizontal.3", 0xE429},  // tune
    Entry{"gearshape", 0xE8B8},            // settings
    Entry{"gamecontroller", 0xEA28},       // sports_esports
    Entry{"display", 0xEF5B},              // monitor
    Entry{"square.stack.3d.up", 0xE53B},   // layers
    Entry{"cpu", 0xE322},                  // memory
    Entry{"lifepreserver", 0xEF73},        // support
    Entry{"info.circle", 0xE88F},          // info_outline
    // The library window.
    Entry{"plus", 0xE145},             // add
    Entry{"chart.bar.fill", 0xE26B},   // bar_chart
    Entry{"magnifyingglass", 0xE8B6},  // search
};

}  // namespace

std::span<const Entry> table() { return kTable; }

std::optional<char32_t> codepoint(std::string_view name) {
  for (const Entry& entry : kTable) {
    if (entry.name == name) return entry.codepoint;
  }
  return std::nullopt;
}

QFont font(double size) {
  QFont result{QString::fromLatin1(fontFamily)};
  // The font's glyphs fill about five sixths of their square, where a symbol of a type size
  // is about as tall as that size.
  result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 1.2))));
  result.setStyleStrategy(QFont::NoFontMerging);
  return result;
}

bool draw(QPainter& painter, std::string_view name, const QRectF& box, IconSize size) {
  return draw(painter, name, box, size.size());
}

bool draw(QPainter& painter, std::string_view name, const QRectF& box, double size) {
  std::optional<char32_t> glyph = codepoint(name);
  if (!glyph) return false;
  painter.save();
  painter.setFont(font(size));
  char32_t text[] = {*glyph};
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(text, 1));
  painter.restore();
  return true;
}

}  // namespace ombrel::Symbols
