// Where the controllers meet the app: the gamepad monitor over SDL, pumped by the app's event
// loop while a controller is there, and the places that open the controller test (the
// palette, the settings window).
#pragma once

#include <functional>
#include <memory>

#include "controllers/gamepad_backend.h"

class QWidget;

namespace ombrel {

class GamepadMonitor;
class SettingsGroup;
struct LibraryWindowParts;
struct PaletteServices;

// The monitor's timers on Qt's: the app's event loop, the steady clock and whether the app
// is the one in front.
class QtGamepadTimers final : public GamepadTimers {
 public:
  double uptime() const override;
  bool appActive() const override;
  std::unique_ptr<Timer> repeat(double interval, std::function<void()> tick) override;
  std::unique_ptr<Timer> once(double delay, std::function<void()> work) override;
  void post(std::function<void()> work) override;
};

namespace ControllerWiring {

// Opens the system's controllers and starts the shared monitor, once; a failed start of SDL
// leaves a monitor that lists nothing.
void startMonitor();

// The palette's controller rows and its controller test sheet.
void addTo(LibraryWindowParts& parts, PaletteServices& palette);

// The General pane's controller rows, each with its Test… button.
void addRows(SettingsGroup& group, const std::function<void(QWidget*)>& present);

}  // namespace ControllerWiring

}  // namespace ombrel
