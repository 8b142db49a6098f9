// The session bus, asked once before the application and its windows are made. Qt's
// accessibility bridge, tray and menus connect to it on the interface thread with no bound of
// the app's: a bus that accepts and never answers, or answers the start and then stops, would
// hold the window, and every quit signal behind it, for good.
#pragma once

namespace ombrel::SessionBusStart {

// Asks the session bus within the app's greeting bound, and then, within the same bound, which
// of the services Qt would wait on it offers (accessibility, a tray, a global menu). Where it
// stays silent at either step, the app and the toolkit run without it; where it offers none of
// them, the toolkit runs without it, as it would find nothing there. The log says which.
void ask();

// Whether the start found a tray host on the session bus for the app's item.
bool statusNotifierHost();

}  // namespace ombrel::SessionBusStart
