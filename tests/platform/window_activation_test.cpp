// Bringing a window to the front on a real X server: the test starts its own Xvfb on a free
// display and puts windows up as any X client does; for the case with a window manager the
// test's own connection plays one.
#include "platform/window_activation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel {
namespace {

using testing::Xvfb;

class X11Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    client_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(client_, nullptr);
    root_ = DefaultRootWindow(client_);
  }
  void TearDown() override {
    if (client_) XCloseDisplay(client_);
  }

  Window window(pid_t owner, bool mapped) {
    Window made = XCreateSimpleWindow(client_, root_, 0, 0, 800, 600, 0, 0, 0);
    unsigned long value = static_cast<unsigned long>(owner);
    XChangeProperty(client_, made, XInternAtom(client_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    if (mapped) XMapWindow(client_, made);
    XSync(client_, False);
    return made;
  }

  // The top-most child of the root window.
  Window topmost() {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(client_, root_, &rootReturn, &parent, &children, &count);
    Window top = count > 0 ? children[count - 1] : 0;
    if (children) XFree(children);
    return top;
  }

  Xvfb server_;
  Display* client_ = nullptr;
  Window root_ = 0;
  const pid_t self_ = ::getpid();
};

TEST_F(X11Activation, WithoutAWindowManagerTheShownWindowIsRaisedAndFocused) {
  X11WindowActivation activation(server_.display());
  EXPECT_FALSE(activation.activate(self_));
  window(self_, false);
  window(self_ + 1, true);
  // Neither a hidden window of the process nor another process's window counts.
  EXPECT_FALSE(activation.activate(self_));

  Window mine = window(self_, true);
  Window above = window(self_ + 1, true);
  ASSERT_EQ(topmost(), above);
  EXPECT_TRUE(activation.activate(self_));
  XSync(client_, False);
  EXPECT_EQ(topmost(), mine);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(client_, &focus, &revert);
  EXPECT_EQ(focus, mine);
}

TEST_F(X11Activation, AWindowManagerIsAskedToActivateTheWindow) {
  Window mine = window(self_, true);
  // The test's connection becomes the window manager: it takes the root's redirect and
  // names itself in _NET_SUPPORTING_WM_CHECK.
  XSelectInput(client_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
  Window check = XCreateSimpleWindow(client_, root_, 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(client_, root_, XInternAtom(client_, "_NET_SUPPORTING_WM_CHECK", False),
                  XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  XSync(client_, False);
  const Atom active = XInternAtom(client_, "_NET_ACTIVE_WINDOW", False);

  EXPECT_TRUE(X11WindowActivation(server_.display()).activate(self_));

  std::optional<XClientMessageEvent> asked;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !asked && std::chrono::steady_clock::now() < until;) {
    XEvent event{};
    if (XCheckTypedEvent(client_, ClientMessage, &event)) {
      if (event.xclient.message_type == active) asked = event.xclient;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->window, mine);
  EXPECT_EQ(asked->data.l[0], 2);
}

TEST(X11ActivationWithoutServer, DoesNothing) {
  EXPECT_FALSE(X11WindowActivation(std::string(":4095")).activate(::getpid()));
}

}  // namespace
}  // namespace ombrel
