/*
 * Sends each Xlib error to the newest claim that matches its display and request code, or adds it
 * to a process-wide count. A claim enters the shared list when constructed and leaves it when
 * destroyed, so its lifetime decides which errors it collects. One mutex covers the list and the
 * tallies inside the claims, so a tally can be read while another thread routes an error.
 */
#include "platform/x11_error_router.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ombrel::X11ErrorRouter {

struct Routing {
  // Guards claims and every claim's counts.
  std::mutex lock;
  // In the order they were made: the newest matching one takes an error.
  std::vector<Claim*> claims;
  std::atomic<std::uint64_t> unclaimed{0};
  std::atomic<bool> installed{false};

  static Routing& get() {
    // Never destroyed: an X connection may still report while static objects go.
    static auto* routing = new Routing();
    return *routing;
  }

  static bool matches(const Claim& claim, ::Display* display, unsigned char request) {
    return claim.display_ == display &&
           (claim.requests_.empty() || claim.requests_.contains(request));
  }

  int route(::Display* display, const XErrorEvent& error) {
    std::scoped_lock guard(lock);
    // With an older claim on every request and a newer one on request 12 alone, error 12 goes to
    // the newer and 28 to the older.
    for (auto at = claims.rbegin(); at != claims.rend(); ++at) {
      Claim& claim = **at;
      if (!matches(claim, display, error.request_code)) continue;
      ++claim.count_;
      claim.codes_.insert(error.error_code);
      return 0;
    }
    ++unclaimed;
    return 0;
  }
};

namespace {

int handle(::Display* display, XErrorEvent* error) {
  if (error) Routing::get().route(display, *error);
  // Never Xlib's default, which ends the process.
  return 0;
}

}  // namespace

bool install() {
  Routing& routing = Routing::get();
  // Xlib hands back the handler it replaced, so a second call in a row gives false.
  const XErrorHandler before = XSetErrorHandler(handle);
  routing.installed = true;
  return before != nullptr && before != handle;
}

Claim::Claim(_XDisplay* display, std::set<unsigned char> requests)
    : display_(display), requests_(std::move(requests)) {
  Routing& routing = Routing::get();
  if (!routing.installed) {
    // Several threads can find installed false together; one installs while the others wait.
    static std::once_flag once;
    std::call_once(once, [] { install(); });
  }
  std::scoped_lock guard(routing.lock);
  routing.claims.push_back(this);
}

Claim::~Claim() {
  Routing& routing = Routing::get();
  std::scoped_lock guard(routing.lock);
  // The list holds bare pointers; leaving under the lock keeps route() from writing to a destroyed
  // claim.
  std::erase(routing.claims, this);
}

int Claim::count() const {
  std::scoped_lock guard(Routing::get().lock);
  return count_;
}

bool Claim::saw(unsigned char errorCode) const {
  std::scoped_lock guard(Routing::get().lock);
  return codes_.contains(errorCode);
}

void Claim::reset() {
  std::scoped_lock guard(Routing::get().lock);
  count_ = 0;
  codes_.clear();
}

std::uint64_t unclaimed() { return Routing::get().unclaimed; }

}  // namespace ombrel::X11ErrorRouter
