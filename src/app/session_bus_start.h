// The session bus, asked once before the application and its windows are made. Qt's
// accessibility bridge, tray and menus connect to it on the interface thread with no bound of
// the app's: a bus that accepts and never answers, or answers the start and then stops, would
// hold the window, and every quit signal behind it, for good. The app puts its tray item on the
// bus itself, so a tray host gives the toolkit nothing to use there.
#pragma once

#include <chrono>

namespace ombrel::SessionBusStart {

// The one bound of everything the start asks of a bus before its window and services are up:
// the caller holds a DBusConnection::SharedBound of it on the interface thread that long.
inline constexpr std::chrono::milliseconds bound{2000};

// Asks the session bus, over one connection and within the thread's shared bound, which of
// the services Qt would wait on it offers (accessibility, a global menu), and whether it has a
// tray host for the app's own item. Where it stays silent, the app and the toolkit run without
// it (the bus is left out); where one of those services does, the toolkit runs without it and
// the app keeps it; where it offers neither accessibility nor a global menu, the toolkit runs
// without it, as it would find nothing there for it. The log says which, and from here on says
// once why any bus is left out.
void ask();

// Whether the start found a tray host on the session bus for the app's item.
bool statusNotifierHost();

}  // namespace ombrel::SessionBusStart
