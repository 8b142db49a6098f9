#include "platform/desktop_look.h"

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ombrel {

namespace {

// Applies one setting to the look; false when it is not one the look reads or its value is
// of a type the setting never has.
bool apply(DesktopLook& look, const std::string& space, const std::string& key,
           const DBusValue& value) {
  if (space == DesktopLookWatch::contrastNamespace && key == DesktopLookWatch::contrastKey) {
    // 0: no preference, 1: higher contrast.
    std::optional<std::uint64_t> contrast = dbusUnsigned(value);
    if (!contrast) return false;
    look.highContrast = *contrast == 1;
    return true;
  }
  if (space == DesktopLookWatch::motionNamespace && key == DesktopLookWatch::motionKey) {
    const bool* animations = std::get_if<bool>(&value);
    if (!animations) return false;
    look.reduceMotion = !*animations;
    return true;
  }
  return false;
}

std::optional<DBusValue> readSetting(DBusConnection& bus, const std::string& space,
                                     const std::string& key) {
  const std::vector<DBusArgument> arguments{space, key};
  // ReadOne is the portal's current call; older portals have only Read.
  for (const char* member : {"ReadOne", "Read"}) {
    std::optional<std::vector<DBusValue>> answer = bus.callTyped(
        DesktopLookWatch::service, DesktopLookWatch::path, DesktopLookWatch::interface, member,
        arguments);
    if (answer && answer->size() == 1 && !std::holds_alternative<std::monostate>((*answer)[0]))
      return (*answer)[0];
  }
  return std::nullopt;
}

}  // namespace

struct DesktopLookWatch::State {
  mutable std::mutex lock;
  DesktopLook look;
  Handler changed;

  // The settings a signal has told; a read that answered before the signal came is older.
  std::set<std::string> announced;

  // Under the lock the look changes; the handler runs outside it.
  void set(const std::string& space, const std::string& key, const DBusValue& value,
           bool fromSignal) {
    DesktopLook now;
    {
      std::scoped_lock guard(lock);
      const std::string name = space + "/" + key;
      if (fromSignal) {
        announced.insert(name);
      } else if (announced.contains(name)) {
        return;
      }
      DesktopLook next = look;
      if (!apply(next, space, key, value) || next == look) return;
      look = next;
      now = next;
    }
    if (changed) changed(now);
  }
};

DesktopLookWatch::DesktopLookWatch(std::shared_ptr<DBusConnection> bus, Handler changed)
    : state_(std::make_shared<State>()), bus_(std::move(bus)) {
  state_->changed = std::move(changed);
  if (!bus_) return;
  // Subscribed before the reads, so a change made between them is not missed.
  subscription_ = bus_->watchSignal(
      service, path, interface, "SettingChanged",
      [weak = std::weak_ptr<State>(state_)](const std::vector<DBusValue>& arguments) {
        auto state = weak.lock();
        if (!state || arguments.size() != 3) return;
        const std::optional<std::string> space = dbusText(arguments[0]);
        const std::optional<std::string> key = dbusText(arguments[1]);
        if (space && key) state->set(*space, *key, arguments[2], true);
      });
  for (const auto& [space, key] : {std::pair{contrastNamespace, contrastKey},
                                   std::pair{motionNamespace, motionKey}}) {
    if (std::optional<DBusValue> value = readSetting(*bus_, space, key))
      state_->set(space, key, *value, false);
  }
}

DesktopLookWatch::~DesktopLookWatch() {
  // The subscription goes first, so no handler runs on a half-gone watch.
  subscription_.reset();
}

DesktopLook DesktopLookWatch::current() const {
  std::scoped_lock guard(state_->lock);
  return state_->look;
}

std::unique_ptr<DesktopLookWatch> DesktopLookWatch::session(Handler changed) {
  std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::session);
  if (!bus) return nullptr;
  return std::make_unique<DesktopLookWatch>(std::move(bus), std::move(changed));
}

}  // namespace ombrel
