// Whether an X display answers, asked before the toolkit opens its own connection to it.
// The connection that asked stays open until let go, once the toolkit's is open: an X server
// whose only client it was starts over as it closes (unless started not to) and refuses
// connections meanwhile, so the toolkit's would fail on a server the app alone uses.
#pragma once

#include <chrono>
#include <string>

namespace ombrel::DisplayProbe {

// Xlib's connect has no bound of its own: a server that takes the connection and never
// answers holds its caller for good. One that hasn't answered in this long counts as none.
inline constexpr std::chrono::milliseconds answerBound{20000};

// Opens a connection to the display and keeps it (one at a time: a second call lets the
// first go); false when none can be opened within `patience`. A connection that opens after
// that is closed at once.
bool opensWithin(const std::string& display, std::chrono::milliseconds patience);
inline bool opens(const std::string& display) { return opensWithin(display, answerBound); }

// Closes the kept connection; nothing when none is kept.
void letGo();

}  // namespace ombrel::DisplayProbe
