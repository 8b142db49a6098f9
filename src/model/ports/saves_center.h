// The save backups the model starts: one automatic backup when the engine choice changes.
#pragma once

#include <stop_token>

#include "base/progress.h"
#include "core/identifiers.h"

namespace ombrel {

enum class SaveBackupReason { engineChange, windowsComponents };

class SavesCenter {
 public:
  virtual ~SavesCenter() = default;
  // Starts an automatic backup when those are on; returns at once.
  virtual void backUpAutomatically(SaveBackupReason reason) = 0;
  // Blocking, before a game of the bottle starts: waits, at most 10 seconds, for a backup
  // or restore of the bottle's saves that is under way; returns at once when none is.
  virtual void waitBeforePlay(const BottleID&, const ProgressCallback&, std::stop_token) {}
};

// Stand-in until save backups exist: backs nothing up.
class SavesCenterStandIn : public SavesCenter {
 public:
  void backUpAutomatically(SaveBackupReason) override {}
};

}  // namespace ombrel
