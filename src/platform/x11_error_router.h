// Xlib reports a protocol error (a window that vanished between two requests, a key another
// program holds) to one handler for the whole process, and its default handler ends the
// process. This is the app's only handler: it is put in place once at start, and every
// piece of code that talks to an X server says, for as long as it needs to, which errors
// are its own. An error nobody claimed is counted and ignored.
#pragma once

#include <cstdint>
#include <set>

struct _XDisplay;

namespace ombrel::X11ErrorRouter {

// Puts the router in place of whatever handler is there. Called first thing in main, and
// again once the toolkit has opened its own X connection, since that installs a handler
// of its own. True when it took the place of another handler than itself.
bool install();

// While it lives, the errors of `display` (of the given major request codes only, or of
// every request when none are given) are this one's. A later claim on the same errors
// takes them until it ends. Taking a claim puts the router in place if nothing did yet.
class Claim {
 public:
  explicit Claim(_XDisplay* display, std::set<unsigned char> requests = {});
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // The errors taken so far; call XSync first so every reply is in.
  int count() const;
  bool saw(unsigned char errorCode) const;
  void reset();

 private:
  _XDisplay* display_;
  std::set<unsigned char> requests_;
  int count_ = 0;
  std::set<unsigned char> codes_;
  friend struct Routing;
};

// The errors no claim took since the process started.
std::uint64_t unclaimed();

}  // namespace ombrel::X11ErrorRouter
