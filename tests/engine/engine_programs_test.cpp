/*
 * Fixes the paths that EnginePrograms derives from an engine folder, and the lock file path it
 * builds from a user id, a device and an inode.
 */
#include "engine/engine_programs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(EnginePrograms, PathsInsideTheEngineFolder) {
  fs::path engine = "/data/runtimes/1.0";
  EXPECT_EQ(EnginePrograms::wine(engine), "/data/runtimes/1.0/bin/wine");
  EXPECT_EQ(EnginePrograms::wineserver(engine), "/data/runtimes/1.0/bin/wineserver");
  EXPECT_EQ(EnginePrograms::loader(engine), "/data/runtimes/1.0/lib/wine/x86_64-unix/wine");
  EXPECT_EQ(EnginePrograms::windowsFiles(engine), "/data/runtimes/1.0/lib/wine/x86_64-windows");
  EXPECT_EQ(EnginePrograms::dxmtConfig(engine), "/data/runtimes/1.0/config/dxmt.conf");
}

TEST(EnginePrograms, ServerLockFileNamesTheDeviceAndInodeInHex) {
  // The user id stays decimal, while device and inode are written in lowercase hex without a
  // prefix or padding: 0x1000004 becomes 1000004, and an inode of 0 becomes a single 0.
  EXPECT_EQ(EnginePrograms::serverLockFile(501, 0x1000004, 0x2b3c4d),
            "/tmp/.wine-501/server-1000004-2b3c4d/lock");
  // Linux device numbers are unsigned 64-bit: a large one stays positive.
  EXPECT_EQ(EnginePrograms::serverLockFile(0, 0xFFFFFFFF00000001ULL, 0),
            "/tmp/.wine-0/server-ffffffff00000001-0/lock");
}

}  // namespace
}  // namespace ombrel
