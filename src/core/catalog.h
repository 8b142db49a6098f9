// The tuning catalog as a whole: the profiles in force, lookup by id, the main profiles,
// the consistency check every catalog file must pass, and an export as one JSON document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tuning_profile.h"

namespace ombrel::Catalog {

using Profiles = std::shared_ptr<const std::vector<TuningProfile>>;

// Where the profiles in force come from. The catalog store, which chooses between the app's
// own catalog file and a newer feed pack, sets it; until then the app's own file is read
// once.
using Provider = std::function<Profiles()>;

// The profiles in force, in catalog order; never null.
Profiles profiles();

// The first profile whose id equals `id` exactly (letter case counts).
std::optional<TuningProfile> profile(std::string_view id);

// The profiles in force that are no variant, in catalog order.
std::vector<TuningProfile> primaryProfiles();

// Replaces the provider; nullptr restores the default.
void setProvider(Provider provider);

// The app's own catalog file: catalog/profiles.json in the resource folder, or nullopt when
// the app has none.
std::optional<std::filesystem::path> bundledFile();

// The app's own catalog file read with English texts; empty when the file is missing or
// refused.
Profiles bundledProfiles();

// The problems of a list of profiles in the order found, each naming the profile at fault;
// empty when the catalog is sound. Repeated ids, numbers, Steam app ids and programs;
// variants without their main profile or that differ from it wrongly; programs that can't
// go into a Wine list or a dxmt.conf section; launchers listed as processes.
std::vector<std::string> validate(const std::vector<TuningProfile>& profiles);

struct ExportedGame {
  struct LastTested {
    std::string date;
    std::string ombrelVersion;
    std::string engine;

    bool operator==(const LastTested&) const = default;
  };

  std::string id;
  std::int64_t number = 0;
  std::string title;
  std::optional<std::string> store;  // the home store's raw value
  std::string support;
  std::optional<std::int64_t> steamAppID;
  std::vector<std::string> exeNames;
  std::optional<std::string> installCheck;
  std::optional<std::string> launchExe;
  std::vector<std::string> launchArguments;
  std::string online;
  std::optional<std::string> antiCheat;
  std::string note;
  std::optional<std::string> caveat;
  std::int64_t minimumMemoryGB = 0;
  bool rawMouse = false;
  bool hideDX12 = false;
  std::vector<std::string> searchTerms;
  std::optional<LastTested> lastTested;

  ExportedGame() = default;
  explicit ExportedGame(const TuningProfile& profile);

  bool operator==(const ExportedGame&) const = default;
};

struct Export {
  std::int64_t schema = 1;
  std::vector<ExportedGame> games;

  bool operator==(const Export&) const = default;
};

// One exported game per profile, variants included, in list order.
Export makeExport(const std::vector<TuningProfile>& profiles);

// The export as pretty-printed JSON with sorted keys and "/" left unescaped. Throws only
// the JSON writer's own error.
std::string exportJSON(const std::vector<TuningProfile>& profiles);

// Absent optional values are left out; lists and flags are always written.
void to_json(nlohmann::json& json, const ExportedGame::LastTested& lastTested);
void to_json(nlohmann::json& json, const ExportedGame& game);
void to_json(nlohmann::json& json, const Export& record);

}  // namespace ombrel::Catalog
