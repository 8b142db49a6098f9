// A scripted stand-in for the system's controllers, for the monitor's rules.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <vector>

#include "controllers/gamepad_backend.h"

namespace ombrel::testing_support {

class ScriptedGamepads final : public GamepadBackend {
 public:
  struct Pad {
    GamepadFacts facts;
    ControllerLayout layout = ControllerLayout::standard();
    ControllerState state;
    int playerIndex = unsetPlayerIndex;
    int playerIndexWrites = 0;
    std::vector<double> rumbles;  // the low strength of each rumble asked for
    bool rumbleWorks = true;
  };

  std::map<int, Pad> pads;
  // Ids in order of connection, which the map, sorted by id, does not keep.
  std::vector<int> order;

  void connect(int id, std::string name = "Pad", std::optional<std::string> category = {}) {
    Pad pad;
    pad.facts.vendorName = std::move(name);
    pad.facts.productCategory = std::move(category);
    pads[id] = pad;
    order.push_back(id);
    queued_.push_back({GamepadEvent::Kind::added, id, std::nullopt, false});
  }
  // The pad is gone from the map at once while its removal event waits for poll(). Asking for its
  // facts or state in between throws from at().
  void disconnect(int id) {
    pads.erase(id);
    std::erase(order, id);
    queued_.push_back({GamepadEvent::Kind::removed, id, std::nullopt, false});
  }
  // The state changes now, the event waits. A press and release before one poll() leave two events
  // but a released state, so the events alone tell of the press. An id never connected gets a
  // blank pad here that connected() does not list.
  void button(int id, ControllerControl control, bool pressed) {
    if (pressed) {
      pads[id].state.pressed.insert(control);
    } else {
      pads[id].state.pressed.erase(control);
    }
    queued_.push_back({GamepadEvent::Kind::input, id, control, pressed});
  }
  void stick(int id, float x, float y) {
    pads[id].state.leftStick = {x, y};
    // No control is named, so the receiver has to read the new position from state().
    queued_.push_back({GamepadEvent::Kind::input, id, std::nullopt, false});
  }
  void trigger(int id, float left) {
    pads[id].state.leftTrigger = left;
    queued_.push_back({GamepadEvent::Kind::input, id, std::nullopt, false});
  }

  // Hands over the queue and leaves it empty, so each event is delivered once.
  std::vector<GamepadEvent> poll() override { return std::exchange(queued_, {}); }
  std::vector<int> connected() const override { return order; }
  GamepadFacts facts(int id) const override { return pads.at(id).facts; }
  int playerIndex(int id) const override { return pads.at(id).playerIndex; }
  void setPlayerIndex(int id, int index) override {
    pads.at(id).playerIndex = index;
    ++pads.at(id).playerIndexWrites;
  }
  ControllerLayout layout(int id) const override { return pads.at(id).layout; }
  ControllerState state(int id) const override { return pads.at(id).state; }
  bool rumble(int id, double low, double, double) override {
    // Recorded before the result is given, so refused rumbles are listed as well.
    pads.at(id).rumbles.push_back(low);
    return pads.at(id).rumbleWorks;
  }

  class Watching final : public Watch {
   public:
    explicit Watching(ScriptedGamepads* owner) : owner_(owner) {}
    // Ending the watch drops the callback: watched() turns false and a later deviceChanged() does
    // nothing.
    ~Watching() override { owner_->changed_ = nullptr; }

   private:
    ScriptedGamepads* owner_;
  };
  std::unique_ptr<Watch> watchDevices(std::function<void()> changed) override {
    changed_ = std::move(changed);
    return std::make_unique<Watching>(this);
  }
  bool watched() const { return static_cast<bool>(changed_); }
  // What the system's device watch says when a device node comes or goes.
  void deviceChanged() {
    if (changed_) changed_();
  }

 private:
  std::vector<GamepadEvent> queued_;
  std::function<void()> changed_;
};

}  // namespace ombrel::testing_support
