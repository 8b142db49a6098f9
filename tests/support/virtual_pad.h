// A gamepad made inside SDL itself: the system's controller code sees it as it sees a pad on
// a cable, so tests drive the real SDL path without hardware. Needs SDL's joystick support
// started (the app's SDL controllers do it) and the test target linked to SDL2.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace ombrel::testing_support {

class VirtualPad {
 public:
  // Buttons and axes in SDL's game-controller order, so button i is SDL's button i.
  explicit VirtualPad(const char* name = "Virtual Pad", bool rumble = true,
                      Uint16 vendor = 0x3412, Uint16 product = 0x7856) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = name;
    desc.userdata = this;
    if (rumble) {
      desc.Rumble = [](void* self, Uint16 low, Uint16 high) -> int {
        auto* pad = static_cast<VirtualPad*>(self);
        pad->rumbles.fetch_add(1);
        pad->lastLow = low;
        pad->lastHigh = high;
        return 0;
      };
    }
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return;
    id_ = SDL_JoystickGetDeviceInstanceID(index);
    joystick_ = SDL_JoystickOpen(index);
    // A trigger at rest: SDL reads a virtual trigger axis from its lowest value up.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
  }
  ~VirtualPad() { detach(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool attached() const { return joystick_ != nullptr; }
  int id() const { return id_; }

  void button(SDL_GameControllerButton which, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, which, down ? 1 : 0);
  }
  // Whether SDL's last update took the button in as down: only then has it made its event. A
  // press let go before an update is never seen.
  bool seenDown(SDL_GameControllerButton which) const {
    return joystick_ && SDL_JoystickGetButton(joystick_, which) == 1;
  }
  // Sticks -1…1, with y growing downwards as SDL's does; triggers 0…1.
  void axis(SDL_GameControllerAxis which, double value) {
    if (!joystick_) return;
    if (which == SDL_CONTROLLER_AXIS_TRIGGERLEFT || which == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
      value = std::clamp(value, 0.0, 1.0);
      SDL_JoystickSetVirtualAxis(joystick_, which, static_cast<Sint16>(value * 65535 - 32768));
      return;
    }
    value = std::clamp(value, -1.0, 1.0);
    SDL_JoystickSetVirtualAxis(joystick_, which, static_cast<Sint16>(value * 32767));
  }
  // Up is positive, as the monitor reads it.
  void leftStick(double x, double y) {
    axis(SDL_CONTROLLER_AXIS_LEFTX, x);
    axis(SDL_CONTROLLER_AXIS_LEFTY, -y);
  }

  void detach() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == id_) {
        SDL_JoystickDetachVirtual(index);
        return;
      }
    }
  }

  std::atomic<int> rumbles{0};
  Uint16 lastLow = 0;
  Uint16 lastHigh = 0;

 private:
  SDL_Joystick* joystick_ = nullptr;
  int id_ = -1;
};

// Presses the button and holds it until SDL has taken it in, then lets it go the same way;
// `wait(ms)` serves the caller's event loop meanwhile. On a busy machine a short press can fall
// between two of the app's polls and never be seen.
template <class Wait>
void pressSeen(VirtualPad& pad, SDL_GameControllerButton which, Wait wait) {
  const auto until = [&](bool down) {
    for (int round = 0; round < 500 && pad.seenDown(which) != down; ++round) wait(10);
    wait(20);
  };
  pad.button(which, true);
  until(true);
  pad.button(which, false);
  until(false);
}

}  // namespace ombrel::testing_support
