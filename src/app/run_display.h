// The main display a play's run record keeps: its size in device pixels and its refresh from
// the toolkit's main screen, and whether it is the machine's own panel from the X output that
// shows that screen.
#pragma once

#include <optional>

#include "model/ports/run_reports.h"
#include "platform/screen_outputs.h"

class QScreen;

namespace ombrel::RunDisplays {

// The main screen as it is now, on the X server named by DISPLAY where one answers; none
// without a screen. On the interface thread.
std::optional<RunDisplay> current();

// The record of a screen shown by `output`; without an output the screen's own name says
// whether it is a panel.
RunDisplay of(const QScreen& screen, const std::optional<ScreenOutput>& output);

}  // namespace ombrel::RunDisplays
