/*
 * Keeps the list of installed components as a map from game id to entries, and turns it into JSON
 * and back. A new install passes through record(), which stamps it with timestamp() and puts it
 * last in its game's list. encode() and decode() are counterparts: the four text fields one writes
 * are the four the other demands. Saving is left to the caller, through the store that store()
 * returns.
 */
#include "bottles/windows_component_ledger.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "bottles/windows_component.h"

namespace ombrel {

JSONStore WindowsComponentLedger::store() { return JSONStore(Paths::file("components.json")); }

std::vector<WindowsComponentLedger::Entry> WindowsComponentLedger::entries(
    std::string_view game) const {
  // find() rather than operator[], which would insert an empty list and so can't be used in a
  // const method.
  auto found = games.find(std::string(game));
  return found == games.end() ? std::vector<Entry>{} : found->second;
}

void WindowsComponentLedger::record(const WindowsComponent& component, const std::string& game,
                                    const std::string& bottle, const Date& at) {
  const std::string id(rawValue(component.id));
  std::vector<Entry>& list = games[game];
  // Erasing before appending keeps one entry per component and the newest last: with A and B
  // recorded, recording A again leaves B, A.
  std::erase_if(list, [&](const Entry& entry) { return entry.component == id; });
  list.push_back({id, component.name, bottle, timestamp(at)});
}

std::string WindowsComponentLedger::timestamp(const Date& at) {
  // floor() rounds down on both sides of 1970: -0.5 becomes -1, the last second of 1969, where a
  // bare cast would give 0.
  const auto seconds = static_cast<std::time_t>(std::floor(at.unixSeconds()));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  // std::tm counts years from 1900 and months from 0, so 126 and 2 print as "2026-03".
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

nlohmann::json WindowsComponentLedger::encode(const WindowsComponentLedger& ledger) {
  // Explicitly an object, since a default json value is null, which decode() refuses: a ledger
  // without games becomes {"games": {}}.
  nlohmann::json games = nlohmann::json::object();
  for (const auto& [game, list] : ledger.games) {
    nlohmann::json entries = nlohmann::json::array();
    for (const Entry& entry : list) {
      entries.push_back({{"bottle", entry.bottle},
                         {"component", entry.component},
                         {"installedAt", entry.installedAt},
                         {"name", entry.name}});
    }
    games[game] = std::move(entries);
  }
  return {{"games", std::move(games)}};
}

WindowsComponentLedger WindowsComponentLedger::decode(const nlohmann::json& json) {
  if (!json.is_object()) return {};
  auto games = json.find("games");
  if (games == json.end() || !games->is_object()) return {};
  // Filled locally, so a bad item further on returns an empty ledger and never a half-read one.
  WindowsComponentLedger ledger;
  for (const auto& [game, list] : games->items()) {
    if (!list.is_array()) return {};
    std::vector<Entry>& entries = ledger.games[game];
    for (const nlohmann::json& item : list) {
      if (!item.is_object()) return {};
      Entry entry;
      // Each JSON key is paired with a pointer to the field it fills. All four must be present as
      // strings; other keys are ignored.
      for (auto [key, field] :
           {std::pair{"bottle", &entry.bottle}, std::pair{"component", &entry.component},
            std::pair{"installedAt", &entry.installedAt}, std::pair{"name", &entry.name}}) {
        auto value = item.find(key);
        if (value == item.end() || !value->is_string()) return {};
        *field = value->get<std::string>();
      }
      entries.push_back(std::move(entry));
    }
  }
  return ledger;
}

}  // namespace ombrel
