/*
 * Recognises launcher installers by file name and picks the bottle they belong in. The table in
 * all() is searched in order by forInstaller, which returns a copy of the first match, and
 * bottle() turns that launcher's slug into a bottle id. An installer that matches no entry goes to
 * the shared games bottle.
 */
#include "core/known_launcher.h"

#include "base/hashing.h"
#include "base/unicode.h"

namespace ombrel::AddGame {

const std::vector<KnownLauncher>& KnownLauncher::all() {
  // The slug becomes part of the bottle id, so changing one points that launcher at a different
  // bottle.
  static const std::vector<KnownLauncher> launchers = {
      {"epic", "Epic Games Launcher", "EpicInstaller", "msi"},
      {"ea", "EA app", "EAappInstaller", "exe"},
      {"ubisoft", "Ubisoft Connect", "UbisoftConnectInstaller", "exe"},
      {"gog-galaxy", "GOG Galaxy", "GOG_Galaxy", "exe"},
      {"rockstar", "Rockstar Games Launcher", "RockstarGamesLauncher", "exe"},
      {"itch", "itch", "itch-setup", "exe"},
  };
  return launchers;
}

std::optional<KnownLauncher> KnownLauncher::forInstaller(const std::filesystem::path& installer) {
  const std::string name = Unicode::lowercased(installer.filename().string());
  for (const KnownLauncher& launcher : all()) {
    // Whatever stands between prefix and extension is ignored: "EpicInstaller-15.msi" matches and
    // leads to "launcher-epic", while "EpicInstaller-15.exe" doesn't.
    if (name.starts_with(Unicode::lowercased(launcher.prefix)) &&
        name.ends_with("." + Unicode::lowercased(launcher.fileExtension))) {
      return launcher;
    }
  }
  return std::nullopt;
}

BottleID bottle(const std::filesystem::path& installer) {
  if (std::optional<KnownLauncher> launcher = KnownLauncher::forInstaller(installer)) {
    if (std::optional<BottleID> own = launcher->bottle()) return *own;
  }
  return BottleID::games();
}

}  // namespace ombrel::AddGame

std::size_t std::hash<ombrel::AddGame::KnownLauncher>::operator()(
    const ombrel::AddGame::KnownLauncher& launcher) const noexcept {
  return ombrel::hashing::all(launcher.slug, launcher.name, launcher.prefix,
                              launcher.fileExtension);
}
