// Requests to show a place in another window: a settings row, a game's setting or a help
// topic, each with a serial that tells a new request from one already shown.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "model/view/issue.h"
#include "model/view/setting_link.h"

namespace ombrel {

struct NavigationRequest {
  struct Setting {
    SettingLink link;
    bool operator==(const Setting&) const = default;
  };
  struct Help {
    std::optional<std::string> topic;
    std::optional<std::string> query;
    bool operator==(const Help&) const = default;
  };
  using Target = std::variant<Setting, Help>;

  Target target;
  long long serial = 0;
  bool operator==(const NavigationRequest&) const = default;
};

struct HelpAction {
  struct RecoveryAction {
    Recovery recovery;
    bool operator==(const RecoveryAction&) const = default;
  };
  struct Setting {
    SettingLink link;
    bool operator==(const Setting&) const = default;
  };
  struct ExportDiagnostics {
    bool operator==(const ExportDiagnostics&) const = default;
  };
  std::variant<RecoveryAction, Setting, ExportDiagnostics> value;
  bool operator==(const HelpAction&) const = default;
};

}  // namespace ombrel
