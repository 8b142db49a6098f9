/*
 * Writes to disk what an app started on this data root later reads: a program file, a library
 * entry that launches it, and the key for its links.
 */
#include "support/probe_game.h"

#include <fstream>

#include "core/library_file.h"
#include "library/library_store.h"

namespace ombrel::testing {

void addProbeGame(const std::filesystem::path& dataRoot, const std::string& id,
                  const std::string& title, const std::string& linkKey) {
  const std::filesystem::path folder = dataRoot / "Games" / "Probe";
  std::filesystem::create_directories(folder);
  // Only the two-byte signature that Windows executables begin with, so the file exists but holds
  // no program to run.
  std::ofstream(folder / "probe.exe") << "MZ";
  LibraryStore store(dataRoot / "library.json");
  // The entry is appended without looking for its id: a second call with the same id adds a second
  // entry.
  store.update([&](LibraryFile& file) {
    file.entries.push_back(LibraryEntry{
        .id = GameID{id},
        .title = title,
        .bottle = BottleID::games(),
        .launch =
            LaunchMethod::direct({.exe = HostPath::external((folder / "probe.exe").string())}),
        .processNames = {"probe.exe"},
        .installDir = HostPath::external(folder.string()),
        .inYourGames = true});
  });
  store.flush();
  std::ofstream(dataRoot / "game-shortcuts.key") << linkKey << "\n";
}

}  // namespace ombrel::testing
