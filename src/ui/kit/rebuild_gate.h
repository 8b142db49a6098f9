// Keeps a view's rebuild from running inside itself. Qt delivers enter, leave, focus and
// visibility events inside show(), hide(), setVisible(), setFocus() and delete, so a handler
// of the view's own children can ask for a rebuild while one is still walking the view's
// containers. Asked then, the gate runs the rebuild again once the running one has ended.
#pragma once

#include <functional>
#include <utility>

namespace ombrel {

class RebuildGate {
 public:
  explicit RebuildGate(std::function<void()> rebuild) : rebuild_(std::move(rebuild)) {}
  RebuildGate(const RebuildGate&) = delete;
  RebuildGate& operator=(const RebuildGate&) = delete;

  // Rebuilds now; asked during a rebuild, rebuilds once more right after it.
  void request();
  bool running() const { return running_; }

 private:
  std::function<void()> rebuild_;
  bool running_ = false;
  bool again_ = false;
};

}  // namespace ombrel
