/*
 * Brings a process's window to the front of an X11 display. activate opens a connection of its own
 * for the call, walks the top-level windows and acts on the first viewable one whose _NET_WM_PID
 * matches, through the window manager if one is running and directly if not. Connection registers
 * itself in a process-wide error table, which is how an X error during the call becomes a false
 * result and doesn't end the app.
 */
#include "stores/window_activation.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel {

namespace {

// Xlib reports protocol errors to one process-wide handler whose default ends the process. A
// window can vanish between the list and the raise, so errors on our connections are counted
// and otherwise ignored; the others go to the handler this one replaced.
struct ErrorRouting {
  // Guards ours and failed.
  std::mutex lock;
  // Connections opened here and not yet closed; their errors are kept from the previous handler.
  std::set<Display*> ours;
  // Those of ours that have met at least one error since they were opened.
  std::set<Display*> failed;
  XErrorHandler previous = nullptr;
};

// Allocated once and not freed, so the error handler can still reach it while static objects are
// destroyed at exit.
ErrorRouting& routing() {
  static auto* state = new ErrorRouting();
  return *state;
}

int routeError(Display* display, XErrorEvent* event) {
  ErrorRouting& state = routing();
  XErrorHandler previous = nullptr;
  {
    std::scoped_lock guard(state.lock);
    if (state.ours.contains(display)) {
      state.failed.insert(display);
      return 0;
    }
    // Copied out so that the older handler runs without the lock; it is foreign code and may take
    // its time or cause a further error.
    previous = state.previous;
  }
  return previous ? previous(display, event) : 0;
}

// Xlib's own exit handler ends the process when a display connection breaks. One that returns lets
// the app carry on.
void ignoreLostConnection(Display*, void*) {}

class Connection {
 public:
  explicit Connection(const std::optional<std::string>& name) {
    static std::once_flag once;
    // Installed once only: a second XSetErrorHandler would hand back routeError itself as the
    // previous handler, and foreign errors would then call it without end.
    std::call_once(once, [] { routing().previous = XSetErrorHandler(routeError); });
    // A null name makes Xlib use the DISPLAY variable. If opening fails, display_ stays null and
    // nothing is registered.
    display_ = XOpenDisplay(name ? name->c_str() : nullptr);
    if (!display_) return;
    XSetIOErrorExitHandler(display_, ignoreLostConnection, nullptr);
    std::scoped_lock guard(routing().lock);
    routing().ours.insert(display_);
  }
  ~Connection() {
    if (!display_) return;
    // Closing flushes outstanding requests and can still deliver errors, so the display is taken
    // off the list afterwards.
    XCloseDisplay(display_);
    std::scoped_lock guard(routing().lock);
    routing().ours.erase(display_);
    routing().failed.erase(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* get() const { return display_; }
  // Whether a request on this connection failed; syncs first so every answer is in.
  bool failed() const {
    // Must run before the lock is taken: the sync can call routeError on this thread, which locks
    // the same mutex and would deadlock.
    XSync(display_, False);
    std::scoped_lock guard(routing().lock);
    return routing().failed.contains(display_);
  }

 private:
  Display* display_ = nullptr;
};

// Nullopt means the property is absent or of another type or format; a property that exists but is
// empty gives an empty vector, so callers have to check for that before reading an item.
std::optional<std::vector<unsigned long>> cardinals(Display* display, Window window, Atom property,
                                                    Atom type, long limit) {
  if (property == None) return std::nullopt;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, limit, False, type, &actualType,
                                  &format, &count, &after, &data);
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success || actualType != type || format != 32 || !data) return std::nullopt;
  // Xlib hands out 32-bit items as an array of long, 8 bytes apart on 64-bit Linux, so reading
  // them as 32-bit integers would give wrong values.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return std::vector<unsigned long>(items, items + count);
}

// The window manager's list is preferred because under many managers the root's children are
// frames, which don't carry the program's pid. The children are used when there is no such list.
std::vector<Window> topLevelWindows(Display* display, Window root, Atom clientList) {
  if (auto clients = cardinals(display, root, clientList, XA_WINDOW, 1 << 16)) {
    return std::vector<Window>(clients->begin(), clients->end());
  }
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return {};
  std::vector<Window> result(children, children + count);
  if (children) XFree(children);
  return result;
}

}  // namespace

Shared<const WindowActivation>& WindowActivation::sharedHolder() {
  static Shared<const WindowActivation> holder(
      [] { return std::make_shared<const X11WindowActivation>(); });
  return holder;
}

std::shared_ptr<const WindowActivation> WindowActivation::shared() { return sharedHolder().get(); }

bool X11WindowActivation::activate(pid_t pid) const {
  Connection connection(display_);
  Display* display = connection.get();
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // True asks for existing atoms only. A name no program has used yet gives None, which cardinals
  // answers with nullopt, so without _NET_WM_PID no window matches.
  auto atom = [display](const char* name) { return XInternAtom(display, name, True); };
  const Atom pidAtom = atom("_NET_WM_PID");
  const Atom activeWindow = atom("_NET_ACTIVE_WINDOW");
  const bool windowManager =
      cardinals(display, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).has_value() &&
      activeWindow != None;

  for (Window window : topLevelWindows(display, root, atom("_NET_CLIENT_LIST"))) {
    auto owner = cardinals(display, window, pidAtom, XA_CARDINAL, 1);
    // Only the low 32 bits hold the pid; the rest of the long may be filled by sign extension.
    if (!owner || owner->empty() || static_cast<pid_t>(owner->front() & 0xffffffffUL) != pid) {
      continue;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    // Passes over menus and tooltips, which bypass the window manager, and windows that are
    // minimized or otherwise unmapped. XSetInputFocus below also fails on a window that isn't
    // viewable.
    if (attributes.override_redirect || attributes.map_state != IsViewable) continue;

    if (windowManager) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = activeWindow;
      event.xclient.format = 32;
      // Sent on the player's behalf, like a pager or task bar would.
      event.xclient.data.l[0] = 2;
      event.xclient.data.l[1] = CurrentTime;
      // Goes to the root window with these two masks because that is where a window manager
      // listens for such requests. A true result means the server took the message, not that the
      // manager followed it.
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      XRaiseWindow(display, window);
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    return !connection.failed();
  }
  XSync(display, False);
  return false;
}

}  // namespace ombrel
