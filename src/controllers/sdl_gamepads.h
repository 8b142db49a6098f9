// The system's game controllers through SDL2's game-controller, joystick and haptic
// subsystems, without its video subsystem. Pads are keyed by SDL's instance id, which SDL
// never hands out twice in a run.
#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "controllers/gamepad_backend.h"

struct _SDL_GameController;

namespace ombrel {

class SDLGamepads final : public GamepadBackend {
 public:
  // None when SDL can't start its controller support (no input devices, a container).
  static std::shared_ptr<SDLGamepads> open();
  ~SDLGamepads() override;

  std::vector<GamepadEvent> poll() override;
  std::vector<int> connected() const override;
  GamepadFacts facts(int id) const override;
  int playerIndex(int id) const override;
  void setPlayerIndex(int id, int index) override;
  ControllerLayout layout(int id) const override;
  ControllerState state(int id) const override;
  bool rumble(int id, double low, double high, double seconds) override;
  // The device nodes of /dev (input devices, raw HID) watched by a thread that blocks on
  // them, and the pads SDL itself makes.
  std::unique_ptr<Watch> watchDevices(std::function<void()> changed) override;

  // A thread blocked on the input and raw HID device nodes below `dev` (its "input" folder
  // made later too), calling `changed` when one comes, goes or gets its rights.
  static std::unique_ptr<Watch> watchNodes(const std::filesystem::path& dev,
                                           std::function<void()> changed);

  // SDL's battery levels as the battery the player is told of; none for a wired pad or one
  // that tells nothing.
  struct Battery {
    std::optional<double> level;
    ControllerBattery::Charge charge = ControllerBattery::Charge::unknown;
    std::optional<ControllerBattery::Band> band;
  };
  static Battery battery(int powerLevel);

 private:
  SDLGamepads() = default;
  _SDL_GameController* pad(int id) const;
  void openDevice(int deviceIndex, std::vector<GamepadEvent>& events);

  // Opened pads in the order they were opened.
  std::vector<std::pair<int, _SDL_GameController*>> pads_;
};

}  // namespace ombrel
