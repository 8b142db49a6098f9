// What every floating part (a popover, a panel, a question over a sheet) keeps to: its host
// places it as tall as its content needs at the width it gets, and places it again each time
// the content asks for another layout after it opened (a details section opens, a red line
// arrives, a task row joins), so no line or button is ever cut at its edge.
#pragma once

#include <functional>

class QWidget;

namespace ombrel {

// The height `content` needs at `width`, with its rows laid out first: its height for that
// width where it has one (a size hint counts each paragraph as one line), never under its
// minimum.
int contentHeightAt(QWidget& content, int width);

// Runs `place` each time `content` asks for another layout, never from inside `place` itself.
// The watch lives as a child of `content` and goes with it.
void placeAgainOnChange(QWidget& content, std::function<void()> place);

}  // namespace ombrel
