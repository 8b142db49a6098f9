#include "platform/window_damage.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace ombrel {

namespace {

double monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::unique_ptr<X11WindowDamage> X11WindowDamage::watch(_XDisplay* display, std::uint32_t window) {
  int eventBase = 0;
  int errorBase = 0;
  if (!display || window == 0 || !XDamageQueryExtension(display, &eventBase, &errorBase)) return nullptr;
  return std::unique_ptr<X11WindowDamage>(new X11WindowDamage(display, window, eventBase));
}

X11WindowDamage::X11WindowDamage(_XDisplay* display, std::uint32_t window, int eventBase)
    : display_(display), window_(window), eventBase_(eventBase) {
  // One event each time the window goes from unchanged to changed; the wait takes the change.
  damage_ = XDamageCreate(display_, window_, XDamageReportNonEmpty);
  // A new watch reports the whole window as changed; the first wait covers that already.
  XSync(display_, False);
  drainEvents();
  XDamageSubtract(display_, damage_, None, None);
  XFlush(display_);
}

bool X11WindowDamage::drainEvents() {
  bool changed = false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == eventBase_ + XDamageNotify &&
        reinterpret_cast<XDamageNotifyEvent*>(&event)->damage == damage_) {
      changed = true;
    }
  }
  return changed;
}

X11WindowDamage::~X11WindowDamage() {
  // A window already gone took its damage with it; the error that answers is routed away.
  XDamageDestroy(display_, damage_);
  XSync(display_, False);
}

bool X11WindowDamage::wait(double seconds) {
  const double deadline = monotonicNow() + std::max(0.0, seconds);
  for (;;) {
    if (drainEvents()) pending_ = true;
    if (pending_) {
      pending_ = false;
      // Taken before the grab: drawing from now on is the next change. The server serves a
      // game's connection in an order of its own, so the wait comes back only once the server
      // took the change: a draw it served first is in the grab that follows, and none served
      // after is wiped unreported.
      XDamageSubtract(display_, damage_, None, None);
      XSync(display_, False);
      return true;
    }
    const double remaining = deadline - monotonicNow();
    if (remaining <= 0) return false;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&connection, 1, static_cast<int>(std::ceil(remaining * 1000)));
  }
}

GrabPacing::GrabPacing(Clock clock) : clock_(std::move(clock)) {}

bool GrabPacing::next(DamageSource& damage, int frameRate, double patience) {
  const double interval = 1.0 / std::max(1, frameRate);
  double behind = 0;
  if (due_) {
    const double now = clock_.now();
    if (now < *due_) {
      clock_.sleepUntil(*due_);
    } else if (grabbedLast_) {
      behind = now - *due_;
    }
  }
  bool changed = damage.wait(0);
  // Already changed on coming back late: the game presented while the last grab ran.
  if (changed && behind > 0) late_ += behind / interval;
  if (forced_) {
    forced_ = false;
    changed = true;
  }
  if (!changed) changed = damage.wait(patience);
  grabbedLast_ = changed;
  if (changed) {
    const double now = clock_.now();
    // The frame clock keeps its beat, so a game presenting at the frame rate isn't skipped
    // now and then for the grab's own wake-up delay; a quarter frame late or more starts it
    // anew from this grab.
    due_ = due_ && now < *due_ + interval / 4 ? *due_ + interval : now + interval;
  }
  return changed;
}

}  // namespace ombrel
