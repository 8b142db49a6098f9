/*
 * Exercises EngineInstall::install against a temporary data root: a test packs a small engine
 * folder or a hand-made tar, makes a release carrying that archive's digest, installs it, and then
 * looks at the runtimes folder, the progress reports and the logged events. The fixture supplies
 * the in-use test and the free-space answers, so refusals need neither running games nor a full
 * disk. Many tests end by comparing the whole listing of the runtimes folder, so a forgotten
 * incoming or set-aside folder fails them. Two tests run installs at the same time, from two
 * threads and from two processes, to check that they wait for each other.
 */
#include "engine/engine_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "base/shell.h"
#include "core/paths.h"
#include "engine/feed_failure.h"
#include "engine/runtime_manifest.h"
#include "platform/process.h"
#include "runtimes_fixture.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/folder_tree.h"
#include "support/logged_events.h"
#include "support/string_table.h"
#include "support/test_archive.h"
#include "support/unprivileged.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TarMember;
using testing::TempDataRoot;
using testing::writeFile;
using Reports = std::vector<std::pair<std::string, std::optional<double>>>;

std::vector<json> events(const std::string& name) { return testing::loggedEvents("engine", name); }

// An engine folder with a few files and its manifest, packed as an archive.
fs::path makeEngineFolder(const fs::path& folder, const std::string& version,
                          const std::string& build = "first") {
  // The build text goes into bin/wine and kernel32.dll, so two builds of one version differ in
  // bytes and in archive digest, and reading bin/wine back tells which of them is installed.
  writeFile(folder / "bin/wine", "#!/bin/sh\necho " + build + "\n");
  fs::permissions(folder / "bin/wine", static_cast<fs::perms>(0755));
  writeFile(folder / "lib/wine/x86_64-windows/kernel32.dll", "MZ " + build);
  writeFile(folder / "config/dxmt.conf", "[Overwatch.exe]\n");
  // A relative link that stays inside the engine, which the install must accept, unlike the links
  // to ../../.. in the refused archives.
  fs::create_symlink("x86_64-windows", folder / "lib/wine/windows");
  // The manifest comes last because it describes the files as they are now. A file changed
  // afterwards fails verification, and a test that adds files has to write the manifest again.
  testing::FakeEngine::writeManifest(folder, version, {});
  return folder;
}

// Free space that the test sets: one answer, or a queue of answers for successive asks.
struct DiskAnswers {
  // Must hold at least one answer, since the probe subtracts 1 from the size. The default, an
  // empty optional, means the free space is unknown, which doesn't stop an install.
  std::vector<std::optional<std::int64_t>> answers = {std::nullopt};
  // Assigning a new DiskAnswers to the fixture's disk_ sets this back to 0 along with the answers.
  std::size_t asked = 0;

  // The probe captures this object, so the returned DiskSpace must not be used after it is gone.
  // The answers are read at the time of the ask.
  DiskSpace disk() {
    DiskSpace::Probe probe;
    probe.available = [this](const fs::path&) -> std::optional<std::int64_t> {
      // The last answer repeats once the queue runs out. With {5 GB, 10 MB}, the first ask gets 5
      // GB, and the second and later ones get 10 MB.
      std::size_t index = std::min(asked++, answers.size() - 1);
      return answers[index];
    };
    // One fixed number for whatever path is asked about, so all folders appear to share a volume.
    probe.volume = [](const fs::path&) { return std::optional<std::uint64_t>(1); };
    probe.fileSystem = [](const fs::path&) { return std::optional<std::string>("ext4"); };
    return DiskSpace(probe);
  }
};

// Keeps the state that a test sets before an install (disk_, inUse_, archive_) and the reports it
// reads afterwards. The helpers build a fresh RuntimeFolder and DiskSpace for an install from that
// state, so a change between two installs takes effect on the second.
class EngineInstallTest : public ::testing::Test {
 protected:
  // The runtimes folder is deliberately not made here: the installer creates it, which lets one
  // test check its mode and another put a link in its place.
  EngineInstallTest() : runtimes_(root_ / "runtimes"), staging_(root_ / "staging") {
    fs::create_directories(root_ / "logs");
  }

  // An archive of an engine of that version; returns its release.
  EngineRelease archive(const std::string& version, const std::string& build = "first") {
    // Version and build both go into the name, so "1.0-first" and "1.0-second" can lie side by
    // side in staging.
    fs::path folder = staging_ / (version + "-" + build);
    makeEngineFolder(folder, version, build);
    // archive_ is the last archive made, and install() falls back to it. Making a second archive
    // therefore changes what an earlier release would install from, unless the request names its
    // archive.
    archive_ = staging_ / (version + "-" + build + ".tar.gz");
    testing::packFolder(folder, archive_);
    return release(version, sha256(archive_));
  }

  // An archive of the given members whose digest the release carries.
  EngineRelease hostileArchive(const std::string& version, const std::vector<TarMember>& members) {
    // The digest is taken from the finished file, so these archives pass the digest check and a
    // refusal has to come from their contents.
    archive_ = staging_ / (version + "-hostile.tar.gz");
    fs::create_directories(staging_);
    testing::writeTarGz(archive_, members);
    return release(version, sha256(archive_));
  }

  // Leaves installedBytes unset, so the default space requirement applies until a test sets a
  // size.
  static EngineRelease release(const std::string& version, const std::string& digest) {
    EngineRelease made;
    made.id = version;
    made.title = "Engine " + version;
    made.runtimeVersion = version;
    made.runtimeArchive = version + ".tar.gz";
    made.runtimeSHA256 = digest;
    return made;
  }

  // The in-use test looks for the exact engine path in inUse_ when it is called, so a test can
  // mark and unmark an engine between installs.
  RuntimeFolder folder() {
    return RuntimeFolder(runtimes_, RuntimeFolder::defaultMove, RuntimeFolder::moveToTrash,
                         [this](const fs::path& engine) { return inUse_.contains(engine); });
  }

  // Fills in just what the request leaves out: the archive and the progress callback. A test that
  // passes its own callback gets nothing in reports_.
  void install(const EngineRelease& release, EngineInstall::Request request = {},
               std::stop_token stop = {}) {
    request.release = release;
    if (request.archive.empty()) request.archive = archive_;
    if (!request.progress) {
      // Appends without a lock, so this default suits one install at a time. The two-thread test
      // calls EngineInstall::install directly, with no progress callback.
      request.progress = [this](const std::string& text, std::optional<double> fraction) {
        reports_.emplace_back(text, fraction);
      };
    }
    EngineInstall::install(request, folder(), disk_.disk(), stop);
  }

  // Turns the expected error into its text so that it can be compared in one line. An exception of
  // a type other than Error passes through and fails the test, which is how a caller insists on
  // FeedFailureError, for example.
  template <typename Error = OmbrelError>
  std::string failure(const EngineRelease& release, EngineInstall::Request request = {}) {
    try {
      install(release, std::move(request));
    } catch (const Error& error) {
      return error.what();
    }
    return "no failure";
  }

  // Has to stay the first member: members are initialized in declaration order, and runtimes_ and
  // staging_ are built from it.
  TempDataRoot root_;
  fs::path runtimes_;
  fs::path staging_;
  fs::path archive_;
  DiskAnswers disk_;
  std::set<fs::path> inUse_;
  Reports reports_;
};

TEST_F(EngineInstallTest, InstallsWithTheProgressSequenceAndLeavesOnlyTheEngine) {
  EngineRelease release = archive("1.0");
  install(release);

  // The first two steps have no fraction because their length isn't measured. Verification starts
  // at 0.0, and the final report carries 1.0.
  EXPECT_EQ(reports_, (Reports{{"Checking the engine", std::nullopt},
                               {"Unpacking the engine", std::nullopt},
                               {"Verifying the engine", 0.0},
                               {"Engine ready", 1.0}}));
  EXPECT_NO_THROW(RuntimeFolder::verify(runtimes_ / "1.0", "1.0", nullptr));
  EXPECT_EQ(testing::readFile(runtimes_ / "1.0/bin/wine"), "#!/bin/sh\necho first\n");
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
  // Equality after masking means exactly 0700: no access for group or world, and no set-ID or
  // sticky bit either.
  EXPECT_EQ(fs::status(runtimes_).permissions() & fs::perms::mask, fs::perms::owner_all);
  ASSERT_EQ(events("install.quarantine-cleared").size(), 1u);
  // The event is logged even when there was nothing to clear, with a count of 0.
  EXPECT_EQ(events("install.quarantine-cleared")[0]["items"], 0);
  ASSERT_EQ(events("install.done").size(), 1u);
  EXPECT_EQ(events("install.done")[0]["version"], "1.0");
  EXPECT_TRUE(fs::exists(Shell::logFile("engine-extract.log").value()));
}

TEST_F(EngineInstallTest, TheProgressIsInThePlayersLanguage) {
  // Kept in a local for the whole test so that the replacement strings stay in force. A report
  // without brackets would be a text that bypassed the string table.
  const auto bracketed = testing::bracketed();
  install(archive("1.0"));
  EXPECT_EQ(reports_, (Reports{{"[Checking the engine]", std::nullopt},
                               {"[Unpacking the engine]", std::nullopt},
                               {"[Verifying the engine]", 0.0},
                               {"[Engine ready]", 1.0}}));
}

TEST_F(EngineInstallTest, AnInstalledEngineIsLeftAloneUnlessForced) {
  install(archive("1.0", "first"));
  // A file that neither archive contains: it survives if the engine is left alone and disappears
  // if the folder is replaced.
  writeFile(runtimes_ / "1.0/marker", "still the first install");
  reports_.clear();

  // Same version, other bytes and so another digest. The plain install still counts as done, so an
  // installed version isn't replaced merely because the archive differs.
  EngineRelease second = archive("1.0", "second");
  install(second);
  EXPECT_EQ(reports_, (Reports{{"Engine ready", 1.0}}));
  EXPECT_EQ(events("install.already-done").size(), 1u);
  EXPECT_TRUE(fs::exists(runtimes_ / "1.0/marker"));

  // Force replaces the folder as a whole instead of unpacking over it, which is why the marker
  // goes too. The listing below also shows that the old copy isn't kept under another name.
  install(second, {.force = true});
  EXPECT_FALSE(fs::exists(runtimes_ / "1.0/marker"));
  EXPECT_EQ(testing::readFile(runtimes_ / "1.0/bin/wine"), "#!/bin/sh\necho second\n");
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
}

// The requests all set force, because without it the installed 1.0 would end the install early as
// already done and no refusal would be reached.
TEST_F(EngineInstallTest, RefusalsBeforeUnpackingLeaveTheEngineAndNoIncomingFolder) {
  install(archive("1.0", "first"));
  EngineRelease second = archive("1.0", "second");

  // Changes a single field of a good release, so the refusal has one possible cause. The outside
  // release below does the same with the version.
  EngineRelease wrongDigest = second;
  wrongDigest.runtimeSHA256 = std::string(64, '0');
  EXPECT_EQ(failure(wrongDigest, {.force = true}),
            "The engine inside the app is damaged. Download Ombrel again.");

  EXPECT_EQ(failure(second, {.archive = staging_ / "missing.tar.gz", .force = true}),
            "The engine is missing from this copy of Ombrel. Download the app again.");

  inUse_.insert(runtimes_ / "1.0");
  EXPECT_EQ(failure(second, {.force = true}), "Quit the games and stores using this engine first.");
  // Cleared so that the next refusal can't come from the in-use test.
  inUse_.clear();

  EngineRelease outside = second;
  // The version becomes a folder name under runtimes_, so this one would resolve to root_/escape.
  // The check for that path at the end shows that nothing was put there.
  outside.runtimeVersion = "../escape";
  EXPECT_EQ(failure(outside, {.force = true}), "Couldn’t unpack the engine.");

  EXPECT_EQ(testing::readFile(runtimes_ / "1.0/bin/wine"), "#!/bin/sh\necho first\n");
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
  EXPECT_FALSE(fs::exists(root_ / "escape"));
}

// Every item of the tree whose mode gives group or world write, links apart.
std::vector<std::string> sharedWritable(const fs::path& folder) {
  std::vector<std::string> found;
  auto check = [&](const fs::path& path) {
    struct stat info {};
    // lstat looks at the item itself and not at a link's target. Links are left out because Linux
    // reports them as 0777 whatever they point to, which would make any link a false hit.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      // Relative to the parent, so results begin with the engine's own name, as in "1.0/bin/wine".
      found.push_back(path.lexically_relative(folder.parent_path()).generic_string());
    }
  };
  // The recursive iterator doesn't yield the folder it starts from, so that one is checked
  // separately.
  check(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) check(entry.path());
  return found;
}

TEST_F(EngineInstallTest, InstalledItemsAreNeverWritableByGroupOrWorld) {
  // An archive whose every mode is 0777, installed under a umask that takes nothing away.
  const mode_t previous = ::umask(0);
  fs::path folder = staging_ / "open";
  makeEngineFolder(folder, "1.0");
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // fs::permissions follows links, so links are skipped and the loop changes just the items
    // themselves. The top folder isn't part of the iteration and gets its mode after the loop.
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all);
  }
  fs::permissions(folder, fs::perms::all);
  archive_ = staging_ / "open.tar.gz";
  testing::packFolder(folder, archive_);
  // The umask belongs to the whole process, so it is put back on both ways out. Otherwise a failed
  // install would leave 0 in force for the tests that run after it.
  try {
    install(release("1.0", sha256(archive_)));
  } catch (...) {
    ::umask(previous);
    throw;
  }
  ::umask(previous);
  EXPECT_EQ(sharedWritable(runtimes_ / "1.0"), std::vector<std::string>{});
  struct stat info {};
  ASSERT_EQ(::stat((runtimes_ / "1.0/bin/wine").c_str(), &info), 0);
  // Packed as 0777, installed as 0777 & ~0022 = 0755: group and world lose write but keep read and
  // execute.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(EngineInstallTest, ReadOnlyFoldersLeaveNothingBehindForAnOrdinaryUser) {
  // An engine with read-only folders, a forced reinstall of it, and a refused archive that
  // unpacks one before it is refused.
  fs::path folder = staging_ / "read-only";
  makeEngineFolder(folder, "1.0");
  writeFile(folder / "share/wine/fonts/a.ttf", "font");
  // Written again because the font was added after makeEngineFolder made its manifest.
  testing::FakeEngine::writeManifest(folder, "1.0", {});
  // A folder with mode 0555 doesn't let an ordinary owner add or remove entries, so both filling
  // it during the unpack and deleting it later need its mode changed for a while.
  fs::permissions(folder / "share/wine/fonts", static_cast<fs::perms>(0555));
  fs::permissions(folder / "share/wine", static_cast<fs::perms>(0555));
  archive_ = staging_ / "read-only.tar.gz";
  testing::packFolder(folder, archive_);
  const EngineRelease readOnly = release("1.0", sha256(archive_));
  // Saved now because hostileArchive points archive_ at the refused archive.
  const fs::path readOnlyArchive = archive_;
  // The order of the members matters: the read-only share folder and its file come before the link
  // that leads outside, so there is something hard to delete when the refusal comes.
  const EngineRelease refused = hostileArchive(
      "2.0", {{"runtime.json", TarMember::Kind::file, R"({"version":"2.0","files":{}})"},
              {"share/", TarMember::Kind::directory, "", 0555},
              {"share/data", TarMember::Kind::file, "x", 0444},
              {"lib", TarMember::Kind::symlink, "../../.."}});

  // Root ignores these permission bits, and the test would then prove nothing, so the installs run
  // as an ordinary user. The body hands back a text saying what went wrong, which the check below
  // prints.
  const std::string answer = testing::asUnprivilegedUser(root_.path(), [&]() -> std::string {
    install(readOnly, {.archive = readOnlyArchive});
    // Both forced installs have to remove an installed copy that contains read-only folders: the
    // first removes the plain install's copy, the second removes the first's.
    install(readOnly, {.archive = readOnlyArchive, .force = true});
    install(readOnly, {.archive = readOnlyArchive, .force = true});
    if (failure(refused) != "Couldn’t unpack the engine.") return "the hostile archive went in";
    std::vector<std::string> left = testing::folderEntries(runtimes_);
    if (left != std::vector<std::string>{".install.lock", "1.0"}) {
      std::string names;
      for (const std::string& name : left) names += name + " ";
      return "left: " + names;
    }
    return "";
  });
  EXPECT_EQ(answer, "");
}

TEST_F(EngineInstallTest, FreeSpaceRules) {
  struct Case {
    std::string name;
    // In this table an engine with no declared size needs 2 GB free, and one of 3'000'000'000
    // bytes needs 4 GB.
    std::optional<std::int64_t> installedBytes;
    // An unset value means the free space can't be told, and the install goes ahead even for the
    // 900 GB engine.
    std::optional<std::int64_t> available;
    // Sizes in the messages are decimal and rounded: 1'999'999'999 bytes is refused as too little
    // for 2 GB, yet is shown as "2 GB free".
    std::string result;
  } cases[] = {
      {"default size, room", std::nullopt, 2'000'000'000, "installed"},
      {"default size, a byte short", std::nullopt, 1'999'999'999,
       "Ombrel needs about 2 GB free to unpack its engine. This computer has 2 GB free."},
      {"3 GB engine, room", 3'000'000'000, 4'000'000'000, "installed"},
      {"3 GB engine, short", 3'000'000'000, 1'500'000'000,
       "Ombrel needs about 4 GB free to unpack its engine. This computer has 1.5 GB free."},
      {"unknown free space", 900'000'000'000, std::nullopt, "installed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own version. With a shared one, the first success would make the later
    // installs count as already done, and their space would not be tested.
    std::string version = "v" + std::to_string(++n);
    EngineRelease release = archive(version);
    release.installedBytes = c.installedBytes;
    disk_ = DiskAnswers{{c.available}};
    std::string result = failure(release);
    EXPECT_EQ(result == "no failure" ? "installed" : result, c.result) << c.name;
    EXPECT_EQ(fs::exists(runtimes_ / version), c.result == "installed") << c.name;
  }
  // failure() gives back just the text, so the error is caught here directly to check its code.
  try {
    disk_ = DiskAnswers{{1'000}};
    install(archive("v9"));
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::lowDiskEngine);
  }
}

TEST_F(EngineInstallTest, ATarFailureOnAFullDiskIsAboutSpace) {
  fs::create_directories(staging_);
  // The release carries this file's true digest, so the install gets past the digest check and it
  // is tar that fails.
  archive_ = staging_ / "broken.tar.gz";
  writeFile(archive_, "not an archive at all");
  EngineRelease broken = release("1.0", sha256(archive_));

  // The single answer repeats, so there is still room when the space is asked for again after
  // tar's failure, and the general message stands.
  disk_ = DiskAnswers{{5'000'000'000}};
  EXPECT_EQ(failure(broken), "Couldn’t unpack the engine.");

  // Room at the start, none once tar has failed.
  disk_ = DiskAnswers{{5'000'000'000, 10'000'000}};
  // The first ask gets 5 GB and lets the unpack start. The ask after the failure gets 10 MB, less
  // than the 2 GB needed, so the same broken archive is now reported as a lack of space.
  EXPECT_EQ(failure(broken),
            "Ombrel needs about 2 GB free to unpack its engine. This computer has 10 MB free.");
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock"}));
}

TEST_F(EngineInstallTest, AHostileArchiveIsRefusedAndNothingLandsOutside) {
  EngineRelease hostile = hostileArchive(
      "1.0", {{"runtime.json", TarMember::Kind::file, R"({"version":"1.0","files":{}})"},
              {"../../escaped", TarMember::Kind::file, "bad"}});
  EXPECT_EQ(failure(hostile), "Couldn’t unpack the engine.");
  // The link alone is enough for a refusal, though no member is written through it. Seen from the
  // incoming folder, ../../.. is the parent of the data root.
  hostile = hostileArchive(
      "1.0", {{"runtime.json", TarMember::Kind::file, R"({"version":"1.0","files":{}})"},
              {"lib", TarMember::Kind::symlink, "../../.."}});
  EXPECT_EQ(failure(hostile), "Couldn’t unpack the engine.");
  // An incoming folder lies directly in runtimes_, so ../../escaped would land in root_. The next
  // line looks one level higher as well.
  EXPECT_FALSE(fs::exists(root_ / "escaped"));
  EXPECT_FALSE(fs::exists(root_.path().parent_path() / "escaped"));
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock"}));
}

TEST_F(EngineInstallTest, FailuresAfterUnpackingRemoveTheIncomingFolder) {
  install(archive("1.0", "first"));
  EngineRelease second = archive("1.0", "second");

  // A confirm that answers false ends the install with the busy failure, and the unpacked copy has
  // to go.
  EXPECT_EQ(failure<FeedFailureError>(second, {.force = true, .confirm = [] { return false; }}),
            FeedFailureError(FeedFailure::busy).what());

  bool checked = false;
  EXPECT_EQ(failure<std::runtime_error>(
                second, {.force = true,
                         .check =
                             [&](const FileHandle& incoming) {
                               // The check gets an open handle on the incoming folder, and finding
                               // runtime.json relative to it shows that the unpack is over by
                               // then. What the check throws reaches the caller with its own type
                               // and text.
                               checked = true;
                               struct stat manifest {};
                               EXPECT_EQ(::fstatat(incoming.fd(), "runtime.json", &manifest, 0), 0);
                               throw std::runtime_error("refused");
                             }}),
            "refused");
  EXPECT_TRUE(checked);

  // An archive whose manifest doesn't match its files fails verification.
  fs::path folder = staging_ / "damaged";
  makeEngineFolder(folder, "1.0", "damaged");
  // Changed after the manifest but before packing: the archive's digest is right, and the mismatch
  // shows up just in the file-by-file verification.
  writeFile(folder / "bin/wine", "changed after the manifest was written");
  archive_ = staging_ / "damaged.tar.gz";
  testing::packFolder(folder, archive_);
  EXPECT_EQ(failure(release("1.0", sha256(archive_)), {.force = true}),
            "Engine file bin/wine is damaged.");

  EXPECT_EQ(testing::readFile(runtimes_ / "1.0/bin/wine"), "#!/bin/sh\necho first\n");
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
}

TEST_F(EngineInstallTest, CancellationStopsTheUnpackAndLeavesNothing) {
  EngineRelease release = archive("1.0");
  std::stop_source stop;
  EngineInstall::Request request;
  // The callback runs inside the install, so the stop is requested exactly when unpacking is
  // announced. The incoming folder exists at that point, which makes its removal worth checking.
  request.progress = [&](const std::string& text, std::optional<double>) {
    if (text == "Unpacking the engine") stop.request_stop();
  };
  EXPECT_THROW(install(release, request, stop.get_token()), CancellationError);
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock"}));

  // The second case: the token is already stopped when the install begins.
  std::stop_source early;
  early.request_stop();
  EXPECT_THROW(install(release, {}, early.get_token()), CancellationError);
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock"}));
}

TEST_F(EngineInstallTest, LeftoversOfACrashAreGoneAfterTheNextInstallWhateverItsOutcome) {
  EngineRelease release = archive("1.0");
  // Looks like what an install that died while unpacking leaves behind. The refused install below
  // still removes it, so the cleanup doesn't depend on the install succeeding.
  fs::create_directories(runtimes_ / ".incoming-0B7C64D4-1A1B-4E4F-8C12-30B1A0F0E001" / "bin");
  EngineRelease wrong = release;
  wrong.runtimeSHA256 = std::string(64, 'f');
  EXPECT_EQ(failure(wrong), "The engine inside the app is damaged. Download Ombrel again.");
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock"}));
  EXPECT_EQ(events("leftover.removed").size(), 1u);

  // A swap interrupted after the old copy was moved aside gets it back.
  install(release);
  // The version is part of the set-aside name, which tells what to call the folder when it is put
  // back. The next install uses the wrong digest and still succeeds, so the restore comes before
  // the already-installed test, and that test comes before the digest is held against the archive.
  fs::rename(runtimes_ / "1.0", runtimes_ / ".old-1.0-0B7C64D4-1A1B-4E4F-8C12-30B1A0F0E002");
  EXPECT_EQ(failure(wrong, {}), "no failure");  // already installed once restored
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
  EXPECT_EQ(events("leftover.restored").size(), 1u);
}

TEST_F(EngineInstallTest, ALinkedEnginesFolderIsRefusedAndNothingLandsThere) {
  EngineRelease release = archive("1.0");
  testing::TempDir players;
  // Bait: the name is that of a leftover incoming folder, so a cleanup that followed the link
  // would delete the player's file.
  writeFile(players / ".incoming-0B7C64D4-1A1B-4E4F-8C12-30B1A0F0E001" / "notes.txt", "player's");
  fs::create_directory_symlink(players.path(), runtimes_);
  // Differs from the 0700 that the installer gives its own runtimes folder, so a mode change made
  // through the link would show at the end.
  fs::permissions(players.path(), static_cast<fs::perms>(0755));
  const auto before = testing::folderEntries(players.path());
  // rfind with position 0 is a prefix test, which leaves the rest of the message open.
  EXPECT_EQ(failure(release).rfind("Couldn’t open the engine folder", 0), 0u);
  EXPECT_EQ(testing::folderEntries(players.path()), before);
  EXPECT_EQ(fs::status(players.path()).permissions() & fs::perms::all,
            static_cast<fs::perms>(0755));
}

TEST_F(EngineInstallTest, AnIncomingFolderSwappedForALinkWhileUnpackingIsNeverWrittenThrough) {
  EngineRelease release = archive("1.0");
  testing::TempDir players;
  // Same relative paths as in the engine, so anything unpacked through the link would overwrite
  // these files and change the tree compared below.
  writeFile(players / "bin/wine", "the player's wine");
  writeFile(players / "config/dxmt.conf", "the player's settings");
  const auto before = testing::folderTree(players.path());
  EngineInstall::Request request;
  bool swapped = false;
  // The report comes when the incoming folder exists and the unpack is about to start. That makes
  // the callback the place to move the folder away and put a link under its name.
  request.progress = [&](const std::string& text, std::optional<double>) {
    if (text != "Unpacking the engine") return;
    for (const std::string& name : testing::folderEntries(runtimes_)) {
      if (!name.starts_with(".incoming-")) continue;
      fs::rename(runtimes_ / name, root_ / "moved-away");
      fs::create_directory_symlink(players.path(), runtimes_ / name);
      swapped = true;
    }
  };
  EXPECT_EQ(failure(release, request), "Couldn’t unpack the engine.");
  // Without a swap the other checks would say nothing about links, so the test stops here in that
  // case.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(testing::folderTree(players.path()), before);
  // The engine went where it was unpacked; nothing took the version's name.
  EXPECT_EQ(testing::readFile(root_ / "moved-away/bin/wine"), "#!/bin/sh\necho first\n");
  // The link that took the incoming folder's name is gone too, while the folder it pointed to is
  // unchanged.
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock"}));
}

TEST_F(EngineInstallTest, TwoInstallsInThisProcessTakeTurns) {
  EngineRelease release = archive("1.0");
  std::vector<std::thread> installers;
  // Sized before the threads start: they write to different elements and the vector never grows,
  // so no lock is needed.
  std::vector<std::string> results(2);
  for (int i = 0; i < 2; ++i) {
    // i is captured by value because the loop goes on changing it, and the thread may read it
    // later.
    installers.emplace_back([&, i] {
      // An exception that leaves a thread's function ends the whole process, so it is turned into
      // a result here.
      try {
        EngineInstall::install({.release = release, .archive = archive_}, folder(), DiskSpace());
        results[static_cast<std::size_t>(i)] = "ok";
      } catch (const std::exception& error) {
        results[static_cast<std::size_t>(i)] = error.what();
      }
    });
  }
  for (std::thread& installer : installers) installer.join();
  // The thread that waits finds 1.0 installed when its turn comes and succeeds without unpacking,
  // hence one done event and one already-done event.
  EXPECT_EQ(results, (std::vector<std::string>{"ok", "ok"}));
  EXPECT_EQ(events("install.done").size(), 1u);
  EXPECT_EQ(events("install.already-done").size(), 1u);
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
}

// The other process of TwoInstallsInTwoProcessesTakeTurns: installs what the environment
// names into the runtimes folder of the data root the environment names.
OMBREL_CHILD_PROCESS(installWhatTheEnvironmentNames) {
  const char* archive = std::getenv("OMBREL_TEST_INSTALL_ARCHIVE");
  const char* digest = std::getenv("OMBREL_TEST_INSTALL_SHA256");
  // A code other than 0, so that the parent's check of the exit status fails if the variables
  // didn't arrive.
  if (archive == nullptr || digest == nullptr) return 2;
  EngineRelease release;
  release.id = release.title = release.runtimeVersion = "1.0";
  release.runtimeSHA256 = digest;
  RuntimeFolder folder(Paths::runtimes(), RuntimeFolder::defaultMove, RuntimeFolder::moveToTrash,
                       [](const fs::path&) { return false; });
  EngineInstall::install({.release = release, .archive = archive}, folder, DiskSpace());
  return 0;
}

// Whether the process has the file open.
bool holdsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  // The entries of /proc/<pid>/fd are links to the files the process has open. With the error
  // code, a process that has already gone gives an empty loop, and so false, instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    // A descriptor closed in the meantime gives an empty path, which matches nothing. The file
    // must be given as the kernel spells it, absolute and without links.
    if (fs::read_symlink(entry.path(), linkError) == file) return true;
  }
  return false;
}

TEST_F(EngineInstallTest, TwoInstallsInTwoProcessesTakeTurns) {
  EngineRelease release = archive("1.0");
  // Declared outside the callback so that the child outlives it and can be waited for after this
  // install has released the lock.
  std::optional<Process> other;
  std::map<std::string, std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    // Splits at the first equals sign, as a value may contain more of them: A=b=c becomes A with
    // the value b=c.
    std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos) {
      environment[std::string(entry.substr(0, equals))] = std::string(entry.substr(equals + 1));
    }
  }
  environment["OMBREL_TEST_INSTALL_ARCHIVE"] = archive_.string();
  environment["OMBREL_TEST_INSTALL_SHA256"] = release.runtimeSHA256;

  // While this install holds the lock, the other process starts its own and must wait for
  // the lock (it holds the lock file open while it waits) instead of cleaning up this one's
  // incoming folder.
  EngineInstall::Request request{.release = release, .archive = archive_};
  request.confirm = [&] {
    other = Process::start({.executable = testing::thisProgram(),
                            .arguments = testing::childArguments("installWhatTheEnvironmentNames"),
                            .environment = environment,
                            .lifetime = ChildLifetime::endsWithApp});
    // Waits up to 3000 × 10 ms = 30 seconds for the child to open the lock file, and stops early
    // if the child has ended.
    for (int i = 0; i < 3000 && !holdsOpen(other->pid(), runtimes_ / ".install.lock"); ++i) {
      if (!other->isRunning()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(other->isRunning()) << "the other install didn't wait for the lock";
    return true;
  };
  EngineInstall::install(request, folder(), DiskSpace());
  ASSERT_TRUE(other.has_value());
  // The child can finish only after the install above has let go of the lock, so the wait has to
  // come after it.
  EXPECT_EQ(other->wait(), ExitStatus::exited(0));
  EXPECT_EQ(events("install.done").size(), 1u);
  EXPECT_EQ(events("install.already-done").size(), 1u);
  EXPECT_EQ(testing::folderEntries(runtimes_), (std::vector<std::string>{".install.lock", "1.0"}));
}

TEST_F(EngineInstallTest, InstallsFromTheAppNeedAnArchiveThatMatchesTheRelease) {
  // The app's built-in release is Debian's Wine; an archive of something else is damaged.
  if (EngineRelease::builtIn().empty()) GTEST_SKIP() << "the app carries no release";
  // Called for archive_ alone. The release it returns is dropped, since the app's own release
  // supplies the digest.
  archive("1.0");
  // Put there in advance to show that installChosen removes this folder even when it refuses the
  // archive.
  fs::create_directories(root_ / "incoming-runtime");
  {
    testing::ScopedEnv environment("OMBREL_RUNTIME_ARCHIVE", archive_.string());
    try {
      EngineInstall::installChosen(nullptr);
      FAIL() << "an archive of another engine was installed";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.code(), IssueCode::engineDamaged);
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "incoming-runtime"));
  {
    // The first setting ended with its block. A path where nothing exists gives engineMissing
    // instead of engineDamaged.
    testing::ScopedEnv environment("OMBREL_RUNTIME_ARCHIVE", (staging_ / "missing").string());
    try {
      EngineInstall::installFromApp(false, nullptr);
      FAIL() << "a missing archive was installed";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.code(), IssueCode::engineMissing);
    }
  }
}

}  // namespace
}  // namespace ombrel
