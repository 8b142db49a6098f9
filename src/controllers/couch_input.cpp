/*
 * Turns stick readings into a held direction, and a held direction into moves spread over time.
 * The caller keeps the held direction and passes it back in, which gives the hysteresis its
 * memory.
 */
#include "controllers/couch_input.h"

#include <cmath>

namespace ombrel {

namespace CouchDirections {

std::optional<CouchDirection> fromReading(float x, float y, std::optional<CouchDirection> held) {
  // Readings that are not numbers count as a stick at rest.
  if (!std::isfinite(x)) x = 0;
  if (!std::isfinite(y)) y = 0;
  float ax = std::fabs(x);
  float ay = std::fabs(y);
  float m = ax > ay ? ax : ay;
  std::optional<CouchDirection> fresh;
  if (m >= pressThreshold) {
    if (ay > ax) {
      fresh = y > 0 ? CouchDirection::up : CouchDirection::down;
    } else {
      fresh = x > 0 ? CouchDirection::right : CouchDirection::left;
    }
  }
  if (!held) return fresh;
  float along = 0;
  switch (*held) {
    case CouchDirection::up: along = y; break;
    case CouchDirection::down: along = -y; break;
    case CouchDirection::left: along = -x; break;
    case CouchDirection::right: along = x; break;
  }
  if (along < holdThreshold) return fresh;
  // A stronger other axis takes over at once: with up held, x 0.7 and y 0.4 give right. On an
  // exact diagonal the held direction stays.
  if (fresh && *fresh != *held && along < m) return fresh;
  return held;
}

}  // namespace CouchDirections

std::vector<CouchInput> CouchInputRepeater::press(std::optional<CouchDirection> direction,
                                                  double now) {
  if (!direction) {
    held.reset();
    return {};
  }
  if (direction == held) return {};
  held = direction;
  next = now + delay;
  return {CouchInput::move(*direction)};
}

std::vector<CouchInput> CouchInputRepeater::tick(double now) {
  if (!held || now < next) return {};
  // Counted from now, not from the missed time, so a late tick gives one move and no burst.
  next = now + interval;
  return {CouchInput::move(*held)};
}

namespace CouchSettle {
bool isSettling(std::optional<double> since, double now) {
  return since && *since <= now && now < *since + window;
}
}  // namespace CouchSettle

}  // namespace ombrel
