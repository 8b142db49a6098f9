// The fake Steam screenshots of the demo scenes: landscapes drawn into real JPEG files in the
// scene's data root, so a page reads and decodes them the way it reads a player's.
#pragma once

#include <vector>

#include "compat/game_page_facts.h"

namespace ombrel::ScreenshotsDemo {

// The n newest screenshots, each 5 hours older than the one before.
std::vector<GamePageScreenshot> shots(int count);
// Writes the files of the first n screenshots that are not there yet: the picture and Steam's
// small copy of it.
void writeFiles(int count);

}  // namespace ombrel::ScreenshotsDemo
