// Where the app runs from and moving it, over scratch install prefixes.
#include "model/app_location.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/disk_space.h"
#include "platform/folder_copy.h"
#include "platform/trash.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

using nlohmann::json;

// makeCopy gives this identifier unless a test passes another. Copies are matched on it and not on
// the folder name, so a copy with "other.id" counts as a different app even when its folder is
// called Ombrel.
constexpr const char* id = "app.test.Ombrel";

// Creates the missing parent folders first, since an output stream won't. An existing file is
// truncated, so tests can rewrite a copy's files in place.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string instead of throwing, so a lost file shows
// up as a failed comparison with the text a test expects.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An installed copy as `cmake --install` lays it out.
fs::path makeCopy(const fs::path& prefix, const std::string& version, json build = "7",
                  const std::string& identifier = id) {
  // The build is taken as raw JSON so that a test can store a number, a boolean or a string under
  // the key and see how the reader treats each type.
  json info = {{"CFBundleIdentifier", identifier}, {"CFBundleShortVersionString", version}};
  // A null build leaves the key out altogether, so the json() case below tests an absent build,
  // not a null one.
  if (!build.is_null()) info["CFBundleVersion"] = build;
  write(prefix / AppLocation::infoFile, info.dump());
  // The program's text carries the version. After a swap, reading this one file tells which copy
  // stands at a path: "program 1.2" is the new one, "program 1.1" the old.
  write(prefix / "bin" / "ombrel", "program " + version);
  // This file and the two after it are the app's own share entries. ownsPrefix has to accept
  // exactly such a tree, so a file added here that it doesn't know would make the moves below fail
  // as from a shared prefix.
  write(prefix / "share" / "ombrel" / "resources" / "engines.json", "{}");
  write(prefix / "share" / "applications" / "ombrel.desktop", "[Desktop Entry]\n");
  write(prefix / "share" / "icons" / "hicolor" / "48x48" / "apps" / "ombrel.png", "png");
  return prefix;
}

// Accepts any folder as writable, which leaves the names and the copies already in the folders to
// decide a destination, whatever rights the user running the tests has.
AppLocation::Writable every = [](const fs::path&) { return true; };

// identity gives nothing without a usable identifier, but a missing version or build only falls
// back to a default. The second half pins the order that versions and builds are compared in.
TEST(AppLocationIdentity, ReadsTheInfoFileAndItsBuildRules) {
  testing::TempDir scratch;
  EXPECT_FALSE(AppLocation::identity(scratch / "none")) << "no info file";
  // Valid JSON that isn't an object has to be turned down without throwing.
  write(scratch / "array" / AppLocation::infoFile, "[]");
  EXPECT_FALSE(AppLocation::identity(scratch / "array"));
  write(scratch / "empty" / AppLocation::infoFile, R"({"CFBundleIdentifier":""})");
  EXPECT_FALSE(AppLocation::identity(scratch / "empty"));
  // The identifier alone is enough: the version then reads as "0" and the build as 0.
  write(scratch / "bare" / AppLocation::infoFile, R"({"CFBundleIdentifier":"x"})");
  EXPECT_EQ(AppLocation::identity(scratch / "bare")->copy,
            (AppLocation::InstalledCopy{scratch / "bare", "0", 0}));

  struct Case {
    json build;
    std::int64_t expected;
  };
  // A string counts only if all of it is digits, so "0042" gives 42 while "42b", "+42" and "4.2"
  // give 0. A JSON number counts only if it is whole: 42.0 gives 42 and 42.5 gives 0. The
  // twenty-digit string is above the largest 64-bit signed value, 9223372036854775807, and gives 0
  // instead of wrapping round.
  for (const Case& c : {Case{"0042", 42}, Case{"42b", 0}, Case{"+42", 0}, Case{"4.2", 0},
                        Case{42.0, 42}, Case{42.5, 0}, Case{"12345678901234567890", 0},
                        Case{json(), 0}, Case{true, 0}}) {
    SCOPED_TRACE(c.build.dump());
    // Each round writes over the same folder. That works because write truncates, so no build from
    // the round before is left in the info file.
    const fs::path prefix = makeCopy(scratch / "copy", "1.2", c.build);
    const auto found = AppLocation::identity(prefix);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identifier, id);
    EXPECT_EQ(found->copy.version, "1.2");
    EXPECT_EQ(found->copy.build, c.expected);
  }
  const AppLocation::InstalledCopy copy{"x", "1.2", 5};
  // "1.2" and "1.2.0" are the same version, so the builds decide, and 5 is below 7.
  EXPECT_EQ(AppLocation::compare(copy, "1.2.0", 7), -1);
  // The version outranks the build: 1.2 is above 1.1.9 although build 5 is below 99.
  EXPECT_EQ(AppLocation::compare(copy, "1.1.9", 99), 1);
  EXPECT_EQ(AppLocation::compare(copy, "1.2", 5), 0);
  // A version that can't be read as numbers has no order at all. isOlder then answers false, so
  // such a copy is never taken for one that may be replaced.
  EXPECT_EQ(AppLocation::compare(copy, "beta", 5), std::nullopt);
  EXPECT_FALSE(AppLocation::isOlder(copy, "beta", 9));
}

TEST(AppLocationPlace, TemporaryLocationsAndPrefixesOfTheirOwn) {
  // The folder name has to match as a whole path component and in its exact case; the two paths
  // after this one each break one of those conditions.
  EXPECT_TRUE(AppLocation::isTranslocated("/private/var/AppTranslocation/x/Ombrel"));
  EXPECT_FALSE(AppLocation::isTranslocated("/private/var/apptranslocation/x"));
  EXPECT_FALSE(AppLocation::isTranslocated("/private/var/AppTranslocationX/x"));

  // Mount id, parent, device, root, mount point, options, "-", type, source, options.
  const std::string mounts =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "30 22 7:0 / /media/p/Ombrel\\040Disc ro - iso9660 /dev/sr0 ro\n"
      "31 22 7:1 / /tmp/.mount_OmbrelX ro - fuse.ombrel ombrel ro\n"
      "32 22 7:2 / /mnt/image rw - ext4 /dev/loop3 rw\n"
      "33 32 8:2 / /mnt/image/inner rw - ext4 /dev/sdb1 rw\n";
  // The mount table writes a space as the octal escape \040, so the mount point has to be decoded
  // before it is compared with a real path.
  EXPECT_TRUE(AppLocation::isOnDiskImage("/media/p/Ombrel Disc/ombrel", mounts));
  EXPECT_TRUE(AppLocation::isOnDiskImage("/tmp/.mount_OmbrelX/usr", mounts));
  // This mount is writable ext4, so neither the file system type nor a read-only flag gives it
  // away; the loop device as its source does.
  EXPECT_TRUE(AppLocation::isOnDiskImage("/mnt/image/ombrel", mounts)) << "a loop device";
  // Both /mnt/image and /mnt/image/inner hold this path. The inner one comes from an ordinary disk
  // partition, and the longer match wins.
  EXPECT_FALSE(AppLocation::isOnDiskImage("/mnt/image/inner/ombrel", mounts))
      << "the deepest mount decides";
  EXPECT_FALSE(AppLocation::isOnDiskImage("/home/p/Ombrel", mounts));
  // "Ombrel Disc2" begins with the text of the mount point but isn't inside it, so a plain string
  // prefix test would get this wrong.
  EXPECT_FALSE(AppLocation::isOnDiskImage("/media/p/Ombrel Disc2", mounts));

  testing::TempDir scratch;
  const fs::path here = makeCopy(scratch / "Ombrel", "1.0");
  // The same ordinary folder is asked about three times: with both flags off it isn't temporary,
  // and either flag alone makes it so.
  EXPECT_FALSE(AppLocation::isTemporaryLocation(here, false, false));
  EXPECT_TRUE(AppLocation::isTemporaryLocation(here, false, true));
  EXPECT_TRUE(AppLocation::isTemporaryLocation(here, true, false));

  EXPECT_TRUE(AppLocation::ownsPrefix(here));
  // A prefix shared with other programs is never copied or swapped whole.
  for (const char* other : {"bin/python3", "share/man/man1/x.1", "etc/x.conf",
                            "share/applications/other.desktop",
                            "share/icons/hicolor/48x48/apps/other.png"}) {
    SCOPED_TRACE(other);
    // The prefix is built afresh and removed again each round, so the one foreign file is the only
    // thing that can turn the answer.
    const fs::path shared = makeCopy(scratch / "shared", "1.0");
    write(shared / other, "x");
    EXPECT_FALSE(AppLocation::ownsPrefix(shared));
    fs::remove_all(shared);
  }
  EXPECT_TRUE(AppLocation::managedBySystem("/usr/local"));
  // A relative path isn't taken for the system folder of the same name.
  EXPECT_FALSE(AppLocation::managedBySystem("usr/local"));
}

TEST(AppLocationDestination, ConflictsUnusableAndMissingFolders) {
  testing::TempDir scratch;
  // Folders are tried in the order given, the system one first. The cases below check when the
  // choice falls through to the user's.
  const fs::path system = scratch / "opt", user = scratch / "home" / "Applications";
  fs::create_directories(system);
  fs::create_directories(user);
  const std::vector<fs::path> folders{system, user};

  // A plain file, a dangling link or another app under the name: the next folder.
  struct Conflict {
    const char* name;
    std::function<void()> make;
  };
  for (const Conflict& c :
       {Conflict{"file", [&] { write(system / "Ombrel", "x"); }},
        Conflict{"dangling link", [&] { fs::create_symlink(scratch / "gone", system / "Ombrel"); }},
        Conflict{"other app", [&] { makeCopy(system / "Ombrel", "9", "1", "other.id"); }}}) {
    SCOPED_TRACE(c.name);
    // On a symlink this removes the link and not what it points to, and where nothing exists it
    // does nothing, so it serves each kind of conflict as well as the first round.
    fs::remove_all(system / "Ombrel");
    c.make();
    EXPECT_EQ(AppLocation::destination(id, folders, false, every), user / "Ombrel");
  }
  // The same app under the name is the target itself.
  fs::remove_all(system / "Ombrel");
  // The older version doesn't matter here: the same identifier is enough for the folder to be
  // taken as the target.
  makeCopy(system / "Ombrel", "0.5");
  EXPECT_EQ(AppLocation::destination(id, folders, false, every), system / "Ombrel");

  // Conflicts in both: nameTaken; no conflict and nothing usable: copyFailed.
  fs::remove_all(system / "Ombrel");
  write(system / "Ombrel", "x");
  write(user / "Ombrel", "x");
  try {
    AppLocation::destination(id, folders, false, every);
    ADD_FAILURE() << "no folder can take it";
  } catch (const AppLocation::MoveFailure& failure) {
    EXPECT_EQ(failure.error(), AppLocation::MoveError::nameTaken);
    EXPECT_EQ(failure.message(),
              "Another app named Ombrel is in Applications. Rename it, then try again.");
  }
  fs::remove(system / "Ombrel");
  fs::remove(user / "Ombrel");
  auto none = [](const fs::path&) { return false; };
  // Two ways to have no usable folder, none writable and none listed. Both have to throw rather
  // than return an empty path.
  EXPECT_THROW(AppLocation::destination(id, folders, false, none), AppLocation::MoveFailure);
  EXPECT_THROW(AppLocation::destination(id, {}, false, every), AppLocation::MoveFailure);

  // Unwritable system folder, missing user folder: found without create, made with it.
  const fs::path missing = scratch / "home2" / "Applications";
  // Refuses the system folder alone, so the missing user folder passes the check although it
  // doesn't exist yet.
  auto userOnly = [&](const fs::path& folder) { return folder != system; };
  EXPECT_EQ(AppLocation::destination(id, {system, missing}, false, userOnly), missing / "Ombrel");
  // Asking for a destination without create must leave the disk untouched, so a plan can be worked
  // out before the user has agreed to a move.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(AppLocation::destination(id, {system, missing}, true, userOnly), missing / "Ombrel");
  EXPECT_TRUE(fs::is_directory(missing));
}

TEST(AppLocationPlan, OlderCopiesAndWhatAMoveWouldDo) {
  testing::TempDir scratch;
  const fs::path apps = scratch / "Applications";
  // The running copy lies outside the Applications folder, as if started from a disc, and its
  // version 1.2 build 7 is what the copies below are measured against.
  const fs::path running = makeCopy(scratch / "media" / "Ombrel", "1.2", "7");
  makeCopy(apps / "Ombrel 1.0", "1.0");
  makeCopy(apps / ".Ombrel-incoming-ABCD1234", "1.0");
  makeCopy(apps / "Ombrel 1.1", "1.1");
  makeCopy(apps / "Newer", "2.0");
  makeCopy(apps / "Beta", "beta");
  makeCopy(apps / "Other", "1.0", "1", "other.id");
  // The same folder reached through a link lists each copy once.
  fs::create_directory_symlink(apps, scratch / "linked");

  // Ombrel 1.1 is excluded by its path through the link but found in the real folder, so exclusion
  // has to compare resolved paths and not their text. That leaves Ombrel 1.0 as the only result.
  const std::vector<AppLocation::InstalledCopy> older =
      AppLocation::olderCopies(id, "1.2", 7, {running, scratch / "linked" / "Ombrel 1.1"},
                               {apps, scratch / "linked"});
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].url, apps / "Ombrel 1.0") << "hidden, excluded, newer and other ids left out";

  // Nothing at the target: the older copies go.
  AppLocation::Plan plan = AppLocation::plan(running, {apps}, every);
  EXPECT_EQ(plan.target, apps / "Ombrel");
  EXPECT_FALSE(plan.installed);
  // Nothing excludes Ombrel 1.1 this time, so both it and Ombrel 1.0 are listed.
  EXPECT_EQ(plan.replaces.size(), 2u);

  struct Case {
    const char* version;
    const char* build;
    bool installed;
    bool replaced;
  };
  // Against the running 1.2 build 7: build 5 is older and gets replaced, an equal or newer copy
  // counts as installed, and a version that can't be compared is neither, so it isn't listed for
  // the trash.
  for (const Case& c : {Case{"1.2", "5", false, true}, Case{"1.2", "7", true, false},
                        Case{"1.3", "1", true, false}, Case{"junk", "1", false, false}}) {
    SCOPED_TRACE(std::string(c.version) + " " + c.build);
    fs::remove_all(apps / "Ombrel");
    makeCopy(apps / "Ombrel", c.version, c.build);
    plan = AppLocation::plan(running, {apps}, every);
    EXPECT_EQ(plan.installed.has_value(), c.installed);
    const bool replaced = std::any_of(plan.replaces.begin(), plan.replaces.end(),
                                      [&](const auto& copy) { return copy.url == apps / "Ombrel"; });
    EXPECT_EQ(replaced, c.replaced);
    // An installed copy that is as new or newer empties the whole list, even though Ombrel 1.0 and
    // 1.1 still lie in the folder.
    if (c.installed) {
      EXPECT_TRUE(plan.replaces.empty());
    }
  }
  // Running from its own target: nothing installed, the older ones elsewhere listed.
  fs::remove_all(apps / "Ombrel");
  makeCopy(apps / "Ombrel", "1.2", "7");
  // The target equals the running copy in version and build, yet it isn't reported as installed,
  // because it is the running copy itself.
  plan = AppLocation::plan(apps / "Ombrel", {apps}, every);
  EXPECT_FALSE(plan.installed);
  EXPECT_EQ(plan.replaces.size(), 2u);
  // A prefix without an info file has no identity, and the plan stays at its defaults.
  EXPECT_EQ(AppLocation::plan(scratch / "nothing", {apps}, every), AppLocation::Plan{});
}

// A move over scratch folders with a fake trash; each step can be made to fail.
struct Move {
  // The move's events are written to the log of this data root.
  testing::TempDataRoot data;
  // Members are set up in the order they are declared, and the paths and the trash below are built
  // from this folder, so it has to stay ahead of them.
  testing::TempDir scratch;
  fs::path apps = scratch / "home" / "Applications";
  fs::path source = makeCopy(scratch / "media" / "Ombrel", "1.2", "7");
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(scratch / "trash");
  AppLocation::MoveInputs in;
  // What the space probe reports. Left empty it means the free space is unknown, which doesn't
  // stop a move; the "no room" case sets it to 10 bytes.
  std::optional<std::int64_t> free;

  Move() {
    fs::create_directories(scratch / "trash");
    in.source = source;
    in.folders = {apps};
    in.trash = trash;
    DiskSpace::Probe probe = DiskSpace::Probe::live();
    // The probe reads the member through this at the time of the call, so a test can change it
    // after construction. It also means a Move must not be copied or moved once built.
    probe.available = [this](const fs::path&) { return free; };
    in.space = std::make_shared<const DiskSpace>(probe);
    in.writable = every;
    in.copy = [](const fs::path& from, const fs::path& to) {
      return FolderCopy::copy(from, to, FolderCopy::Stop());
    };
    in.place = AppLocation::MoveInputs::live().place;
    in.home = scratch / "home";
  }
  // Part copies are given names that begin with a dot, so anything returned here after a move is a
  // leftover. If the folder can't be read the list is empty, because the error code form doesn't
  // throw.
  std::vector<fs::path> hidden() const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(apps, ignored))
      if (entry.path().filename().string().starts_with(".")) found.push_back(entry.path());
    return found;
  }
  // Runs the move and returns the reason it failed. A move that succeeds is recorded as a test
  // failure, so the copyFailed returned at the end can't let a case expecting that value pass. Any
  // other exception type goes through to the test.
  AppLocation::MoveError failure() {
    try {
      AppLocation::moveToApplications(in);
    } catch (const AppLocation::MoveFailure& failed) {
      return failed.error();
    }
    ADD_FAILURE() << "the move succeeded";
    return AppLocation::MoveError::copyFailed;
  }
};

TEST(AppLocationMove, CopiesChecksSwapsInAndRetiresOlderCopies) {
  Move t;
  makeCopy(t.apps / "Ombrel", "1.1");
  makeCopy(t.apps / "Ombrel 1.0", "1.0");
  makeCopy(t.apps / "Ombrel 2.0", "2.0");
  // The link's target is relative. The copy has to hold a link with that same text, not a second
  // file with the program's contents.
  fs::create_symlink("ombrel", t.source / "bin" / "ombrel-link");

  EXPECT_EQ(AppLocation::moveToApplications(t.in), t.apps / "Ombrel");
  EXPECT_EQ(read(t.apps / "Ombrel" / "bin" / "ombrel"), "program 1.2");
  EXPECT_EQ(fs::read_symlink(t.apps / "Ombrel" / "bin" / "ombrel-link"), "ombrel");
  EXPECT_EQ(read(t.source / "bin" / "ombrel"), "program 1.2") << "the source stays";
  EXPECT_TRUE(t.hidden().empty()) << "no part copy is left";
  // The copy that stood at the target, then the older one; the newer one stays.
  ASSERT_EQ(t.trash->trashed().size(), 2u);
  // The new copy and the old one trade names in the swap, so the old 1.1 ends up under the
  // incoming name and is trashed from there. Ombrel 1.0 took no part in the swap and goes under
  // its own name.
  EXPECT_TRUE(t.trash->trashed()[0].filename().string().starts_with(".Ombrel-incoming-"));
  EXPECT_EQ(t.trash->trashed()[1], t.apps / "Ombrel 1.0");
  EXPECT_TRUE(fs::exists(t.apps / "Ombrel 2.0"));
  EXPECT_EQ(AppLocation::identity(t.apps / "Ombrel")->copy.version, "1.2");
}

// Breaks one step of the move at a time and expects the same end state: the 1.1 copy at the
// target, Ombrel 1.0 still there, no part copy and an empty trash.
TEST(AppLocationMove, EachFailureLeavesWhatWasThereAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(Move&)> arrange;
    AppLocation::MoveError error;
  };
  const std::vector<Case> cases{
      {"copy fails", [](Move& t) { t.in.copy = [](const fs::path&, const fs::path&) { return EIO; }; },
       AppLocation::MoveError::copyFailed},
      {"copy is changed",
       [](Move& t) {
         t.in.copy = [](const fs::path& from, const fs::path& to) {
           const int copied = FolderCopy::copy(from, to, FolderCopy::Stop());
           // The copy itself reports success, so only the later comparison with the running copy
           // can catch this change.
           write(to / "bin" / "ombrel", "tampered");
           return copied;
         };
       },
       AppLocation::MoveError::signatureInvalid},
      {"copy has an extra file",
       [](Move& t) {
         t.in.copy = [](const fs::path& from, const fs::path& to) {
           const int copied = FolderCopy::copy(from, to, FolderCopy::Stop());
           // Each file of the source matches here. The check must also look for files that exist
           // only in the copy.
           write(to / "bin" / "ombrel-extra", "x");
           return copied;
         };
       },
       AppLocation::MoveError::signatureInvalid},
      {"swap fails",
       [](Move& t) {
         t.in.place = [](const fs::path&, const fs::path&, bool) { return EXDEV; };
       },
       AppLocation::MoveError::copyFailed},
      {"old copy can't go to the trash",
       [](Move& t) {
         // The live function is kept by value because the line after this overwrites the member it
         // came from.
         auto live = t.in.place;
         t.in.place = [live, trash = t.trash](const fs::path& from, const fs::path& to,
                                              bool exchange) {
           // The incoming name isn't known until the swap is asked for. Once the exchange is done,
           // that path holds the old copy, so the trash refuses it and the move has to swap the
           // two back.
           trash->failFor(from);
           return live(from, to, exchange);
         };
       },
       AppLocation::MoveError::copyFailed},
      {"no room", [](Move& t) { t.free = 10; }, AppLocation::MoveError::noRoom},
      {"shared prefix", [](Move& t) { write(t.source / "bin" / "python3", "x"); },
       AppLocation::MoveError::copyFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set of folders and hooks for each case, so that nothing one case breaks carries over
    // to the next.
    Move t;
    makeCopy(t.apps / "Ombrel", "1.1");
    makeCopy(t.apps / "Ombrel 1.0", "1.0");
    c.arrange(t);
    EXPECT_EQ(t.failure(), c.error);
    // The program's text tells the copies apart: "program 1.2" here would mean the new copy stayed
    // in place after the failure.
    EXPECT_EQ(read(t.apps / "Ombrel" / "bin" / "ombrel"), "program 1.1") << "the old copy stays";
    EXPECT_TRUE(fs::exists(t.apps / "Ombrel 1.0")) << "nothing is retired";
    EXPECT_TRUE(t.hidden().empty()) << "no part copy is left";
    EXPECT_TRUE(t.trash->trashed().empty());
  }
  // A copy that differs from the running one is named for what was compared: its files.
  EXPECT_EQ(AppLocation::description(AppLocation::MoveError::signatureInvalid),
            "The copy in Applications didn’t match the running one file for file, so Ombrel left "
            "it out.");
  EXPECT_EQ(AppLocation::description(AppLocation::MoveError::copyFailed),
            "Ombrel couldn’t copy itself to Applications. Quit it, then copy the folder it is "
            "installed in (the one holding its bin and share folders) to ~/Applications/Ombrel.");
}

TEST(AppLocationRelaunch, IsTheCopysProgramAloneAndNothingWhereNoneWasAsked) {
  EXPECT_EQ(AppLocation::Relaunch::of("/opt/Ombrel"),
            (AppLocation::Relaunch{.executable = "/opt/Ombrel/bin/ombrel", .arguments = {}}));
  testing::TempDir scratch;
  // A program that does start would take over the test process, so only a path that can't be
  // started is tried, and the error number comes back.
  EXPECT_EQ(AppLocation::exec({(scratch / "missing").string(), {}}), ENOENT);
  EXPECT_FALSE(AppLocation::requestedRelaunch());
  // Nothing asked: both return.
  AppLocation::relaunchIfRequested();
  AppLocation::relaunchNow();
}

TEST(AppLocationRelaunch, ACopyMustAnswerVersionBeforeTheAppQuits) {
  testing::TempDir scratch;
  struct Case {
    const char* name;
    std::optional<std::string> program;  // none: no program at all
    fs::perms mode;
    bool starts;
  };
  // The hanging script uses exec, so the process started is the sleep itself and ending it leaves
  // no child behind. The last script succeeds only if its first argument is --version, which also
  // pins the argument that is passed.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, fs::perms::owner_all, false},
      {"not executable", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write,
       false},
      {"fails", "#!/bin/sh\nexit 3\n", fs::perms::owner_all, false},
      {"hangs", "#!/bin/sh\nexec sleep 30\n", fs::perms::owner_all, false},
      {"answers", "#!/bin/sh\n[ \"$1\" = --version ] && echo 'Ombrel 1.1'\n", fs::perms::owner_all,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path prefix = scratch / c.name;
    // The folder is made in the "missing" case too, so the program is the only thing that isn't
    // there.
    fs::create_directories(prefix / "bin");
    if (c.program) {
      write(prefix / "bin" / "ombrel", *c.program);
      // A newly written file has no execute permission. Replacing the whole mode gives each case
      // exactly the bits it lists.
      fs::permissions(prefix / "bin" / "ombrel", c.mode, fs::perm_options::replace);
    }
    // The result is false only for a copy that starts. The half second given is far below the
    // script's 30 seconds, so the hanging case ends by the limit.
    EXPECT_EQ(!AppLocation::cannotStart(prefix, std::chrono::milliseconds(500)), c.starts);
  }
}

TEST(AppLocationRelaunch, TheNoticeOfAFallBackIsShownOnce) {
  EXPECT_FALSE(AppLocation::takeRelaunchNotice());
  // The notice is handed over in an environment variable holding the path of the program that
  // couldn't be started, and the scope keeps it from reaching other tests.
  testing::ScopedEnv failed(AppLocation::relaunchNoticeVariable, "/opt/Ombrel/bin/ombrel");
  const std::optional<std::string> notice = AppLocation::takeRelaunchNotice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("/opt/Ombrel/bin/ombrel"), std::string::npos);
  // The variable's scope is still open, so an empty answer here shows that the first call consumed
  // the notice.
  EXPECT_FALSE(AppLocation::takeRelaunchNotice());
}

}  // namespace
}  // namespace ombrel
