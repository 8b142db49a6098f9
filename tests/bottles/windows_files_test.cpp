/*
 * Tests how a bottle's Windows files are kept in step with the engine that runs it. check()
 * reaches a verdict from a marker file holding the SHA-256 of the engine's runtime.json or,
 * without a marker, by comparing a few sentinel libraries. refresh() acts on that verdict, writing
 * the marker or running the update, while update() runs the engine's programs and verifies the
 * result. The fixture lays out a small engine and an empty bottle in a temporary data root and
 * passes in doubles for the runner, the MetalFX staging and the clock. Tests set answer to decide
 * what a run does and returns.
 */
#include "bottles/windows_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "core/preferences.h"
#include "engine/runtime_manifest.h"
#include "engine_doubles.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::FakeEngine;
using testing::HeldLock;
using testing::loggedEvents;
using testing::RecordingRunner;
using testing::writeFile;

// Stands in for the MetalFX staging and touches no files. It overrides just release() and stage(),
// and everything else is inherited from MetalFXStaging.
class RecordingStaging final : public MetalFXStaging {
 public:
  void release(const fs::path& prefix, const fs::path& engine) const override {
    releases.emplace_back(prefix, engine);
  }
  bool stage(const fs::path&, const fs::path&, const std::string& owner,
             bool othersRunning) const override {
    stagings.emplace_back(owner, othersRunning);
    return stages;
  }
  // Mutable because the overridden methods are const and still have to note their calls.
  mutable std::vector<std::pair<fs::path, fs::path>> releases;
  mutable std::vector<std::pair<std::string, bool>> stagings;
  // What stage() returns. The MetalFX test sets it to false to play a call that staged nothing
  // new.
  bool stages = true;
};

class WindowsFilesTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so engine and bottle already have their paths. The bottle's
  // folder is made but left without Windows files, which makes the starting verdict Stale.
  WindowsFilesTest() {
    for (const char* name : {"ntdll", "kernelbase", "kernel32", "user32"}) {
      // The content carries the library's name, so no two sentinel files are alike.
      writeFile(engine.folder() / "lib/wine/x86_64-windows" / (std::string(name) + ".dll"),
                std::string("MZ engine ") + name);
    }
    fs::create_directories(bottle.prefix());
    FakeEngine::writeManifest(engine.folder(), "test", {});
    // Must come after the manifest is written, as the digest is taken over the file's bytes.
    digest = sha256(engine.folder() / "runtime.json");
  }

  // Brings the bottle level with the engine, as a successful update would. Overwriting is needed
  // because tests call it again over files they have changed, and copy_file would otherwise throw.
  void copyFiles() {
    for (const char* name : {"ntdll", "kernelbase", "kernel32", "user32"}) {
      const std::string file = std::string(name) + ".dll";
      fs::create_directories(bottle.prefix() / "drive_c/windows/system32");
      fs::copy_file(engine.folder() / "lib/wine/x86_64-windows" / file,
                    bottle.prefix() / "drive_c/windows/system32" / file,
                    fs::copy_options::overwrite_existing);
    }
  }

  WindowsFiles::Verdict check() { return WindowsFiles::check(bottle, engine.folder(), staging); }

  // Hands over pointers to the fixture's own staging and clock, so a test can read what was
  // recorded after the call returns.
  WindowsFiles::Tools tools() { return WindowsFiles::Tools{runner.runner(), &staging, &clock}; }

  testing::TempDataRoot root;
  Bottle bottle{BottleID::games()};
  FakeEngine engine{root / "runtimes/test"};
  Preferences preferences;
  const BottleServices services = testing::FakeServices().services();
  std::string digest;
  RecordingStaging staging;
  FakeClock clock;
  RecordingRunner runner{[this](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The clock moves before the answer is asked for, so a run that throws takes its half second
    // too.
    clock.advance(std::chrono::milliseconds(500));
    if (answer) return answer(run);
    // With no answer set, or an answer of nullopt, the outcome is left to the runner, and the
    // update counts it as a success.
    return std::nullopt;
  }};
  // Declared after the runner whose callback reads it. That is sound because the callback first
  // runs inside a test, when all members exist.
  std::function<std::optional<std::int32_t>(const ProgramRun&)> answer;
};

TEST_F(WindowsFilesTest, MarkerDecidesWhenBothItAndTheDigestExist) {
  // The files match in all the cases, so a Stale verdict can come from the marker alone.
  copyFiles();
  // Spaces and line ends around the digest don't count, carriage returns included. The digest
  // itself must be complete: its first 63 characters are as stale as another engine's.
  const std::pair<std::string, WindowsFiles::Verdict> cases[] = {
      {digest, WindowsFiles::Current{}},
      {digest + "\n", WindowsFiles::Current{}},
      {"  " + digest + "  \n\n\r\n", WindowsFiles::Current{}},
      // Files that match do not make up for a marker of another engine.
      {std::string(64, '0') + "\n", WindowsFiles::Stale{}},
      {digest.substr(0, 63), WindowsFiles::Stale{}},
  };
  for (const auto& [marker, verdict] : cases) {
    writeFile(WindowsFiles::markerURL(bottle), marker);
    EXPECT_EQ(check(), verdict) << marker;
  }
}

TEST_F(WindowsFilesTest, WithoutAMarkerTheSentinelFilesDecide) {
  EXPECT_EQ(WindowsFiles::markerURL(bottle), bottle.prefix() / "ombrel-windows-files");
  // With neither marker nor files the bottle needs an update.
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Stale{}));
  copyFiles();
  // The engine lacks the i386 and the nv files: those pairs are skipped.
  EXPECT_TRUE(WindowsFiles::filesMatch(bottle, engine.folder()));
  // Record means that the files are right and just the marker is missing. The verdict carries the
  // digest to be written.
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Record{digest}));
  // A marker that is not UTF-8 is no marker.
  writeFile(WindowsFiles::markerURL(bottle), "\xFF\xFE");
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Record{digest}));

  // A pair counts as soon as the engine has its file. The bottle lacks this one, so the match is
  // lost until the same content is put there.
  writeFile(engine.folder() / "lib/wine/x86_64-windows/nvapi64.dll", "MZ nvapi");
  EXPECT_FALSE(WindowsFiles::filesMatch(bottle, engine.folder()));
  writeFile(bottle.prefix() / "drive_c/windows/system32/nvapi64.dll", "MZ nvapi");
  EXPECT_TRUE(WindowsFiles::filesMatch(bottle, engine.folder()));
  // A file of the right name isn't enough: the contents are compared, and one different sentinel
  // breaks the match.
  writeFile(bottle.prefix() / "drive_c/windows/system32/user32.dll", "MZ other user32");
  EXPECT_FALSE(WindowsFiles::filesMatch(bottle, engine.folder()));
}

// An engine laid out from Debian's Wine has its Windows libraries behind links of its own
// folders: they are compared all the same, and a link out of the engine matches nothing.
TEST_F(WindowsFilesTest, SentinelFilesBehindTheEnginesOwnLinksAreCompared) {
  copyFiles();
  const fs::path libraries = engine.folder() / "lib/wine/x86_64-windows";
  const fs::path moved = engine.folder() / "lib/x86_64-linux-gnu/wine/x86_64-windows";
  fs::create_directories(moved.parent_path());
  fs::rename(libraries, moved);
  // The relative target is resolved from lib/wine, so ../x86_64-linux-gnu/wine/x86_64-windows
  // leads to lib/x86_64-linux-gnu/wine/x86_64-windows, still inside the engine.
  fs::create_directory_symlink("../x86_64-linux-gnu/wine/x86_64-windows", libraries);
  EXPECT_TRUE(WindowsFiles::filesMatch(bottle, engine.folder()));
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Record{digest}));
  // Shows that the files behind the link are really read. If they were skipped as missing from the
  // engine, this difference would go unnoticed.
  writeFile(bottle.prefix() / "drive_c/windows/system32/user32.dll", "MZ other user32");
  EXPECT_FALSE(WindowsFiles::filesMatch(bottle, engine.folder()));
  // Repairs user32.dll, so the mismatch expected at the end can't be blamed on it.
  copyFiles();

  // The same libraries outside the engine, linked from it: no match.
  const fs::path outside = root / "elsewhere/x86_64-windows";
  fs::create_directories(outside.parent_path());
  // Removes the link and not the folder it points to, which the next step still has to move.
  fs::remove(libraries);
  fs::rename(moved, outside);
  fs::create_directory_symlink(outside, libraries);
  EXPECT_FALSE(WindowsFiles::filesMatch(bottle, engine.folder()));
}

TEST_F(WindowsFilesTest, MetalFXStagingMakesMatchingFilesStale) {
  copyFiles();
  // The link leads nowhere on purpose. A test that followed it would report nothing there, but the
  // link itself is enough for staging to count as present.
  fs::create_symlink(root / "nowhere", bottle.prefix() / "ombrel-metalfx-staging");
  EXPECT_TRUE(MetalFXStaging::live().isPresent(bottle.prefix()));
  // Without the staging, these files and the missing marker would give Record.
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Stale{}));
}

TEST_F(WindowsFilesTest, MatchingFilesAreRecordedWithoutRunningAnything) {
  copyFiles();
  WindowsFiles::refresh(bottle, engine.folder(), preferences, services, {}, {}, tools());
  EXPECT_TRUE(runner.runs().empty());
  // The marker is written with a line end, which check() ignores when it reads the digest back.
  EXPECT_EQ(testing::readFile(WindowsFiles::markerURL(bottle)), digest + "\n");
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Current{}));
}

// The marker is the app's own file in the bottle's folder: a link put in that folder's place
// is refused, never written through into the folder it leads to.
TEST_F(WindowsFilesTest, TheMarkerIsNeverWrittenThroughALinkInTheBottlesPlace) {
  copyFiles();
  const fs::path elsewhere = root / "elsewhere";
  fs::rename(bottle.prefix(), elsewhere);
  fs::create_directory_symlink(elsewhere, bottle.prefix());
  // Reading does follow the link, so the verdict is still Record and refresh() goes on to the
  // write. Without this assertion the test could pass without reaching the refusal.
  ASSERT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Record{digest}));
  WindowsFiles::refresh(bottle, engine.folder(), preferences, services, {}, {}, tools());
  EXPECT_FALSE(fs::exists(elsewhere / WindowsFiles::markerName));
  // The refusal leaves the link in place and doesn't swap it for a real folder.
  EXPECT_TRUE(fs::is_symlink(bottle.prefix()));
}

TEST_F(WindowsFilesTest, EngineWithoutRuntimeJSONRecordsNothing) {
  copyFiles();
  fs::remove(engine.folder() / "runtime.json");
  // Without runtime.json there is no digest to compare or record. The verdict is Current, so
  // refresh() neither runs a program nor writes a marker.
  EXPECT_EQ(check(), WindowsFiles::Verdict(WindowsFiles::Current{}));
  WindowsFiles::refresh(bottle, engine.folder(), preferences, services, {}, {}, tools());
  EXPECT_FALSE(fs::exists(WindowsFiles::markerURL(bottle)));
  EXPECT_TRUE(runner.runs().empty());
}

TEST_F(WindowsFilesTest, StaleFilesWaitWhileTheServerRuns) {
  std::optional<fs::path> lock = bottle.serverLockPath();
  ASSERT_TRUE(lock);
  // Held until the end of the test, which makes the bottle look as if its server were running
  // throughout both calls.
  HeldLock server(*lock);
  WindowsFiles::refresh(bottle, engine.folder(), preferences, services, {}, {}, tools());
  // Waiting isn't a failure: update() returns false, but logs no failed event, releases no staging
  // and leaves the marker unwritten, so a later call finds the files stale again.
  EXPECT_FALSE(
      WindowsFiles::update(bottle, engine.folder(), preferences, services, {}, {}, tools()));
  EXPECT_TRUE(runner.runs().empty());
  EXPECT_TRUE(staging.releases.empty());
  EXPECT_TRUE(testing::engineEvents("bottle.windows-files-failed").empty());
  EXPECT_FALSE(fs::exists(WindowsFiles::markerURL(bottle)));
}

TEST_F(WindowsFilesTest, StaleFilesAreUpdatedVerifiedAndRecorded) {
  // The app runs on a desktop, whose display the prefix update must not reach.
  const testing::AppOnADesktop desktop;
  // A well-formed marker of some other engine, which sends refresh() down the update path.
  writeFile(WindowsFiles::markerURL(bottle), std::string(64, 'a'));
  // The engine's update copies its Windows files into the prefix, as wineboot -u does.
  answer = [this](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The files arrive only with this run. An update that skipped it would fail its check of the
    // files and record nothing.
    if (run.arguments[0] == "wineboot.exe") copyFiles();
    return std::nullopt;
  };
  std::vector<std::string> told;
  WindowsFiles::refresh(
      bottle, engine.folder(), preferences, services,
      [&](const std::string& title) { told.push_back(title); }, {}, tools());

  const std::string title = "Updating the Windows files in Windows games";
  // The title is told once for the whole update, although four programs run under it.
  EXPECT_EQ(told, std::vector<std::string>{title});
  std::vector<ProgramRun> runs = runner.runs();
  ASSERT_EQ(runs.size(), 4u);
  // The order matters as well as the commands: each of the two Wine programs is followed by a wait
  // for the server to finish. The prefix update gets 300 seconds and the other runs 120.
  const std::pair<const char*, std::chrono::seconds> expected[] = {
      {"wine wineboot.exe -u -r", std::chrono::seconds(300)},
      {"wineserver -w", std::chrono::seconds(120)},
      {"wine reg.exe query HKCU\\Software\\Wine", std::chrono::seconds(120)},
      {"wineserver -w", std::chrono::seconds(120)},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runner.commands()[i], expected[i].first);
    EXPECT_EQ(runs[i].timeout, expected[i].second) << i;
    EXPECT_EQ(runs[i].log, "games-windows-files.log");
    EXPECT_EQ(runs[i].label, title);
    // The update itself alone is headless: nothing else of the bottle's environment goes.
    const Shell::Environment withDisplay =
        i == 0 ? testing::AppOnADesktop::withTheDesktop(runs[i].environment) : runs[i].environment;
    // For the first run the desktop's variables were put back before comparing. Equality then
    // shows that these were all it lacked, and the other three runs must match the bottle's
    // environment as they are.
    EXPECT_EQ(withDisplay, bottle.environment(engine.folder(), preferences, services)) << i;
  }
  ASSERT_EQ(staging.releases.size(), 1u);
  EXPECT_EQ(staging.releases[0], std::make_pair(bottle.prefix(), engine.folder()));
  EXPECT_EQ(testing::readFile(WindowsFiles::markerURL(bottle)), digest + "\n");
  std::vector<json> events = testing::engineEvents("bottle.windows-files");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("cat"), "engine");
  EXPECT_EQ(events[0].at("bottle"), "games");
  // Four runs at half a second each on the fake clock make 2.0, logged as text with one decimal.
  EXPECT_EQ(events[0].at("seconds"), "2.0");
}

TEST_F(WindowsFilesTest, UpdateThatLeavesFilesDifferentFails) {
  const struct {
    const char* what;
    std::int32_t bootStatus;
    const char* exit;
  } cases[] = {
      {"wineboot fails", 3, "3"},
      {"wineboot succeeds but user32 still differs", 0, "0"},
  };
  std::size_t iteration = 0;
  for (const auto& c : cases) {
    // Takes away the files of the previous case, so each case starts from a stale bottle.
    fs::remove_all(bottle.prefix() / "drive_c");
    answer = [&](const ProgramRun& run) -> std::optional<std::int32_t> {
      if (run.arguments[0] != "wineboot.exe") return std::nullopt;
      // Copies the files even when the status is 3. They all match then, so the exit status alone
      // makes the first case fail.
      copyFiles();
      if (c.bootStatus == 0) {
        // The second case turns this round: the status is 0, and one file that differs afterwards
        // is what fails the update.
        writeFile(bottle.prefix() / "drive_c/windows/system32/user32.dll", "MZ stale user32");
      }
      return c.bootStatus;
    };
    EXPECT_FALSE(
        WindowsFiles::update(bottle, engine.folder(), preferences, services, {}, {}, tools()))
        << c.what;
    // A non-zero status doesn't cut the sequence short. All four programs run in both cases, so
    // the total is 4 after the first and 8 after the second.
    EXPECT_EQ(runner.commands().size(), 4 * ++iteration) << c.what;
    EXPECT_FALSE(fs::exists(WindowsFiles::markerURL(bottle))) << c.what;
    std::vector<json> events = testing::engineEvents("bottle.windows-files-failed");
    ASSERT_EQ(events.size(), iteration);
    // The logged status is the one wineboot gave, so the second case logs 0 although the update
    // failed.
    EXPECT_EQ(events.back().at("exit"), c.exit) << c.what;
    EXPECT_EQ(events.back().at("bottle"), "games");
  }
}

TEST_F(WindowsFilesTest, RunThatFailsEndsTheUpdateAndStopsARunningSession) {
  // Optional, so that the lock can be taken and given up in the middle of the sequence by the
  // programs being played.
  std::optional<HeldLock> server;
  answer = [&](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The second argument tells the update from the later wineboot call that ends the session. It
    // is read only after the first has matched, since the wineserver runs have a single argument.
    if (run.arguments[0] == "wineboot.exe" && run.arguments[1] == "-u") {
      // The engine started a server for the prefix and then ran out of time.
      server.emplace(*bottle.serverLockPath());
      throw OmbrelError::tookTooLong(run.label);
    }
    // Killing the server frees the lock, as the end of a real server would.
    if (run.arguments == std::vector<std::string>{"-k"}) {
      server.reset();
      return 0;
    }
    return 0;
  };
  EXPECT_FALSE(
      WindowsFiles::update(bottle, engine.folder(), preferences, services, {}, {}, tools()));
  // After the time-out the registry query is dropped. As the lock is now held, the session is
  // ended, the server killed and its exit awaited, in that order.
  EXPECT_EQ(runner.commands(),
            (std::vector<std::string>{"wine wineboot.exe -u -r",
                                      "wine wineboot.exe --end-session --shutdown", "wineserver -k",
                                      "wineserver -w"}));
  std::vector<json> events = testing::engineEvents("bottle.windows-files-failed");
  ASSERT_EQ(events.size(), 1u);
  // The text is built from the run's label. No program returned a status, so the event has an
  // error and no exit.
  EXPECT_EQ(events[0].at("error"), "Updating the Windows files in Windows games took too long.");
  EXPECT_FALSE(events[0].contains("exit"));
  EXPECT_FALSE(fs::exists(WindowsFiles::markerURL(bottle)));

  // Without a running server nothing is stopped, and a failing stop changes nothing.
  answer = [](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The third run can't be started at all, which is a different failure from a time-out or a bad
    // status.
    if (run.arguments[0] == "reg.exe") throw std::system_error(ENOENT, std::generic_category());
    return 0;
  };
  EXPECT_FALSE(
      WindowsFiles::update(bottle, engine.folder(), preferences, services, {}, {}, tools()));
  // Four runs from the first part, then wineboot, the wait and the registry query. No lock is held
  // this time, so no stopping commands follow.
  EXPECT_EQ(runner.commands().size(), 4u + 3u);
}

// A cancellation isn't turned into a failed update: it leaves refresh() as the same exception
// after the first run, and no failure is logged.
TEST_F(WindowsFilesTest, CancellationPassesThrough) {
  answer = [](const ProgramRun&) -> std::optional<std::int32_t> { throw CancellationError(); };
  EXPECT_THROW(
      WindowsFiles::refresh(bottle, engine.folder(), preferences, services, {}, {}, tools()),
      CancellationError);
  EXPECT_EQ(runner.runs().size(), 1u);
  EXPECT_TRUE(testing::engineEvents("bottle.windows-files-failed").empty());
}

TEST_F(WindowsFilesTest, TheMetalFXStepStagesForAnActiveGameAndReleasesOtherwise) {
  testing::FakeServices fakes;
  const Game game = testing::makeGame("steam:1", BottleID::games(), "Game.exe");
  const EngineFeatures features;
  fakes.metalFX->active = true;
  WindowsFiles::prepareMetalFX(bottle, game, engine.folder(), features, true, true,
                               fakes.services(), staging);
  // The game's id is passed on as the owner of the staging, along with whether others are running.
  EXPECT_EQ(staging.stagings, (std::vector<std::pair<std::string, bool>>{{"steam:1", true}}));
  EXPECT_EQ(loggedEvents("launch", "metalfx.staged").size(), 1u);
  // From here stage() reports that nothing new was staged, so the call below must not add a second
  // event to the log.
  staging.stages = false;
  WindowsFiles::prepareMetalFX(bottle, game, engine.folder(), features, false, false,
                               fakes.services(), staging);
  EXPECT_EQ(loggedEvents("launch", "metalfx.staged").size(), 1u) << "nothing new was staged";
  EXPECT_TRUE(staging.releases.empty());

  fakes.metalFX->active = false;
  // MetalFX is now inactive, which would call for a release, but the first of the two flags marks
  // the bottle as busy. Files that running programs may be using are left alone.
  WindowsFiles::prepareMetalFX(bottle, game, engine.folder(), features, true, false,
                               fakes.services(), staging);
  EXPECT_TRUE(staging.releases.empty()) << "a busy bottle keeps its staging";
  WindowsFiles::prepareMetalFX(bottle, game, engine.folder(), features, false, false,
                               fakes.services(), staging);
  // With neither flag set the staging is released, once, for this bottle's prefix and this engine.
  EXPECT_EQ(staging.releases,
            (std::vector<std::pair<fs::path, fs::path>>{{bottle.prefix(), engine.folder()}}));
}

}  // namespace
}  // namespace ombrel
