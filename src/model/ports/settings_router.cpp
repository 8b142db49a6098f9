/*
 * Looks up the row's pane id among the raw texts of EnumText<SettingsPane>.
 */
#include "model/ports/settings_router.h"

namespace ombrel {

std::optional<SettingsPane> LiveSettingsRouter::paneFor(const SettingsRow& row) const {
  return enumFromRaw<SettingsPane>(settingsRow::paneID(row)).value_or(SettingsPane::general);
}

}  // namespace ombrel
