// Steam's app manifests and library list over the key-values reader: any bytes give a
// manifest that keeps its rules or none, and a library list in a bottle reads without a
// crash, Steam's own folder always first.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/kv.h"
#include "stores/steam_libraries.h"
#include "stores/steam_manifest.h"

namespace {

namespace fs = std::filesystem;

// One bottle for the whole run, its library list rewritten for each input.
const fs::path& bottle() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "steam-files-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path made = pattern;
    fs::create_directories(made / "drive_c/Program Files (x86)/Steam/steamapps");
    fs::create_directories(made / "drive_c/Library");
    fs::create_directories(made / "dosdevices");
    fs::create_directory_symlink("../drive_c", made / "dosdevices/c:");
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto tree = KeyValues::parse(text)) {
    if (auto manifest = SteamDiscovery::Manifest::parse(*tree)) {
      if (manifest->appID <= 0) std::abort();
      if (manifest->installDir && !SteamDiscovery::isPlainFolderName(*manifest->installDir)) {
        std::abort();
      }
      (void)manifest->isUpdating();
      (void)manifest->isFullyInstalled();
    }
  }

  {
    std::ofstream list(bottle() / "drive_c/Program Files (x86)/Steam/steamapps/libraryfolders.vdf",
                       std::ios::binary | std::ios::trunc);
    list.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const auto libraries = SteamDiscovery::readLibraries(bottle());
  if (libraries.empty() || libraries.front().windowsPath != "C:\\Program Files (x86)\\Steam") {
    std::abort();
  }
  for (const auto& library : libraries) {
    (void)library.displayName();
    (void)library.problem();
  }
  (void)SteamDiscovery::unpluggedLibraryNames(libraries);
  return 0;
}
