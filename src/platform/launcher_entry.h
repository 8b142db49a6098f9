// The progress bar on the app's icon in the desktop's launcher or task bar: the Unity
// LauncherEntry signal, which docks and task managers that show progress listen for. It is a
// broadcast, so with no session bus, or where no one listens, nothing happens.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/dbus.h"
#include "platform/shared.h"

namespace ombrel {

class LauncherProgress {
 public:
  virtual ~LauncherProgress() = default;
  // 0 to 1 shows the bar at that fraction; none takes it away.
  virtual void show(std::optional<double> fraction) = 0;

  // The session bus's launcher entry for "ombrel.desktop" by default.
  static std::shared_ptr<LauncherProgress> shared();
  static Shared<LauncherProgress>& sharedHolder();
};

class UnityLauncherEntry final : public LauncherProgress {
 public:
  static constexpr const char* interface = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* objectPath = "/com/canonical/unity/launcherentry/ombrel";

  // `desktopID` is the desktop file's name without ".desktop"; a null bus sends nothing.
  UnityLauncherEntry(std::shared_ptr<DBusConnection> bus, std::string desktopID);
  void show(std::optional<double> fraction) override;

  // "application://<desktop id>.desktop"
  const std::string& appURI() const { return appURI_; }

 private:
  std::shared_ptr<DBusConnection> bus_;
  std::string appURI_;
};

}  // namespace ombrel
