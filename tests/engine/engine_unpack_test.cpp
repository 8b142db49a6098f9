#include "engine/engine_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "base/error.h"
#include "base/shell.h"
#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/folder_tree.h"
#include "support/mount_space.h"
#include "support/process_end.h"
#include "support/test_archive.h"
#include "support/test_support.h"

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

// The processes on the system whose arguments name something inside the folder.
std::vector<pid_t> processesNaming(const fs::path& folder) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testing::readFile(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    // A zombie whose parent doesn't collect it runs nothing.
    if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") continue;
    if (testing::readFile(entry.path() / "cmdline").find(folder.string()) != std::string::npos)
      found.push_back(std::stoi(name));
  }
  return found;
}

class EngineUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = root_ / "work";
    into_ = work_ / "runtimes" / ".incoming-TEST";
    fs::create_directories(into_);
    fs::create_directories(root_ / "logs");
  }

  // No tar, nor anything tar started, is left once a test is over, whatever it stopped.
  void TearDown() override { expectNothingLeftRunning(); }

  // A body run in a fresh copy of the test unpacks in the copy's own folder and ends the copy
  // before any TearDown: it calls this itself as it ends.
  void expectNothingLeftRunning() {
    // What the unpack's watcher still ends goes within moments; the bound is far above that.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<pid_t> left = processesNaming(work_);
    while (!left.empty() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      left = processesNaming(work_);
    }
    for (pid_t pid : left) {
      ADD_FAILURE() << "process " << pid << " outlived the test: "
                    << testing::readFile("/proc/" + std::to_string(pid) + "/cmdline");
      ::kill(pid, SIGKILL);
    }
  }

  EngineUnpack::Outcome unpack(const std::vector<TarMember>& members, std::stop_token stop = {},
                               std::function<void()> held = {}) {
    fs::path archive = work_ / "engine.tar.gz";
    testing::writeTarGz(archive, members);
    return EngineUnpack::unpack({.archive = archive,
                                 .into = into_,
                                 .directory = work_ / "runtimes",
                                 .log = "engine-extract.log",
                                 .timeout = std::chrono::seconds(60),
                                 .label = "Unpacking the engine",
                                 .held = std::move(held)},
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

TEST_F(EngineUnpackTest, AFolderThatIsALinkIsNeverUnpackedThrough) {
  testing::TempDir players;
  testing::writeFile(players / "bin/wine", "the player's wine");
  const auto before = testing::folderTree(players.path());
  fs::remove(into_);
  fs::create_directory_symlink(players.path(), into_);
  EXPECT_EQ(unpack({{"bin/wine", Kind::file, "#!/bin/sh\n", 0755},
                    {"lib/ntdll.dll", Kind::file, "MZ"}}),
            EngineUnpack::Outcome::failed);
  EXPECT_EQ(testing::folderTree(players.path()), before);
}

TEST_F(EngineUnpackTest, AFolderSwappedForALinkOnceHeldIsNeverUnpackedThrough) {
  testing::TempDir players;
  testing::writeFile(players / "bin/wine", "the player's wine");
  const auto before = testing::folderTree(players.path());
  const fs::path moved = work_ / "moved";
  const auto outcome = unpack({{"bin/wine", Kind::file, "#!/bin/sh\n", 0755},
                               {"lib/ntdll.dll", Kind::file, "MZ"}},
                              {}, [&] {
                                fs::rename(into_, moved);
                                fs::create_directory_symlink(players.path(), into_);
                              });
  EXPECT_EQ(testing::folderTree(players.path()), before);
  // The work went on in the folder held, wherever it now is.
  EXPECT_EQ(outcome, EngineUnpack::Outcome::unpacked);
  EXPECT_EQ(testing::readFile(moved / "bin/wine"), "#!/bin/sh\n");
  EXPECT_EQ(testing::readFile(moved / "lib/ntdll.dll"), "MZ");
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

// Sets the process's umask for the life of the value.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

TEST_F(EngineUnpackTest, NothingUnpackedIsWritableByGroupOrWorldWhateverTheUmask) {
  ScopedUmask open(0);
  ASSERT_EQ(unpack({{"bin/", Kind::directory, "", 0777},
                    {"bin/wine", Kind::file, "#!/bin/sh\n", 0777},
                    {"lib/", Kind::directory, "", 0775},
                    {"lib/data", Kind::file, "x", 0666},
                    {"lib/link", Kind::symlink, "data"},
                    {"share/", Kind::directory, "", 0555},
                    {"share/readme", Kind::file, "x", 0444}}),
            EngineUnpack::Outcome::unpacked);
  EXPECT_EQ(modeOf(into_ / "bin"), 0755u);
  EXPECT_EQ(modeOf(into_ / "bin/wine"), 0755u);
  EXPECT_EQ(modeOf(into_ / "lib"), 0755u);
  EXPECT_EQ(modeOf(into_ / "lib/data"), 0644u);
  // What no one could write stays so.
  EXPECT_EQ(modeOf(into_ / "share"), 0555u);
  EXPECT_EQ(modeOf(into_ / "share/readme"), 0444u);
  EXPECT_EQ(modeOf(into_) & (S_IWGRP | S_IWOTH), 0u);
}

// Puts the bytes into a FIFO for a reader that opens it: waits up to ten seconds for the
// reader, writes, and closes the FIFO unless told to keep it open (the reader then waits
// for more). False when no reader came.
bool feed(const fs::path& fifo, std::string_view bytes, std::optional<FileHandle>* keepOpen) {
  FileHandle writer;
  for (int i = 0; i < 1000 && !writer; ++i) {
    writer = FileHandle(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!writer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!writer || !writer.write(bytes)) return false;
  if (keepOpen != nullptr) *keepOpen = std::move(writer);
  return true;
}

TEST_F(EngineUnpackTest, TheListingAndTheExtractionShareOneTimeLimit) {
  fs::path archive = work_ / "engine.tar.gz";
  testing::writeTarGz(archive, {{"bin/wine", Kind::file, "x"}});
  const std::string bytes = testing::readFile(archive);
  fs::path fifo = work_ / "engine.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  FakeClock clock;
  clock.onSleep = [](Clock::Duration) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // The listing gets its archive once 7 of the 10 seconds have passed; the extraction
  // never gets one, so it must be stopped when the other 3 have.
  std::thread feeder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.advance(std::chrono::seconds(7));
    EXPECT_TRUE(feed(fifo, bytes, nullptr));
  });
  try {
    EngineUnpack::unpack({.archive = fifo,
                          .into = into_,
                          .directory = work_ / "runtimes",
                          .log = "engine-extract.log",
                          .timeout = std::chrono::seconds(10),
                          .label = "Unpacking the engine"},
                         {}, clock);
    ADD_FAILURE() << "the unpack finished";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Unpacking the engine took too long.");
    EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
  }
  feeder.join();
  // The limit and at most the grace before tar is killed; not 7 + 10 seconds.
  EXPECT_GE(clock.now(), Clock::Duration(std::chrono::seconds(10)));
  EXPECT_LT(clock.now(),
            Clock::Duration(std::chrono::seconds(10) + Shell::runGrace + std::chrono::seconds(1)));
}

// The parent of every process on the system, from /proc.
std::optional<pid_t> parentOf(pid_t pid) {
  std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

// The tar the process started with that argument, once it runs: its child, or the child of
// the watcher it started the tar with; nullopt after ten seconds without one.
std::optional<pid_t> tarChildOf(pid_t parent, const std::string& argument) {
  for (int i = 0; i < 1000; ++i) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      const std::optional<pid_t> up = parentOf(pid);
      if (!up || (*up != parent && parentOf(*up) != parent)) continue;
      std::string command = testing::readFile(entry.path() / "cmdline");
      if (command.starts_with(std::string(EngineUnpack::tar) + '\0') &&
          command.find('\0' + argument + '\0') != std::string::npos) {
        return pid;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

enum class KilledWhile { listing, extracting };

void PrintTo(KilledWhile phase, std::ostream* out) {
  *out << (phase == KilledWhile::listing ? "listing" : "extracting");
}

class EngineUnpackKilled : public EngineUnpackTest,
                           public ::testing::WithParamInterface<KilledWhile> {};

TEST_P(EngineUnpackKilled, TarEndsWithTheAppThatStartedIt) {
  fs::path archive = work_ / "engine.tar.gz";
  testing::writeTarGz(archive, {{"bin/wine", Kind::file, std::string(4096, 'x')}});
  const std::string bytes = testing::readFile(archive);
  fs::path fifo = work_ / "engine.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Orphans come to this process, so the end of tar can be seen once its parent is gone.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Unreap {
    ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unreap;

  std::map<std::string, std::string> environment = {{"OMBREL_DATA_ROOT", root_.path().string()},
                                                    {"PATH", "/usr/bin:/bin"}};
  // It ends with the test, not by a watcher of the test's, which would end its tar with it.
  Process app = Process::start(testing::diesWithThisThread(
      {.executable = testing::builtPath("OMBREL_UNPACK_CHILD"),
       .arguments = {fifo.string(), into_.string(), (work_ / "runtimes").string()},
       .environment = environment}));
  // Whatever fails below, the app (and so its tar) doesn't outlive the test.
  struct EndApp {
    Process& app;
    ~EndApp() {
      if (app.isRunning()) {
        app.kill();
        app.wait();
      }
    }
  } endApp{app};
  if (GetParam() == KilledWhile::extracting) {
    ASSERT_TRUE(feed(fifo, bytes, nullptr));
  }
  // The tar of this phase waits for a writer; it gets half the archive and waits for the
  // rest.
  std::optional<pid_t> tar =
      tarChildOf(app.pid(), GetParam() == KilledWhile::listing ? "--list" : "-xzf");
  ASSERT_TRUE(tar.has_value()) << "tar didn't start";
  std::optional<FileHandle> held;
  ASSERT_TRUE(feed(fifo, std::string_view(bytes).substr(0, bytes.size() / 2), &held));

  app.kill();
  EXPECT_EQ(app.wait(), ExitStatus::signalled(SIGKILL));
  std::optional<int> ended;
  for (int i = 0; i < 1000 && !ended; ++i) {
    int status = 0;
    if (::waitpid(*tar, &status, WNOHANG) == *tar) {
      ended = status;
    } else if (!fs::exists("/proc/" + std::to_string(*tar))) {
      ended = -1;  // reaped by a reaper above this process
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!ended) {
    ADD_FAILURE() << "tar outlived the app that started it";
    ::kill(*tar, SIGKILL);
    ::waitpid(*tar, nullptr, 0);
  } else if (*ended != -1) {
    const bool killed = WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL;
    EXPECT_TRUE(killed) << *ended;
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, EngineUnpackKilled,
                         ::testing::Values(KilledWhile::listing, KilledWhile::extracting),
                         [](const auto& tested) {
                           return tested.param == KilledWhile::listing ? "Listing" : "Extracting";
                         });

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

// A link's destination is judged through the held folder alone: one that climbs out of the
// folder and back in by the folder's own name leaves it (that name is another's once the
// engine takes its version's name, or once a link takes the folder's place).
TEST(EngineUnpackFolder, ALinkStaysInsideOnlyWhenItNeverClimbsAboveTheFolder) {
  struct Case {
    std::string link;
    std::string destination;
    bool inside;
  } cases[] = {
      {"lib/shared", "../share", true},
      {"lib/data", "../share/data", true},
      {"lib/through", "../alias/data", true},  // alias is the tree's own link to share
      {"lib/missing", "../gone/../share", true},
      {"lib/self", ".", true},
      {"lib/back-in", "../../engine/share", false},
      {"lib/back-in-deep", "../share/../../engine/share/data", false},
      {"lib/through-back-in", "../up/engine/share", false},  // up is a link to ".."
      {"lib/absolute", "/tmp", false},
      {"lib/empty-chain", "../loop", false},  // loop is a link to itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.destination);
    testing::TempDir dir;
    const fs::path engine = dir / "engine";
    testing::writeFile(engine / "share/data", "x");
    fs::create_directories(engine / "lib");
    fs::create_directory_symlink("share", engine / "alias");
    if (c.link == "lib/through-back-in") fs::create_directory_symlink("..", engine / "up");
    if (c.link == "lib/empty-chain") fs::create_symlink("loop", engine / "loop");
    fs::create_symlink(c.destination, engine / c.link);
    EXPECT_EQ(EngineUnpack::staysInside(engine), c.inside);
  }
}

// The player's folder bound below the folder being unpacked once it is held: nothing of it is
// taken as the engine's, nor has its modes changed.
TEST_F(EngineUnpackTest, AFolderBoundInBelowTheHeldFolderIsRefusedAndLeftAsItWas) {
  testing::TempDir players;
  testing::writeFile(players / "notes.txt", "the player's");
  fs::permissions(players / "notes.txt", static_cast<fs::perms>(0664));
  fs::permissions(players.path(), static_cast<fs::perms>(0775));
  const auto before = testing::folderTree(players.path());
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    const auto outcome = unpack({{"bin/wine", Kind::file, "#!/bin/sh\n", 0755}}, {}, [&] {
      fs::create_directories(into_ / "share");
      if (::mount(players.path().c_str(), (into_ / "share").c_str(), nullptr, MS_BIND, nullptr))
        throw std::runtime_error("can't bind the player's folder");
    });
    std::string wrong;
    if (outcome != EngineUnpack::Outcome::refused) wrong += "not refused; ";
    if (modeOf(players / "notes.txt") != 0664) wrong += "the player's file lost its modes; ";
    if (modeOf(players.path()) != 0775) wrong += "the player's folder lost its modes; ";
    // What the unpack did is there only in the copy of the test it ran in.
    EXPECT_EQ(testing::folderTree(players.path()), before);
    expectNothingLeftRunning();
    return wrong;
  });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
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
