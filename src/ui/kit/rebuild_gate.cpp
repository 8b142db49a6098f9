#include "ui/kit/rebuild_gate.h"

namespace ombrel {

void RebuildGate::request() {
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  struct Ended {
    bool& running;
    ~Ended() { running = false; }
  } ended{running_};
  // What was asked during a rebuild may have changed what the next one shows.
  do {
    again_ = false;
    rebuild_();
  } while (again_);
}

}  // namespace ombrel
