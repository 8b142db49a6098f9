// The desktop's high contrast and Reduce Motion, read from the desktop portal's settings and
// followed as the portal announces changes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dbus.h"

namespace ombrel {

struct DesktopLook {
  bool highContrast = false;
  bool reduceMotion = false;
  bool operator==(const DesktopLook&) const = default;
};

class DesktopLookWatch {
 public:
  static constexpr const char* service = "org.freedesktop.portal.Desktop";
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.Settings";
  static constexpr const char* contrastNamespace = "org.freedesktop.appearance";
  static constexpr const char* contrastKey = "contrast";
  static constexpr const char* motionNamespace = "org.gnome.desktop.interface";
  static constexpr const char* motionKey = "enable-animations";

  // Called on the bus's own thread with the whole look each time part of it changes.
  using Handler = std::function<void(const DesktopLook&)>;

  // The portal may be started by the bus for the first read, and one without a backend for the
  // desktop has taken 25 s to answer; nothing waits for it.
  static constexpr std::chrono::milliseconds readLimit{60'000};

  // Asks the portal for the look and follows it, waiting for neither: the look is the default
  // one until the portal answers or announces a change, and stays so without a bus or a portal.
  // `read`, when given, hears the look once the first reads have ended, answered or not (at
  // once without a bus).
  DesktopLookWatch(std::shared_ptr<DBusConnection> bus, Handler changed, Handler read = nullptr,
                   std::chrono::milliseconds limit = readLimit);
  ~DesktopLookWatch();
  DesktopLookWatch(const DesktopLookWatch&) = delete;
  DesktopLookWatch& operator=(const DesktopLookWatch&) = delete;

  DesktopLook current() const;

  // The session bus's watch, or none when there is no session bus.
  static std::unique_ptr<DesktopLookWatch> session(Handler changed, Handler read = nullptr);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<DBusConnection> bus_;
  std::unique_ptr<DBusConnection::Subscription> subscription_;
};

}  // namespace ombrel
