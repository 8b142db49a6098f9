// A backup context over a temporary data root: a backups folder beside it, a fake Trash, a
// clock the test sets, and the live zip and file steps unless a test swaps one.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/trash.h"
#include "saves/save_backup.h"
#include "saves/save_fixture.h"

namespace ombrel::testing {

class SaveContextTest {
 public:
  SaveContextTest() {
    context.folder = backups.path() / "Backups";
    context.dataRoot = root.path();
    context.zip = SaveZip::live();
    context.trash = [this](const FileHandle& folder, const std::string& name,
                           const EntryIdentity& checked, const std::filesystem::path& shownAs) {
      trash->moveToTrash(folder, name, checked, shownAs);
    };
    context.now = [this] { return now; };
    context.prefix = [this](const BottleID& id) { return root.path() / "bottles" / id.rawValue(); };
    context.freeSpace = [](const std::filesystem::path&) { return std::optional<std::int64_t>(); };
  }

  TempDataRoot root;
  TempDir backups;
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(backups.path() / "Trash");
  Date now = Date::fromUnixSeconds(1'772'388'245);
  SaveBackupContext context;
  // The bottle "game-b1" of the context's prefix function.
  SaveBottle bottle{root.path(), "game-b1"};
};

}  // namespace ombrel::testing
