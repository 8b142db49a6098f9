#include "platform/window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/front_app.h"
#include "platform/window_activation.h"
#include "platform/x11_error_router.h"

namespace ombrel {

namespace {

// A server that goes away must not end the app: the connection is just dead from then on.
// Xlib first calls the process's one I/O error handler, whose default ends the process, and
// only then the connection's own exit handler, whose default does too. The handler put in
// place here returns for the connections opened here and leaves every other one to the
// handler it replaced.
struct LostConnections {
  std::mutex lock;
  std::set<Display*> ours;
  std::vector<Display*> abandoned;
  XIOErrorHandler before = nullptr;

  static LostConnections& get() {
    // Never destroyed: a connection may still break while static objects go.
    static auto* lost = new LostConnections();
    return *lost;
  }

  static int handle(Display* display) {
    LostConnections& lost = get();
    XIOErrorHandler other = nullptr;
    {
      std::scoped_lock guard(lost.lock);
      if (lost.ours.contains(display)) return 0;
      other = lost.before;
    }
    return other ? other(display) : 0;
  }

  // Marks the connection as one whose loss only ends it; `exit` is its exit handler.
  void adopt(Display* display, XIOErrorExitHandler exit, void* data) {
    std::scoped_lock guard(lock);
    ours.insert(display);
    // Put back each time: a library that set its own handler since would end the process.
    const XIOErrorHandler previous = XSetIOErrorHandler(handle);
    if (previous != handle) before = previous;
    XSetIOErrorExitHandler(display, exit, data);
  }
  // After XCloseDisplay, which may still run into the loss.
  void release(Display* display) {
    std::scoped_lock guard(lock);
    ours.erase(display);
  }
  // A lost connection that is not closed: its socket is, and Xlib's memory of it stays kept.
  void abandon(Display* display) {
    std::scoped_lock guard(lock);
    ::close(ConnectionNumber(display));
    abandoned.push_back(display);
  }
};

void ignoreLostConnection(Display*, void*) {}

class Connection {
 public:
  explicit Connection(const std::optional<std::string>& name) {
    display_ = XOpenDisplay(name ? name->c_str() : nullptr);
    if (!display_) return;
    LostConnections::get().adopt(display_, ignoreLostConnection, nullptr);
    // A window that vanished between the list and a question about it is only a failed
    // answer here.
    errors_ = std::make_unique<X11ErrorRouter::Claim>(display_);
  }
  ~Connection() {
    if (!display_) return;
    XCloseDisplay(display_);
    LostConnections::get().release(display_);
    errors_.reset();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* get() const { return display_; }
  // Whether a request on this connection failed; syncs first so every answer is in.
  bool failed() const {
    XSync(display_, False);
    return errors_->count() > 0;
  }

 private:
  Display* display_ = nullptr;
  std::unique_ptr<X11ErrorRouter::Claim> errors_;
};

// The 32-bit items of a property, or nullopt when the window has no such property.
std::optional<std::vector<unsigned long>> cardinals(Display* display, Window window, Atom property,
                                                    Atom type, long limit = 1) {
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
  // Xlib hands 32-bit items over as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return std::vector<unsigned long>(items, items + count);
}

// The window manager's client list, else the root window's children.
std::optional<std::vector<Window>> topLevelWindows(Display* display, Window root, Atom clientList) {
  if (auto clients = cardinals(display, root, clientList, XA_WINDOW, 1 << 16)) {
    return std::vector<Window>(clients->begin(), clients->end());
  }
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return std::nullopt;
  std::vector<Window> result(children, children + count);
  if (children) XFree(children);
  return result;
}

struct Atoms {
  Atom clientList, pid, opacity, windowType;
  Atom typeDesktop, typeDock, typeToolbar, typeMenu, typeUtility, typeSplash, typeDropdownMenu,
      typePopupMenu, typeTooltip, typeNotification, typeCombo, typeDnd;

  explicit Atoms(Display* display) {
    auto atom = [display](const char* name) { return XInternAtom(display, name, True); };
    clientList = atom("_NET_CLIENT_LIST");
    pid = atom("_NET_WM_PID");
    opacity = atom("_NET_WM_WINDOW_OPACITY");
    windowType = atom("_NET_WM_WINDOW_TYPE");
    typeDesktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    typeDock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    typeToolbar = atom("_NET_WM_WINDOW_TYPE_TOOLBAR");
    typeMenu = atom("_NET_WM_WINDOW_TYPE_MENU");
    typeUtility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    typeSplash = atom("_NET_WM_WINDOW_TYPE_SPLASH");
    typeDropdownMenu = atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
    typePopupMenu = atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    typeTooltip = atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    typeNotification = atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    typeCombo = atom("_NET_WM_WINDOW_TYPE_COMBO");
    typeDnd = atom("_NET_WM_WINDOW_TYPE_DND");
  }
};

// The window's layer by its type; nullopt for the desktop, which the list leaves out.
std::optional<std::int64_t> layerOf(Display* display, Window window, bool overrideRedirect,
                                    const Atoms& atoms) {
  if (overrideRedirect) return WindowList::popUpLayer;
  auto types = cardinals(display, window, atoms.windowType, XA_ATOM, 16);
  if (!types || types->empty()) return 0;
  Atom type = static_cast<Atom>(types->front());
  if (type == None) return 0;
  if (type == atoms.typeDesktop) return std::nullopt;
  for (Atom popUp : {atoms.typeMenu, atoms.typeDropdownMenu, atoms.typePopupMenu, atoms.typeTooltip,
                     atoms.typeNotification, atoms.typeCombo, atoms.typeDnd}) {
    if (popUp != None && type == popUp) return WindowList::popUpLayer;
  }
  for (Atom floating : {atoms.typeDock, atoms.typeToolbar, atoms.typeUtility, atoms.typeSplash}) {
    if (floating != None && type == floating) return WindowList::floatingLayer;
  }
  return 0;
}

}  // namespace

Shared<const WindowList>& WindowList::sharedHolder() {
  static Shared<const WindowList> holder([] { return std::make_shared<const X11WindowList>(); });
  return holder;
}

std::shared_ptr<const WindowList> WindowList::shared() { return sharedHolder().get(); }

std::optional<std::vector<WindowInfo>> X11WindowList::windows() const {
  Connection connection(display_);
  Display* display = connection.get();
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display);
  Atoms atoms(display);

  auto listed = topLevelWindows(display, root, atoms.clientList);
  if (!listed) return std::nullopt;

  std::vector<WindowInfo> result;
  result.reserve(listed->size());
  for (Window window : *listed) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    if (attributes.c_class == InputOnly) continue;
    auto layer = layerOf(display, window, attributes.override_redirect, atoms);
    if (!layer) continue;
    WindowInfo info;
    info.layer = layer;
    if (auto pid = cardinals(display, window, atoms.pid, XA_CARDINAL); pid && !pid->empty()) {
      info.ownerPID = static_cast<std::int64_t>(pid->front() & 0xffffffffUL);
    }
    info.bounds = WindowInfo::Bounds{static_cast<double>(attributes.width),
                                     static_cast<double>(attributes.height)};
    info.isOnscreen = attributes.map_state == IsViewable;
    if (auto opacity = cardinals(display, window, atoms.opacity, XA_CARDINAL);
        opacity && !opacity->empty()) {
      info.alpha = static_cast<double>(opacity->front() & 0xffffffffUL) / 4294967295.0;
    }
    result.push_back(info);
  }
  // Answers of windows that vanished meanwhile arrive as errors; take them before closing.
  XSync(display, False);
  return result;
}

namespace {

// The shown top-level windows of the pids that a window manager's close button would ask to
// close: they take WM_DELETE_WINDOW and are neither the desktop nor a panel, which carry no
// close button. Each with its owner.
std::vector<std::pair<Window, pid_t>> closableWindows(Display* display,
                                                      const std::set<pid_t>* pids) {
  std::vector<std::pair<Window, pid_t>> found;
  const Window root = DefaultRootWindow(display);
  auto atom = [display](const char* name) { return XInternAtom(display, name, True); };
  const Atom pidAtom = atom("_NET_WM_PID");
  const Atom deleteWindow = atom("WM_DELETE_WINDOW");
  if (pidAtom == None || deleteWindow == None) return found;
  const Atom windowType = atom("_NET_WM_WINDOW_TYPE");
  const Atom typeDesktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  const Atom typeDock = atom("_NET_WM_WINDOW_TYPE_DOCK");

  for (Window window :
       topLevelWindows(display, root, atom("_NET_CLIENT_LIST")).value_or(std::vector<Window>{})) {
    auto owner = cardinals(display, window, pidAtom, XA_CARDINAL, 1);
    if (!owner || owner->empty()) continue;
    const auto pid = static_cast<pid_t>(owner->front() & 0xffffffffUL);
    if (pid <= 0 || (pids && !pids->contains(pid))) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    if (attributes.override_redirect || attributes.map_state != IsViewable) continue;
    if (auto types = cardinals(display, window, windowType, XA_ATOM, 16)) {
      const auto isType = [&](Atom type) {
        return type != None && std::find(types->begin(), types->end(), type) != types->end();
      };
      if (isType(typeDesktop) || isType(typeDock)) continue;
    }
    Atom* taken = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &taken, &count)) continue;
    std::unique_ptr<Atom, int (*)(void*)> owned(taken, XFree);
    if (std::find(taken, taken + count, deleteWindow) == taken + count) continue;
    found.emplace_back(window, pid);
  }
  return found;
}

}  // namespace

std::size_t X11WindowList::askToClose(const std::set<pid_t>& pids) const {
  if (pids.empty()) return 0;
  Connection connection(display_);
  Display* display = connection.get();
  if (!display) return 0;
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", True);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
  if (protocols == None || deleteWindow == None) return 0;

  std::size_t asked = 0;
  for (const auto& [window, owner] : closableWindows(display, &pids)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    ++asked;
  }
  // A window that vanished meanwhile answers with an error; take it before closing.
  XSync(display, False);
  return asked;
}

std::set<pid_t> X11WindowList::closableOwners() const {
  std::set<pid_t> owners;
  Connection connection(display_);
  Display* display = connection.get();
  if (!display) return owners;
  for (const auto& [window, owner] : closableWindows(display, nullptr)) owners.insert(owner);
  XSync(display, False);
  return owners;
}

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
  auto atom = [display](const char* name) { return XInternAtom(display, name, True); };
  const Atom pidAtom = atom("_NET_WM_PID");
  const Atom activeWindow = atom("_NET_ACTIVE_WINDOW");
  const bool windowManager =
      cardinals(display, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).has_value() &&
      activeWindow != None;

  for (Window window :
       topLevelWindows(display, root, atom("_NET_CLIENT_LIST")).value_or(std::vector<Window>{})) {
    auto owner = cardinals(display, window, pidAtom, XA_CARDINAL, 1);
    if (!owner || owner->empty() || static_cast<pid_t>(owner->front() & 0xffffffffUL) != pid) {
      continue;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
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

namespace {

void markLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// The active window the root names; none when it names none.
std::optional<unsigned long> activeOf(Display* display, Atom active) {
  const auto named = cardinals(display, DefaultRootWindow(display), active, XA_WINDOW, 1);
  if (!named || named->empty() || named->front() == 0) return std::nullopt;
  return named->front();
}

}  // namespace

struct X11FrontApp::Link {
  std::string name;
  Display* display = nullptr;
  // Guards the connection and everything below, read by the questions and by the reader.
  std::mutex use;
  // Set by Xlib once the connection broke; the link is then dropped.
  bool lost = false;
  std::unique_ptr<X11ErrorRouter::Claim> errors;
  Atom active = None;
  Atom pid = None;
  Atom type = None;
  Atom desktop = None;
  // The active window as last read.
  std::optional<unsigned long> window;
  // The window manager changed the active window since it was last read.
  bool changed = false;
  // Ends the reader.
  int wake = -1;
  std::thread reader;

  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() {
    if (reader.joinable()) {
      const std::uint64_t one = 1;
      while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
      }
      reader.join();
    }
    if (wake >= 0) ::close(wake);
    if (!display) return;
    if (lost) {
      // Xlib's close of a connection lost while another thread read it can wait without end.
      LostConnections::get().abandon(display);
      errors.reset();
      return;
    }
    XCloseDisplay(display);
    LostConnections::get().release(display);
    errors.reset();
  }

  bool isLost() {
    std::scoped_lock guard(use);
    return lost;
  }

  static std::unique_ptr<Link> open(const std::string& name) {
    auto link = std::make_unique<Link>();
    link->name = name;
    link->display = XOpenDisplay(name.c_str());
    if (!link->display) return nullptr;
    Display* display = link->display;
    LostConnections::get().adopt(display, markLost, &link->lost);
    // A window that vanished between the root naming it and a question about it is only a
    // failed answer here.
    link->errors = std::make_unique<X11ErrorRouter::Claim>(display);
    // Made when missing, so a window manager that starts later is still followed.
    link->active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    link->pid = XInternAtom(display, "_NET_WM_PID", False);
    link->type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    link->desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    // Watched before the first read, so no change falls between the two.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    link->window = activeOf(display, link->active);
    if (link->lost) return nullptr;
    link->wake = ::eventfd(0, EFD_CLOEXEC);
    if (link->wake < 0) return nullptr;
    link->reader = std::thread([held = link.get()] { held->readAsTheyCome(); });
    return link;
  }

  // Takes the root's property changes that came since, reading only what already arrived.
  // Lock held.
  void takeEvents() {
    while (!lost && XPending(display) > 0) {
      XEvent event{};
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == active) changed = true;
    }
  }

  // Every property change of the root is sent to this connection: one left unread waits in
  // the server, which grows without bound beside a client that changes them fast. So the
  // connection is read whenever the server wrote to it, on a thread of its own that sleeps
  // otherwise, and the questions find the changes already taken.
  void readAsTheyCome() {
    const int fd = ConnectionNumber(display);
    for (;;) {
      pollfd watched[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      // A server that went away is left for the next question to find: Xlib's handling of a
      // lost connection on this thread would leave the connection unable to close.
      char next = 0;
      if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
          ::recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        return;
      std::scoped_lock guard(use);
      takeEvents();
      if (lost) return;
    }
  }
};

X11FrontApp::X11FrontApp(std::optional<std::string> display) : display_(std::move(display)) {}

X11FrontApp::~X11FrontApp() = default;

X11FrontApp::Link* X11FrontApp::link() const {
  const char* environment = display_ ? nullptr : std::getenv("DISPLAY");
  const std::string name = display_ ? *display_ : environment ? environment : "";
  if (link_ && (link_->name != name || link_->isLost())) link_.reset();
  if (!link_ && !name.empty()) link_ = Link::open(name);
  return link_.get();
}

std::optional<unsigned long> X11FrontApp::activeWindow() const {
  std::scoped_lock guard(lock_);
  Link* link = this->link();
  if (!link) return std::nullopt;
  {
    std::scoped_lock use(link->use);
    link->takeEvents();
    if (link->changed) {
      link->changed = false;
      link->window = activeOf(link->display, link->active);
    }
    if (!link->lost) return link->window;
  }
  link_.reset();
  return std::nullopt;
}

std::optional<FrontWindow> X11FrontApp::front() const {
  std::scoped_lock guard(lock_);
  Link* link = this->link();
  if (!link) return std::nullopt;
  std::unique_lock use(link->use);
  Display* display = link->display;
  // Asked afresh: what already arrived is older than this answer.
  link->takeEvents();
  link->changed = false;
  link->errors->reset();
  link->window = activeOf(display, link->active);
  std::optional<FrontWindow> front;
  if (link->window) {
    front = FrontWindow{.window = *link->window, .pid = std::nullopt, .desktop = false};
    if (auto owner = cardinals(display, front->window, link->pid, XA_CARDINAL, 1);
        owner && !owner->empty())
      front->pid = static_cast<pid_t>(owner->front() & 0xffffffffUL);
    if (auto types = cardinals(display, front->window, link->type, XA_ATOM, 16))
      front->desktop = std::find(types->begin(), types->end(), link->desktop) != types->end();
  }
  if (link->lost) {
    use.unlock();
    link_.reset();
    return std::nullopt;
  }
  // Each question waited for its answer, so an error of a window that vanished meanwhile is in;
  // such a window tells nothing.
  if (link->errors->count() > 0) return std::nullopt;
  return front;
}

Shared<const FrontApp>& FrontApp::sharedHolder() {
  static Shared<const FrontApp> holder([] { return std::make_shared<X11FrontApp>(); });
  return holder;
}

std::shared_ptr<const FrontApp> FrontApp::shared() { return sharedHolder().get(); }

}  // namespace ombrel
