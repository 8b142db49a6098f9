#include "platform/desktop_look.h"

#include <chrono>
#include <iterator>
#include <memory>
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

// The settings the look reads, in the order they are asked.
constexpr std::pair<const char*, const char*> settings[] = {
    {DesktopLookWatch::contrastNamespace, DesktopLookWatch::contrastKey},
    {DesktopLookWatch::motionNamespace, DesktopLookWatch::motionKey},
};
constexpr std::size_t settingCount = std::size(settings);

}  // namespace

struct DesktopLookWatch::State {
  // Guards look, announced, reads and ended.
  mutable std::mutex lock;
  DesktopLook look;
  Handler changed;
  Handler read;
  std::chrono::milliseconds limit{};

  // The settings a signal has told; a read that answered before the signal came is older.
  std::set<std::string> announced;
  // The reads sent, kept until the watch ends: dropping one forgets it.
  std::vector<std::unique_ptr<DBusConnection::Subscription>> reads;
  bool ended = false;

  // Under the lock the look changes; the handler runs outside it.
  void set(const std::string& space, const std::string& key, const DBusValue& value,
           bool fromSignal) {
    DesktopLook now;
    {
      std::scoped_lock guard(lock);
      if (ended) return;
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

  // The first reads have ended.
  void settle() {
    DesktopLook now;
    {
      std::scoped_lock guard(lock);
      if (ended) return;
      now = look;
    }
    if (read) read(now);
  }

  // Asks for setting `index` with `member`, and goes on from its answer: ReadOne is the portal's
  // current call, older portals have only Read. Read is asked only of a portal that answered
  // ReadOne with an error of its own; one that said nothing, or a connection that failed, is
  // asked nothing more.
  static void ask(const std::shared_ptr<State>& state, DBusConnection& bus, std::size_t index,
                  bool older) {
    if (index >= settingCount) {
      state->settle();
      return;
    }
    const auto [space, key] = settings[index];
    const std::vector<DBusArgument> arguments{std::string(space), std::string(key)};
    std::weak_ptr<State> weak = state;
    std::unique_ptr<DBusConnection::Subscription> sent = bus.callAsync(
        service, path, interface, older ? "Read" : "ReadOne", arguments, state->limit,
        [weak, &bus, index, older](const DBusConnection::Reply& answer) {
          const std::shared_ptr<State> held = weak.lock();
          if (!held) return;
          const auto [answeredSpace, answeredKey] = settings[index];
          if (answer.values && answer.values->size() == 1 &&
              !std::holds_alternative<std::monostate>((*answer.values)[0])) {
            held->set(answeredSpace, answeredKey, (*answer.values)[0], false);
          } else if (!answer.values && (answer.error.empty() ||
                                        answer.error == "org.freedesktop.DBus.Error.NoReply")) {
            held->settle();
            return;
          } else if (!answer.values && !older) {
            ask(held, bus, index, true);
            return;
          }
          ask(held, bus, index + 1, false);
        });
    if (!sent) {
      state->settle();
      return;
    }
    std::scoped_lock guard(state->lock);
    // A watch that ended meanwhile forgets the read as it goes.
    if (!state->ended) state->reads.push_back(std::move(sent));
  }
};

DesktopLookWatch::DesktopLookWatch(std::shared_ptr<DBusConnection> bus, Handler changed,
                                   Handler read, std::chrono::milliseconds limit)
    : state_(std::make_shared<State>()), bus_(std::move(bus)) {
  state_->changed = std::move(changed);
  state_->read = std::move(read);
  state_->limit = limit;
  if (!bus_) {
    state_->settle();
    return;
  }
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
  // The connection outlives every read: the watch holds both, and lets go of the reads first.
  State::ask(state_, *bus_, 0, false);
}

DesktopLookWatch::~DesktopLookWatch() {
  // The subscription and the reads go first, so no handler runs on a half-gone watch. Each
  // waits for a handler of its own that runs now; none is waited for under the state's lock,
  // which the handlers take.
  subscription_.reset();
  std::vector<std::unique_ptr<DBusConnection::Subscription>> reads;
  {
    std::scoped_lock guard(state_->lock);
    state_->ended = true;
    reads = std::move(state_->reads);
  }
  reads.clear();
}

DesktopLook DesktopLookWatch::current() const {
  std::scoped_lock guard(state_->lock);
  return state_->look;
}

std::unique_ptr<DesktopLookWatch> DesktopLookWatch::session(Handler changed, Handler read) {
  std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::session);
  if (!bus) return nullptr;
  return std::make_unique<DesktopLookWatch>(std::move(bus), std::move(changed), std::move(read));
}

}  // namespace ombrel
