// What the player is told about the connected controllers: their kind, battery, player
// seat and every notice and message about them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

enum class ControllerKind { xbox, playstation, nintendoSwitch, other };

namespace ControllerKinds {
std::string_view rawValue(ControllerKind kind);
std::optional<ControllerKind> fromRaw(std::string_view raw);
inline constexpr std::array<ControllerKind, 4> allCases{
    ControllerKind::xbox, ControllerKind::playstation, ControllerKind::nintendoSwitch,
    ControllerKind::other};
// From the product category (or the family SDL names) and the vendor name, lower-cased and
// joined with a space: "xbox" first, then the PlayStation words, then the Switch words.
ControllerKind detect(const std::optional<std::string>& productCategory,
                      const std::optional<std::string>& vendorName);
// "The Xbox button", "The PS button", "The Home button".
std::string homeButtonName(ControllerKind kind);
}  // namespace ControllerKinds

struct ControllerBattery {
  enum class Charge { discharging, charging, full, unknown };
  // What a pad tells where it knows no more than a band (SDL's power levels).
  enum class Band { empty, low, medium, full };
  static constexpr double lowLevel = 0.15;

  double level = 0;  // 0…1
  Charge charge = Charge::unknown;
  // Set where the level only stands for a band: the texts then name the band, not a
  // percentage the pad never gave.
  std::optional<Band> band;

  // None for a missing or non-finite level, and for 0 or less while the charge is unknown;
  // otherwise the level clamped to 0…1.
  static std::optional<ControllerBattery> make(std::optional<double> level, Charge charge,
                                               std::optional<Band> band = std::nullopt);

  int percent() const;
  bool isLow() const;
  std::string shortText() const;
  std::string text() const;
  std::string spokenText() const;

  bool operator==(const ControllerBattery&) const = default;
};

struct ControllerInfo {
  int id = 0;
  std::string name;
  ControllerKind kind = ControllerKind::other;
  std::optional<int> player;
  std::optional<ControllerBattery> battery;
  bool canRumble = false;

  std::optional<std::string> playerTag() const;
  std::string seatLabel() const;
  std::string labelWithBattery() const;
  std::string tagWithBattery() const;
  std::string spokenName() const;
  std::string voiceOverLabel() const;
  std::string noRumbleReason() const;

  bool operator==(const ControllerInfo&) const = default;
};

namespace ControllerNames {
inline constexpr std::size_t maxCharacters = 64;
// A pad's name as the app shows it: without control or bidirectional formatting characters,
// trimmed, and cut to 64 characters, never inside one; none when nothing is left.
std::optional<std::string> shown(const std::optional<std::string>& raw);
}  // namespace ControllerNames

// Player seats: a controller keeps its number while it stays connected, a freed number goes
// to the next controller that connects, and a fifth is seated without one.
struct ControllerRoster {
  static constexpr int maxPlayers = 4;
  struct Seat {
    int id = 0;
    std::optional<int> player;
    bool operator==(const Seat&) const = default;
  };
  std::vector<Seat> seats;

  void update(const std::vector<int>& connected);
  std::optional<int> player(int id) const;

  bool operator==(const ControllerRoster&) const = default;
};

namespace ControllerCopy {
// The notice for a change of the connected controllers; none when nobody came or went.
std::optional<std::string> change(const std::vector<ControllerInfo>& from,
                                  const std::vector<ControllerInfo>& to);
std::string rumbleFailed();
std::string testDisconnected(const std::string& name);
std::string homeButtonNote(ControllerKind kind);
std::string noRumble(ControllerKind kind);
}  // namespace ControllerCopy

}  // namespace ombrel
