/*
 * Gives a palette action its text identity and its hash. text() writes the kind's name and, in
 * parentheses, the values that kind uses, while the hash takes in every field, as equality does.
 * Two actions that differ only in a field their kind ignores therefore share a text without being
 * equal.
 */
#include "model/palette_action.h"

#include "base/hashing.h"

namespace ombrel {

namespace {

// Quoted with its quotes and backslashes escaped, so two different ids never write alike.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A missing value is written bare and a present one in quotes, so an id spelled none comes out as
// "none" and cannot pass for an absent one.
std::string optionalText(const std::optional<std::string>& text) {
  return text ? quoted(*text) : std::string("none");
}

}  // namespace

std::string PaletteAction::text() const {
  using K = Kind;
  std::string values;
  switch (kind) {
    case K::play:
    case K::gameSettings:
    case K::favorite:
    case K::addToCollection:
    case K::addToApplications:
    case K::removeFromApplications:
    case K::performanceSummary:
    case K::showScreenshots:
    case K::showInFinder:
    case K::reportHowItRuns:
    case K::tryAnyway:
    case K::stop:
    case K::remove:
    case K::backUpSaves:
      values = "gameID: " + optionalText(gameID);
      break;
    case K::settings:
      values = pane ? std::string(rawValue(*pane)) : std::string("none");
      break;
    case K::settingRow:
      values = setting ? std::string(rawValue(*setting)) : std::string("none");
      break;
    case K::gameSetting:
      values = "gameID: " + optionalText(gameID) +
               ", key: " + (key ? std::string(rawValue(*key)) : std::string("none"));
      break;
    case K::testController:
      values = "id: " + (controllerID ? std::to_string(*controllerID) : std::string("none"));
      break;
    case K::openStore:
      values = store ? std::string(rawValue(*store)) : std::string("none");
      break;
    // Kinds without values leave the string empty and get no parentheses. A new kind that carries
    // a value needs a branch above, or rows differing only in that value would share one text.
    default:
      break;
  }
  std::string out(rawValue(kind));
  if (!values.empty()) out += "(" + values + ")";
  return out;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::PaletteAction>::operator()(
    const ombrel::PaletteAction& action) const noexcept {
  return ombrel::hashing::all(action.kind, action.gameID, action.pane, action.setting, action.key,
                              action.store, action.controllerID);
}
