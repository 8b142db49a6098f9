/*
 * Joins an engine folder with the header's fixed relative paths and formats the lock file's path;
 * nothing here looks at the disk.
 */
#include "engine/engine_programs.h"

#include <fmt/format.h>

namespace ombrel::EnginePrograms {

namespace fs = std::filesystem;

fs::path wine(const fs::path& engine) { return engine / winePath; }
fs::path wineserver(const fs::path& engine) { return engine / wineserverPath; }
fs::path loader(const fs::path& engine) { return engine / loaderPath; }
fs::path windowsFiles(const fs::path& engine) { return engine / windowsFilesPath; }
fs::path dxmtConfig(const fs::path& engine) { return engine / dxmtConfigPath; }

// User 501, device 16 and inode 255 give "/tmp/.wine-501/server-10-ff/lock".
fs::path serverLockFile(std::uint32_t uid, std::uint64_t device, std::uint64_t inode) {
  return fmt::format("/tmp/.wine-{}/server-{:x}-{:x}/lock", uid, device, inode);
}

}  // namespace ombrel::EnginePrograms
