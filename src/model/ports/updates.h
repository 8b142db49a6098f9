// The update controller's choices of the update bell.
#pragma once

namespace ombrel {

class UpdateController {
 public:
  virtual ~UpdateController() = default;
  virtual void installUpdate() = 0;
  virtual void remindLater() = 0;
  virtual void skipUpdate() = 0;
  virtual void checkForUpdates() = 0;
  // The flags the update bell reads.
  virtual bool isRunning() const { return false; }
  virtual bool canCheck() const { return false; }
  virtual bool checksAutomatically() const { return false; }
};

// Until the app updates itself there is nothing to install, postpone or skip.
class UpdateControllerStandIn final : public UpdateController {
 public:
  void installUpdate() override {}
  void remindLater() override {}
  void skipUpdate() override {}
  void checkForUpdates() override {}
};

}  // namespace ombrel
