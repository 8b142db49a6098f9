// Kills a stand-in for the app (the saves crash child) at a file step of a three-folder backup
// or restore, then lets the next start finish what it left, and reads back what a player
// would find: which version of the saves each folder holds, the restore folders left in the
// bottle, and whether every listed backup opens whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"
#include "saves/save_fixture.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel::testing {

// Runs the crash child: `mode` ("backup", "restore" or "recover") over the bottle's prefix,
// the data root and the backups folder, killed by SIGKILL at file step `step`; its status.
inline ExitStatus runCrashChild(const std::string& mode, const std::filesystem::path& root,
                                const std::filesystem::path& backups,
                                const std::filesystem::path& prefix, int step) {
  Process child = Process::start(
      {.executable = builtPath("OMBREL_SAVES_CRASH_CHILD"),
       .arguments = {mode, root.string(), backups.string(), prefix.string(), std::to_string(step)},
       .lifetime = ChildLifetime::endsWithApp});
  // A step takes moments: a child still running after two minutes hangs, and the test says so
  // by name rather than waiting for the run's limit.
  const std::optional<ExitStatus> ended = endsWithin(child, std::chrono::minutes(2));
  if (!ended) {
    ADD_FAILURE() << "the crash child (" << mode << " to step " << step
                  << ") still ran after two minutes";
    return ExitStatus::exited(-1);
  }
  return *ended;
}

class SaveKillHarness {
 public:
  // The three save folders of Quill the child backs up and restores.
  static const std::vector<std::string>& folders() {
    static const std::vector<std::string> all = {"users/player/Saved Games/Quill",
                                                 "users/player/AppData/Roaming/Quill",
                                                 "users/player/AppData/Local/Quill"};
    return all;
  }

  // Every folder with two files in it (one a level down), all of the same version; the
  // folder numbered `absent` is not there at all.
  void writeSaves(const std::string& version, std::size_t absent = std::size_t(-1)) const {
    for (std::size_t n = 0; n < folders().size(); ++n) {
      const std::string& folder = folders()[n];
      std::filesystem::remove_all(bottle.driveC() / folder);
      if (n == absent) continue;
      bottle.file(folder + "/slot.sav", version);
      bottle.file(folder + "/Deep/more.sav", version + " deep");
    }
  }

  // The version each folder holds ("" when it is missing, "mixed" for a folder that holds
  // parts of two).
  std::vector<std::string> versions() const {
    std::vector<std::string> found;
    for (const auto& folder : folders()) found.push_back(versionIn(bottle.driveC() / folder));
    return found;
  }

  // The versions of the save folders in the Trash (the crash child's Trash is a folder beside
  // the backups folder, one folder per item trashed), sorted.
  std::vector<std::string> trashed() const {
    std::vector<std::string> found;
    std::error_code error;
    if (!std::filesystem::exists(trashFolder(), error)) return found;
    for (const auto& item : folderNames(trashFolder())) {
      for (const auto& name : folderNames(trashFolder() / item)) {
        found.push_back(versionIn(trashFolder() / item / name));
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  void emptyTrash() const { std::filesystem::remove_all(trashFolder()); }
  std::filesystem::path trashFolder() const { return backups.path() / "Trash"; }

  // Where the restore a kill left stands, as its journal in the bottle says: "" with no restore
  // folder, "unjournalled" before its journal was written, else the journal's state.
  std::string journalState() const {
    const auto stale = staleRestoreFolders();
    if (stale.empty()) return "";
    std::error_code error;
    const auto journal = bottle.prefix() / stale.front() / "journal.json";
    if (!std::filesystem::exists(journal, error)) return "unjournalled";
    return nlohmann::json::parse(readFile(journal)).at("state").get<std::string>();
  }

  ExitStatus runChild(const std::string& mode, int step) const {
    return runCrashChild(mode, root.path(), backupsFolder(), bottle.prefix(), step);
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
        EXPECT_NO_THROW(SaveZip::live().unpack(archive.url, testing::openedFolder(out.path()), 1 << 26)) << archive.url;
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
  static std::string versionIn(const std::filesystem::path& at) {
    std::error_code error;
    if (!std::filesystem::exists(at, error)) return "";
    const std::string slot = readFile(at / "slot.sav");
    const std::string deep = readFile(at / "Deep/more.sav");
    return deep == slot + " deep" ? slot : "mixed";
  }

  std::set<std::filesystem::path> checked_;
};

}  // namespace ombrel::testing
