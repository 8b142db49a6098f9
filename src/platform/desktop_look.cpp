#include "platform/desktop_look.h"

#include <chrono>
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

// The portal's bound for each read: the app's own for a call.
constexpr std::chrono::seconds readLimit{5};

// One setting's value; none when the portal has none for it. `silent` is set when the portal
// gave no answer at all: nothing more is asked of it then.
std::optional<DBusValue> readSetting(DBusConnection& bus, const std::string& space,
                                     const std::string& key, bool& silent) {
  const std::vector<DBusArgument> arguments{space, key};
  // ReadOne is the portal's current call; older portals have only Read.
  for (const char* member : {"ReadOne", "Read"}) {
    const DBusConnection::Reply answer =
        bus.callWithin(DesktopLookWatch::service, DesktopLookWatch::path,
                       DesktopLookWatch::interface, member, arguments, readLimit);
    if (answer.values && answer.values->size() == 1 &&
        !std::holds_alternative<std::monostate>((*answer.values)[0]))
      return (*answer.values)[0];
    // Read is asked only of a portal that answered ReadOne, with an error of its own: one
    // that said nothing, or a connection that failed, would say nothing to it either.
    if (!answer.values &&
        (answer.error.empty() || answer.error == "org.freedesktop.DBus.Error.NoReply")) {
      silent = true;
      return std::nullopt;
    }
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
  bool silent = false;
  for (const auto& [space, key] :
       {std::pair{contrastNamespace, contrastKey}, std::pair{motionNamespace, motionKey}}) {
    if (silent) break;
    if (std::optional<DBusValue> value = readSetting(*bus_, space, key, silent))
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
