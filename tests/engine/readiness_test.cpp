/*
 * Checks the rules that decide whether an action such as playing, importing or repairing may start
 * on this machine. Most tests set facts on a fake machine, build a Readiness over its probe and
 * compare the first blocker that check returns; a few use the live probe. The disk table calls the
 * disk rule directly, so the other facts cannot interfere. Later tests take the opposite way in:
 * an error already thrown by file work is mapped to an issue code and then to a blocker. Message
 * texts are compared word for word, so a change of wording has to be made here too.
 */
#include "engine/readiness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "core/paths.h"
#include "engine/instance_lock_check.h"
#include "support/data_root.h"
#include "support/test_support.h"
#include "support/thrown_errors.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::fileError;
using testing::readFile;
using testing::wrapping;

const std::string P = Brand::name;

// A machine whose every fact a test sets; counts the Rosetta probes.
struct FakeMachine {
  // The defaults describe a machine that passes: 26.6 is above the 26.5 minimum the tests use, and
  // a terabyte is free. A test changes only the fact it is about. An empty volume or free value
  // means the fact could not be found out, which is not the same as a bad value.
  bool otherCopy = false;
  SystemVersion macOS{26, 6, 0};
  bool rosetta = true;
  int rosettaProbes = 0;
  std::optional<Readiness::Volume> volume = Readiness::Volume{"ext4", false, true, true};
  std::optional<std::int64_t> free = 1'000'000'000'000;
  bool translocated = false;

  // The callbacks that read machine facts capture this, not copies. A test can therefore change a
  // field after building its Readiness and the next check sees it, but the FakeMachine must
  // outlive any Readiness made from its probe.
  Readiness::Probe probe() {
    Readiness::Probe probe;
    probe.appleSilicon = [] { return false; };
    probe.macOS = [this] { return macOS; };
    probe.rosetta = [this](std::stop_token) {
      // Counted on each call, so a test can tell a remembered answer from a fresh probe.
      ++rosettaProbes;
      return rosetta;
    };
    probe.volume = [this](const fs::path&) { return volume; };
    DiskSpace::Probe disk;
    disk.available = [this](const fs::path&) { return free; };
    probe.disk = DiskSpace(disk);
    probe.translocated = [this] { return translocated; };
    probe.otherCopyRunning = [this] { return otherCopy; };
    probe.openRosettaCheck = [] {};
    probe.chip = [] { return std::string("Test CPU"); };
    probe.memoryBytes = [] { return std::uint64_t{16} << 30; };
    return probe;
  }
};

class ReadinessTest : public ::testing::Test {
 protected:
  // Each call gives a fresh Readiness that has not seen Rosetta yet, with 26.5 as the app's own
  // minimum. Tests about what is remembered between checks must keep one instance instead of
  // calling this again.
  Readiness make() { return Readiness(machine.probe(), root.path(), "26.5"); }

  testing::TempDataRoot root;
  FakeMachine machine;
};

// The three values are the engine's own minimum system version, its unpacked size in bytes, and
// whether it is already unpacked. Empty means the engine does not state it, so the app's minimum
// and a default size apply.
const Readiness::Engine unpacked{std::nullopt, std::nullopt, true};
const Readiness::Engine packed{std::nullopt, std::nullopt, false};

TEST_F(ReadinessTest, NothingBlocksAWellEquippedMachine) {
  Readiness readiness = make();
  EXPECT_EQ(readiness.check(Readiness::Play{}, unpacked), std::nullopt);
  EXPECT_EQ(readiness.check(Readiness::SetUp{true}, packed), std::nullopt);
}

// Every fact is bad at the start, and each pass repairs only the one just reported. This proves
// both the order and that check stops at the first blocker.
TEST_F(ReadinessTest, BlockersComeInTheirOrder) {
  machine.otherCopy = true;
  machine.macOS = {26, 0, 0};
  machine.rosetta = false;
  machine.volume = Readiness::Volume{"vfat", true, false, false};
  machine.free = 0;
  const std::vector<IssueCode> expected = {IssueCode::anotherCopyRunning, IssueCode::macOSTooOld,
                                           IssueCode::rosettaMissing, IssueCode::unsupportedVolume,
                                           IssueCode::lowDiskEngine};
  for (IssueCode code : expected) {
    Readiness readiness = make();
    // Repair is used because it needs engine space even when the engine is already unpacked. Play
    // with an unpacked engine needs no space, so the last expected code would never appear.
    const auto blocker = readiness.check(Readiness::Repair{}, unpacked);
    ASSERT_TRUE(blocker);
    EXPECT_EQ(blocker->code, code);
    // Clear this fact; the next check stops at the next one.
    if (code == IssueCode::anotherCopyRunning) machine.otherCopy = false;
    if (code == IssueCode::macOSTooOld) machine.macOS = {27, 0, 0};
    if (code == IssueCode::rosettaMissing) machine.rosetta = true;
    // A volume whose facts are unknown does not block, so clearing it is enough to reach the disk
    // check.
    if (code == IssueCode::unsupportedVolume) machine.volume = std::nullopt;
  }
}

TEST_F(ReadinessTest, EngineMinimumAboveTheAppsBlocksAnOlderSystem) {
  // 26.6 meets the app's 26.5 but not the engine's 27.1, so the higher minimum has to win and be
  // the one named.
  machine.macOS = {26, 6, 0};
  Readiness readiness = make();
  const Readiness::Engine engine{"27.1", std::nullopt, true};
  const auto blocker = readiness.check(Readiness::Play{}, engine);
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->code, IssueCode::macOSTooOld);
  EXPECT_EQ(blocker->minimumMacOS, "27.1");
  // The version 26.6.0 is written without its zero patch number.
  EXPECT_EQ(blocker->currentMacOS, "26.6");
  // No system version is too old on this desktop: a blocker made all the same names no version.
  EXPECT_EQ(blocker->message(), "Something went wrong. Try again.");

  // A minimum that does not parse falls back to the app's, which 26.6 meets.
  EXPECT_EQ(readiness.check(Readiness::Play{}, {"27..1", std::nullopt, true}), std::nullopt);
}

TEST_F(ReadinessTest, ASystemWithoutAMacOSVersionIsNeverTooOld) {
  Readiness::Probe probe = machine.probe();
  probe.macOS = [] { return std::optional<SystemVersion>(); };
  Readiness readiness(probe, root.path(), "26.5");
  EXPECT_EQ(readiness.check(Readiness::Play{}, {"27.1", std::nullopt, true}), std::nullopt);
  // A blocker made from an error still names the minimum, but no current version.
  const auto blocker =
      readiness.blocker(std::make_exception_ptr(OmbrelError("too old", IssueCode::macOSTooOld)));
  // No engine is passed along with an error, so the minimum named is the app's 26.5 and not the
  // 27.1 used above.
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->minimumMacOS, "26.5");
  EXPECT_EQ(blocker->currentMacOS, std::nullopt);
}

// Only a positive answer is remembered. The first three checks probe (no, no, yes); the fourth
// passes although the machine now says no, because it does not ask again, which leaves the count
// at 3.
TEST_F(ReadinessTest, RosettaIsProbedUntilFoundThenNeverAgain) {
  machine.rosetta = false;
  Readiness readiness = make();
  EXPECT_EQ(readiness.check(Readiness::Play{}, unpacked)->code, IssueCode::rosettaMissing);
  EXPECT_EQ(readiness.check(Readiness::Play{}, unpacked)->code, IssueCode::rosettaMissing);
  machine.rosetta = true;
  EXPECT_EQ(readiness.check(Readiness::Play{}, unpacked), std::nullopt);
  EXPECT_TRUE(readiness.rosettaSeen());
  machine.rosetta = false;
  EXPECT_EQ(readiness.check(Readiness::Play{}, unpacked), std::nullopt);
  EXPECT_EQ(machine.rosettaProbes, 3);
}

// The probe answers yes but the stop arrives while it runs. The token must be looked at after the
// probe returns and before the answer is stored, otherwise a cancelled check would count as having
// seen Rosetta.
TEST_F(ReadinessTest, CancellationDuringTheRosettaProbeThrows) {
  std::stop_source stop;
  Readiness::Probe probe = machine.probe();
  probe.rosetta = [&](std::stop_token) {
    stop.request_stop();
    return true;
  };
  Readiness readiness(probe, root.path(), "26.5");
  EXPECT_THROW(readiness.check(Readiness::Play{}, unpacked, stop.get_token()), CancellationError);
  EXPECT_FALSE(readiness.rosettaSeen());
}

TEST_F(ReadinessTest, AnUnsupportedVolumeNamesItsReason) {
  machine.volume = Readiness::Volume{"exfat", false, false, true};
  const auto blocker = make().check(Readiness::Play{}, unpacked);
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->code, IssueCode::unsupportedVolume);
  EXPECT_EQ(blocker->detail, "exfat");
  EXPECT_EQ(blocker->message(), P + " can\u2019t use the disk its folder is on (exfat).");
}

// Other blockers are tolerated, since the disk and volume of the machine running the tests are not
// under control here. The streamed message dereferences the blocker only when an expectation
// fails, and these fail only when there is one.
TEST_F(ReadinessTest, LiveFactsOfThisMachineNeverBlockForTheSystemVersionOrRosetta) {
  Readiness readiness(Readiness::Probe::live(), root.path(),
                      std::string(Readiness::appMinimumMacOS));
  // Minimums above any macOS there is: on Linux no macOS rule applies at all.
  for (const char* minimum : {"26", "26.5", "27", "27.0", "27.1", "28", "99", "99.9.9"}) {
    const auto blocker = readiness.check(Readiness::Play{}, {minimum, std::nullopt, true});
    EXPECT_FALSE(blocker && (blocker->code == IssueCode::macOSTooOld ||
                             blocker->code == IssueCode::rosettaMissing))
        << minimum << ": " << blocker->message();
  }
  Readiness demanding(Readiness::Probe::live(), root.path(), "99.1");
  const auto blocker = demanding.check(Readiness::Play{}, {"99.2", std::nullopt, true});
  EXPECT_FALSE(blocker && blocker->code == IssueCode::macOSTooOld) << blocker->message();
  EXPECT_EQ(Readiness::currentMacOS(), std::nullopt);
  EXPECT_TRUE(readiness.startupIssues().empty());
}

TEST_F(ReadinessTest, LiveVolumeOfATemporaryFolderIsUsable) {
  // None of these folders exist, so the lookup has to give an answer for a data folder that is
  // still to be created.
  const auto volume = Readiness::volumeFacts(root / "not" / "made" / "yet");
  ASSERT_TRUE(volume);
  EXPECT_EQ(Readiness::volumeProblem(*volume), std::nullopt)
      << volume->fileSystem.value_or("(unknown)");
}

TEST_F(ReadinessTest, OtherCopyComesFromTheInstalledLockCheck) {
  // Declared outside the block so that the result survives while the override ends with its scope.
  // The last expectation then confirms that the usual lock check is back, so later tests do not
  // inherit the fake one.
  std::optional<Readiness::Blocker> blocker;
  {
    auto scope =
        InstanceLockCheck::sharedHolder().override(std::make_shared<FixedInstanceLockCheck>(true));
    Readiness readiness(Readiness::Probe::live(), root.path(), "26.5");
    blocker = readiness.check(Readiness::Play{}, unpacked);
  }
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->code, IssueCode::anotherCopyRunning);
  EXPECT_EQ(blocker->message(), "Another copy of " + P + " is running on this computer.");
  EXPECT_FALSE(InstanceLockCheck::shared()->heldElsewhere());
}

// An empty code means that no blocker is expected, and needed is then not compared. With a code,
// the blocker must report both the bytes needed and the free bytes it was given.
struct DiskCase {
  const char* name;
  Readiness::Action action;
  Readiness::Engine engine;
  std::optional<std::int64_t> free;
  std::optional<IssueCode> code;
  std::optional<std::int64_t> needed;

  // GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
  friend void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }
};

class ReadinessDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(ReadinessDisk, Blocker) {
  FakeMachine machine;
  machine.free = GetParam().free;
  // The folder need not exist, because free space comes from the fake probe whatever path is asked
  // about.
  Readiness readiness(machine.probe(), "/nowhere", "26.5");
  const auto blocker = readiness.diskBlocker(GetParam().action, GetParam().engine);
  if (!GetParam().code) {
    EXPECT_EQ(blocker, std::nullopt);
    return;
  }
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->code, *GetParam().code);
  EXPECT_EQ(blocker->neededBytes, GetParam().needed);
  EXPECT_EQ(blocker->freeBytes, GetParam().free);
}

const Readiness::Engine threeGB{std::nullopt, 3'000'000'000, false};

// The sums behind the table: an engine of unknown size needs 2 GB, a known one its size plus 1 GB
// (3 + 1 = 4). A copied import needs its size plus 5 GB (10 + 5 = 15), a clone nothing. A new
// environment adds 1.5 GB. If free space is below the engine's share, the engine code and that
// share alone are reported: 1.5 GB free gives 2 GB needed. Between share and total, the install
// code carries the total: 2.5 GB free gives 3.5 GB. Exactly enough passes, and a sum past the
// 64-bit limit stays at the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadinessDisk,
    ::testing::Values(
        DiskCase{"PlayUnpackedNeverBlocks", Readiness::Play{}, unpacked, 0, {}, {}},
        DiskCase{"RepairUnpackedUnknownSize", Readiness::Repair{}, unpacked, 1'999'999'999,
                 IssueCode::lowDiskEngine, 2'000'000'000},
        DiskCase{"RepairFits", Readiness::Repair{}, unpacked, 2'000'000'000, {}, {}},
        DiskCase{"PlayPackedCountsTheEngine", Readiness::Play{}, threeGB, 3'999'999'999,
                 IssueCode::lowDiskEngine, 4'000'000'000},
        DiskCase{"CloneNeedsNothingForTheCopy",
                 Readiness::ImportGame{10'000'000'000, true},
                 unpacked,
                 0,
                 {},
                 {}},
        DiskCase{"CopyNeedsHeadroom", Readiness::ImportGame{10'000'000'000, false}, unpacked,
                 14'999'999'999, IssueCode::lowDiskInstall, 15'000'000'000},
        DiskCase{"BetweenEngineAndTotal", Readiness::SetUp{true}, packed, 2'500'000'000,
                 IssueCode::lowDiskInstall, 3'500'000'000},
        DiskCase{"BelowEngineNeedOnly", Readiness::SetUp{true}, packed, 1'500'000'000,
                 IssueCode::lowDiskEngine, 2'000'000'000},
        DiskCase{"SetUpExistingEnvironment", Readiness::SetUp{false}, unpacked, 0, {}, {}},
        DiskCase{"InstallUnknownSize", Readiness::Install{}, unpacked, 0, {}, {}},
        DiskCase{"InstallKnownSize", Readiness::Install{500}, unpacked, 499,
                 IssueCode::lowDiskInstall, 500},
        DiskCase{"UnknownFreeSpaceNeverBlocks", Readiness::Repair{}, packed, std::nullopt, {}, {}},
        DiskCase{"HugeImportDoesNotOverflow",
                 Readiness::ImportGame{std::numeric_limits<std::int64_t>::max(), false}, packed,
                 std::numeric_limits<std::int64_t>::max() - 1, IssueCode::lowDiskInstall,
                 std::numeric_limits<std::int64_t>::max()}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ReadinessTest, BlockedEventCarriesTheFacts) {
  // The log is read back from its file below, so the data folders are made before the check writes
  // the event.
  Paths::createFolders();
  // Enough for the engine's 2 GB but not for the total, so the install code is logged. The total
  // is 2,000,000,000 for the engine, 1 for the game and 5,000,000,000 of headroom, which gives
  // 7,000,000,001.
  machine.free = 2'500'000'000;
  const auto blocker = make().check(Readiness::ImportGame{1, false}, packed);
  ASSERT_TRUE(blocker);
  const std::string log = readFile(Log::fileURL());
  EXPECT_NE(log.find(R"("cat":"readiness","event":"blocked","action":"import",)"
                     R"("appleSilicon":false,"code":"lowDiskInstall","freeBytes":2500000000,)"
                     R"("neededBytes":7000000001})"),
            std::string::npos)
      << log;
}

// A blocked action must throw an error with the same code and message as its blocker, so a caller
// can show either. FAIL catches the case where require returns normally.
TEST_F(ReadinessTest, RequireThrowsTheBlocker) {
  machine.otherCopy = true;
  Readiness readiness = make();
  try {
    readiness.require(Readiness::Play{}, unpacked);
    FAIL() << "no error";
  } catch (const ReadinessBlocked& error) {
    EXPECT_EQ(error.code(), IssueCode::anotherCopyRunning);
    EXPECT_EQ(error.message(), error.blocker().message());
  }
  machine.otherCopy = false;
  EXPECT_NO_THROW(readiness.require(Readiness::Play{}, unpacked));
}

TEST(ReadinessMessage, EveryCode) {
  Readiness::Blocker blocker;
  blocker.code = IssueCode::rosettaMissing;
  EXPECT_EQ(blocker.message(),
            "Windows games need an x86-64 computer here, and this computer isn\u2019t one.");

  // Reset before each code so that bytes or details from the previous one cannot leak into the
  // next message.
  blocker = {};
  blocker.code = IssueCode::macOSTooOld;
  EXPECT_EQ(blocker.message(), "Something went wrong. Try again.");

  blocker = {};
  blocker.code = IssueCode::unsupportedVolume;
  EXPECT_EQ(blocker.message(), P + " can\u2019t use the disk its folder is on.");

  blocker = {};
  blocker.code = IssueCode::lowDiskEngine;
  blocker.neededBytes = 2'000'000'000;
  EXPECT_EQ(blocker.message(), P + " needs about 2 GB free to unpack its engine.");
  // The sentence about this computer appears only once the free space is known. Sizes are decimal:
  // 1,500,000,000 bytes reads 1.5 GB.
  blocker.freeBytes = 1'500'000'000;
  EXPECT_EQ(blocker.message(),
            P + " needs about 2 GB free to unpack its engine. This computer has 1.5 GB.");

  blocker = {};
  blocker.code = IssueCode::lowDiskInstall;
  // With no needed size the text falls back to "some space" instead of a number.
  EXPECT_EQ(blocker.message(), "This needs about some space free.");
  blocker.neededBytes = 15'000'000'000;
  // Zero is a known amount, unlike an empty value, so the second sentence must still appear.
  blocker.freeBytes = 0;
  EXPECT_EQ(blocker.message(), "This needs about 15 GB free. This computer has 0 bytes.");
}

// Errors thrown by file work, judged against a data root.
struct ErrorCase {
  const char* name;
  std::exception_ptr error;
  std::optional<IssueCode> code;

  friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

// Never created by these tests; errors are judged by comparing their paths with this one.
const fs::path kRoot = "/data/root";

// An error with a number but no path, for cases where the place has to come from an outer error or
// stay unknown.
std::exception_ptr systemError(int number) {
  return std::make_exception_ptr(std::system_error(number, std::system_category(), "work"));
}

// An error's own code wins. Otherwise errno and path decide together: a full disk under runtimes
// concerns the engine, elsewhere or without a path an install. Refused access counts against the
// volume only inside the root, and a missing file means damage only under runtimes. Paths are
// compared by whole components after normalising, so /data/rootless is outside /data/root, and
// bottles/../runtimes/x is inside runtimes.
TEST(ReadinessIssueCode, FromErrors) {
  // In the nested cases an outer error that decides nothing, such as EIO, passes the search to the
  // one it wraps and lends it its path: EIO under runtimes around a bare ENOSPC gives the engine
  // code. Refused access outside the root ends the search instead, even though the wrapped error
  // alone would give a code.
  const std::vector<ErrorCase> cases = {
      {"OmbrelErrorOwnCode", std::make_exception_ptr(OmbrelError("x", IssueCode::engineDamaged)),
       IssueCode::engineDamaged},
      {"OmbrelErrorNoCode", std::make_exception_ptr(OmbrelError("x")), std::nullopt},
      {"NoSpaceInRuntimes", fileError(ENOSPC, kRoot / "runtimes" / "1.0" / "bin"),
       IssueCode::lowDiskEngine},
      {"QuotaInRuntimes", fileError(EDQUOT, kRoot / "runtimes"), IssueCode::lowDiskEngine},
      {"NoSpaceElsewhere", fileError(ENOSPC, "/tmp/x"), IssueCode::lowDiskInstall},
      {"NoSpaceWithoutPath", systemError(ENOSPC), IssueCode::lowDiskInstall},
      {"AccessInsideRoot", fileError(EACCES, kRoot / "bottles"), IssueCode::unsupportedVolume},
      {"ReadOnlyRootItself", fileError(EROFS, kRoot), IssueCode::unsupportedVolume},
      {"PermissionOutsideRoot", fileError(EPERM, "/data/rootless"), std::nullopt},
      {"MissingInRuntimes", fileError(ENOENT, kRoot / "runtimes" / "1.0" / "bin" / "wine"),
       IssueCode::engineDamaged},
      {"MissingElsewhere", fileError(ENOENT, kRoot / "bottles"), std::nullopt},
      {"UnrelatedErrno", fileError(EIO, kRoot), std::nullopt},
      {"UnnormalisedPath", fileError(ENOSPC, kRoot / "bottles" / ".." / "runtimes" / "x"),
       IssueCode::lowDiskEngine},
      {"PlainException", std::make_exception_ptr(std::runtime_error("x")), std::nullopt},
      {"UnderlyingTakesTheOuterPath",
       wrapping(fs::filesystem_error("copy", kRoot / "runtimes" / "a",
                                     std::error_code(EIO, std::generic_category())),
                systemError(ENOSPC)),
       IssueCode::lowDiskEngine},
      {"UnderlyingOfAPlainError", wrapping(std::runtime_error("x"), systemError(ENOSPC)),
       IssueCode::lowDiskInstall},
      {"AccessOutsideRootEndsTheSearch",
       wrapping(fs::filesystem_error("copy", "/elsewhere",
                                     std::error_code(EACCES, std::generic_category())),
                systemError(ENOSPC)),
       std::nullopt},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(Readiness::issueCode(c.error, kRoot), c.code) << c.name;
  }
  // A null exception pointer is accepted and gives no code.
  EXPECT_EQ(Readiness::issueCode(nullptr, kRoot), std::nullopt);
}

// The facts added depend on the code: low disk gets the free bytes, too old a system gets the two
// versions and no free bytes. An error without a code makes no blocker at all.
TEST_F(ReadinessTest, BlockerForAnErrorAddsTheFreeSpace) {
  machine.free = 123;
  Readiness readiness = make();
  const auto blocker = readiness.blocker(fileError(ENOSPC, root / "runtimes" / "x"));
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->code, IssueCode::lowDiskEngine);
  EXPECT_EQ(blocker->freeBytes, 123);

  const auto tooOld =
      readiness.blocker(std::make_exception_ptr(OmbrelError("x", IssueCode::macOSTooOld)));
  ASSERT_TRUE(tooOld);
  EXPECT_EQ(tooOld->minimumMacOS, "26.5");
  EXPECT_EQ(tooOld->currentMacOS, "26.6");
  EXPECT_EQ(tooOld->freeBytes, std::nullopt);

  EXPECT_EQ(readiness.blocker(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
}

// Startup issues come back as a list of codes, empty when all is well, and are asked for
// separately from the blockers of an action.
TEST_F(ReadinessTest, StartupIssues) {
  EXPECT_TRUE(make().startupIssues().empty());
  machine.translocated = true;
  EXPECT_EQ(make().startupIssues(), std::vector<IssueCode>{IssueCode::notInApplications});
}

// These names are written to the log as the action of a blocked event, where ImportGame appears as
// "import". Renaming one changes what a reader of the log has to search for.
TEST(ReadinessActionName, EveryAction) {
  EXPECT_EQ(Readiness::actionName(Readiness::SetUp{}), "setUp");
  EXPECT_EQ(Readiness::actionName(Readiness::Play{}), "play");
  EXPECT_EQ(Readiness::actionName(Readiness::Install{}), "install");
  EXPECT_EQ(Readiness::actionName(Readiness::ImportGame{}), "import");
  EXPECT_EQ(Readiness::actionName(Readiness::Repair{}), "repair");
}

}  // namespace
}  // namespace ombrel
