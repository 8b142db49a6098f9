// Installer file names and the bottle each one is run in: the known launchers' installers get
// their launcher's own bottle, everything else the games bottle.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ombrel::testing {

inline const std::vector<std::pair<std::string, std::string>>& installerBottleCases() {
  static const std::vector<std::pair<std::string, std::string>> cases = {
      {"EpicInstaller-15.17.1.msi", "launcher-epic"},
      {"EpicInstaller-15.17.1.exe", "games"},
      {"GOG_Galaxy_2.0.exe", "launcher-gog-galaxy"},
      {"gog_galaxy_2.0.EXE", "launcher-gog-galaxy"},
      {"setup_gog_galaxy_2.0.exe", "games"},
      {"itch-setup.exe", "launcher-itch"},
      {"RockstarGamesLauncher.exe", "launcher-rockstar"},
      {"EAappInstaller.exe", "launcher-ea"},
      {"UbisoftConnectInstaller.exe", "launcher-ubisoft"},
      {"Setup.exe", "games"},
  };
  return cases;
}

}  // namespace ombrel::testing
