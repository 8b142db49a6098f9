// Whether an X display answers, asked before the toolkit opens its own connection to it.
// The connection that asked stays open until let go, once the toolkit's is open: an X server
// whose only client it was starts over as it closes (unless started not to) and refuses
// connections meanwhile, so the toolkit's would fail on a server the app alone uses.
#pragma once

#include <string>

namespace ombrel::DisplayProbe {

// Opens a connection to the display and keeps it (one at a time: a second call lets the
// first go); false when none can be opened.
bool opens(const std::string& display);

// Closes the kept connection; nothing when none is kept.
void letGo();

}  // namespace ombrel::DisplayProbe
