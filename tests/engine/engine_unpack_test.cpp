#include "engine/engine_unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/error.h"
#include "base/shell.h"
#include "support/data_root.h"
#include "support/test_archive.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TarMember;
using Kind = testing::TarMember::Kind;

std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    names.push_back(it->path().lexically_relative(folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EngineUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = root_ / "work";
    into_ = work_ / "runtimes" / ".incoming-TEST";
    fs::create_directories(into_);
    fs::create_directories(root_ / "logs");
  }

  EngineUnpack::Outcome unpack(const std::vector<TarMember>& members, std::stop_token stop = {}) {
    fs::path archive = work_ / "engine.tar.gz";
    testing::writeTarGz(archive, members);
    return EngineUnpack::unpack({.archive = archive,
                                 .into = into_,
                                 .directory = work_ / "runtimes",
                                 .log = "engine-extract.log",
                                 .timeout = std::chrono::seconds(60),
                                 .label = "Unpacking the engine"},
                                stop);
  }

  testing::TempDataRoot root_;
  fs::path work_;
  fs::path into_;
};

TEST(EngineUnpackNames, OnlyNamesInsideTheFolderPass) {
  struct Case {
    std::string listing;
    bool inside;
  } cases[] = {
      {"bin/wine\nlib/\nruntime.json\n", true},
      {"./bin/wine\n./lib/wine/..x\n", true},
      {"a..b/c\n...\n", true},
      {"bin/wine\n../escape\n", false},
      {"a/../../x\n", false},
      {"a/..\n", false},
      {"/etc/passwd\n", false},
      {"ok\n/abs", false},
      {"dir\\n..\\\\\n", true},  // escaped line breaks and backslashes stay names
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineUnpack::namesStayInside(c.listing), c.inside) << c.listing;
  }
}

TEST_F(EngineUnpackTest, UnpacksAnOrdinaryEngine) {
  EXPECT_EQ(
      unpack({{"bin/", Kind::directory, "", 0755},
              {"bin/wine", Kind::file, "#!/bin/sh\n", 0755},
              {"lib/wine/x86_64-windows/ntdll.dll", Kind::file, "MZ"},
              {"lib/wine/x86_64-unix/", Kind::directory, "", 0755},
              {"lib/wine/x86_64-unix/wine", Kind::symlink, "../../../bin/wine"},
              {"lib/wine/windows", Kind::symlink, "x86_64-windows"},
              {"lib/wine/ntdll-copy.dll", Kind::hardlink, "lib/wine/x86_64-windows/ntdll.dll"},
              {"runtime.json", Kind::file, "{}"}}),
      EngineUnpack::Outcome::unpacked);
  EXPECT_EQ(testing::readFile(into_ / "bin/wine"), "#!/bin/sh\n");
  EXPECT_EQ(fs::read_symlink(into_ / "lib/wine/x86_64-unix/wine"), "../../../bin/wine");
  EXPECT_EQ(fs::hard_link_count(into_ / "lib/wine/ntdll-copy.dll"), 2u);
  EXPECT_NE(
      testing::readFile(Shell::logFile("engine-extract.log").value()).find("Unpacking the engine"),
      std::string::npos);
}

TEST_F(EngineUnpackTest, RefusesHostileArchivesAndNothingLandsOutside) {
  std::string outsideName = "ombrel-unpack-escape-" + std::to_string(::getpid());
  fs::path absolute = fs::temp_directory_path() / outsideName;
  testing::writeFile(work_ / "outside.txt", "keep");
  struct Case {
    std::string name;
    std::vector<TarMember> members;
  };
  std::vector<Case> cases = {
      {"dot-dot", {{"ok", Kind::file, "x"}, {"../escape.txt", Kind::file, "bad"}}},
      {"dot-dot inside", {{"a/../../escape.txt", Kind::file, "bad"}}},
      {"absolute", {{absolute.string(), Kind::file, "bad"}}},
      {"link to the root", {{"evil", Kind::symlink, "/"}}},
      {"link out, then through it",
       {{"evil", Kind::symlink, "../.."}, {"evil/escape.txt", Kind::file, "bad"}}},
      {"link out by dot-dots", {{"lib/up", Kind::symlink, "../../../outside.txt"}}},
      {"link chain out", {{"here", Kind::symlink, "."}, {"up", Kind::symlink, "here/.."}}},
      {"hard link out", {{"copy", Kind::hardlink, (work_ / "outside.txt").string()}}},
      {"hard link up", {{"copy", Kind::hardlink, "../../outside.txt"}}},
      {"pipe", {{"fifo", Kind::fifo}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(into_);
    fs::create_directories(into_);
    EngineUnpack::Outcome outcome = unpack(c.members);
    EXPECT_NE(outcome, EngineUnpack::Outcome::unpacked) << c.name;
    std::vector<std::string> outsideIncoming;
    for (const std::string& name : tree(work_)) {
      if (!name.starts_with("runtimes/.incoming-TEST/")) outsideIncoming.push_back(name);
    }
    EXPECT_EQ(outsideIncoming, (std::vector<std::string>{"engine.tar.gz", "outside.txt", "runtimes",
                                                         "runtimes/.incoming-TEST"}))
        << c.name;
    EXPECT_FALSE(fs::exists(work_ / "escape.txt")) << c.name;
    EXPECT_FALSE(fs::exists(work_ / "runtimes" / "escape.txt")) << c.name;
    EXPECT_FALSE(fs::exists(absolute)) << c.name;
    EXPECT_EQ(testing::readFile(work_ / "outside.txt"), "keep") << c.name;
    EXPECT_EQ(fs::hard_link_count(work_ / "outside.txt"), 1u) << c.name;
  }
  fs::remove(absolute);
}

TEST_F(EngineUnpackTest, OwnersAndSpecialModeBitsAreNotTakenFromTheArchive) {
  EXPECT_EQ(unpack({{"bin/tool", Kind::file, "x", 06755}}), EngineUnpack::Outcome::unpacked);
  struct stat info {};
  ASSERT_EQ(::lstat((into_ / "bin/tool").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u);
  EXPECT_EQ(info.st_uid, ::getuid());
}

TEST(EngineUnpackFolder, SpecialFilesAndHardLinksOutAreRefused) {
  testing::TempDir dir;
  fs::path engine = dir / "engine";
  testing::writeFile(engine / "bin/tool", "x");
  EXPECT_TRUE(EngineUnpack::staysInside(engine));
  fs::permissions(engine / "bin/tool", static_cast<fs::perms>(04755));
  EXPECT_FALSE(EngineUnpack::staysInside(engine));
  fs::permissions(engine / "bin/tool", static_cast<fs::perms>(0755));
  testing::writeFile(dir / "outside", "x");
  fs::create_hard_link(dir / "outside", engine / "inside");
  EXPECT_FALSE(EngineUnpack::staysInside(engine));
  fs::create_hard_link(engine / "inside", engine / "second");
  fs::remove(dir / "outside");
  EXPECT_TRUE(EngineUnpack::staysInside(engine));
}

TEST_F(EngineUnpackTest, ADamagedArchiveFails) {
  fs::path archive = work_ / "engine.tar.gz";
  testing::writeFile(archive, "this is not gzip");
  EXPECT_EQ(EngineUnpack::unpack({.archive = archive,
                                  .into = into_,
                                  .directory = work_,
                                  .log = "engine-extract.log",
                                  .timeout = std::chrono::seconds(60),
                                  .label = "Unpacking the engine"}),
            EngineUnpack::Outcome::failed);
}

TEST_F(EngineUnpackTest, ACancelledUnpackStopsBeforeWritingAnything) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(unpack({{"bin/wine", Kind::file, "x"}}, stop.get_token()), CancellationError);
  EXPECT_TRUE(fs::is_empty(into_));
}

}  // namespace
}  // namespace ombrel
