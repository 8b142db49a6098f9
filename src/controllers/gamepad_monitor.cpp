/*
 * Polls the gamepad backend and turns what the pads do into couch inputs for its subscribers,
 * while keeping the list of controllers, their player numbers and a live feed for the controller
 * test. A timer drives the polling while it is needed, and a device watch wakes it when a
 * controller comes or goes. Events pass through handleEvent, which updates pads_ and current_
 * before any button or direction is sent. During a test the same events feed the test and send no
 * input. A backend has to be attached before start.
 */
#include "controllers/gamepad_monitor.h"

#include <algorithm>
#include <atomic>

#include "core/localizer.h"

namespace ombrel {

// The list keeps only a weak reference, so the caller must hold the token for as long as it wants
// calls; dropping it ends the subscription.
Announcer::Token Announcer::observe(std::function<void()> observer) {
  auto token = std::make_shared<std::function<void()>>(std::move(observer));
  observers_.push_back(token);
  return token;
}

void Announcer::announce() {
  std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
  // An observer may add or drop observers while it runs.
  auto now = observers_;
  // Locking keeps an observer alive while it runs, even if it drops its own token. One dropped
  // earlier in the same round is skipped, and one added waits for the next announcement.
  for (const auto& weak : now) {
    if (auto observer = weak.lock()) (*observer)();
  }
}

// An argument of none leaves that part as it is. All parts are stored before the single
// announcement, so observers never see a new layout with an old state.
void ControllerTestFeed::set(std::optional<ControllerLayout> layout,
                             std::optional<ControllerState> state, std::optional<bool> connected) {
  bool changed = false;
  if (layout && *layout != layout_) {
    layout_ = std::move(*layout);
    changed = true;
  }
  if (state && *state != state_) {
    state_ = std::move(*state);
    changed = true;
  }
  if (connected && *connected != connected_) {
    connected_ = *connected;
    changed = true;
  }
  if (changed) changes_.announce();
}

namespace {

// Stands in when no timers are given, so that timers_ is never null and can be called unchecked.
// The app counts as inactive and no callback ever runs.
class NoTimers final : public GamepadTimers {
 public:
  double uptime() const override { return 0; }
  bool appActive() const override { return false; }
  std::unique_ptr<Timer> repeat(double, std::function<void()>) override { return nullptr; }
  std::unique_ptr<Timer> once(double, std::function<void()>) override { return nullptr; }
  void post(std::function<void()>) override {}
};

}  // namespace

GamepadMonitor::GamepadMonitor(std::shared_ptr<GamepadBackend> backend,
                               std::shared_ptr<GamepadTimers> timers)
    : backend_(std::move(backend)),
      timers_(timers ? std::move(timers) : std::make_shared<NoTimers>()) {}

GamepadMonitor::~GamepadMonitor() {
  // The watch's thread is joined before anything it could reach goes.
  deviceWatch_.reset();
}

Shared<GamepadMonitor>& GamepadMonitor::sharedHolder() {
  // Built without a backend, the shared monitor does nothing until attach gives it one.
  static Shared<GamepadMonitor> holder(
      [] { return std::make_shared<GamepadMonitor>(nullptr, nullptr); });
  return holder;
}

std::shared_ptr<GamepadMonitor> GamepadMonitor::shared() { return sharedHolder().get(); }

void GamepadMonitor::attach(std::shared_ptr<GamepadBackend> backend,
                            std::shared_ptr<GamepadTimers> timers) {
  // Timers and watches from the first backend may already be running, so a later attach is
  // ignored. Null timers leave the present ones in place.
  if (started_) return;
  backend_ = std::move(backend);
  if (timers) timers_ = std::move(timers);
}

void GamepadMonitor::start() {
  if (started_) return;
  // Set even without a backend, so a start that comes too early also shuts out attach.
  started_ = true;
  if (!backend_) return;
  // Whatever the system queued before the first look is part of it.
  backend_->poll();
  refresh();
  if (!pads_.empty()) current_ = pads_.back();
  bindCurrent();
  // Many changes at once make one wake of the main thread.
  auto waking = std::make_shared<std::atomic<bool>>(false);
  // This callback can run on any thread, so it touches only the atomic flag and weak pointers.
  // `this` is used solely in the posted work, on the main thread, after `alive` has shown that the
  // monitor still exists.
  deviceWatch_ = backend_->watchDevices(
      [waking, alive = std::weak_ptr<int>(alive_), timers = std::weak_ptr<GamepadTimers>(timers_),
       this] {
        if (waking->exchange(true)) return;
        if (auto loop = timers.lock()) {
          loop->post([waking, alive, this] {
            // Cleared before the work, so a change that arrives during devicesChanged posts a new
            // wake instead of being lost.
            waking->store(false);
            if (alive.lock()) devicesChanged();
          });
        }
      });
  updatePump();
}

void GamepadMonitor::pump() {
  if (!backend_) return;
  // Read once, so all events of one batch are judged by the same answer.
  const bool active = timers_->appActive();
  for (const GamepadEvent& event : backend_->poll()) handleEvent(event, active);
  updatePump();
}

void GamepadMonitor::devicesChanged() {
  if (!started_ || !backend_) return;
  // The window keeps the pump running for a while even with no pads or with the app behind, so a
  // controller that the backend reports a little after the wake is still found.
  settleUntil_ = timers_->uptime() + deviceSettle;
  pump();
}

void GamepadMonitor::updatePump() {
  // There are two reasons to poll: pads are present while the app is in front, or a settle window
  // is open. Each pump ends here, so the timer stops itself once neither holds. A running timer is
  // left alone to keep its rhythm.
  const bool wanted = started_ && backend_ &&
                      ((!pads_.empty() && timers_->appActive()) ||
                       timers_->uptime() < settleUntil_);
  if (!wanted) {
    pumpTimer_.reset();
  } else if (!pumpTimer_) {
    pumpTimer_ = timers_->repeat(pumpPeriod, [this] { pump(); });
  }
}

void GamepadMonitor::handleEvent(const GamepadEvent& event, bool active) {
  switch (event.kind) {
    case GamepadEvent::Kind::added:
      refresh();
      // A controller that connects becomes the current one.
      if (listed(event.id)) current_ = event.id;
      bindCurrent();
      return;
    case GamepadEvent::Kind::removed:
      // No other pad is promoted: the next one becomes current when it is used or when it
      // connects.
      if (current_ == event.id) current_.reset();
      // Otherwise a button held at the moment of unplugging would still count as held if the id
      // came back.
      dpadHeld_.erase(event.id);
      refresh();
      bindCurrent();
      return;
    case GamepadEvent::Kind::input: break;
  }
  // Events of a pad that is gone must not create a new entry in dpadHeld_.
  if (!listed(event.id)) return;
  using C = ControllerControl;
  // From the events, not the pad's state now: a press and release in one pump both count.
  if (event.button && (*event.button == C::dpadUp || *event.button == C::dpadDown ||
                       *event.button == C::dpadLeft || *event.button == C::dpadRight)) {
    if (event.pressed) {
      dpadHeld_[event.id].insert(*event.button);
    } else {
      dpadHeld_[event.id].erase(*event.button);
    }
  }
  // No controller input reaches the app while another one is in front.
  if (!active) return;
  // The pad the player uses becomes the current one; a stick resting off centre or a
  // release does not count as using it.
  if (current_ != event.id && used(event)) {
    current_ = event.id;
    refresh();
    bindCurrent();
  }
  // Comes before the early returns below, so the test sees sticks, triggers and buttons alike.
  if (testedID_ == event.id) test_.set(std::nullopt, snapshot(event.id), std::nullopt);

  if (!event.button) {
    ControllerState now = backend_->state(event.id);
    handleDirection(false, now.leftStick.x, now.leftStick.y);
    return;
  }
  switch (*event.button) {
    case C::dpadUp:
    case C::dpadDown:
    case C::dpadLeft:
    case C::dpadRight: {
      // The direction is built from all held buttons, not from this event alone: up and right give
      // (1, 1), left and right cancel to 0, and releasing right while left is held gives -1.
      const std::set<ControllerControl>& held = dpadHeld_[event.id];
      auto on = [&](ControllerControl control) { return held.contains(control) ? 1.0f : 0.0f; };
      handleDirection(true, on(C::dpadRight) - on(C::dpadLeft), on(C::dpadUp) - on(C::dpadDown));
      return;
    }
    default: break;
  }
  // Buttons send on a press, never on a release, and never repeat.
  if (!event.pressed || isTesting()) return;
  // Other buttons send nothing, though pressing one still makes its pad current and shows in a
  // test.
  switch (*event.button) {
    case C::a: send({CouchInput::primary()}); break;
    case C::b: send({CouchInput::back()}); break;
    case C::y: send({CouchInput::settings()}); break;
    case C::menu: send({CouchInput::menu()}); break;
    default: break;
  }
}

bool GamepadMonitor::used(const GamepadEvent& event) const {
  if (event.button) return event.pressed;
  // Looks at the whole pad rather than the axis that moved, since the event does not name it.
  // Triggers are held to the same threshold as sticks.
  ControllerState now = backend_->state(event.id);
  const float press = CouchDirections::pressThreshold;
  return now.leftStick.magnitude() >= press || now.rightStick.magnitude() >= press ||
         now.leftTrigger >= press || now.rightTrigger >= press;
}

bool GamepadMonitor::listed(int id) const {
  return std::find(pads_.begin(), pads_.end(), id) != pads_.end();
}

void GamepadMonitor::refresh() {
  pads_ = backend_ ? backend_->connected() : std::vector<int>{};
  // The roster has to know the new pads before player indices are set and the list is published,
  // as both read its seats.
  roster_.update(pads_);
  // Skipped while another app is in front; appBecameActive catches up.
  if (timers_->appActive()) assignPlayerIndices();
  publishControllers();
  if (testedID_ && !listed(*testedID_)) {
    test_.set(std::nullopt, ControllerState::neutral(), false);
  }
  // Runs only while a controller is listed. It rereads the battery by publishing again, and an
  // unchanged result goes unannounced.
  if (!controllers_.empty() && !batteryTimer_) {
    batteryTimer_ = timers_->repeat(batteryPeriod, [this] {
      if (timers_->appActive()) publishControllers();
    });
  } else if (controllers_.empty()) {
    batteryTimer_.reset();
  }
}

void GamepadMonitor::publishControllers() {
  std::vector<ControllerInfo> now;
  for (const ControllerRoster::Seat& seat : roster_.seats) {
    // The roster may hold seats of pads that are not connected, so these are left out. The list
    // follows the order of the seats, not that of the backend.
    if (listed(seat.id)) now.push_back(makeInfo(seat.id, seat.player));
  }
  if (now == controllers_) return;
  controllers_ = std::move(now);
  controllerChanges_.announce();
}

ControllerInfo GamepadMonitor::makeInfo(int id, std::optional<int> player) const {
  GamepadFacts facts = backend_->facts(id);
  const std::optional<std::string> name = ControllerNames::shown(facts.vendorName);
  ControllerInfo info;
  info.id = id;
  info.name = name ? *name : localized("Controller");
  info.kind = ControllerKinds::detect(facts.productCategory, name);
  info.player = player;
  info.battery = ControllerBattery::make(facts.batteryLevel, facts.charge, facts.batteryBand);
  info.canRumble = facts.canRumble;
  return info;
}

void GamepadMonitor::assignPlayerIndices() {
  for (const ControllerRoster::Seat& seat : roster_.seats) {
    if (!listed(seat.id)) continue;
    // Players count from 1 and indices from 0: player 2 gets index 1, and a seat without a player
    // gets -1. The index is written only when it differs.
    int wanted = seat.player ? *seat.player - 1 : GamepadBackend::unsetPlayerIndex;
    if (backend_->playerIndex(seat.id) != wanted) backend_->setPlayerIndex(seat.id, wanted);
  }
}

// The timers must already report the app as active when this is called, or updatePump leaves the
// pump off unless a settle window is open.
void GamepadMonitor::appBecameActive() {
  if (!started_ || !backend_) return;
  // What the pads sent while the app was behind is stale: it keeps the held d-pad buttons
  // and the connections right, and reaches no one.
  for (const GamepadEvent& event : backend_->poll()) handleEvent(event, false);
  assignPlayerIndices();
  publishControllers();
  updatePump();
}

void GamepadMonitor::appBecameInactive() {
  if (!started_ || !backend_) return;
  // A direction held while the app goes behind would otherwise keep repeating, as its release is
  // not acted on there.
  resetDirections();
  updatePump();
}

void GamepadMonitor::bindCurrent() {
  // Also catches a current id whose pad is no longer listed. Directions are reset, since no
  // release will come from that pad.
  if (!current_ || !listed(*current_)) {
    current_.reset();
    connected_.reset();
    connectedChanges_.announce();
    resetDirections();
    return;
  }
  GamepadFacts facts = backend_->facts(*current_);
  auto glyph = [](const std::optional<std::string>& name, const char* fallback) {
    return CouchGlyph{std::nullopt, name ? *name : std::string(fallback)};
  };
  const std::optional<std::string> name = ControllerNames::shown(facts.vendorName);
  GamepadInfo info{name ? *name : std::string("Controller"),
                   CouchGlyphs{glyph(facts.nameA, "A"), glyph(facts.nameB, "B"),
                               glyph(facts.nameY, "Y"), glyph(facts.nameMenu, "Menu")}};
  if (connected_ == info) return;
  connected_ = std::move(info);
  connectedChanges_.announce();
}

void GamepadMonitor::handleDirection(bool fromDpad, float x, float y) {
  if (isTesting()) {
    resetDirections();
    return;
  }
  // Each source keeps its own direction, and the d-pad wins. With the stick up and the d-pad right
  // the result is right; letting go of the d-pad falls back to up.
  std::optional<CouchDirection>& source = fromDpad ? dpad_ : stick_;
  source = CouchDirections::fromReading(x, y, source);
  std::optional<CouchDirection> effective = dpad_ ? dpad_ : stick_;
  send(repeater_.press(effective, timers_->uptime()));
  if (!effective) {
    timer_.reset();
  } else if (!timer_) {
    // The timer runs only while a direction is held. It merely asks; the repeater decides from the
    // time whether an input is due.
    timer_ = timers_->repeat(repeatPeriod, [this] { send(repeater_.tick(timers_->uptime())); });
  }
}

void GamepadMonitor::resetDirections() {
  stick_.reset();
  dpad_.reset();
  // The returned inputs are dropped on purpose: a reset clears the repeater and sends nothing.
  repeater_.press(std::nullopt, timers_->uptime());
  timer_.reset();
}

// Receivers are held weakly, as in Announcer, so the returned token has to be kept.
GamepadMonitor::InputToken GamepadMonitor::subscribe(
    std::function<void(const CouchInput&)> receiver) {
  auto token = std::make_shared<std::function<void(const CouchInput&)>>(std::move(receiver));
  receivers_.push_back(token);
  return token;
}

void GamepadMonitor::send(const std::vector<CouchInput>& inputs) {
  for (const CouchInput& input : inputs) {
    std::erase_if(receivers_, [](const auto& receiver) { return receiver.expired(); });
    // Copied afresh for each input, so a receiver that subscribes during the first input already
    // gets the second, and the list may change while it is walked.
    auto now = receivers_;
    for (const auto& weak : now) {
      if (auto receiver = weak.lock()) (*receiver)(input);
    }
  }
}

ControllerState GamepadMonitor::snapshot(int id) const {
  ControllerState raw = backend_->state(id);
  ControllerLayout has = backend_->layout(id);
  ControllerState state;
  // Controls the layout lacks are dropped, so the test never shows a press it has no place for.
  // The rounding below hides jitter: 0.501 and 0.504 compare equal, and the feed stays quiet.
  for (ControllerControl control : raw.pressed) {
    if (has.has(control)) state.pressed.insert(control);
  }
  state.leftTrigger = roundedToHundredths(raw.leftTrigger);
  state.rightTrigger = roundedToHundredths(raw.rightTrigger);
  state.leftStick = raw.leftStick.rounded();
  state.rightStick = raw.rightStick.rounded();
  return state;
}

void GamepadMonitor::startTest(int id) {
  stopTest();
  testedID_ = id;
  // Stops a direction still held from repeating into the app during the test.
  resetDirections();
  if (!backend_ || !listed(id)) {
    test_.set(std::nullopt, ControllerState::neutral(), false);
    return;
  }
  ControllerLayout layout = backend_->layout(id);
  ControllerState state = snapshot(id);
  test_.set(std::move(layout), std::move(state), true);
}

void GamepadMonitor::stopTest() {
  testedID_.reset();
  // Destroying the timer cancels a second rumble that has not begun yet.
  rumbleStep_.reset();
  test_.set(std::nullopt, ControllerState::neutral(), true);
}

bool GamepadMonitor::rumbleTest() {
  if (!testedID_ || !listed(*testedID_)) return false;
  int id = *testedID_;
  if (!backend_->facts(id).canRumble) return false;
  if (!backend_->rumble(id, TestRumble::knock.low, TestRumble::knock.high,
                        TestRumble::knock.seconds)) {
    return false;
  }
  // The second rumble follows after a delay without blocking. Storing the timer replaces an
  // earlier one, so calling again in that time drops the earlier call's second rumble.
  rumbleStep_ = timers_->once(TestRumble::buzz.delay, [this, id] {
    // Checked again because the test may have ended, moved to another pad or lost its pad during
    // the delay.
    if (testedID_ == id && listed(id)) {
      backend_->rumble(id, TestRumble::buzz.low, TestRumble::buzz.high, TestRumble::buzz.seconds);
    }
  });
  return true;
}

}  // namespace ombrel
