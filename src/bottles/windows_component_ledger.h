// Which Microsoft redistributables were installed for which game: "components.json" in the
// data root, written after every successful install. The run-changes report reads a game's
// entries; diagnostics names the file.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/json_store.h"

namespace ombrel {

struct WindowsComponent;

struct WindowsComponentLedger {
  struct Entry {
    // The component id's raw value, e.g. "vc2015-2022".
    std::string component;
    // Its display name at the time of the install.
    std::string name;
    // The bottle id it went into.
    std::string bottle;
    // UTC without fractions: "2026-03-01T18:04:09Z".
    std::string installedAt;

    bool operator==(const Entry&) const = default;
  };

  // The ledger file in the data root (written out in store(), where the name is checked).
  static constexpr std::string_view fileName = "components.json";

  // Game id to the components installed for it, oldest first.
  std::map<std::string, std::vector<Entry>> games;

  // The store of the file in the data root.
  static JSONStore store();

  // Empty when the game has none.
  std::vector<Entry> entries(std::string_view game) const;

  // Drops the game's earlier entry of the component and appends a new one last; other games'
  // entries stay as they are.
  void record(const WindowsComponent& component, const std::string& game, const std::string& bottle,
              const Date& at);

  // {"games": {game: [{"bottle", "component", "installedAt", "name"}]}}.
  static nlohmann::json encode(const WindowsComponentLedger& ledger);
  // Forgiving at the top, strict inside: anything but that form reads as the empty ledger.
  // Never throws.
  static WindowsComponentLedger decode(const nlohmann::json& json);

  // The install time's text.
  static std::string timestamp(const Date& at);

  bool operator==(const WindowsComponentLedger&) const = default;
};

}  // namespace ombrel
