// Other apps' Wine prefixes made at test time for the import tests: a prefix with drive C,
// Steam games with their app manifests and folders, a Battle.net agent database, and the
// catalog profiles in force for one test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/tuning_profile.h"
#include "support/battlenet_database.h"
#include "support/test_support.h"

namespace ombrel::testing {

// Can be called again on the same prefix: existing folders are accepted and an existing drive link
// is kept.
inline void makePrefix(const std::filesystem::path& prefix) {
  std::filesystem::create_directories(prefix / "drive_c");
  std::filesystem::create_directories(prefix / "dosdevices");
  // symlink_status looks at the link itself and not its target, so a dangling link is found as
  // well. Without the check a second call would throw, because create_symlink does not replace an
  // existing name.
  if (!std::filesystem::exists(std::filesystem::symlink_status(prefix / "dosdevices/c:"))) {
    std::filesystem::create_symlink("../drive_c", prefix / "dosdevices/c:");
  }
  writeFile(prefix / "system.reg", "WINE REGISTRY Version 2\n");
}

// Only builds the path; the folders appear when a test writes into them.
inline std::filesystem::path steamapps(const std::filesystem::path& prefix) {
  return prefix / "drive_c/Program Files (x86)/Steam/steamapps";
}

// What a test can vary about one game; the defaults describe a finished install with one program.
struct SteamApp {
  std::int64_t id = 0;
  std::string name;
  std::string installDir;
  bool updating = false;
  std::string program = "Game.exe";
};

// The app's manifest and its folder with one program; the folder.
inline std::filesystem::path steamGame(const std::filesystem::path& prefix, const SteamApp& app) {
  const std::filesystem::path apps = steamapps(prefix);
  // Name and folder go into the text unescaped, so they must not contain quotes or backslashes.
  std::string text = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(app.id) + "\"\n";
  text += "\t\"name\"\t\t\"" + app.name + "\"\n";
  text += "\t\"installdir\"\t\t\"" + app.installDir + "\"\n";
  // An updating game reports 50 of 100 bytes downloaded; a finished one carries another state and
  // no byte counts.
  text += app.updating ? "\t\"StateFlags\"\t\t\"2\"\n\t\"BytesDownloaded\"\t\t\"50\"\n"
                         "\t\"BytesToDownload\"\t\t\"100\"\n"
                       : "\t\"StateFlags\"\t\t\"4\"\n";
  text += "\t\"buildid\"\t\t\"100\"\n}\n";
  writeFile(apps / ("appmanifest_" + std::to_string(app.id) + ".acf"), text);
  const std::filesystem::path folder = apps / "common" / app.installDir;
  writeFile(folder / app.program, "MZ not really a program");
  return folder;
}

// The records must already be encoded, as BattlenetDatabase::record returns them; this only joins
// them and puts the file where the agent keeps it in the prefix.
inline void battlenetDatabase(const std::filesystem::path& prefix,
                              const std::vector<std::string>& records) {
  writeFile(prefix / "drive_c/ProgramData/Battle.net/Agent/product.db",
            BattlenetDatabase::text(records));
}

// The catalog in force while the value lives.
class ScopedProfiles {
 public:
  explicit ScopedProfiles(std::vector<TuningProfile> profiles) {
    auto shared = std::make_shared<const std::vector<TuningProfile>>(std::move(profiles));
    // The lambda shares ownership of the list, so it stays valid for as long as the provider is
    // set.
    Catalog::setProvider([shared] { return shared; });
  }
  // Clears the provider and does not bring back an earlier one, so two of these should not overlap
  // in one test.
  ~ScopedProfiles() { Catalog::setProvider(nullptr); }
  // A copy would clear the provider when it is destroyed, while the first value is still in use.
  ScopedProfiles(const ScopedProfiles&) = delete;
  ScopedProfiles& operator=(const ScopedProfiles&) = delete;
};

// A profile that can be matched by one app id and, if given, by program names; fields not set here
// keep their defaults.
inline TuningProfile steamProfile(std::string id, std::string title, std::int64_t appID,
                                  std::vector<std::string> exeNames = {}) {
  TuningProfile profile;
  profile.id = std::move(id);
  profile.title = std::move(title);
  profile.home = Store::steam;
  profile.match.steamAppIDs = {appID};
  profile.match.exeNames = std::move(exeNames);
  return profile;
}

// The hint is a path from the bottle's root that begins with drive_c. Pass the China store as home
// for a game of that region, since the default is the global one.
inline TuningProfile battlenetProfile(std::string id, std::string title, std::string code,
                                      std::optional<std::string> installHint = std::nullopt,
                                      Store home = Store::battlenet) {
  TuningProfile profile;
  profile.id = std::move(id);
  profile.title = std::move(title);
  profile.home = home;
  profile.match.battlenetCodes = {std::move(code)};
  profile.match.installHint = std::move(installHint);
  return profile;
}

}  // namespace ombrel::testing
