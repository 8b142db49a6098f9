// The app's side of the application life cycle. For now: the single-instance claim, which
// runs before any window exists and keeps one running copy per data folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ombrel {

class InstanceLock;

class AppDelegate {
 public:
  // Runs once; later calls return at once. A demo scene that isn't live takes no lock.
  // When another copy holds the data folder: a normal launch hands that copy "activate" and
  // `links` over the instance channel and ends with status 0; a scene or snapshot run says
  // so on standard error and ends with status 2. When the lock can't be taken for another
  // reason, start-up goes on without it.
  static void claimSingleInstance(const std::vector<std::string>& links);
  // The lock this process holds for its whole life; none without one.
  static const std::shared_ptr<InstanceLock>& instanceLock();
};

}  // namespace ombrel
