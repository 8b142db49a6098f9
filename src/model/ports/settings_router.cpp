#include "model/ports/settings_router.h"

#include <string_view>
#include <utility>

namespace ombrel {

std::optional<SettingsPane> SettingsRouterStandIn::paneFor(const SettingsRow& row) const {
  static constexpr std::array<std::pair<std::string_view, SettingsPane>, 10> places{{
      {"notifications", SettingsPane::general},
      {"readyCheck", SettingsPane::general},
      {"battlenetRegions", SettingsPane::games},
      {"proxyAutoDetect", SettingsPane::games},
      {"scanCrossOver", SettingsPane::games},
      {"storage", SettingsPane::games},
      {"graphics", SettingsPane::graphics},
      {"shaders", SettingsPane::shaders},
      {"engine", SettingsPane::engine},
      {"debugLogging", SettingsPane::support},
  }};
  for (const auto& [id, pane] : places)
    if (id == row.id) return pane;
  return std::nullopt;
}

}  // namespace ombrel
