#include "platform/displays.h"

#include <mutex>

namespace ombrel {

namespace {

struct SharedState {
  // Guards current.
  std::mutex lock;
  std::shared_ptr<const Displays> current;
};

// Never destroyed, so that work done while the process ends still finds it.
SharedState& sharedState() {
  static auto* state = new SharedState{{}, std::make_shared<const HeadlessDisplays>()};
  return *state;
}

}  // namespace

std::shared_ptr<const Displays> Displays::shared() {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  return state.current;
}

void Displays::setShared(std::shared_ptr<const Displays> displays) {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  state.current = displays ? std::move(displays) : std::make_shared<const HeadlessDisplays>();
}

}  // namespace ombrel
