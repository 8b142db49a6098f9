// The save backups the model starts: one automatic backup when the engine choice changes.
#pragma once

namespace ombrel {

enum class SaveBackupReason { engineChange, windowsComponents };

class SavesCenter {
 public:
  virtual ~SavesCenter() = default;
  // Starts an automatic backup when those are on; returns at once.
  virtual void backUpAutomatically(SaveBackupReason reason) = 0;
};

// Stand-in until save backups exist: backs nothing up.
class SavesCenterStandIn : public SavesCenter {
 public:
  void backUpAutomatically(SaveBackupReason) override {}
};

}  // namespace ombrel
