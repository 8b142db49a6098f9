#include "platform/display_probe.h"

#include <X11/Xlib.h>

#include <mutex>

namespace ombrel::DisplayProbe {

namespace {

std::mutex& keptLock() {
  static std::mutex lock;
  return lock;
}

Display*& kept() {
  static Display* display = nullptr;
  return display;
}

}  // namespace

bool opens(const std::string& display) {
  Display* opened = XOpenDisplay(display.c_str());
  Display* previous = nullptr;
  {
    const std::scoped_lock hold(keptLock());
    previous = kept();
    kept() = opened;
  }
  if (previous != nullptr) XCloseDisplay(previous);
  return opened != nullptr;
}

void letGo() {
  Display* previous = nullptr;
  {
    const std::scoped_lock hold(keptLock());
    previous = kept();
    kept() = nullptr;
  }
  if (previous != nullptr) XCloseDisplay(previous);
}

}  // namespace ombrel::DisplayProbe
