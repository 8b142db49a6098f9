/*
 * Turns a settings link into the text of the button that follows it. A row is first mapped to its
 * pane and the pane to a title, so rows that share a pane share one title: storage gives "games",
 * then "Settings › Games".
 */
#include "model/view/setting_link.h"

#include "core/localizer.h"

namespace ombrel {

namespace settingsRow {

std::string_view paneID(SettingsRow row) {
  switch (row) {
    case SettingsRow::proxyAutoDetect:
    case SettingsRow::scanCrossOver:
    case SettingsRow::battlenetRegions:
    case SettingsRow::storage:
      return "games";
    case SettingsRow::readyCheck:
    case SettingsRow::notifications:
      return "general";
    case SettingsRow::graphics:
      return "graphics";
    case SettingsRow::shaders:
      return "shaders";
    case SettingsRow::engine:
      return "engine";
    case SettingsRow::debugLogging:
      return "support";
  }
  return "general";
}

std::string paneTitle(SettingsRow row) {
  // The comparisons below rely on the exact ids paneID returns; an id changed there but not here
  // would fall through to the General title.
  const std::string_view pane = paneID(row);
  if (pane == "games") return localized("Settings › Games");
  if (pane == "graphics") return localized("Settings › Game Defaults");
  if (pane == "shaders") return localized("Settings › Shaders");
  if (pane == "engine") return localized("Settings › Engine");
  if (pane == "support") return localized("Settings › Support");
  return localized("Settings › General");
}

}  // namespace settingsRow

std::string SettingLink::openTitle() const {
  // get_if yields null when the link holds a Game, which gets the fixed title below whatever its
  // gameID or key.
  if (const auto* settings = std::get_if<Settings>(&value))
    return localized("Open %@", "A Settings pane: Open Settings › Games",
                     {settingsRow::paneTitle(settings->row)});
  return localized("Open Game Settings");
}

}  // namespace ombrel
