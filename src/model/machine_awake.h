// Keeps the machine awake while any game plays: the sleep inhibitor is taken when the first
// game starts playing and released when the last one ends. Taking and releasing run in order
// on a thread of their own, so the main thread never waits on the bus.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/serial_queue.h"
#include "platform/file_handle.h"
#include "platform/sleep_inhibitor.h"

namespace ombrel {

class MachineAwake {
 public:
  explicit MachineAwake(std::shared_ptr<SleepInhibitor> inhibitor);
  ~MachineAwake();
  MachineAwake(const MachineAwake&) = delete;
  MachineAwake& operator=(const MachineAwake&) = delete;

  // On the main thread, at each play's start (true) and end (false).
  void playing(const std::string& gameID, bool playing);
  // The games that keep the machine awake now.
  const std::set<std::string>& games() const { return games_; }
  // Waits until every take and release asked for so far has run; for tests and quitting.
  void settle();

 private:
  std::shared_ptr<SleepInhibitor> inhibitor_;
  std::set<std::string> games_;
  // Touched only on queue_'s thread.
  std::optional<FileHandle> hold_;
  // Last, so its thread has ended before the hold is closed.
  SerialQueue queue_;
};

}  // namespace ombrel
