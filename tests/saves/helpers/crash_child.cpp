// A stand-in for the app that the crash tests start: it backs up or restores one game's saves,
// or finishes the restores an earlier kill left (as the next start does), and kills itself
// with SIGKILL at the file step its arguments name, as a crash or a kill -9 would end the app
// there. A step number past the last lets it finish.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/uuid.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"

namespace {

// Save files are opened on the packing workers, so the count is shared between threads.
std::atomic<int> stepsLeft = 0;

void step() {
  if (--stepsLeft == 0) ::kill(::getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ombrel;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s backup|restore|recover DATA_ROOT BACKUPS PREFIX STEP\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path dataRoot = argv[2], backups = argv[3], prefix = argv[4];
  stepsLeft = std::atoi(argv[5]);
  SaveBackupContext context{
      .folder = backups,
      .dataRoot = dataRoot,
      .zip = SaveZip::live(),
      // The Trash is a folder beside the backups folder, so the tests can see what went there.
      .trash = [trash = backups.parent_path() / "Trash"](
                   const FileHandle& folder, const std::string& name, const EntryIdentity&,
                   const std::filesystem::path&) {
        step();
        const auto into = trash / UUID::random().lowercasedText();
        std::filesystem::create_directories(into);
        const FileHandle held(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (::renameat(folder.fd(), name.c_str(), held.fd(), name.c_str()) != 0)
          throw std::system_error(errno, std::generic_category());
      },
      .now = [] { return Date::now(); },
      .prefix = [&](const BottleID&) { return prefix; },
      .freeSpace = [](const std::filesystem::path&) { return std::optional<std::int64_t>(); }};
  const SaveFileSteps live = SaveFileSteps::live();
  context.steps.open = [live](const SaveZipEntry& entry, std::error_code& error) {
    step();
    return live.open(entry, error);
  };
  context.steps.copy = [live](const auto& from, const auto& name, const auto& to, const auto& as) {
    step();
    return live.copy(from, name, to, as);
  };
  context.steps.move = [live](const auto& from, const auto& to) {
    step();
    return live.move(from, to);
  };
  context.steps.moveAt = [live](const auto& from, const auto& name, const auto& to,
                                const auto& as) {
    step();
    return live.moveAt(from, name, to, as);
  };
  context.steps.exchange = [live](const auto& a, const auto& aName, const auto& b,
                                  const auto& bName) {
    step();
    return live.exchange(a, aName, b, bName);
  };
  const SaveZip zip = SaveZip::live();
  context.zip.pack = [zip](const SaveZipPlan& plan, const std::filesystem::path& to) {
    zip.pack(plan, to);
    // A crash half-way through writing the archive leaves half of it.
    if (stepsLeft == 1) std::filesystem::resize_file(to, std::filesystem::file_size(to) / 2);
    step();
  };
  context.zip.unpack = [zip](const auto& archive, const auto& folder, const auto& limits) {
    zip.unpack(archive, folder, limits);
    step();
  };
  try {
    const SaveTarget target{.game = GameID{"g-Quill"},
                            .title = "Quill",
                            .bottle = *BottleID::game("b1"),
                            .prefix = prefix};
    if (mode == "recover") {
      SaveBackup::recoverRestores(prefix, context);
    } else if (mode == "backup") {
      SaveBackup::backUp(SaveDiscovery::scan(target, dataRoot), SaveBackupReason::manual, context);
    } else {
      for (const auto& archive : SaveBackup::archives(backups)) {
        if (archive.manifest.reason != SaveBackupReason::manual) continue;
        SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
        break;
      }
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 3;
  }
}
