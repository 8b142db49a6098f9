#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <mutex>

namespace ombrel {

namespace {

struct SharedState {
  // Guards current.
  std::mutex lock;
  std::shared_ptr<FileLocking> current;
};

SharedState& sharedState() {
  static auto* state = new SharedState{{}, std::make_shared<FlockFileLocking>()};
  return *state;
}

}  // namespace

int FlockFileLocking::tryExclusive(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno;
}

std::shared_ptr<FileLocking> FileLocking::shared() {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  return state.current;
}

void FileLocking::setShared(std::shared_ptr<FileLocking> locking) {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  state.current = locking ? std::move(locking) : std::make_shared<FlockFileLocking>();
}

}  // namespace ombrel
