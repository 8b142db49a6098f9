// What the gamepad monitor needs of the system's game-controller support, so that the
// monitor's rules run the same over SDL, over SDL's virtual pads and over a scripted fake.
// Only controllers that map as gamepads are offered. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/controller_info.h"
#include "controllers/controller_layout.h"

namespace ombrel {

struct GamepadEvent {
  enum class Kind { added, removed, input };
  Kind kind = Kind::input;
  int id = 0;
  // For input: the control whose button changed, none for a stick or trigger that moved.
  std::optional<ControllerControl> button;
  bool pressed = false;

  bool operator==(const GamepadEvent&) const = default;
};

struct GamepadFacts {
  std::optional<std::string> vendorName;
  // The controller's family as the system names it ("Xbox One", "DualSense", …).
  std::optional<std::string> productCategory;
  // None when the controller tells nothing of a battery.
  std::optional<double> batteryLevel;
  ControllerBattery::Charge charge = ControllerBattery::Charge::unknown;
  // Set where the level only stands for a band of it.
  std::optional<ControllerBattery::Band> batteryBand;
  bool canRumble = false;
  // The names of A, B, Y and Menu as the controller labels them; none where unknown.
  std::optional<std::string> nameA, nameB, nameY, nameMenu;

  bool operator==(const GamepadFacts&) const = default;
};

class GamepadBackend {
 public:
  static constexpr int unsetPlayerIndex = -1;

  virtual ~GamepadBackend() = default;

  // The events since the last call, in order.
  virtual std::vector<GamepadEvent> poll() = 0;
  // The connected gamepads in the system's order.
  virtual std::vector<int> connected() const = 0;
  virtual GamepadFacts facts(int id) const = 0;
  virtual int playerIndex(int id) const = 0;
  virtual void setPlayerIndex(int id, int index) = 0;
  // The controls the pad has, each with its glyph.
  virtual ControllerLayout layout(int id) const = 0;
  // What the pad reports now, unrounded: sticks with y upwards, triggers 0…1.
  virtual ControllerState state(int id) const = 0;
  // Strength of the low and high frequency motors, 0…1, for the given seconds; false when
  // the pad did not take it.
  virtual bool rumble(int id, double low, double high, double seconds) = 0;

  class Watch {
   public:
    virtual ~Watch() = default;
  };
  // Calls `changed`, from any thread, whenever a controller may have come or gone, until the
  // returned watch is destroyed; waits without polling. None where nothing can be watched.
  virtual std::unique_ptr<Watch> watchDevices(std::function<void()> changed) = 0;
};

// The monitor's clock and timers: the app's event loop in the app, a manual one in tests.
class GamepadTimers {
 public:
  class Timer {
   public:
    virtual ~Timer() = default;
  };

  virtual ~GamepadTimers() = default;
  // Seconds of one monotonic clock.
  virtual double uptime() const = 0;
  // Whether the app is the one in front.
  virtual bool appActive() const = 0;
  // Calls `tick` every `interval` seconds until the returned timer is destroyed.
  virtual std::unique_ptr<Timer> repeat(double interval, std::function<void()> tick) = 0;
  // Calls `work` once after `delay` seconds unless the returned timer is destroyed first.
  virtual std::unique_ptr<Timer> once(double delay, std::function<void()> work) = 0;
  // Runs `work` on the main thread soon; callable from any thread.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace ombrel
