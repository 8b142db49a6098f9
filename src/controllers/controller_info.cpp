/*
 * Turns what is known of the connected controllers into the words the player sees or hears. Free
 * text from the device is reduced to a kind and a cleaned name, and a raw battery level is checked
 * before it becomes a battery. The roster hands out player numbers by controller id. The labels
 * build on one another, from name to seat to battery, and each falls back to a simpler one when a
 * part is missing. Notices come from comparing two lists of controllers by id.
 */
#include "controllers/controller_info.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/unicode.h"
#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

// The search is case-sensitive, so the text must be lower-cased beforehand, as detect() does.
bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

std::string number(long long value) { return std::to_string(value); }

}  // namespace

namespace ControllerKinds {

std::string_view rawValue(ControllerKind kind) {
  switch (kind) {
    case ControllerKind::xbox: return "xbox";
    case ControllerKind::playstation: return "playstation";
    case ControllerKind::nintendoSwitch: return "nintendoSwitch";
    case ControllerKind::other: return "other";
  }
  return "other";
}

// Searches through rawValue(), so both directions share one spelling. The match is exact, and
// unknown text gives none, not the kind "other".
std::optional<ControllerKind> fromRaw(std::string_view raw) {
  for (ControllerKind kind : allCases) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

// A missing part adds neither text nor a space. With the category "DualSense" and no vendor, the
// joined text is "dualsense" and the result is playstation; with both missing it is empty and
// falls through to other.
ControllerKind detect(const std::optional<std::string>& productCategory,
                      const std::optional<std::string>& vendorName) {
  std::string joined;
  for (const auto* part : {&productCategory, &vendorName}) {
    if (!*part) continue;
    if (!joined.empty()) joined += ' ';
    joined += Unicode::lowercased(**part);
  }
  if (joined.find("xbox") != std::string::npos) return ControllerKind::xbox;
  if (containsAny(joined, {"dualsense", "dualshock", "playstation", "ps4", "ps5"})) {
    return ControllerKind::playstation;
  }
  if (containsAny(joined, {"switch", "joy-con", "pro controller"})) {
    return ControllerKind::nintendoSwitch;
  }
  return ControllerKind::other;
}

// The phrase starts with a capital article because homeButtonNote() opens its sentence with it.
std::string homeButtonName(ControllerKind kind) {
  switch (kind) {
    case ControllerKind::xbox: return localized("The Xbox button");
    case ControllerKind::playstation: return localized("The PS button");
    case ControllerKind::nintendoSwitch:
    case ControllerKind::other: return localized("The Home button");
  }
  return localized("The Home button");
}

}  // namespace ControllerKinds

std::optional<ControllerBattery> ControllerBattery::make(std::optional<double> level,
                                                         Charge charge, std::optional<Band> band) {
  // The check comes before the clamp, since a NaN would pass through the clamp's comparisons
  // unchanged and an infinite level would read as 100%.
  if (!level || !std::isfinite(*level)) return std::nullopt;
  // Zero counts only with a known charge: 0 while discharging is an empty battery, while 0 with an
  // unknown charge gives none and so raises no low warning. A level of 1.2 is kept as 1.
  if (*level <= 0 && charge == Charge::unknown) return std::nullopt;
  return ControllerBattery{std::clamp(*level, 0.0, 1.0), charge, band};
}

// Rounds to the nearest whole percent, while the low-battery tests use the unrounded level. A
// level of 0.154 shows as 15% and still isn't low, as it lies above 0.15.
int ControllerBattery::percent() const { return static_cast<int>(std::round(level * 100)); }

// The charge decides first, then the band, and the level only without a band. A medium band with a
// level of 0.1 is therefore not low.
bool ControllerBattery::isLow() const {
  if (charge == Charge::charging || charge == Charge::full) return false;
  if (band) return *band == Band::empty || *band == Band::low;
  return level <= lowLevel;
}

namespace {

std::string bandWord(ControllerBattery::Band band) {
  using Band = ControllerBattery::Band;
  switch (band) {
    case Band::empty: return localized("empty", "A controller battery's band");
    case Band::low: return localized("low", "A controller battery's band");
    case Band::medium: return localized("medium", "A controller battery's band");
    case Band::full: return localized("full", "A controller battery's band");
  }
  return {};
}

}  // namespace

// The form for use inside a label. Unlike text(), it doesn't mark a low level: 0.1 while
// discharging, without a band, gives "10%" here and "Battery low, 10%" there.
std::string ControllerBattery::shortText() const {
  if (band && charge != Charge::charging && charge != Charge::full) {
    return localized("battery %@", "A controller battery's band, as in battery low",
                     {bandWord(*band)});
  }
  switch (charge) {
    case Charge::full: return localized("charged", "A full controller battery");
    case Charge::charging:
      return localized("%@%, charging", "A charging controller battery", {number(percent())});
    default: return localized("%@%", "A controller battery's level", {number(percent())});
  }
}

std::string ControllerBattery::text() const {
  if (band && charge != Charge::charging && charge != Charge::full) {
    return localized("Battery %@", "A controller battery's band, as in Battery low",
                     {bandWord(*band)});
  }
  switch (charge) {
    case Charge::full: return localized("Fully charged");
    case Charge::charging: return localized("Charging, %@%", {}, {number(percent())});
    default:
      // A charging or full battery and one with a band have been handled by now, so this test
      // agrees with isLow().
      if (level <= lowLevel) return localized("Battery low, %@%", {}, {number(percent())});
      return localized("Battery %@%", {}, {number(percent())});
  }
}

// Follows the same branches as text(), but in lower case, because voiceOverLabel() puts it after
// the controller's name. A change to the cases of one belongs in the other as well.
std::string ControllerBattery::spokenText() const {
  if (band && charge != Charge::charging && charge != Charge::full) {
    return localized("battery %@", "A controller battery's band, as in battery low",
                     {bandWord(*band)});
  }
  switch (charge) {
    case Charge::full: return localized("fully charged");
    case Charge::charging: return localized("charging, %@%", {}, {number(percent())});
    default:
      if (level <= lowLevel) return localized("battery low, %@%", {}, {number(percent())});
      return localized("battery %@%", {}, {number(percent())});
  }
}

std::optional<std::string> ControllerInfo::playerTag() const {
  if (!player) return std::nullopt;
  return localized("%@P", "A player number, as in 1P", {number(*player)});
}

std::string ControllerInfo::seatLabel() const {
  if (!player) return name;
  return localized("%@P %@", "A player number and a controller's name", {number(*player), name});
}

std::string ControllerInfo::labelWithBattery() const {
  if (!battery) return seatLabel();
  return localized("%@, %@", "A controller and its battery", {seatLabel(), battery->shortText()});
}

// Without a player number there is no tag to show, so the label with the name takes over. Past
// that check playerTag() has a value, which the dereferences below rely on. Player 2 at 0.8,
// discharging and without a band, gives "2P, 80%".
std::string ControllerInfo::tagWithBattery() const {
  if (!player) return labelWithBattery();
  if (!battery) return *playerTag();
  return localized("%@, %@", "A player tag and its battery", {*playerTag(), battery->shortText()});
}

std::string ControllerInfo::spokenName() const {
  if (!player) return name;
  return localized("Player %@, %@", {}, {number(*player), name});
}

// Built from the spoken parts, so player 2 is read as "Player 2" instead of "2P", followed by the
// name and the battery.
std::string ControllerInfo::voiceOverLabel() const {
  if (!battery) return spokenName();
  return localized("%@, %@", "A controller and its battery, for VoiceOver",
                   {spokenName(), battery->spokenText()});
}

std::string ControllerInfo::noRumbleReason() const { return ControllerCopy::noRumble(kind); }

namespace ControllerNames {

namespace {

// The marks that turn the direction of the text around them (Bidi_Control).
bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::optional<std::string> shown(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string kept;
  for (char32_t c : Unicode::scalars(*raw)) {
    // Removed before trimming, because such a character at the edge would shield the spaces behind
    // it. A direction mark left open in a name could also turn the text that follows the name in a
    // sentence.
    if (!Unicode::isControl(c) && !isBidiControl(c)) Unicode::appendScalar(kept, c);
  }
  std::u32string trimmed = Unicode::scalars(Unicode::trimmedWhitespace(kept));
  // The cut is made on whole code points, so it can't split a UTF-8 sequence. It can leave a space
  // at the new end, hence the second trim below.
  if (trimmed.size() > maxCharacters) trimmed.resize(maxCharacters);
  std::string out;
  for (char32_t c : trimmed) Unicode::appendScalar(out, c);
  out = Unicode::trimmedWhitespace(out);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace ControllerNames

// With ids 10 and 11 seated as players 1 and 2, an update to {11, 12} removes 10, leaves 11 as
// player 2 and gives 12 the number 1.
void ControllerRoster::update(const std::vector<int>& connected) {
  std::set<int> now(connected.begin(), connected.end());
  // Departed controllers go first, so that their numbers are free for those arriving in the same
  // update.
  std::erase_if(seats, [&](const Seat& seat) { return !now.contains(seat.id); });
  for (int id : connected) {
    // A seated controller is left as it is, even one without a number when a number has become
    // free. This also passes over an id listed twice.
    if (std::any_of(seats.begin(), seats.end(), [&](const Seat& s) { return s.id == id; })) {
      continue;
    }
    // Collected anew for each newcomer, since the one before it may just have taken a number. The
    // lowest free number wins.
    std::set<int> taken;
    for (const Seat& seat : seats) {
      if (seat.player) taken.insert(*seat.player);
    }
    std::optional<int> player;
    for (int n = 1; n <= maxPlayers; ++n) {
      if (!taken.contains(n)) {
        player = n;
        break;
      }
    }
    seats.push_back({id, player});
  }
}

// None means either that the controller has no number or that the id isn't seated.
std::optional<int> ControllerRoster::player(int id) const {
  for (const Seat& seat : seats) {
    if (seat.id == id) return seat.player;
  }
  return std::nullopt;
}

namespace ControllerCopy {

// Only ids are compared, so a new battery level or name gives no notice. One notice is returned at
// most, and an arrival takes precedence over a departure in the same change.
std::optional<std::string> change(const std::vector<ControllerInfo>& from,
                                  const std::vector<ControllerInfo>& to) {
  auto has = [](const std::vector<ControllerInfo>& list, int id) {
    return std::any_of(list.begin(), list.end(), [&](const ControllerInfo& c) { return c.id == id; });
  };
  const ControllerInfo* added = nullptr;
  for (const ControllerInfo& controller : to) {
    // There is no break, so of several arrivals the last in the list is named.
    if (!has(from, controller.id)) added = &controller;
  }
  if (added) {
    // The number is left out when the newcomer is the only controller, or when it has none.
    if (to.size() == 1 || !added->player) {
      return localized("%@ connected.", "A controller's name", {added->name});
    }
    return localized("%@ connected as player %@.", "A controller's name and its player number",
                     {added->name, number(*added->player)});
  }
  for (const ControllerInfo& controller : from) {
    if (has(to, controller.id)) continue;
    // With no controller left, the notice points to the keyboard instead of naming the one that
    // went. Otherwise the first departed controller in the old list is named.
    if (to.empty()) return localized("Controller disconnected. The arrow keys still work.");
    return localized("%@ disconnected.", "A controller's name", {controller.name});
  }
  return std::nullopt;
}

std::string rumbleFailed() {
  return localized("The rumble didn’t start. Try again, or connect the controller again.");
}

std::string testDisconnected(const std::string& name) {
  return localized("%@ disconnected. Connect it again, then choose Test… once more.",
                   "A controller's name", {name});
}

std::string homeButtonNote(ControllerKind kind) {
  return localized(
      "%@ reaches games like any other button, unless Steam is open and keeps it for "
      "its own menu.",
      "The name of a controller's home button", {ControllerKinds::homeButtonName(kind)});
}

std::string noRumble(ControllerKind kind) {
  std::string first = localized("This controller can’t rumble through Linux here.");
  if (kind != ControllerKind::xbox) return first;
  return Phrase::joinSentences(
      {first, localized("Xbox controllers rumble over a USB cable; over Bluetooth, only where "
                        "the system’s driver allows it.")});
}

}  // namespace ControllerCopy

}  // namespace ombrel
