/*
 * Tests how the engine's three MetalFX DLLs are swapped into a bottle's system32 and how the
 * bottle's own files come back. Staging checks the engine's copies against runtime.json, saves the
 * originals with a manifest in a state folder and puts the copies in; release works from that
 * record. Release has two forms: the one with an owner argument throws and touches nothing when a
 * file was changed, while the one without puts back what it can and sets the record aside. The
 * tests compare file contents, folder listings and full messages.
 */
#include "graphics/metalfx_prefix_staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/error.h"
#include "engine/runtime_manifest.h"
#include "support/data_root.h"
#include "support/file_holder.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
namespace Staging = MetalFXPrefixStaging;

const std::vector<std::string> kNames = {"nvngx.dll", "_nvngx.dll", "nvapi64.dll"};

// An engine folder with the three DLLs and a runtime.json that lists their digests.
struct Engine {
  testing::TempDir folder;
  // The flavour goes into each DLL's text, so two engines get different digests for the same name.
  // Without the manifest the DLLs are still there, but nothing vouches for them.
  explicit Engine(const std::string& flavour = "engine", bool manifest = true) {
    nlohmann::json files = nlohmann::json::object();
    for (const std::string& name : kNames) {
      const fs::path dll = folder / "lib/wine/x86_64-windows" / name;
      testing::writeFile(dll, flavour + " copy of " + name);
      // The digest is taken from the file just written, so the manifest agrees with the DLL until
      // a test changes one of them.
      files["lib/wine/x86_64-windows/" + name] = {{"sha256", sha256(dll)}};
    }
    if (manifest)
      testing::writeFile(folder / "runtime.json", nlohmann::json{{"files", files}}.dump());
  }
  const fs::path& path() const { return folder.path(); }
};

// A bottle whose system32 holds the bottle's own nvngx.dll and nvapi64.dll (no _nvngx.dll).
struct Prefix {
  // The order matters: path is built from root, and system from path.
  testing::TempDataRoot root;
  fs::path path = root / "bottles" / "games";
  fs::path system = path / "drive_c/windows/system32";
  Prefix() {
    testing::writeFile(system / "nvngx.dll", "bottle's own nvngx");
    testing::writeFile(system / "nvapi64.dll", "bottle's own nvapi64");
    // Not one of the staged names, so it shows that other files in system32 are left alone.
    testing::writeFile(system / "kernel32.dll", "kernel32");
  }
  std::string file(const std::string& name) const { return testing::readFile(system / name); }
  bool has(const std::string& name) const { return fs::exists(system / name); }
};

// An empty answer means nothing was thrown, so comparing it with a message fails. Exceptions other
// than OmbrelError pass through to the test framework.
std::string errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const OmbrelError& error) {
    return error.message();
  }
  return "";
}

// The messages below are compared in full, typographic apostrophes included, so a change of
// wording has to be made here too.
const std::string kChanged = "Another program changed Windows files MetalFX Upscaling uses, so " +
                             std::string(Brand::name) + " left them as they are.";
const std::string kDamaged =
    "MetalFX Upscaling’s saved copy of this bottle’s Windows files is damaged, so " +
    std::string(Brand::name) + " left the files as they are.";
const std::string kUnsafe =
    "MetalFX Upscaling can’t safely change this bottle’s Windows files: one of them is a link or "
    "not an ordinary file. Turn MetalFX Upscaling off for this game.";
const std::string kEngine = "Update or repair the engine to use MetalFX Upscaling.";

TEST(MetalFXStaging, StageThenReleaseLeavesTheOriginalsByteForByte) {
  Prefix prefix;
  Engine engine;
  // True means that files were changed; staging again for the same game answers false.
  EXPECT_TRUE(Staging::stage(engine.path(), prefix.path, "steam:1", false));
  for (const std::string& name : kNames) EXPECT_EQ(prefix.file(name), "engine copy of " + name);
  const std::optional<Staging::Record> record =
      Staging::readRecord(prefix.path / "ombrel-metalfx-staging");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->schema, 2);
  EXPECT_EQ(record->owner, "steam:1");
  EXPECT_EQ(record->originals.size(), 2u) << "no original for a file that wasn't there";
  EXPECT_EQ(testing::folderNames(prefix.path / "ombrel-metalfx-staging"),
            (std::vector<std::string>{"manifest.json", "nvapi64.dll", "nvngx.dll"}));

  // This form takes no owner, so it undoes the staging whichever game made it.
  Staging::release(prefix.path, engine.path());
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
  EXPECT_EQ(prefix.file("nvapi64.dll"), "bottle's own nvapi64");
  EXPECT_FALSE(prefix.has("_nvngx.dll")) << "the staged copy of a file that wasn't there goes";
  EXPECT_EQ(prefix.file("kernel32.dll"), "kernel32");
  EXPECT_FALSE(Staging::isPresent(prefix.path));
  // The full listing also catches temporary files left behind in system32.
  EXPECT_EQ(testing::folderNames(prefix.system),
            (std::vector<std::string>{"kernel32.dll", "nvapi64.dll", "nvngx.dll"}));
}

TEST(MetalFXStaging, StagingAgainChangesNothingEvenWhileOthersRun) {
  Prefix prefix;
  Engine engine;
  ASSERT_TRUE(Staging::stage(engine.path(), prefix.path, "a", false));
  // The last argument says that other programs are running in the bottle. That blocks only a
  // change, and the right files are already in place, so the call answers false instead of
  // throwing.
  EXPECT_FALSE(Staging::stage(engine.path(), prefix.path, "a", true));
  EXPECT_EQ(prefix.file("nvngx.dll"), "engine copy of nvngx.dll");
}

TEST(MetalFXStaging, OtherProgramsRunningRefuseAChange) {
  Prefix prefix;
  Engine engine;
  EXPECT_EQ(errorOf([&] { Staging::stage(engine.path(), prefix.path, "a", true); }),
            "Close other games in this bottle to start this game with MetalFX Upscaling.");
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
  // The refusal comes without a state folder, so there is nothing to release afterwards.
  EXPECT_FALSE(Staging::hasStagingFolder(prefix.path));
}

TEST(MetalFXStaging, LinksAreRefused) {
  Prefix prefix;
  Engine engine;
  fs::remove(prefix.system / "nvapi64.dll");
  // The link's target is an ordinary file in the same folder, so the refusal has to come from
  // looking at the link itself and not at what it leads to.
  fs::create_symlink(prefix.system / "kernel32.dll", prefix.system / "nvapi64.dll");
  EXPECT_EQ(errorOf([&] { Staging::stage(engine.path(), prefix.path, "a", false); }), kUnsafe);
  // The lock file outlives the operation, so it belongs in the expected listing even after a
  // failure.
  EXPECT_EQ(testing::folderNames(prefix.path),
            (std::vector<std::string>{"drive_c", "ombrel-metalfx-staging.lock"}))
      << "the scratch folder is gone";
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");

  Prefix linked;
  testing::TempDir outside;
  // Here system32 itself becomes a link out of the bottle. Staging through it would change files
  // outside, so the outside copy is read back afterwards. The rename works only while both
  // temporary folders are on one file system.
  fs::rename(linked.system, outside / "system32");
  fs::create_directory_symlink(outside / "system32", linked.system);
  EXPECT_EQ(errorOf([&] { Staging::stage(engine.path(), linked.path, "a", false); }), kUnsafe);
  EXPECT_EQ(testing::readFile(outside / "system32" / "nvngx.dll"), "bottle's own nvngx");

  // Nothing is created under this root, so the Windows folder is missing and not a link, which has
  // a message of its own.
  testing::TempDataRoot empty;
  EXPECT_EQ(
      errorOf([&] { Staging::stage(engine.path(), empty / "bottles" / "none", "a", false); }),
      "This bottle’s Windows folder is missing, so MetalFX Upscaling can’t be used in it. Turn "
      "MetalFX Upscaling off for this game.");
}

TEST(MetalFXStaging, AnEngineWithoutAManifestStagesNothing) {
  Prefix prefix;
  Engine unlisted("engine", false);
  // Catches the error itself, because errorOf keeps only the message and the issue code is checked
  // here too.
  try {
    Staging::stage(unlisted.path(), prefix.path, "a", false);
    FAIL() << "unchecked DLLs were staged";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), kEngine);
    EXPECT_EQ(error.code(), IssueCode::engineDamaged);
  }
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
}

TEST(MetalFXStaging, AManifestThatDisagreesIsTheEngineError) {
  Prefix prefix;
  Engine engine;
  // The manifest still lists the digest of the old content, so the DLL no longer matches it.
  testing::writeFile(engine.folder / "lib/wine/x86_64-windows/nvapi64.dll", "changed");
  EXPECT_EQ(errorOf([&] { Staging::stage(engine.path(), prefix.path, "a", false); }), kEngine);
  // Valid JSON without a files list gets the same error as a wrong digest.
  testing::writeFile(engine.folder / "runtime.json", R"({"version": "1"})");
  EXPECT_EQ(errorOf([&] { Staging::stage(engine.path(), prefix.path, "a", false); }), kEngine);
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
}

TEST(MetalFXStaging, AChangedFileIsLeftAndTheRecordSetAside) {
  Prefix prefix;
  Engine engine;
  ASSERT_TRUE(Staging::stage(engine.path(), prefix.path, "a", false));
  // The file now matches neither the staged copy nor the saved original, so it counts as another
  // program's.
  testing::writeFile(prefix.system / "nvngx.dll", "a patch someone installed");

  // The empty owner accepts a staging made for any game, but still selects the strict form.
  EXPECT_EQ(
      errorOf([&] { Staging::release(prefix.path, std::optional<std::string>(), engine.path()); }),
      kChanged);
  EXPECT_EQ(prefix.file("nvapi64.dll"), "engine copy of nvapi64.dll")
      << "the strict release touches nothing";

  // Each file is handled by itself: the foreign nvngx.dll stays, nvapi64.dll gets its original
  // back, and _nvngx.dll goes because it had none. The saved nvngx.dll can't be put back, so it is
  // kept under another name and not deleted.
  Staging::release(prefix.path, engine.path());
  EXPECT_EQ(prefix.file("nvngx.dll"), "a patch someone installed");
  EXPECT_EQ(prefix.file("nvapi64.dll"), "bottle's own nvapi64");
  EXPECT_FALSE(prefix.has("_nvngx.dll"));
  EXPECT_FALSE(Staging::hasStagingFolder(prefix.path));
  EXPECT_TRUE(fs::exists(prefix.path / "ombrel-metalfx-staging-kept" / "nvngx.dll"));
  EXPECT_EQ(testing::loggedEvents("launch", "metalfx.record-kept").size(), 1u);
}

TEST(MetalFXStaging, ASecondSetAsideKeepsTheFirstOnesOriginals) {
  Prefix prefix;
  Engine engine;
  ASSERT_TRUE(Staging::stage(engine.path(), prefix.path, "a", false));
  testing::writeFile(prefix.system / "nvngx.dll", "foreign one");
  Staging::release(prefix.path, engine.path());
  ASSERT_EQ(testing::readFile(prefix.path / "ombrel-metalfx-staging-kept" / "nvngx.dll"),
            "bottle's own nvngx");

  // The bottle's file was replaced by another program; a new staging saves that one.
  ASSERT_TRUE(Staging::stage(engine.path(), prefix.path, "b", false));
  // This time nvapi64.dll is the foreign one. The original nvngx.dll saved by this second staging
  // is "foreign one", not the bottle's first file.
  testing::writeFile(prefix.system / "nvapi64.dll", "foreign two");
  Staging::release(prefix.path, engine.path());
  EXPECT_EQ(testing::readFile(prefix.path / "ombrel-metalfx-staging-kept" / "nvngx.dll"),
            "bottle's own nvngx")
      << "the earlier kept originals are still there";
  // The name without a number is taken, so the second record goes to -kept-2 and the first isn't
  // overwritten.
  EXPECT_EQ(testing::readFile(prefix.path / "ombrel-metalfx-staging-kept-2" / "nvapi64.dll"),
            "bottle's own nvapi64");
}

TEST(MetalFXStaging, TheEnginesCurrentCopyCountsOnlyWithTheEngine) {
  for (bool withEngine : {true, false}) {
    Prefix prefix;
    Engine old("old");
    ASSERT_TRUE(Staging::stage(old.path(), prefix.path, "a", false));
    // A newer engine's copy was put there since.
    Engine current("current");
    // The file now differs from the copy the record knows, and only the current engine can
    // identify it.
    fs::copy_file(current.folder / "lib/wine/x86_64-windows/nvapi64.dll",
                  prefix.system / "nvapi64.dll", fs::copy_options::overwrite_existing);
    Staging::release(prefix.path,
                     withEngine ? std::optional<fs::path>(current.path()) : std::nullopt);
    // The newer copy stays in both runs, as it isn't the one that was staged.
    EXPECT_EQ(prefix.file("nvapi64.dll"), "current copy of nvapi64.dll");
    EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
    // Given the engine, the copy is recognised and the record can go. Without it the same file
    // counts as foreign, so the originals are set aside.
    EXPECT_EQ(fs::exists(prefix.path / "ombrel-metalfx-staging-kept"), !withEngine);
  }
}

TEST(MetalFXStaging, AStateFolderWithoutAManifest) {
  Prefix prefix;
  fs::create_directory(prefix.path / "ombrel-metalfx-staging");
  // Without a manifest there is no owner to compare with "a", and the strict form reports damage
  // instead of returning quietly.
  EXPECT_EQ(errorOf([&] {
              Staging::release(prefix.path, std::optional<std::string>("a"), std::nullopt);
            }),
            kDamaged);
  // The other form has nothing to restore from, so it moves the folder aside, and the bottle no
  // longer counts as staged.
  Staging::release(prefix.path, std::nullopt);
  EXPECT_TRUE(fs::exists(prefix.path / "ombrel-metalfx-staging-kept"));
  EXPECT_FALSE(Staging::hasStagingFolder(prefix.path));
}

TEST(MetalFXStaging, ASchemaOneRecordCoversTheLegacyFiles) {
  Prefix prefix;
  testing::writeFile(prefix.system / "nvngx.dll", "staged legacy");
  // Both files get the same text because a schema 1 manifest has a single stagedSHA256 for them.
  testing::writeFile(prefix.system / "_nvngx.dll", "staged legacy");
  const fs::path state = prefix.path / "ombrel-metalfx-staging";
  testing::writeFile(state / "nvngx.dll", "original nvngx");
  // The originals list only nvngx.dll, so release puts that one back and removes _nvngx.dll as a
  // file that wasn't there before.
  const nlohmann::json manifest = {{"schema", 1},
                                   {"owner", "old"},
                                   {"stagedSHA256", sha256(prefix.system / "_nvngx.dll")},
                                   {"originals", {{"nvngx.dll", sha256(state / "nvngx.dll")}}}};
  testing::writeFile(state / "manifest.json", manifest.dump());
  Staging::release(prefix.path, std::optional<std::string>(), std::nullopt);
  EXPECT_EQ(prefix.file("nvngx.dll"), "original nvngx");
  EXPECT_FALSE(prefix.has("_nvngx.dll"));
  EXPECT_EQ(prefix.file("nvapi64.dll"), "bottle's own nvapi64") << "not covered by schema 1";
  EXPECT_FALSE(Staging::hasStagingFolder(prefix.path));
}

TEST(MetalFXStaging, TheOwnerCheckedReleaseLeavesAnotherGamesStaging) {
  Prefix prefix;
  Engine engine;
  ASSERT_TRUE(Staging::stage(engine.path(), prefix.path, "a", false));
  // Another owner makes the call return without an error and without touching a file.
  Staging::release(prefix.path, std::optional<std::string>("b"), engine.path());
  EXPECT_TRUE(Staging::hasStagingFolder(prefix.path));
  EXPECT_EQ(prefix.file("nvngx.dll"), "engine copy of nvngx.dll");
  Staging::release(prefix.path, std::optional<std::string>("a"), engine.path());
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
}

TEST(MetalFXStaging, CrashLeftoversAreSwept) {
  Prefix prefix;
  Engine engine;
  // There is no state folder here. One leftover lies beside drive_c and one in system32, and
  // release has to clear both without a record to read.
  testing::writeFile(prefix.path / ".ombrel-metalfx-new-0000/payload-nvngx.dll", "half");
  testing::writeFile(prefix.system / ".ombrel-ngx-1111", "half");
  EXPECT_TRUE(Staging::isPresent(prefix.path));
  Staging::release(prefix.path, engine.path());
  EXPECT_FALSE(fs::exists(prefix.path / ".ombrel-metalfx-new-0000"));
  EXPECT_FALSE(fs::exists(prefix.system / ".ombrel-ngx-1111"));
  EXPECT_FALSE(Staging::isPresent(prefix.path));
}

// The player's folder bound inside what the staging removes from the bottle: a crash's scratch
// folder, or the state folder once its files are back. The bound folder stays whole, the bottle
// still holds the staging's leftovers, and the log names what stayed.
TEST(MetalFXStaging, APlayersFolderBoundInsideWhatItRemovesStaysWhole) {
  struct Case {
    const char* name;
    bool staged;
    // The folder (below the bottle) the player's folder is bound in, and the one whose removal
    // meets it (".ombrel-metalfx-done-" stands for the state folder set aside under that name).
    std::string boundIn;
    std::string removedAs;
  };
  const Case cases[] = {
      {"a crash's scratch folder", false, ".ombrel-metalfx-new-0000", ".ombrel-metalfx-new-0000"},
      {"the state folder put back", true, std::string(Staging::stateFolderName),
       ".ombrel-metalfx-done-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prefix prefix;
    Engine engine;
    const testing::PlayersFolder players;
    if (c.staged) {
      ASSERT_TRUE(Staging::stage(engine.path(), prefix.path, "a", false));
    }
    // In the first case this also makes the scratch folder; in the second the state folder is
    // already there from the staging.
    fs::create_directories(prefix.path / c.boundIn / "bound");
    // The body answers in text, empty for success, because a failed expectation inside it would
    // stay in the copy of the test it runs in. No answer at all means the mount couldn't be set
    // up, and the test is skipped.
    const std::optional<std::string> answer = testing::inMountSpace(
        {.mounts = {{.from = players.path(), .onto = prefix.path / c.boundIn / "bound"}}},
        [&]() -> std::string {
          // Wrapped in its own lambda so that its early returns end only this check; an empty
          // answer goes on to the player's files and the bottle's DLL.
          const std::string said = [&]() -> std::string {
            Staging::release(prefix.path, engine.path());
            if (!Staging::isPresent(prefix.path)) return "said nothing stayed";
            // The state folder's new name is known only up to its last hyphen, so the folder is
            // found by its prefix.
            for (const std::string& name : testing::folderNames(prefix.path))
              if (name.starts_with(c.removedAs))
                return testing::leftOnlyAt(prefix.path / name / "bound");
            return "the folder it removed is gone";
          }();
          if (!said.empty()) return said;
          // What the body did is there only in the copy of the test it ran in.
          if (const std::string changed = players.changes(); !changed.empty()) return changed;
          if (prefix.file("nvngx.dll") != "bottle's own nvngx")
            return "the bottle's nvngx.dll changed";
          return "";
        });
    if (!answer) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*answer, "");
  }
}

TEST(MetalFXStaging, AFailedSwapPutsTheFilesBack) {
  Prefix prefix;
  Engine engine;
  int renames = 0;
  // Only the second rename fails, after one has already gone through. The counter is past 2 from
  // then on, so the renames that undo the swap work.
  Staging::FileSteps failing{[&](const fs::path& from, const fs::path& to) {
    if (++renames == 2)
      throw fs::filesystem_error("rename", from, to, std::make_error_code(std::errc::io_error));
    fs::rename(from, to);
  }};
  EXPECT_EQ(
      errorOf([&] { Staging::stage(engine.path(), prefix.path, "a", false, failing); }),
      "MetalFX Upscaling couldn’t get this bottle’s Windows files ready. Start the game again, "
      "or turn MetalFX Upscaling off for it.");
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
  EXPECT_EQ(prefix.file("nvapi64.dll"), "bottle's own nvapi64");
  EXPECT_FALSE(prefix.has("_nvngx.dll"));
  EXPECT_FALSE(Staging::hasStagingFolder(prefix.path));
  EXPECT_EQ(testing::folderNames(prefix.system),
            (std::vector<std::string>{"kernel32.dll", "nvapi64.dll", "nvngx.dll"}));
}

TEST(MetalFXStaging, AnotherProcessHoldingTheLockMakesTheOperationWait) {
  Prefix prefix;
  Engine engine;
  testing::FileHolder holder(prefix.path / "ombrel-metalfx-staging.lock",
                             testing::FileHolder::Hold::flock);
  // The call blocks on the lock, so it needs a thread of its own. A deferred task would start only
  // in get(), and the wait below would not show a timeout.
  std::future<bool> staged = std::async(
      std::launch::async, [&] { return Staging::stage(engine.path(), prefix.path, "a", false); });
  // The timeout shows that the call is still waiting, and the next check that it changed nothing
  // before it had the lock.
  EXPECT_EQ(staged.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(prefix.file("nvngx.dll"), "bottle's own nvngx");
  // Has to come before get(), which would otherwise wait without end.
  holder.letGo();
  EXPECT_TRUE(staged.get());
  EXPECT_EQ(prefix.file("nvngx.dll"), "engine copy of nvngx.dll");
}

}  // namespace
}  // namespace ombrel
