/*
 * Sends notes to the desktop's notification server over D-Bus and passes clicks on them back.
 * Sending blocks up to the limit, and one unanswered call sets a flag that makes later sends
 * return at once. Clicks come separately, through a signal subscription that the flag does not
 * touch.
 */
#include "platform/desktop_notifications.h"

namespace ombrel {

FreedesktopNotifications::FreedesktopNotifications(std::shared_ptr<DBusConnection> bus,
                                                   std::string appName, std::string iconName,
                                                   std::chrono::milliseconds limit)
    : bus_(std::move(bus)),
      appName_(std::move(appName)),
      iconName_(std::move(iconName)),
      limit_(limit) {}

std::optional<std::uint32_t> FreedesktopNotifications::notify(const std::string& title,
                                                              const std::string& body) {
  if (!bus_ || silent_) return std::nullopt;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
  // The server reads the body as markup; titles come from game names, so they are escaped.
  std::string escaped;
  // One pass over the bytes, so the ampersand an escape brings in is not escaped again: "a<b"
  // grows from 3 characters to 6.
  for (char c : body) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  // Id 0 replaces no earlier note, and -1 leaves the expiry to the server. The "default" key must
  // stay the one onClick compares with.
  const DBusConnection::Reply answer =
      bus_->callWithin(service, path, service, "Notify",
                       {appName_, std::uint32_t{0}, iconName_, title, escaped,
                        std::vector<std::string>{"default", "Open"},
                        std::map<std::string, DBusValue>{{"desktop-entry", std::string("ombrel")}},
                        std::int32_t{-1}},
                       limit_);
  // Other errors leave the flag alone, so the next note is still tried.
  if (answer.error == "org.freedesktop.DBus.Error.NoReply" ||
      answer.error == "org.freedesktop.DBus.Error.Timeout") {
    silent_ = true;
  }
  if (!answer.values || answer.values->empty()) return std::nullopt;
  const std::optional<std::uint64_t> id = dbusUnsigned(answer.values->front());
  if (!id) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

void FreedesktopNotifications::onClick(ClickHandler handler) {
  // Dropped before the checks, so an empty handler simply ends the listening.
  clicks_.reset();
  if (!bus_ || !handler) return;
  clicks_ = bus_->watchSignal(service, path, service, "ActionInvoked",
                              [handler = std::move(handler)](const std::vector<DBusValue>& args) {
                                // An argument that is not text yields no value, which also differs
                                // from "default".
                                if (args.size() < 2 || dbusText(args[1]) != "default") return;
                                if (auto id = dbusUnsigned(args[0]))
                                  handler(static_cast<std::uint32_t>(*id));
                              });
}

}  // namespace ombrel
