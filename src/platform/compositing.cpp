/*
 * Asks the X server, over a connection opened and closed within the call, whether a per-screen
 * selection has an owner.
 */
#include "platform/compositing.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace ombrel::Compositing {

std::optional<bool> managerRunning(const std::string& display) {
  const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
  if (!name || !*name) return std::nullopt;
  Display* connection = XOpenDisplay(name);
  if (!connection) return std::nullopt;
  // The default screen comes from the display name: ":0.1" gives screen 1 and "_NET_WM_CM_S1".
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection));
  const Atom atom = XInternAtom(connection, selection.c_str(), False);
  const bool owned = atom != None && XGetSelectionOwner(connection, atom) != None;
  XCloseDisplay(connection);
  return owned;
}

}  // namespace ombrel::Compositing
