#include "platform/display_probe.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ombrel::DisplayProbe {

namespace {

// Never destroyed: a connect given up on may still end while the process exits.
std::mutex& keptLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

Display*& kept() {
  static Display* display = nullptr;
  return display;
}

// One connect on a thread of its own, which the caller may stop waiting for.
struct Attempt {
  // Guards the rest.
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  bool givenUp = false;
  Display* opened = nullptr;
};

void keep(Display* opened) {
  Display* previous = nullptr;
  {
    const std::scoped_lock hold(keptLock());
    previous = kept();
    kept() = opened;
  }
  if (previous != nullptr) XCloseDisplay(previous);
}

}  // namespace

bool opensWithin(const std::string& display, std::chrono::milliseconds patience) {
  auto attempt = std::make_shared<Attempt>();
  try {
    std::thread([attempt, display] {
      Display* opened = XOpenDisplay(display.c_str());
      std::unique_lock hold(attempt->lock);
      if (attempt->givenUp) {
        hold.unlock();
        if (opened != nullptr) XCloseDisplay(opened);
        return;
      }
      attempt->opened = opened;
      attempt->finished = true;
      attempt->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the connect runs here, unbounded, as Xlib has it.
    Display* opened = XOpenDisplay(display.c_str());
    keep(opened);
    return opened != nullptr;
  }
  Display* opened = nullptr;
  {
    std::unique_lock hold(attempt->lock);
    if (!attempt->ended.wait_for(hold, patience, [&] { return attempt->finished; })) {
      attempt->givenUp = true;
      return false;
    }
    opened = attempt->opened;
  }
  keep(opened);
  return opened != nullptr;
}

void letGo() { keep(nullptr); }

}  // namespace ombrel::DisplayProbe
