// What every Qt test program shares: its one application object on the offscreen platform,
// and the folder of pictures the interface tests leave for a person to look at.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QApplication;
class QWidget;

namespace ombrel::testing {

// Made on first use; without a display the offscreen platform draws (96 dpi, scale 1).
QApplication& qtApp();

// The warnings Qt wrote since the last call (a control that draws cleanly writes none).
std::vector<std::string> takeQtWarnings();

// <build>/pictures/<name>.png; the folder is made on first use.
std::filesystem::path picturePath(std::string_view name);

// Lays the widget out at its current size, grabs it and writes it to picturePath(name), once
// the views in it have faded in. False when the picture could not be written.
bool savePicture(QWidget& widget, std::string_view name);

}  // namespace ombrel::testing
