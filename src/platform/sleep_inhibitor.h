// Keeping the machine from sleeping or idling: logind's inhibitor lock, taken with
// Inhibit("sleep" or "sleep:idle", who, why, "block") on the system bus and held as long as
// its descriptor stays open.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/file_handle.h"

namespace ombrel {

class DBusConnection;

class SleepInhibitor {
 public:
  // What the lock holds back: the system's sleep only ("sleep"), or the idle display and
  // screen lock as well ("sleep:idle").
  enum class What { system, displayAndSystem };

  virtual ~SleepInhibitor() = default;
  // The lock's descriptor; closing it releases the lock. nullopt when none could be taken.
  virtual std::optional<FileHandle> take(What what, const std::string& who,
                                         const std::string& why) = 0;

  // Over the bus; without one (no system bus, as in containers) nothing is ever held.
  static std::shared_ptr<SleepInhibitor> logind(std::shared_ptr<DBusConnection> bus);
  // logind on the system bus, connected on first use.
  static std::shared_ptr<SleepInhibitor> system();
};

}  // namespace ombrel
