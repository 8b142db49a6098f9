// The session bus, asked once before the application and its windows are made. Qt's
// accessibility bridge, tray and menus connect to it on the interface thread with no bound of
// the app's: a bus that accepts and never answers would hold the window, and every quit
// signal behind it, for good.
#pragma once

namespace ombrel::SessionBusStart {

// Asks the session bus within the app's greeting bound; where it stays silent, the app and
// the toolkit run without it, and the log says why.
void ask();

}  // namespace ombrel::SessionBusStart
