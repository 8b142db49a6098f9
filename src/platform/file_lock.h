// Whole-file advisory locks (flock). Each open of the file is its own holder, so a lock
// excludes other descriptors of this process as well as other processes.
#pragma once

#include <memory>

#include "platform/shared.h"

namespace ombrel {

class FileLocking {
 public:
  virtual ~FileLocking() = default;

  // One attempt at an exclusive lock that does not wait: 0 when the descriptor holds the
  // lock now, otherwise the errno of the failure (EWOULDBLOCK when it is held elsewhere).
  virtual int tryExclusive(int fd) = 0;

  // The instance callers use unless they are handed another; FlockFileLocking by default.
  static std::shared_ptr<FileLocking> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<FileLocking>& sharedHolder();
};

class FlockFileLocking final : public FileLocking {
 public:
  int tryExclusive(int fd) override;
};

}  // namespace ombrel
