/*
 * Presents the controllers SDL opens as pads with events, names, battery, layout, live state and
 * rumble. poll() drains SDL's event queue and is where pads_ grows and shrinks, so a pad exists
 * for the other methods only after poll() has handled its arrival. Those methods look the id up
 * through pad() and give a neutral answer when it is not open. DeviceWatch and NodeWatch stand
 * apart: they tell of device changes, possibly from other threads, without touching pads_.
 */
#include "controllers/sdl_gamepads.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <string_view>
#include <thread>

namespace ombrel {

namespace {

using C = ControllerControl;

// controlOf() translates events with this table, layout() asks the pad which of these buttons it
// has, and state() reads which are held, so a button added here reaches all three. The triggers
// are absent because SDL reports them as axes; state() adds them.
constexpr std::pair<SDL_GameControllerButton, C> buttons[] = {
    {SDL_CONTROLLER_BUTTON_A, C::a},
    {SDL_CONTROLLER_BUTTON_B, C::b},
    {SDL_CONTROLLER_BUTTON_X, C::x},
    {SDL_CONTROLLER_BUTTON_Y, C::y},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, C::leftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, C::rightShoulder},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, C::leftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, C::rightStick},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, C::dpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, C::dpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, C::dpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, C::dpadRight},
    {SDL_CONTROLLER_BUTTON_START, C::menu},
    {SDL_CONTROLLER_BUTTON_BACK, C::options},
    {SDL_CONTROLLER_BUTTON_GUIDE, C::home},
    {SDL_CONTROLLER_BUTTON_MISC1, C::share},
    {SDL_CONTROLLER_BUTTON_TOUCHPAD, C::touchpad},
    {SDL_CONTROLLER_BUTTON_PADDLE1, C::paddle1},
    {SDL_CONTROLLER_BUTTON_PADDLE2, C::paddle2},
    {SDL_CONTROLLER_BUTTON_PADDLE3, C::paddle3},
    {SDL_CONTROLLER_BUTTON_PADDLE4, C::paddle4},
};

std::optional<C> controlOf(Uint8 button) {
  for (const auto& [sdl, control] : buttons) {
    if (sdl == button) return control;
  }
  return std::nullopt;
}

bool isPlayStation(SDL_GameControllerType type) {
  return type == SDL_CONTROLLER_TYPE_PS3 || type == SDL_CONTROLLER_TYPE_PS4 ||
         type == SDL_CONTROLLER_TYPE_PS5;
}

// The family SDL knows, in the words the kind detection looks for.
std::optional<std::string> family(SDL_GameControllerType type) {
  switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360: return "Xbox 360";
    case SDL_CONTROLLER_TYPE_XBOXONE: return "Xbox One";
    case SDL_CONTROLLER_TYPE_PS3: return "PS3";
    case SDL_CONTROLLER_TYPE_PS4: return "PS4";
    case SDL_CONTROLLER_TYPE_PS5: return "DualSense";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return "Switch Pro Controller";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return "Joy-Con";
    case SDL_CONTROLLER_TYPE_AMAZON_LUNA: return "Luna";
    case SDL_CONTROLLER_TYPE_GOOGLE_STADIA: return "Stadia";
    case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD: return "Shield";
    default: return std::nullopt;
  }
}

float axis(SDL_GameController* pad, SDL_GameControllerAxis which) {
  // The raw range is lopsided, -32768 to 32767: the lowest value gives slightly less than -1, and
  // the clamp brings it back to -1.
  return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(pad, which)) / 32767.0f, -1.0f,
                    1.0f);
}

bool isPadNode(std::string_view name) {
  return name.starts_with("event") || name.starts_with("js");
}

// One thread sleeps in poll() on two descriptors: inotify for the folders and an eventfd for the
// request to stop. The callback runs on that thread, so it must not destroy the watch, because the
// destructor joins the thread.
class NodeWatch final : public GamepadBackend::Watch {
 public:
  NodeWatch(const std::filesystem::path& dev, std::function<void()> changed)
      : dev_(dev), changed_(std::move(changed)) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The watch then exists but never calls back; with no thread to join, the destructor only
    // closes whichever descriptor did open.
    if (inotify_ < 0 || stop_ < 0) return;
    // Watched before the input folder is tried, so a folder made between the two steps is still
    // reported here.
    devWatch_ = ::inotify_add_watch(inotify_, dev_.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
    watchInput();
    // Started last: from here on only the thread uses inputWatch_, so it needs no lock.
    thread_ = std::thread([this] { run(); });
  }
  ~NodeWatch() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      // Wakes a poll() that has no timeout; without it join() could wait forever. The descriptors
      // are closed only after the join, since the thread uses them until then.
      [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_ >= 0) ::close(stop_);
  }
  NodeWatch(const NodeWatch&) = delete;
  NodeWatch& operator=(const NodeWatch&) = delete;

 private:
  void watchInput() {
    if (inputWatch_ >= 0) return;
    // IN_ATTRIB matters because a node can appear before the user may open it, and only the later
    // change of rights makes it usable. A missing folder gives -1, which leaves inputWatch_ ready
    // for another try.
    inputWatch_ = ::inotify_add_watch(
        inotify_, (dev_ / "input").c_str(),
        IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF);
  }

  void run() {
    pollfd waits[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (true) {
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      if ((waits[0].revents & POLLIN) != 0 && readChanges()) changed_();
    }
  }

  // Whether a pad's node changed among what the kernel reported.
  bool readChanges() {
    bool relevant = false;
    alignas(inotify_event) char buffer[4096];
    // Reads until the non-blocking descriptor has nothing left. Returning at the first relevant
    // event would skip later records, among them a removed or new input folder.
    while (true) {
      const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
      if (got <= 0) return relevant;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Records vary in length: len bytes of zero-padded name follow the fixed header. Events
        // about the watched folder itself have len 0 and get an empty name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string_view name = event->len > 0 ? std::string_view(event->name) : "";
        if (event->wd == inputWatch_) {
          if ((event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) {
            // The kernel drops the watch along with the folder. Without the reset, the early
            // return in watchInput() would leave a folder created later unwatched.
            inputWatch_ = -1;
          } else if (isPadNode(name)) {
            relevant = true;
          }
        } else if (event->wd == devWatch_) {
          if (name == "input") {
            // A folder made after the watch began; a pad may already be in it.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) watchInput();
            relevant = true;
          } else if (name.starts_with("hidraw")) {
            relevant = true;
          }
        }
      }
    }
  }

  std::filesystem::path dev_;
  std::function<void()> changed_;
  int inotify_ = -1;
  int stop_ = -1;
  int devWatch_ = -1;
  int inputWatch_ = -1;
  std::thread thread_;
};

// Pads SDL makes itself never show in /dev: SDL tells of them as it adds them, on the
// thread that adds them.
class DeviceWatch final : public GamepadBackend::Watch {
 public:
  explicit DeviceWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    // The node watch gets its own copy of the callback, while heard() uses the member. The two may
    // call from different threads, even at the same moment, so the callback has to allow that.
    nodes_ = SDLGamepads::watchNodes("/dev", changed_);
    SDL_AddEventWatch(&DeviceWatch::heard, this);
  }
  ~DeviceWatch() override {
    // SDL holds a bare pointer to this object, so it must let go before the members that heard()
    // uses are destroyed.
    SDL_DelEventWatch(&DeviceWatch::heard, this);
    nodes_.reset();
  }
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

 private:
  // SDL calls this as an event is added to its queue; the event stays there for poll(), which does
  // the actual opening. SDL ignores the return value of a watch.
  static int heard(void* self, SDL_Event* event) {
    if (event->type == SDL_JOYDEVICEADDED || event->type == SDL_JOYDEVICEREMOVED)
      static_cast<DeviceWatch*>(self)->changed_();
    return 1;
  }

  std::function<void()> changed_;
  std::unique_ptr<GamepadBackend::Watch> nodes_;
};

}  // namespace

std::unique_ptr<GamepadBackend::Watch> SDLGamepads::watchNodes(const std::filesystem::path& dev,
                                                               std::function<void()> changed) {
  return std::make_unique<NodeWatch>(dev, std::move(changed));
}

std::unique_ptr<GamepadBackend::Watch> SDLGamepads::watchDevices(std::function<void()> changed) {
  return std::make_unique<DeviceWatch>(std::move(changed));
}

std::shared_ptr<SDLGamepads> SDLGamepads::open() {
  // SDL has no window here to tell it whether the app is in front; the monitor decides.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC) != 0) {
    // Haptics may be what is missing; controllers alone still serve.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) return nullptr;
  }
  // The constructor is private, so make_shared cannot reach it. No pad is open yet: SDL queues an
  // added event for each controller already plugged in, and poll() opens them.
  return std::shared_ptr<SDLGamepads>(new SDLGamepads());
}

SDLGamepads::~SDLGamepads() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC);
}

SDL_GameController* SDLGamepads::pad(int id) const {
  for (const auto& [opened, pad] : pads_) {
    if (opened == id) return pad;
  }
  return nullptr;
}

void SDLGamepads::openDevice(int deviceIndex, std::vector<GamepadEvent>& events) {
  if (!SDL_IsGameController(deviceIndex)) return;
  int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // A stale index gives -1, and a pad already open would be listed twice if its arrival were
  // handled again. Both end without an event.
  if (id < 0 || pad(id)) return;
  SDL_GameController* opened = SDL_GameControllerOpen(deviceIndex);
  if (!opened) return;
  pads_.emplace_back(id, opened);
  events.push_back({GamepadEvent::Kind::added, id, std::nullopt, false});
}

std::vector<GamepadEvent> SDLGamepads::poll() {
  std::vector<GamepadEvent> events;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      // For an arrival, which is a device index that later changes can shift; for the removal and
      // input events below it is the instance id. Only the id may be kept.
      case SDL_CONTROLLERDEVICEADDED: openDevice(event.cdevice.which, events); break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        int id = event.cdevice.which;
        auto found = std::find_if(pads_.begin(), pads_.end(),
                                  [&](const auto& entry) { return entry.first == id; });
        if (found == pads_.end()) break;
        SDL_GameControllerClose(found->second);
        pads_.erase(found);
        events.push_back({GamepadEvent::Kind::removed, id, std::nullopt, false});
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto control = controlOf(event.cbutton.button); control && pad(event.cbutton.which)) {
          events.push_back({GamepadEvent::Kind::input, event.cbutton.which, control,
                            event.type == SDL_CONTROLLERBUTTONDOWN});
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (pad(event.caxis.which)) {
          // No axis value is sent: the event only says which pad moved, and state() reads the
          // current positions.
          events.push_back({GamepadEvent::Kind::input, event.caxis.which, std::nullopt, false});
        }
        break;
      default: break;
    }
  }
  return events;
}

std::vector<int> SDLGamepads::connected() const {
  std::vector<int> ids;
  for (const auto& [id, pad] : pads_) {
    // A pad pulled out stays in pads_ until poll() handles its removal; this leaves it out in the
    // meantime.
    if (SDL_GameControllerGetAttached(pad)) ids.push_back(id);
  }
  return ids;
}

SDLGamepads::Battery SDLGamepads::battery(int powerLevel) {
  using Charge = ControllerBattery::Charge;
  using Band = ControllerBattery::Band;
  // SDL knows only bands: empty up to 5 %, low up to 20 %, medium up to 70 %, then full. The
  // levels only order them; the texts name the band.
  switch (powerLevel) {
    case SDL_JOYSTICK_POWER_EMPTY: return {0.05, Charge::discharging, Band::empty};
    case SDL_JOYSTICK_POWER_LOW: return {0.15, Charge::discharging, Band::low};
    case SDL_JOYSTICK_POWER_MEDIUM: return {0.5, Charge::discharging, Band::medium};
    case SDL_JOYSTICK_POWER_FULL: return {1.0, Charge::discharging, Band::full};
    default: return {std::nullopt, Charge::unknown, std::nullopt};
  }
}

GamepadFacts SDLGamepads::facts(int id) const {
  GamepadFacts facts;
  SDL_GameController* opened = pad(id);
  if (!opened) return facts;
  // The device's own name: the controller name is the mapping's, which pads of one kind share.
  if (const char* name = SDL_JoystickName(SDL_GameControllerGetJoystick(opened)); name && *name) {
    facts.vendorName = name;
  } else if (const char* mapped = SDL_GameControllerName(opened); mapped && *mapped) {
    facts.vendorName = mapped;
  }
  SDL_GameControllerType type = SDL_GameControllerGetType(opened);
  facts.productCategory = family(type);
  Battery power = battery(SDL_JoystickCurrentPowerLevel(SDL_GameControllerGetJoystick(opened)));
  facts.batteryLevel = power.level;
  facts.charge = power.charge;
  facts.batteryBand = power.band;
  facts.canRumble = SDL_GameControllerHasRumble(opened) == SDL_TRUE;
  if (isPlayStation(type)) {
    facts.nameA = "Cross";
    facts.nameB = "Circle";
    facts.nameY = "Triangle";
    facts.nameMenu = "Options";
  }
  return facts;
}

int SDLGamepads::playerIndex(int id) const {
  SDL_GameController* opened = pad(id);
  return opened ? SDL_GameControllerGetPlayerIndex(opened) : unsetPlayerIndex;
}

void SDLGamepads::setPlayerIndex(int id, int index) {
  if (SDL_GameController* opened = pad(id)) SDL_GameControllerSetPlayerIndex(opened, index);
}

ControllerLayout SDLGamepads::layout(int id) const {
  ControllerLayout layout = ControllerLayout::standard();
  SDL_GameController* opened = pad(id);
  if (!opened) return layout;
  bool playStation = isPlayStation(SDL_GameControllerGetType(opened));
  for (const auto& [sdl, control] : buttons) {
    // Standard controls stay even if SDL does not report them for this pad; the loop only adds
    // what the pad has beyond them.
    if (layout.has(control) || !SDL_GameControllerHasButton(opened, sdl)) continue;
    layout.glyphs[control] = CouchGlyph{std::nullopt, ControllerControls::name(control)};
  }
  // The name Options goes on menu, not on options, because the table maps SDL's START button to
  // menu.
  if (playStation) {
    layout.glyphs[C::a].name = "Cross";
    layout.glyphs[C::b].name = "Circle";
    layout.glyphs[C::x].name = "Square";
    layout.glyphs[C::y].name = "Triangle";
    layout.glyphs[C::menu].name = "Options";
  }
  return layout;
}

ControllerState SDLGamepads::state(int id) const {
  ControllerState state;
  SDL_GameController* opened = pad(id);
  if (!opened) return state;
  for (const auto& [sdl, control] : buttons) {
    if (SDL_GameControllerGetButton(opened, sdl)) state.pressed.insert(control);
  }
  state.leftTrigger = std::max(0.0f, axis(opened, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  state.rightTrigger = std::max(0.0f, axis(opened, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  // SDL's y axes grow downwards.
  state.leftStick = {axis(opened, SDL_CONTROLLER_AXIS_LEFTX), -axis(opened, SDL_CONTROLLER_AXIS_LEFTY)};
  state.rightStick = {axis(opened, SDL_CONTROLLER_AXIS_RIGHTX),
                      -axis(opened, SDL_CONTROLLER_AXIS_RIGHTY)};
  // A trigger counts as pressed past half travel: raw 16384 gives 0.50002 and is in, 16383 gives
  // 0.49998 and is not.
  if (state.leftTrigger > 0.5f) state.pressed.insert(C::leftTrigger);
  if (state.rightTrigger > 0.5f) state.pressed.insert(C::rightTrigger);
  return state;
}

bool SDLGamepads::rumble(int id, double low, double high, double seconds) {
  SDL_GameController* opened = pad(id);
  if (!opened) return false;
  auto strength = [](double value) {
    // Maps 0 to 1 onto SDL's 16-bit range: 0.6 becomes 39321, and 1.5 is clamped and becomes
    // 65535. Without the clamp the cast would wrap to an unrelated strength.
    return static_cast<Uint16>(std::lround(std::clamp(value, 0.0, 1.0) * 0xFFFF));
  };
  auto ms = static_cast<Uint32>(std::lround(std::max(seconds, 0.0) * 1000));
  return SDL_GameControllerRumble(opened, strength(low), strength(high), ms) == 0;
}

}  // namespace ombrel
