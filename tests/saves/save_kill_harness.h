// Kills a stand-in for the app (the saves crash child) at a file step of a three-folder backup
// or restore, then lets the next start finish what it left, and reads back what a player
// would find: which version of the saves each folder holds, the restore folders left in the
// bottle, and whether every listed backup opens whole.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"
#include "saves/save_fixture.h"

namespace ombrel::testing {

class SaveKillHarness {
 public:
  // The three save folders of Quill the child backs up and restores.
  static const std::vector<std::string>& folders() {
    static const std::vector<std::string> all = {"users/player/Saved Games/Quill",
                                                 "users/player/AppData/Roaming/Quill",
                                                 "users/player/AppData/Local/Quill"};
    return all;
  }

  // Every folder with two files in it (one a level down), all of the same version.
  void writeSaves(const std::string& version) const {
    for (const auto& folder : folders()) {
      std::filesystem::remove_all(bottle.driveC() / folder);
      bottle.file(folder + "/slot.sav", version);
      bottle.file(folder + "/Deep/more.sav", version + " deep");
    }
  }

  // The version each folder holds ("" when it is missing, "mixed" for a folder that holds
  // parts of two).
  std::vector<std::string> versions() const {
    std::vector<std::string> found;
    for (const auto& folder : folders()) {
      const auto at = bottle.driveC() / folder;
      std::error_code error;
      if (!std::filesystem::exists(at, error)) {
        found.emplace_back();
        continue;
      }
      const std::string slot = readFile(at / "slot.sav");
      const std::string deep = readFile(at / "Deep/more.sav");
      found.push_back(deep == slot + " deep" ? slot : "mixed");
    }
    return found;
  }

  ExitStatus runChild(const std::string& mode, int step) const {
    Process child = Process::start(
        {.executable = OMBREL_SAVES_CRASH_CHILD,
         .arguments = {mode, root.path().string(), backupsFolder().string(),
                       bottle.prefix().string(), std::to_string(step)}});
    return child.wait();
  }

  // As the next start does: the restore a kill left is finished or undone.
  void nextStart() const {
    const ExitStatus status = runChild("recover", 1'000'000);
    EXPECT_EQ(status, ExitStatus::exited(0));
  }

  std::vector<std::string> staleRestoreFolders() const {
    std::vector<std::string> stale;
    for (const auto& name : folderNames(bottle.prefix())) {
      if (name.starts_with(".ombrel-restore-")) stale.push_back(name);
    }
    return stale;
  }

  std::filesystem::path backupsFolder() const { return backups.path() / "B"; }

  // The fingerprints of every listed backup that opens whole and holds its sidecar's manifest.
  std::set<std::string> wholeBackups() {
    std::set<std::string> prints;
    for (const auto& archive : SaveBackup::archives(backupsFolder())) {
      if (!checked_.contains(archive.url)) {
        TempDir out;
        EXPECT_NO_THROW(SaveZip::live().unpack(archive.url, out.path(), 1 << 26)) << archive.url;
        EXPECT_EQ(SaveManifest::decoded(readFile(out / "manifest.json")), archive.manifest);
        checked_.insert(archive.url);
      }
      prints.insert(archive.manifest.fingerprint);
    }
    return prints;
  }

  // The fingerprint a backup of the saves as they are now would carry.
  std::string fingerprintNow() const {
    const SaveTarget target{.game = GameID{"g-Quill"},
                            .title = "Quill",
                            .bottle = *BottleID::game("b1"),
                            .prefix = bottle.prefix()};
    return SaveDiscovery::scan(target, root.path()).fingerprint;
  }

  TempDataRoot root;
  TempDir backups;
  SaveBottle bottle{root.path(), "game-b1"};

 private:
  std::set<std::filesystem::path> checked_;
};

}  // namespace ombrel::testing
