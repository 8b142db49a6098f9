/*
 * Ties the shared gamepad monitor to Qt and to the parts of the interface that use controllers.
 * startMonitor gives the monitor its SDL pads and its Qt timers, then passes on changes of the
 * app's active state; it needs the Qt application object to exist. addTo extends a library
 * window's connect step, so that the window hears input and connection changes, and supplies the
 * palette's controller rows and test sheet. addRows builds the settings rows from the same
 * monitor's list.
 */
#include "app/controller_wiring.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <chrono>

#include "controllers/gamepad_monitor.h"
#include "controllers/sdl_gamepads.h"
#include "core/localizer.h"
#include "ui/controllers/controller_test_sheet.h"
#include "ui/kit/button_styles.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_services.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

// Owns one running QTimer: it starts in the constructor, and dropping the handle ends it.
class QtTimer final : public GamepadTimers::Timer {
 public:
  QtTimer(double seconds, bool repeats, std::function<void()> work) : timer_(new QTimer) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(!repeats);
    // QTimer takes whole milliseconds, so the fraction is cut off: 1/120 s gives 8.33 and then 8.
    // The floor of 1 keeps a zero delay from becoming an interval of 0, which on a repeating timer
    // would fire on every pass of the event loop.
    timer_->setInterval(static_cast<int>(std::max(1.0, seconds * 1000)));
    // The timer is its own context object, so the connection and the work it holds go when the
    // timer is deleted.
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(work));
    timer_->start();
  }
  // A timer may go from its own tick (the pump stops itself), so Qt deletes it later.
  ~QtTimer() override {
    // Deletion waits for the event loop, so the stop comes first: otherwise another tick could
    // still call work whose owner is gone.
    timer_->stop();
    timer_->deleteLater();
  }

 private:
  QTimer* timer_;
};

// Returns a copy, so the caller's controller stays valid when the monitor's list changes.
std::optional<ControllerInfo> listedController(std::int64_t id) {
  for (const ControllerInfo& info : GamepadMonitor::shared()->controllers()) {
    if (info.id == id) return info;
  }
  return std::nullopt;
}

}  // namespace

double QtGamepadTimers::uptime() const {
  // Seconds of the steady clock: only the difference between two readings means something, and
  // setting the wall clock doesn't move it.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool QtGamepadTimers::appActive() const {
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::unique_ptr<GamepadTimers::Timer> QtGamepadTimers::repeat(double interval,
                                                              std::function<void()> tick) {
  return std::make_unique<QtTimer>(interval, true, std::move(tick));
}

void QtGamepadTimers::post(std::function<void()> work) {
  // Queued even when called on the main thread, so the work runs on a later pass of the event loop
  // and not inside the caller.
  QMetaObject::invokeMethod(qGuiApp, std::move(work), Qt::QueuedConnection);
}

std::unique_ptr<GamepadTimers::Timer> QtGamepadTimers::once(double delay,
                                                            std::function<void()> work) {
  return std::make_unique<QtTimer>(delay, false, std::move(work));
}

namespace ControllerWiring {

void startMonitor() {
  static bool started = false;
  // A second pass would connect to applicationStateChanged again and report each change to the
  // monitor twice.
  if (started) return;
  started = true;
  // The shared monitor the windows already observe takes the system's controllers.
  std::shared_ptr<GamepadMonitor> monitor = GamepadMonitor::shared();
  monitor->attach(SDLGamepads::open(), std::make_shared<QtGamepadTimers>());
  monitor->start();
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                   [](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) {
                       GamepadMonitor::shared()->appBecameActive();
                     } else {
                       GamepadMonitor::shared()->appBecameInactive();
                     }
                   });
}

void addTo(LibraryWindowParts& parts, PaletteServices& palette) {
  // The window hears the monitor: a press of A or Menu brings couch mode up, and a controller
  // that becomes current arms its automatic entry.
  parts.connect = [before = std::move(parts.connect)](LibraryWindowRoot& root) {
    // The connect step set earlier is wrapped, not replaced, and runs first.
    if (before) before(root);
    std::shared_ptr<GamepadMonitor> monitor = GamepadMonitor::shared();
    // The callbacks hold the window through a QPointer, which turns null once the window is
    // destroyed, so a late event is dropped.
    QPointer<LibraryWindowRoot> window(&root);
    auto inputs = monitor->subscribe([window](const CouchInput& input) {
      if (window) window->events().controllerInput(input);
    });
    auto connected = monitor->connectedChanges().observe([window, monitor] {
      // Connection changes during a controller test are not passed on to the window.
      if (!window || monitor->isTesting()) return;
      const std::optional<GamepadInfo>& pad = monitor->connected();
      window->events().controllerChanged(pad ? std::optional(pad->name) : std::nullopt);
    });
    // Reports the present state once by hand, so a controller connected before this window was
    // made counts too.
    root.events().controllerChanged(monitor->connected() ? std::optional(monitor->connected()->name)
                                                         : std::nullopt);
    // The subscriptions end with the window.
    QObject::connect(&root, &QObject::destroyed, [inputs, connected] {});
  };
  palette.controllers = [] {
    // Built anew at each call, so the rows follow the monitor's list at that moment.
    std::vector<Palette::Context::Controller> rows;
    for (const ControllerInfo& info : GamepadMonitor::shared()->controllers())
      rows.push_back({info.id, info.seatLabel()});
    return rows;
  };
  parts.paletteSheets.controllerTest = [](const PaletteSheet& sheet, SheetContext& context,
                                          QWidget* host) -> QWidget* {
    const auto& test = std::get<PaletteSheet::ControllerTest>(sheet.value);
    // A controller that left meanwhile opens straight on its disconnected line.
    std::optional<ControllerInfo> controller = listedController(test.controllerID);
    if (!controller) {
      controller.emplace();
      // The sheet needs a controller to open with: it gets the requested id and a general name,
      // and the other fields keep their defaults.
      controller->id = static_cast<int>(test.controllerID);
      controller->name = localized("Controller");
    }
    return new ControllerTestSheet(std::move(*controller), GamepadMonitor::shared(),
                                   context.dismiss, host);
  };
}

void addRows(SettingsGroup& group, const std::function<void(QWidget*)>& present) {
  const std::vector<ControllerInfo>& pads = GamepadMonitor::shared()->controllers();
  if (pads.empty()) {
    group.add(new SettingsFormRow(localized("No controller connected"),
                                  localized("Connect one by USB or pair it over Bluetooth."),
                                  nullptr));
    return;
  }
  for (const ControllerInfo& info : pads) {
    QuietButtonStyle style;
    style.height = 30;
    auto* test = new QuietButton(QString::fromStdString(localized("Test…")), style);
    test->setObjectName(QStringLiteral("controllerTest"));
    test->setAccessibleName(QString::fromStdString(localized("Test %@", {}, {info.spokenName()})));
    // Both captures are copies, because the click comes long after this loop and the caller's
    // present reference have ended.
    QObject::connect(test, &QAbstractButton::clicked, test, [info, present] {
      // The sheet dismisses itself by presenting null in its own place.
      present(new ControllerTestSheet(info, GamepadMonitor::shared(), [present] { present(nullptr); }));
    });
    group.add(new SettingsFormRow(info.seatLabel(), info.battery ? info.battery->text() : std::string(),
                                  test));
  }
}

}  // namespace ControllerWiring

}  // namespace ombrel
