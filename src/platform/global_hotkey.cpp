/*
 * Holds one key grab on the X root window and runs a callback when the combination is pressed.
 * grab() opens the connection, registers the combination and starts a watcher thread, which polls
 * the connection for presses. Both sides share State, whose lock is let go before the callback
 * runs. The destructor joins the watcher before it closes the display and the pipe.
 */
#include "platform/global_hotkey.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

#include "platform/x11_error_router.h"

namespace ombrel {

namespace {

// X matches a grab's modifiers exactly, so each combination is grabbed four times: plain, with
// Caps Lock, with Num Lock (Mod2) and with both.
constexpr unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

struct X11GlobalHotkey::State {
  // Guards every Xlib call on display and the fields below.
  mutable std::mutex lock;
  ::Display* display = nullptr;
  int keycode = 0;
  unsigned int modifiers = 0;
  bool active = false;
  bool noDisplay = false;
  std::function<void()> pressed;
  // Read end, then write end. Both stay -1 when the pipe can't be made; poll ignores a negative
  // descriptor, and the watcher then relies on its timeout.
  int wake[2] = {-1, -1};
  std::atomic<bool> ending{false};

  // The caller holds the lock. This reads the stored keycode and modifiers, so it must run before
  // a new grab overwrites them.
  void ungrabLocked() {
    if (!active || !display) return;
    const ::Window root = DefaultRootWindow(display);
    for (const unsigned int variant : lockVariants) {
      XUngrabKey(display, keycode, modifiers | variant, root);
    }
    XSync(display, False);
    active = false;
    pressed = {};
  }

  void watch() {
    for (;;) {
      int fd = -1;
      {
        std::scoped_lock guard(lock);
        if (display) fd = ConnectionNumber(display);
      }
      // Polled without the lock, so grab() and release() needn't wait. The timeout also picks up
      // events that an XSync on another thread has already moved into Xlib's queue, which leave
      // the socket quiet.
      pollfd fds[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
      ::poll(fds, fd >= 0 ? 2 : 1, 500);
      if (ending) return;
      if (fds[0].revents & POLLIN) {
        char drained[16];
        while (::read(wake[0], drained, sizeof drained) > 0) {
        }
      }
      // Copied under the lock and called after it, so the callback may itself call grab() or
      // release(). Several presses drained in one round run it once.
      std::function<void()> toCall;
      {
        std::scoped_lock guard(lock);
        while (display && XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          if (event.type != KeyPress || !active) continue;
          // Control with Num Lock on arrives as 4 | 16 = 20; clearing the lock bits leaves 4,
          // which equals the stored modifiers.
          const unsigned int state = event.xkey.state & ~(LockMask | Mod2Mask);
          if (static_cast<int>(event.xkey.keycode) == keycode && state == modifiers) toCall = pressed;
        }
      }
      if (toCall) toCall();
    }
  }
};

X11GlobalHotkey::X11GlobalHotkey() : state_(std::make_shared<State>()) {
  if (::pipe2(state_->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    state_->wake[0] = state_->wake[1] = -1;
  }
}

X11GlobalHotkey::~X11GlobalHotkey() {
  release();
  // Set before the write, so the woken watcher sees it and leaves.
  state_->ending = true;
  if (state_->wake[1] >= 0) (void)::write(state_->wake[1], "x", 1);
  if (watcher_.joinable()) watcher_.join();
  std::scoped_lock guard(state_->lock);
  if (state_->display) XCloseDisplay(state_->display);
  for (const int fd : state_->wake) {
    if (fd >= 0) ::close(fd);
  }
}

bool X11GlobalHotkey::grab(const Combination& combination, std::function<void()> pressed) {
  {
    std::scoped_lock guard(state_->lock);
    // The old grab goes first, so a failure below leaves nothing grabbed.
    state_->ungrabLocked();
    if (!state_->display) state_->display = XOpenDisplay(nullptr);
    ::Display* display = state_->display;
    state_->noDisplay = display == nullptr;
    if (!display) return false;
    const KeyCode keycode = XKeysymToKeycode(display, combination.keysym);
    if (keycode == 0) return false;
    unsigned int modifiers = 0;
    if (combination.control) modifiers |= ControlMask;
    if (combination.alt) modifiers |= Mod1Mask;
    if (combination.shift) modifiers |= ShiftMask;
    if (combination.super) modifiers |= Mod4Mask;
    const ::Window root = DefaultRootWindow(display);
    XSync(display, False);
    // XGrabKey reports a combination another program holds only as an error.
    bool refused = false;
    {
      const X11ErrorRouter::Claim grabs(display, {X_GrabKey});
      for (const unsigned int variant : lockVariants) {
        XGrabKey(display, keycode, modifiers | variant, root, True, GrabModeAsync, GrabModeAsync);
      }
      // Grab requests are only queued; this waits until the server has handled them, so that any
      // error is in before it is checked.
      XSync(display, False);
      refused = grabs.saw(BadAccess);
    }
    // Stored even after a refusal: ungrabLocked() needs these fields, and `active`, to drop the
    // variants that did succeed.
    state_->keycode = keycode;
    state_->modifiers = modifiers;
    state_->active = true;
    if (refused) {
      state_->ungrabLocked();
      return false;
    }
    state_->pressed = std::move(pressed);
  }
  if (!watcher_.joinable()) {
    auto state = state_;
    watcher_ = std::thread([state] { state->watch(); });
  } else if (state_->wake[1] >= 0) {
    (void)::write(state_->wake[1], "x", 1);
  }
  return true;
}

void X11GlobalHotkey::release() {
  std::scoped_lock guard(state_->lock);
  state_->ungrabLocked();
}

bool X11GlobalHotkey::displayMissing() const {
  std::scoped_lock guard(state_->lock);
  return state_->noDisplay;
}

bool X11GlobalHotkey::grabbed() const {
  std::scoped_lock guard(state_->lock);
  return state_->active;
}

}  // namespace ombrel
