// Carries out a confirmed removal plan: refuses while the game runs, backs up its saves,
// moves its folder to the Trash or runs its uninstaller, cleans up what it left behind and
// takes it out of library.json last, so a removal that stops leaves the game in the library.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "bottles/bottle.h"
#include "core/preferences.h"
#include "launch/processes.h"
#include "library/library_store.h"
#include "library/removal_plan.h"
#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/trash.h"

namespace ombrel::Removal {

struct Context {
  // The engine that runs the game's uninstaller.
  std::optional<std::filesystem::path> engine;
  Preferences settings;
  Processes::Snapshot running;
  std::shared_ptr<LibraryStore> store;
  // The Windows programs running now.
  std::function<std::vector<Processes::Program>()> programs;
  // Moves the entry of the held folder to the Trash while it is the one checked, and tells
  // where it went; `shownAs` is only the place the Trash records. Throws when it can't.
  std::function<std::optional<std::filesystem::path>(
      const FileHandle& folder, const std::string& name, const EntryIdentity& checked,
      const std::filesystem::path& shownAs)>
      trash;
  // The save backups of the saves subsystem; empty stand-ins back up nothing.
  std::function<void(const SaveTarget&)> backUpSaves;
  std::function<void(const SaveTarget&)> backUpEnvironment;
  // The environment of the uninstaller; the bottle's tool environment when empty.
  std::function<Bottle::Environment(const Bottle&, const std::filesystem::path&)> environment;
  // How long the uninstaller and every program of its run may take in all, and how long
  // none of them must be seen before the uninstall is judged.
  std::chrono::milliseconds uninstallerLimit = std::chrono::hours(1);
  std::chrono::milliseconds quietPeriod = std::chrono::seconds(3);
  // How long programs of the run may go on once the game's program is gone: the uninstall
  // has done its work then, and a program that never ends must not hold the removal.
  std::chrono::milliseconds leftoverLimit = std::chrono::minutes(1);
  Clock* clock = nullptr;
};

// What the player is told of an item the Trash refused for something mounted inside it: the
// folder of theirs mounted there where it is known, where, and that the game stays.
std::string mountedInsideText(const TrashRefusal& refusal, const std::string& item,
                              const std::string& title);

// The freedesktop.org Trash of the platform layer.
std::optional<std::filesystem::path> moveToSharedTrash(const FileHandle& folder,
                                                       const std::string& name,
                                                       const EntryIdentity& checked,
                                                       const std::filesystem::path& shownAs);

struct Outcome {
  // Each trashed item to its place in the Trash (itself when the Trash gave none).
  std::map<std::filesystem::path, std::filesystem::path> trashed;
  // Trash items that no longer existed.
  std::vector<std::filesystem::path> missing;
  bool operator==(const Outcome&) const = default;
};

// Throws OmbrelError for every failure of its own.
Outcome run(const RemovalPlan& plan, const Context& context, std::stop_token stop = {});

void runUninstaller(const std::string& key, const Bottle& bottle, const RemovalPlan& plan,
                    const Context& context, std::stop_token stop = {});

// Tombstone: remembered as removed, settings kept. Else its entries and settings go.
void forget(LibraryFile& file, std::string_view id, bool tombstone);

}  // namespace ombrel::Removal
