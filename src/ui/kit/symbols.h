// The symbols the interface names ("xmark", "gearshape", ...) and the glyphs of the Material
// Icons font that stand for them, in one table, with the painter that draws one.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ui/kit/tokens.h"

class QPainter;
class QRectF;
class QFont;

namespace ombrel {

namespace Symbols {

struct Entry {
  std::string_view name;
  char32_t codepoint;
};

inline constexpr const char* fontFamily = "Material Icons";

// Every symbol the interface draws, in no particular order; each name once.
std::span<const Entry> table();
// The glyph of a symbol; none for a name outside the table.
std::optional<char32_t> codepoint(std::string_view name);
// The icon font at the pixel size that makes a glyph as big as a symbol of `size` points.
QFont font(double size);
// Draws the symbol centred in `box` at the icon size in the painter's pen colour. False, and
// nothing drawn, for a name outside the table.
bool draw(QPainter& painter, std::string_view name, const QRectF& box, IconSize size);
bool draw(QPainter& painter, std::string_view name, const QRectF& box, double size);

}  // namespace Symbols

}  // namespace ombrel
