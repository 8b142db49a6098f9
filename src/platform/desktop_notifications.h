// Notes shown by the desktop's notification server (org.freedesktop.Notifications on the
// session bus). A click arrives as ActionInvoked with the "default" action; only the server
// that owns the name is listened to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dbus.h"

namespace ombrel {

class DesktopNotifications {
 public:
  // Called on the bus's own thread with the server's id of the note that was clicked.
  using ClickHandler = std::function<void(std::uint32_t noteID)>;

  virtual ~DesktopNotifications() = default;
  // Shows a note that opens the app when clicked; the server's id, or none when no server
  // took it. Waits for the server's answer, so called off the interface thread.
  virtual std::optional<std::uint32_t> notify(const std::string& title,
                                              const std::string& body) = 0;
  // One handler for the app; a new one replaces the old.
  virtual void onClick(ClickHandler handler) = 0;
};

class FreedesktopNotifications final : public DesktopNotifications {
 public:
  static constexpr const char* service = "org.freedesktop.Notifications";
  static constexpr const char* path = "/org/freedesktop/Notifications";

  // How long a note's answer is waited for.
  static constexpr std::chrono::milliseconds answerLimit{5000};

  // A null bus shows nothing. `appName` is the name the server shows beside each note. A
  // server that leaves a note unanswered within `limit` is asked nothing more this run: each
  // note would wait as long again.
  FreedesktopNotifications(std::shared_ptr<DBusConnection> bus, std::string appName,
                           std::string iconName, std::chrono::milliseconds limit = answerLimit);
  std::optional<std::uint32_t> notify(const std::string& title, const std::string& body) override;
  void onClick(ClickHandler handler) override;

 private:
  std::shared_ptr<DBusConnection> bus_;
  std::string appName_;
  std::string iconName_;
  std::chrono::milliseconds limit_;
  std::atomic<bool> silent_{false};
  std::unique_ptr<DBusConnection::Subscription> clicks_;
};

}  // namespace ombrel
