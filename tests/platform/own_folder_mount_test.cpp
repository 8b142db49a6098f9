// Removals and writes that meet another mount: the player's folder or file bound inside what the
// app removes or writes, or a volume there. Each case runs in a mount namespace of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mount_bounds.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::MountStep;

struct RemovalCase {
  const char* name;
  // Below the app's folder: what the player's folder (or file) is bound onto.
  const char* mountedAt;
  bool file = false;
  MountStep::Kind kind = MountStep::Kind::bind;
  // What is removed: "tree" inside the app's folder, or the app's folder emptied.
  bool emptying = false;
  int openat2Error = 0;
};

class RemovalAcrossMounts : public ::testing::TestWithParam<RemovalCase> {};

// The answer of the child: what it removed and what it was told it left, or what went wrong.
std::string removeInChild(const RemovalCase& c, const fs::path& app, const fs::path& mountPoint) {
  std::vector<fs::path> told;
  OwnFile::setLeftOnAnotherMount([&](const fs::path& left) { told.push_back(left); });
  FileHandle held(::open(app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held) return "no app folder";
  std::error_code error;
  const bool whole =
      c.emptying ? OwnFile::empty(held, error) : OwnFile::removeAt(held, "tree", error);
  OwnFile::setLeftOnAnotherMount({});
  if (whole) return "said it removed everything";
  const std::errc expected =
      c.file ? std::errc::device_or_resource_busy : std::errc::cross_device_link;
  if (error != expected) return "failed with " + error.message();
  if (told != std::vector<fs::path>{mountPoint}) {
    std::string names = "told of:";
    for (const fs::path& each : told) names += " " + each.string();
    return names;
  }
  // Everything of the app's beside the mount is gone.
  for (fs::path at = mountPoint.parent_path(); at != app; at = at.parent_path()) {
    for (const fs::directory_entry& entry : fs::directory_iterator(at))
      if (entry.path() != mountPoint &&
          !mountPoint.string().starts_with(entry.path().string() + "/"))
        return "left " + entry.path().string();
  }
  if (fs::exists(app / "beside.txt") == c.emptying)
    return c.emptying ? "left the app's file beside the tree" : "removed the file beside the tree";
  return "";
}

TEST_P(RemovalAcrossMounts, LeavesTheOtherMountWholeRemovesTheRestAndSaysWhatItLeft) {
  const RemovalCase& c = GetParam();
  testing::TempDir app;
  testing::TempDir players;
  fs::create_directories(app / "tree" / "a" / "b");
  testing::writeFile(app / "tree" / "a" / "b" / "cache.bin", "the app's");
  testing::writeFile(app / "tree" / "a" / "notes.txt", "the app's");
  testing::writeFile(app / "beside.txt", "the app's");
  const fs::path mountPoint = app / c.mountedAt;
  fs::path from = players.path();
  if (c.file) {
    testing::writeFile(mountPoint, "the app's");
    from = players / "save.dat";
    testing::writeFile(from, "the player's");
  } else {
    fs::create_directories(mountPoint);
    fs::create_directories(players / "Saves");
    testing::writeFile(players / "Saves" / "slot1.sav", "the player's");
    testing::writeFile(players / "readme.txt", "the player's");
  }
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = c.kind, .from = from, .onto = mountPoint}},
       .openat2Error = c.openat2Error},
      [&]() -> std::string {
        const std::string said = [&]() -> std::string {
          // A fresh volume starts empty: the player's file is put there from inside.
          const bool volume = c.kind == MountStep::Kind::tmpfs;
          if (volume) testing::writeFile(mountPoint / "readme.txt", "kept");
          const std::string removed = removeInChild(c, app.path(), mountPoint);
          if (removed.empty() && volume && !fs::exists(mountPoint / "readme.txt"))
            return "emptied the volume";
          return removed;
        }();
        if (!said.empty()) return said;
        // What the body did is there only in the copy of the test it ran in.
        if (c.file && testing::readFile(from) != "the player's") return "the player's file changed";
        if (!c.file && c.kind == MountStep::Kind::bind &&
            (testing::readFile(players / "Saves" / "slot1.sav") != "the player's" ||
             testing::readFile(players / "readme.txt") != "the player's"))
          return "the player's files changed";
        return "";
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, RemovalAcrossMounts,
    ::testing::Values(
        RemovalCase{.name = "FolderDeepInTheTree", .mountedAt = "tree/a/b/player"},
        RemovalCase{.name = "TheRemovedFolderItself", .mountedAt = "tree"},
        RemovalCase{.name = "FileInTheTree", .mountedAt = "tree/a/save.dat", .file = true},
        RemovalCase{.name = "VolumeInTheTree",
                    .mountedAt = "tree/a/volume",
                    .kind = MountStep::Kind::tmpfs},
        RemovalCase{
            .name = "FolderInAnEmptiedFolder", .mountedAt = "tree/a/player", .emptying = true},
        RemovalCase{
            .name = "FolderWithoutOpenat2", .mountedAt = "tree/a/player", .openat2Error = ENOSYS},
        RemovalCase{.name = "FolderUnderASandboxFilter",
                    .mountedAt = "tree/a/b/player",
                    .openat2Error = EPERM}),
    [](const ::testing::TestParamInfo<RemovalCase>& each) { return std::string(each.param.name); });

struct WriteCase {
  const char* name;
  OwnFile::Options options;
  // Whether the open goes ahead: only a read does.
  bool opens;
  int openat2Error = 0;
};

class FilesBoundInPlace : public ::testing::TestWithParam<WriteCase> {};

// A file of the player's bound onto one of the app's fixed files (a lock, a log) is refused for
// every open that writes, and left as it was; a read still opens it.
TEST_P(FilesBoundInPlace, AreNeverOpenedToWrite) {
  const WriteCase& c = GetParam();
  testing::TempDir app;
  testing::TempDir players;
  testing::writeFile(app / ".instance.lock", "");
  testing::writeFile(players / "diary.txt", "the player's");
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.from = players / "diary.txt", .onto = app / ".instance.lock"}},
       .openat2Error = c.openat2Error},
      [&]() -> std::string {
        const std::string said = [&]() -> std::string {
          std::error_code error;
          std::optional<FileHandle> opened =
              OwnFile::open(app / ".instance.lock", c.options, error);
          if (opened.has_value() != c.opens)
            return opened ? "opened" : "refused with " + error.message();
          if (!c.opens && error != std::errc::cross_device_link)
            return "refused with " + error.message();
          if (opened) return "";
          // The same through the held folder, and the app's own file beside it still opens.
          FileHandle folder(::open(app.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
          if (OwnFile::openAt(folder, ".instance.lock", c.options, error))
            return "opened at the folder";
          if (!OwnFile::openAt(folder, "ombrel.jsonl",
                               {.access = OwnFile::Access::append, .create = true}, error))
            return "the app's own file refused: " + error.message();
          return "";
        }();
        if (!said.empty()) return said;
        // What the body did is there only in the copy of the test it ran in.
        if (testing::readFile(players / "diary.txt") != "the player's")
          return "the player's diary changed";
        return "";
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Opens, FilesBoundInPlace,
    ::testing::Values(
        WriteCase{"ReadWrite", {.access = OwnFile::Access::readWrite, .create = true}, false},
        WriteCase{"Append", {.access = OwnFile::Access::append, .create = true}, false},
        WriteCase{"Truncating", {.access = OwnFile::Access::readWrite, .truncate = true}, false},
        WriteCase{"Replacing",
                  {.access = OwnFile::Access::readWrite,
                   .create = true,
                   .foreign = OwnFile::Foreign::replace},
                  false},
        WriteCase{"WithoutOpenat2", {.access = OwnFile::Access::append}, false, ENOSYS},
        WriteCase{"Read", {}, true}),
    [](const ::testing::TestParamInfo<WriteCase>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace ombrel
