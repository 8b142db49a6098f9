// The one object that talks to the system's game controllers: the connected gamepads in
// seat order with their player lights and battery, the current controller (the last that
// sent input) with its button glyphs, couch-mode input with key repeat for held directions,
// and the controller test that the test sheet shows. Main thread only; nothing here fails.
// With no controller, or while another app is in front, nothing is pumped: a watch that
// blocks on the system's device changes wakes the monitor when a controller may have come.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "controllers/controller_info.h"
#include "controllers/controller_layout.h"
#include "controllers/couch_glyphs.h"
#include "controllers/couch_input.h"
#include "controllers/gamepad_backend.h"
#include "platform/shared.h"

namespace ombrel {

// Observers of one value: each is called after the value changed.
class Announcer {
 public:
  using Token = std::shared_ptr<std::function<void()>>;
  // The observer stays while the token is held.
  [[nodiscard]] Token observe(std::function<void()> observer);
  void announce();

 private:
  std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

// What the controller test sheet shows: the tested controller's controls, what it reports
// now, and whether it is still there.
class ControllerTestFeed {
 public:
  const ControllerLayout& layout() const { return layout_; }
  const ControllerState& state() const { return state_; }
  bool connected() const { return connected_; }
  Announcer& changes() { return changes_; }

 private:
  friend class GamepadMonitor;
  void set(std::optional<ControllerLayout> layout, std::optional<ControllerState> state,
           std::optional<bool> connected);

  ControllerLayout layout_ = ControllerLayout::standard();
  ControllerState state_ = ControllerState::neutral();
  bool connected_ = true;
  Announcer changes_;
};

class GamepadMonitor {
 public:
  static constexpr double repeatPeriod = 1.0 / 30;
  static constexpr double batteryPeriod = 30;
  static constexpr double pumpPeriod = 1.0 / 60;
  // How long the pump runs after a device change: the system may list a new pad only once
  // its device node has its rights.
  static constexpr double deviceSettle = 4;

  // Without a backend (the system's controllers could not be opened) the monitor lists
  // nothing and sends nothing.
  GamepadMonitor(std::shared_ptr<GamepadBackend> backend, std::shared_ptr<GamepadTimers> timers);
  ~GamepadMonitor();
  GamepadMonitor(const GamepadMonitor&) = delete;
  GamepadMonitor& operator=(const GamepadMonitor&) = delete;

  // The one the app starts; a monitor without controllers until the app sets its own.
  static std::shared_ptr<GamepadMonitor> shared();
  static Shared<GamepadMonitor>& sharedHolder();

  // Gives a monitor that has not started the system's controllers and the app's timers, so
  // that views made before it started keep the one monitor they observe.
  void attach(std::shared_ptr<GamepadBackend> backend, std::shared_ptr<GamepadTimers> timers);
  // Takes the first look and watches the system's devices from then on; a second call does
  // nothing.
  void start();
  bool started() const { return started_; }
  // Handles what the system reported since the last pump. The pump timer calls it while a
  // controller is connected and the app is in front, and for a while after a device change.
  void pump();
  bool pumping() const { return pumpTimer_ != nullptr; }

  const std::optional<GamepadInfo>& connected() const { return connected_; }
  const std::vector<ControllerInfo>& controllers() const { return controllers_; }
  Announcer& connectedChanges() { return connectedChanges_; }
  Announcer& controllerChanges() { return controllerChanges_; }

  using InputToken = std::shared_ptr<std::function<void(const CouchInput&)>>;
  // Input reaches only the subscribers present when it is sent; nothing is buffered.
  [[nodiscard]] InputToken subscribe(std::function<void(const CouchInput&)> receiver);

  ControllerTestFeed& test() { return test_; }
  bool isTesting() const { return testedID_.has_value(); }
  void startTest(int id);
  void stopTest();
  // Plays a short buzz on the tested controller; false when it did not start.
  bool rumbleTest();

  // For the app becoming active again.
  void appBecameActive();
  // For another app coming in front: held directions are let go, as their release would
  // never be heard.
  void appBecameInactive();

 private:
  void refresh();
  void bindCurrent();
  void handleEvent(const GamepadEvent& event, bool active);
  void devicesChanged();
  void updatePump();
  void handleDirection(bool fromDpad, float x, float y);
  void resetDirections();
  void assignPlayerIndices();
  void publishControllers();
  ControllerInfo makeInfo(int id, std::optional<int> player) const;
  void send(const std::vector<CouchInput>& inputs);
  ControllerState snapshot(int id) const;
  bool listed(int id) const;
  bool used(const GamepadEvent& event) const;

  std::shared_ptr<GamepadBackend> backend_;
  std::shared_ptr<GamepadTimers> timers_;
  std::optional<GamepadInfo> connected_;
  std::vector<ControllerInfo> controllers_;
  Announcer connectedChanges_;
  Announcer controllerChanges_;
  std::vector<std::weak_ptr<std::function<void(const CouchInput&)>>> receivers_;
  ControllerTestFeed test_;
  bool started_ = false;
  CouchInputRepeater repeater_;
  std::optional<CouchDirection> stick_;
  std::optional<CouchDirection> dpad_;
  std::unique_ptr<GamepadTimers::Timer> timer_;
  std::unique_ptr<GamepadTimers::Timer> batteryTimer_;
  std::unique_ptr<GamepadTimers::Timer> pumpTimer_;
  std::unique_ptr<GamepadTimers::Timer> rumbleStep_;
  std::unique_ptr<GamepadBackend::Watch> deviceWatch_;
  // Posted device changes find the monitor only while this lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  double settleUntil_ = 0;
  std::vector<int> pads_;  // listed ids, in the system's order
  std::optional<int> current_;
  // The d-pad buttons each pad holds, as its events said.
  std::map<int, std::set<ControllerControl>> dpadHeld_;
  ControllerRoster roster_;
  std::optional<int> testedID_;
};

// The rumble of the controller test, in the two steps SDL can play: a short strong knock,
// then a softer buzz.
struct TestRumble {
  struct Step {
    double delay;  // from the start, seconds
    double low;
    double high;
    double seconds;
  };
  static constexpr Step knock{0, 1.0, 0.6, 0.02};
  static constexpr Step buzz{0.02, 0.8, 0.3, 0.25};
};

}  // namespace ombrel
