// Couch mode's five kinds of input, and the timing between raw sticks and the couch reducer:
// the direction rule with its hysteresis, key repeat of a held direction and the settle
// window after the run question closes. Every time is passed in, in seconds of one
// monotonic clock.
#pragma once

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace ombrel {

enum class CouchDirection { up, down, left, right };

namespace CouchDirections {
inline constexpr std::array<CouchDirection, 4> allCases{CouchDirection::up, CouchDirection::down,
                                                        CouchDirection::left,
                                                        CouchDirection::right};
inline constexpr float pressThreshold = 0.5f;
inline constexpr float holdThreshold = 0.35f;
// The direction a stick or pad (x to the right, y upwards) holds now, given the one the same
// source held before: a direction starts at 0.5 and stays held down to 0.35.
std::optional<CouchDirection> fromReading(float x, float y, std::optional<CouchDirection> held);
}  // namespace CouchDirections

struct CouchInput {
  struct Move {
    CouchDirection direction;
    bool operator==(const Move&) const = default;
  };
  struct Primary {
    bool operator==(const Primary&) const = default;
  };
  struct Back {
    bool operator==(const Back&) const = default;
  };
  struct Settings {
    bool operator==(const Settings&) const = default;
  };
  struct Menu {
    bool operator==(const Menu&) const = default;
  };
  std::variant<Move, Primary, Back, Settings, Menu> value{Primary{}};

  static CouchInput move(CouchDirection direction) { return {Move{direction}}; }
  static CouchInput primary() { return {Primary{}}; }
  static CouchInput back() { return {Back{}}; }
  static CouchInput settings() { return {Settings{}}; }
  static CouchInput menu() { return {Menu{}}; }

  bool isMove() const { return std::holds_alternative<Move>(value); }
  std::optional<CouchDirection> direction() const {
    if (const auto* move = std::get_if<Move>(&value)) return move->direction;
    return std::nullopt;
  }

  bool operator==(const CouchInput&) const = default;
};

// One move at once for a newly held direction, then a move every `interval` once `delay`
// has passed, like keyboard auto-repeat.
struct CouchInputRepeater {
  static constexpr double delay = 0.4;
  static constexpr double interval = 0.12;

  std::optional<CouchDirection> held;
  double next = 0;

  std::vector<CouchInput> press(std::optional<CouchDirection> direction, double now);
  std::vector<CouchInput> tick(double now);

  bool operator==(const CouchInputRepeater&) const = default;
};

namespace CouchSettle {
inline constexpr double window = 0.6;
// True from the card's close for 0.6 seconds.
bool isSettling(std::optional<double> since, double now);
}  // namespace CouchSettle

}  // namespace ombrel
