/*
 * Checks how a caught error becomes the issue shown to the player. FailureDescription tries its
 * rules in turn, from a cancellation, which gives no issue, down to a catch-all for unknown
 * errors, and asks a catalog for the issue. A recording catalog keeps the context it was asked
 * with, so the tests can see which facts the deciding rule filled in. The last test covers a
 * different source of issues: a damaged library file replaced by its backup when loaded.
 */
#include "model/failure_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "base/error.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Hands out the stand-in's issue and keeps the context it was asked with.
class RecordingCatalog final : public IssueCatalog {
 public:
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    // Kept before delegating, and overwritten by the next call, so a test sees the latest request.
    asked = context;
    return IssueCatalogStandIn().issue(code, scope, context);
  }
  // Mutable because issue() is const in the interface. It stays at its defaults if the catalog is
  // never asked.
  mutable IssueContext asked;
};

// Answers with fixed values in place of the real machine. The free space is the one that matters
// to these tests; the others just have to be callable.
Readiness::Probe probeWithFree(std::int64_t free) {
  Readiness::Probe probe;
  probe.appleSilicon = [] { return false; };
  probe.macOS = [] { return std::optional<SystemVersion>{}; };
  probe.rosetta = [](std::stop_token) { return true; };
  probe.volume = [](const fs::path&) { return std::optional<Readiness::Volume>{}; };
  DiskSpace::Probe disk;
  // Captures the number by value, since the closure outlives this function. It ignores the path,
  // so every folder has the same free space.
  disk.available = [free](const fs::path&) { return std::optional<std::int64_t>(free); };
  probe.disk = DiskSpace(disk);
  probe.translocated = [] { return false; };
  probe.otherCopyRunning = [] { return false; };
  probe.openRosettaCheck = [] {};
  probe.chip = [] { return std::string("Test CPU"); };
  // Widened to 64 bits before the shift: 16 × 2^30 is 17,179,869,184, too much for a 32-bit
  // integer.
  probe.memoryBytes = [] { return std::uint64_t{16} << 30; };
  return probe;
}

// Need not exist, as the free space comes from the probe's closure and not from the disk.
const fs::path root = "/nonexistent/ombrel-root";

// A filesystem_error is a system_error that also carries paths; this one lies below the data root.
std::exception_ptr noSpaceInBottles() {
  return std::make_exception_ptr(fs::filesystem_error(
      "copy", root / "bottles" / "steam", std::make_error_code(std::errc::no_space_on_device)));
}

// 5 and 10 differ from the probe's 42 and the contexts' 99 and 7, so a figure in the result shows
// where it came from.
std::exception_ptr blockedOnDisk() {
  Readiness::Blocker blocker;
  blocker.code = IssueCode::lowDiskInstall;
  blocker.freeBytes = 5;
  blocker.neededBytes = 10;
  return std::make_exception_ptr(ReadinessBlocked(blocker));
}

// The first four fields after the name's line of input are fed in or steer the set-up up to
// context; code and what follows are expected. Cases fill them by position, so a new field has to
// keep to that order.
struct Rule {
  // Becomes part of the test's name in GoogleTest, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  // A function, so the exception is made when the test runs and not while the table is built.
  std::function<std::exception_ptr()> error;
  bool missingFilesShown;
  IssueContext context;
  IssueCode code;
  std::optional<std::int64_t> freeBytes;
  std::optional<std::int64_t> neededBytes;
  std::optional<std::string> detail;
};

IssueContext withFree(std::int64_t free) {
  IssueContext context;
  context.freeBytes = free;
  return context;
}

class FailureRuleTest : public ::testing::TestWithParam<Rule> {};

TEST_P(FailureRuleTest, FirstRuleThatGivesAnIssueDecides) {
  const Rule& rule = GetParam();
  RecordingCatalog catalog;
  Readiness readiness(probeWithFree(42), root, "26.5");
  // Holds a plain pointer to readiness, which is declared first and so outlives it. An empty
  // missingFiles leaves that rule out.
  FailureDescription describe{.catalog = catalog, .readiness = &readiness, .missingFiles = {}};
  if (rule.missingFilesShown) {
    describe.missingFiles = [](const std::exception_ptr&, const IssueContext& context,
                               const std::optional<std::string>&) -> std::optional<Issue> {
      // Asks a catalog of its own, not the recording one, so nothing is recorded for this case and
      // the checks on the context are skipped below.
      return IssueCatalogStandIn().issue(IssueCode::windowsFileMissing, std::nullopt, context);
    };
  }
  const std::optional<Issue> described =
      describe.describe(rule.error(), rule.context, "/logs/run.log");
  // Has to stop the test, because the next line dereferences the result.
  ASSERT_TRUE(described);
  const Issue& issue = *described;
  EXPECT_EQ(issue.code, rule.code);
  if (!rule.missingFilesShown) {
    EXPECT_EQ(issue.log, "/logs/run.log");
    EXPECT_EQ(catalog.asked.freeBytes, rule.freeBytes);
    EXPECT_EQ(catalog.asked.neededBytes, rule.neededBytes);
    EXPECT_EQ(catalog.asked.detail, rule.detail);
  }
}

// A blocker's 5 and 10 replace a context that said 99. For a full disk, the probe's 42 fills a gap
// in the context, but a 7 already there stays. The last two cases expect no free space at all,
// although the probe could give it: it is looked up for the system error, not for them.
INSTANTIATE_TEST_SUITE_P(
    Rules, FailureRuleTest,
    ::testing::Values(Rule{"MissingWindowsFilesComeFirst",
                           blockedOnDisk,
                           true,
                           {},
                           IssueCode::windowsFileMissing,
                           {},
                           {},
                           {}},
                      Rule{"BlockerFactsOverwriteTheContext",
                           blockedOnDisk,
                           false,
                           withFree(99),
                           IssueCode::lowDiskInstall,
                           5,
                           10,
                           {}},
                      Rule{"SystemErrorIsClassifiedWithTheVolumesFreeSpace",
                           noSpaceInBottles,
                           false,
                           {},
                           IssueCode::lowDiskInstall,
                           42,
                           {},
                           {}},
                      Rule{"ClassificationKeepsTheContextsOwnFreeSpace",
                           noSpaceInBottles,
                           false,
                           withFree(7),
                           IssueCode::lowDiskInstall,
                           7,
                           {},
                           {}},
                      Rule{"OwnErrorKeepsItsCodeAndMessage",
                           [] {
                             return std::make_exception_ptr(
                                 OmbrelError("Unpacking took too long.", IssueCode::stepTimedOut));
                           },
                           false,
                           {},
                           IssueCode::stepTimedOut,
                           {},
                           {},
                           "Unpacking took too long."},
                      Rule{"UnknownErrorIsUnexpectedWithItsMessage",
                           [] {
                             // A plain runtime_error, the base class of system_error, carries no
                             // error code to classify, so it falls through to the last rule with
                             // its message as the detail.
                             return std::make_exception_ptr(std::runtime_error("Something odd."));
                           },
                           false,
                           {},
                           IssueCode::unexpected,
                           {},
                           {},
                           "Something odd."}),
    [](const ::testing::TestParamInfo<Rule>& test) { return std::string(test.param.name); });

// The player asked for it: no card, whatever else the other rules would say.
TEST(FailureDescriptionTest, ACancellationIsNoIssue) {
  RecordingCatalog catalog;
  Readiness readiness(probeWithFree(42), root, "26.5");
  // The missingFiles callback would give an issue for any error, and it comes ahead of the other
  // rules, so an empty result proves that cancellation is checked before it.
  FailureDescription describe{
      .catalog = catalog,
      .readiness = &readiness,
      .missingFiles = [](const std::exception_ptr&, const IssueContext& context,
                         const std::optional<std::string>&) -> std::optional<Issue> {
        return IssueCatalogStandIn().issue(IssueCode::windowsFileMissing, std::nullopt, context);
      }};
  // Cancellation arrives in two forms, the app's own exception and a system error with
  // operation_canceled; both must be recognised.
  for (const std::exception_ptr& error :
       {std::make_exception_ptr(CancellationError()),
        std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::operation_canceled)))})
    EXPECT_FALSE(describe.describe(error, {}, std::nullopt));
}

TEST(RestoredFilesTest, DamagedLibrarySetAsideBecomesTheRestoredFromBackupIssue) {
  testing::TempDataRoot dataRoot;
  const fs::path library = dataRoot.path() / "library.json";
  // The temporary streams close at the end of their statements, so both files are complete on disk
  // before the store loads them.
  std::ofstream(library) << "{ not json";
  std::ofstream(library.string() + ".bak") << R"({"games":[]})";
  // Shared with the store, which is itself a temporary: what it notes about the restored file has
  // to outlive it.
  auto state = std::make_shared<JSONStoreState>();
  // Loading succeeds despite the broken JSON because the .bak copy beside it is valid.
  ASSERT_TRUE(JSONStore(library, state).load());

  RecordingCatalog catalog;
  const auto issue = newRestoredFilesIssue(catalog, *state);
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code, IssueCode::restoredFromBackup);
  // The file is listed by its name, without the folder.
  EXPECT_EQ(catalog.asked.restoredFiles, std::vector<std::string>{"library.json"});
  // Told once: nothing new, no second issue.
  EXPECT_FALSE(newRestoredFilesIssue(catalog, *state));
}

}  // namespace
}  // namespace ombrel
