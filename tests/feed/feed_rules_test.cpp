// The pure rules of the feed check: retry delays, failure sorting and labels, the space
// message, the update and install gates, the rollout bucket and the engine choice.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/decoding_error.h"
#include "base/error.h"
#include "base/http_client.h"
#include "base/shell.h"
#include "engine/feed_failure.h"
#include "feed/feed_engine_choice.h"
#include "feed/feed_retry_plan.h"
#include "feed/feed_rollout.h"
#include "service/gated_downloads.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace FeedRetryPlan;

template <class E>
std::exception_ptr thrown(E error) {
  return std::make_exception_ptr(std::move(error));
}

// Builds the chain as a real catch block would. The inner error must be in flight when
// throw_with_nested runs, because that call attaches the exception being handled; hence the
// rethrow first. The inner pointer must not be null.
std::exception_ptr nested(std::exception_ptr inner, const std::string& outer) {
  try {
    std::rethrow_exception(inner);
  } catch (...) {
    try {
      std::throw_with_nested(std::runtime_error(outer));
    } catch (...) {
      return std::current_exception();
    }
  }
  return nullptr;
}

// The delay is 300 seconds times two to the power of count minus one, capped at 21600, which is
// six hours. Count 7 gives 300 * 64 = 19200; count 8 would give 38400 and is capped. Zero and
// negative counts get the first delay, and 100 checks that a large count stays at the cap.
TEST(FeedRetryDelay, DoublesFromTheSecondFailureUpToTheCap) {
  const std::vector<std::pair<std::int64_t, double>> table{
      {0, 300}, {1, 300}, {2, 600}, {3, 1200}, {4, 2400}, {5, 4800},
      {6, 9600}, {7, 19200}, {8, 21600}, {100, 21600}, {-5, 300}};
  for (auto [count, seconds] : table) EXPECT_EQ(retryDelay(count).count(), seconds) << count;
}

// Each nextDelay call counts one cut-off, and markTry copies the count into cutOffsAtStart.
// Settling keeps a count that grew since then, here from 2 to 3, and resets an unchanged one to
// zero.
TEST(FeedRetries, SettleKeepsCutOffsCountedDuringTheCheck) {
  Retries retries;
  EXPECT_EQ(retries.nextDelay().count(), 300);
  EXPECT_EQ(retries.nextDelay().count(), 600);
  retries.markTry(Date{1000});
  EXPECT_EQ(retries.cutOffsAtStart, 2);
  // A try by hand waits here until 60 seconds after the marked one: at 1020, 20 have passed and 40
  // remain. At 1100 the wait is over and the result is zero, not negative.
  EXPECT_EQ(retries.manualDelay(Date{1020}).count(), 40);
  EXPECT_EQ(retries.manualDelay(Date{1100}).count(), 0);
  retries.nextDelay();
  retries.settle();
  EXPECT_EQ(retries.cutOffs, 3);
  retries.markTry(Date{2000});
  retries.settle();
  EXPECT_EQ(retries.cutOffs, 0);
  EXPECT_EQ(Retries{}.manualDelay(Date{5}).count(), 0);
}

struct FailureCase {
  const char* name;
  std::exception_ptr error;
  const char* label;
  bool diskFull;
  bool network;
  bool counted;
};

class FeedFailureSorting : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FeedFailureSorting, LabelsAndSortsTheError) {
  const FailureCase& c = GetParam();
  testing::TempDir root;
  EXPECT_EQ(failureLabel(c.error), c.label);
  EXPECT_EQ(isDiskFull(c.error, root.path()), c.diskFull);
  EXPECT_EQ(isNetworkFailure(c.error), c.network);
  EXPECT_EQ(countsAsFailure(c.error, root.path()), c.counted);
}

std::exception_ptr systemError(int code) {
  return thrown(std::system_error(code, std::generic_category(), "write"));
}

// The flags are independent: Busy and NetworkFeedFailure are neither a full disk nor a network
// failure, yet they do not count. The rows that are network failures hold HTTP or system errors.
// NoSpaceInsideAnother takes its label from the outer runtime_error, while the full disk is found
// in the nested error, so a wrapped cause still decides the sorting.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedFailureSorting,
    ::testing::Values(
        FailureCase{"TimedOut", thrown(HttpError(HttpError::Code::timedOut, "slow")), "url.-1001",
                    false, true, false},
        FailureCase{"RefusedConnection",
                    thrown(HttpError(HttpError::Code::cannotConnectToHost, "refused")), "url.-1004",
                    false, true, false},
        FailureCase{"BadServerResponse",
                    thrown(HttpError(HttpError::Code::badServerResponse, "bad")), "url.-1011",
                    false, false, true},
        FailureCase{"Busy", thrown(FeedFailureError(FeedFailure::busy)), "feed.busy", false, false,
                    false},
        FailureCase{"NetworkFeedFailure", thrown(FeedFailureError(FeedFailure::network)),
                    "feed.network", false, false, false},
        FailureCase{"Space", thrown(FeedFailureError(FeedFailure::space)), "feed.space", true, false,
                    false},
        FailureCase{"Mismatch", thrown(FeedFailureError(FeedFailure::mismatch)), "feed.mismatch",
                    false, false, true},
        FailureCase{"NoSpaceInsideAnother", nested(systemError(ENOSPC), "install failed"),
                    "runtime_error", true, false, false},
        FailureCase{"QuotaFull", systemError(EDQUOT), "system_error", true, false, false},
        FailureCase{"ConnectionReset", systemError(ECONNRESET), "system_error", false, true, false},
        FailureCase{"HostUnreachable", systemError(EHOSTUNREACH), "system_error", false, true,
                    false},
        FailureCase{"PermissionDenied", systemError(EACCES), "system_error", false, false, true},
        FailureCase{"Paused", thrown(GatedDownloads::Failure::refused("paused")), "refused.paused",
                    false, false, true},
        FailureCase{"UnknownType", thrown(DecodingError("odd")), "DecodingError", false, false,
                    true}),
    [](const auto& test) { return std::string(test.param.name); });

// The limit of 200 characters is for the text alone; with the eight of the prefix the label is 208
// long.
TEST(FeedFailureSorting, ARunawayRefusalTextIsCutInTheLabel) {
  std::string label = failureLabel(thrown(GatedDownloads::Failure::refused(std::string(5000, 'x'))));
  EXPECT_EQ(label.size(), std::string("refused.").size() + 200);
}

TEST(FeedSpaceMessage, NamesTheUpdateAndTheSize) {
  EXPECT_EQ(spaceMessage(1'500'000'000, true),
            "Not enough space for the engine update. It needs about 1.5 GB free.");
  EXPECT_EQ(spaceMessage(3'900'000'000, false),
            "Not enough space for the game tuning update. It needs about 3.9 GB free.");
}

// The first argument is play and the last is asking by hand. Play refuses even an update that was
// asked for; asking overrides both network flags, and without it either one alone refuses.
TEST(FeedGates, UpdateNeedsNoPlayAndAskingOrACheapNetwork) {
  EXPECT_TRUE(mayUpdateNow(false, false, false, false));
  EXPECT_FALSE(mayUpdateNow(true, false, false, true));
  EXPECT_FALSE(mayUpdateNow(false, true, false, false));
  EXPECT_FALSE(mayUpdateNow(false, false, true, false));
  EXPECT_TRUE(mayUpdateNow(false, true, true, true));
}

TEST(FeedGates, InstallWaitsForPowerHeatAndIdleOnBattery) {
  using T = PowerState::Thermal;
  struct Case {
    bool playing;
    PowerState power;
    bool manual;
    double idle;
    bool may;
  };
  // On battery, the first power flag, an install not asked for needs 180 idle seconds, so 179
  // refuses; asking waives that wait. Play, the second power flag, and serious or critical heat
  // refuse even with asking and 999 idle seconds.
  const std::vector<Case> table{
      {false, {false, false, T::nominal}, false, 0, true},
      {false, {true, false, T::nominal}, false, 179, false},
      {false, {true, false, T::nominal}, false, 180, true},
      {false, {true, false, T::nominal}, true, 0, true},
      {false, {false, true, T::nominal}, true, 999, false},
      {false, {false, false, T::serious}, true, 999, false},
      {false, {false, false, T::critical}, true, 999, false},
      {false, {false, false, T::fair}, false, 0, true},
      {true, {false, false, T::nominal}, true, 999, false},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Case& c = table[i];
    EXPECT_EQ(mayInstallNow(c.playing, c.power, c.manual, c.idle), c.may) << "row " << i;
  }
}

// Each function returns a change that is then applied to the state. The second failure at 200
// pauses until 200 + 86400 = 86600, and the later pause replaces that with 1000 + 86400 = 87400.
// clearFailure removes the count and lifts the pause too, even one set by pauseForADay.
TEST(FeedStateChanges, CountPauseAndClear) {
  FeedState::State state;
  countFailure("aa", Date{100})(state);
  countFailure("aa", Date{200})(state);
  EXPECT_EQ(state.failures.at("aa"), 2);
  EXPECT_EQ(state.pausedUntil, Date{86'600});
  pauseForADay(Date{1000})(state);
  EXPECT_EQ(state.pausedUntil, Date{87'400});
  clearFailure("aa")(state);
  EXPECT_TRUE(state.failures.empty());
  EXPECT_EQ(state.pausedUntil, std::nullopt);
}

// ---------------------------------------------------------------- rollout

int opensslBucket(const std::vector<std::uint8_t>& salt, const std::string& version) {
  // Works out the bucket without FeedRollout: hash the prefix, salt and version joined with no
  // separators, then take the first two digest bytes as one number modulo 100.
  testing::TempDir dir;
  {
    // The inner scope closes the stream, so the bytes are written out before openssl reads the
    // file.
    std::ofstream out(dir / "input", std::ios::binary);
    out << "ombrel-rollout";
    out.write(reinterpret_cast<const char*>(salt.data()), static_cast<std::streamsize>(salt.size()));
    out << version;
  }
  std::optional<std::string> text =
      Shell::output("/usr/bin/openssl", {"dgst", "-sha256", "-r", (dir / "input").string()});
  // With -r the digest comes first in the output, so four characters are two bytes: ffff would be
  // 65535 and give bucket 35. A failed run gives -1, which no bucket from 0 to 99 equals, so it
  // shows as a mismatch.
  if (!text || text->size() < 4) return -1;
  return std::stoi(text->substr(0, 4), nullptr, 16) % 100;
}

TEST(FeedRollout, BucketAgreesWithOpenSSL) {
  if (!fs::exists("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
  const std::vector<std::vector<std::uint8_t>> salts{
      std::vector<std::uint8_t>(16, 0), std::vector<std::uint8_t>(16, 0xff),
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}};
  for (const auto& salt : salts) {
    for (std::string version : {"ombrel-20260301.1", "ombrel-20260301.2-r1", ""}) {
      const int bucket = FeedRollout::bucket(salt, version);
      EXPECT_EQ(bucket, opensslBucket(salt, version)) << version;
      EXPECT_EQ(bucket, FeedRollout::bucket(salt, version));
    }
  }
  EXPECT_NE(FeedRollout::bucket(salts[0], "ombrel-20260301.1"),
            FeedRollout::bucket(salts[2], "ombrel-20260301.1"));
}

// A salt whose bucket for the version is the one asked for.
std::vector<std::uint8_t> saltFor(int wanted, const std::string& version) {
  // Tries up to 255 * 255 = 65025 two-byte salts and returns the first match; an empty result
  // means none fitted. The bound must stay below 256, since an 8-bit counter wraps to zero and
  // would never reach it.
  for (std::uint8_t a = 0; a < 255; ++a) {
    for (std::uint8_t b = 0; b < 255; ++b) {
      std::vector<std::uint8_t> salt{a, b};
      if (FeedRollout::bucket(salt, version) == wanted) return salt;
    }
  }
  return {};
}

TEST(FeedRollout, AdmitsOnEachInstallsDay) {
  const std::string version = "ombrel-20260301.1";
  FeedItem item;
  item.version = version;
  // Ten days are 864000 seconds, and bucket 99 has its turn at about 99 hundredths of them,
  // 855360. That is why 0.989 of the period is too early and 0.991 is enough. Bucket 0 is still
  // refused at the exact start and admitted 100 seconds in.
  item.rollout = FeedItem::Rollout{1'700'000'000, 10};
  const double period = 10 * 86'400.0;
  const auto at = [](double unix) { return Date::fromUnixSeconds(unix); };
  const auto bucket0 = saltFor(0, version);
  const auto bucket99 = saltFor(99, version);
  ASSERT_FALSE(bucket99.empty());
  EXPECT_FALSE(FeedRollout::admits(item, bucket0, at(1'699'999'999), false));
  EXPECT_TRUE(FeedRollout::admits(item, bucket0, at(1'699'999'999), true));
  EXPECT_FALSE(FeedRollout::admits(item, bucket0, at(1'700'000'000), false));
  EXPECT_TRUE(FeedRollout::admits(item, bucket0, at(1'700'000'100), false));
  EXPECT_FALSE(FeedRollout::admits(item, bucket99, at(1'700'000'000 + period * 0.989), false));
  EXPECT_TRUE(FeedRollout::admits(item, bucket99, at(1'700'000'000 + period * 0.991), false));

  FeedItem dayZero = item;
  // With zero days there is nothing to spread, so even bucket 99 is admitted at the start, but not
  // before it.
  dayZero.rollout->days = 0;
  EXPECT_TRUE(FeedRollout::admits(dayZero, bucket99, at(1'700'000'000), false));
  EXPECT_FALSE(FeedRollout::admits(dayZero, bucket99, at(1'699'999'000), false));
  FeedItem noVersion = item;
  // An item with no version or no rollout has no schedule to wait for and is admitted even at time
  // zero.
  noVersion.version.reset();
  EXPECT_TRUE(FeedRollout::admits(noVersion, bucket99, at(0), false));
  FeedItem noRollout = item;
  noRollout.rollout.reset();
  EXPECT_TRUE(FeedRollout::admits(noRollout, bucket99, at(0), false));
}

// ---------------------------------------------------------------- engine choice

FeedItem engine(const std::string& version, const std::string& kind = "engine",
                const std::string& state = "current") {
  FeedItem item;
  item.path = "engines/" + version + ".tar.xz";
  item.version = version;
  item.kind = kind;
  item.state = state;
  return item;
}

// The base that the table rows vary: app build 100, system 26.9, and one installed version,
// ombrel-20260101.1. That version counts as installed even in rows where no engine is in use.
FeedEngineChoice::Context context(std::optional<std::string> inUse = std::nullopt,
                                  std::optional<std::string> requested = std::nullopt) {
  FeedEngineChoice::Context c;
  c.engineInUse = std::move(inUse);
  c.requestedEngine = std::move(requested);
  c.salt = std::vector<std::uint8_t>(16, 1);
  c.appBuild = 100;
  c.system = SystemVersion{26, 9, 0};
  c.now = Date::fromUnixSeconds(1'800'000'000);
  c.isInstalled = [](std::string_view version) { return version == "ombrel-20260101.1"; };
  return c;
}

TEST(FeedEngineChoice, CandidatesFollowTheRules) {
  struct Case {
    const char* name;
    FeedItem item;
    FeedEngineChoice::Context context;
    bool candidate;
  };
  FeedItem macOS27 = engine("ombrel-20260301.1");
  macOS27.minimumMacOS = "27";
  FeedItem newerApp = engine("ombrel-20260301.1");
  newerApp.minimumApp = 101;
  FeedItem noKind = engine("ombrel-20260301.1");
  noKind.kind.reset();
  FeedItem rollingOut = engine("ombrel-20260301.1");
  rollingOut.rollout = FeedItem::Rollout{1'900'000'000, 5};
  auto manual = context("ombrel-20260101.1");
  manual.manual = true;
  // Versions compare by number, so build 10 is above 9; -r1 ranks above the plain version and -dev
  // does not. A request lets an older or experimental engine through, but only the requested
  // version, and it does not override a withdrawal. The manual flag skips the rollout.
  const std::vector<Case> table{
      {"NewestWithNothingInUse", engine("ombrel-20260301.1"), context(), true},
      {"Newer", engine("ombrel-20260301.1"), context("ombrel-20260101.1"), true},
      {"EqualPartsDev", engine("ombrel-20260201.1-dev"), context("ombrel-20260201.1"), false},
      {"RevisionIsNewer", engine("ombrel-20260201.1-r1"), context("ombrel-20260201.1"), true},
      {"Build10After9", engine("ombrel-20260201.10"), context("ombrel-20260201.9"), true},
      {"Build9Before10", engine("ombrel-20260201.9"), context("ombrel-20260201.10"), false},
      {"OlderOnRequest", engine("ombrel-20251201.1"),
       context("ombrel-20260201.1", "ombrel-20251201.1"), true},
      {"OlderUnrequested", engine("ombrel-20251201.1"), context("ombrel-20260201.1"), false},
      {"ExperimentalUnrequested", engine("ombrel-20260301.1", "experimental"), context(), false},
      {"ExperimentalOtherRequested", engine("ombrel-20260301.1", "experimental"),
       context(std::nullopt, "ombrel-20260302.1"), false},
      {"ExperimentalRequested", engine("ombrel-20260301.1", "experimental"),
       context(std::nullopt, "ombrel-20260301.1"), true},
      {"WithdrawnRequested", engine("ombrel-20260301.1", "engine", "withdrawn"),
       context(std::nullopt, "ombrel-20260301.1"), false},
      {"WithdrawnExperimental", engine("ombrel-20260301.1", "experimental", "withdrawn"),
       context(std::nullopt, "ombrel-20260301.1"), false},
      {"OtherKind", engine("ombrel-20260301.1", "shader"), context(), false},
      {"NoKind", noKind, context(), false},
      {"AlreadyInstalled", engine("ombrel-20260101.1"), context(), false},
      {"NeedsNewerSystem", macOS27, context(), false},
      {"NeedsNewerApp", newerApp, context(), false},
      {"RolloutNotStarted", rollingOut, context("ombrel-20260101.1"), false},
      {"RolloutBypassedByHand", rollingOut, manual, true},
      {"NotAVersion", engine("../../etc"), context(), false},
  };
  for (const Case& c : table) {
    EXPECT_EQ(FeedEngineChoice::isEngineCandidate(c.item, c.context), c.candidate) << c.name;
  }
}

TEST(FeedEngineChoice, RequestedFirstThenNewestKeepingFeedOrder) {
  // The requested version goes first although it is the oldest. The -dev build and the plain one
  // rank equal, so the sort must be stable: they stay in feed order, -dev first.
  std::vector<FeedItem> items{engine("ombrel-20260101.1"), engine("ombrel-20260301.1-dev"),
                              engine("ombrel-20260201.1"), engine("ombrel-20260301.1"),
                              engine("ombrel-20251201.1")};
  FeedEngineChoice::sortCandidates(items, std::string("ombrel-20251201.1"));
  std::vector<std::string> order;
  for (const FeedItem& item : items) order.push_back(*item.version);
  EXPECT_EQ(order, (std::vector<std::string>{"ombrel-20251201.1", "ombrel-20260301.1-dev",
                                             "ombrel-20260301.1", "ombrel-20260201.1",
                                             "ombrel-20260101.1"}));
}

TEST(FeedEngineChoice, PacksByRevisionAboveTheOneInUse) {
  auto pack = [](std::string path, std::optional<std::int64_t> revision,
                 std::string state = "current") {
    FeedItem item;
    item.path = std::move(path);
    item.revision = revision;
    item.state = std::move(state);
    return item;
  };
  // With revision 4 in use, f is not newer and drops out, as do d, which is withdrawn, and e,
  // which has no revision. The rest run from the highest revision down, and b and c, both 7, keep
  // their feed order.
  std::vector<FeedItem> packs{pack("a", 5), pack("b", 7), pack("c", 7), pack("d", 9, "withdrawn"),
                              pack("e", std::nullopt), pack("f", 4)};
  std::vector<FeedItem> chosen = FeedEngineChoice::packCandidates(packs, 4, 100, std::nullopt);
  std::vector<std::string> order;
  for (const FeedItem& item : chosen) order.push_back(item.path);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
}

TEST(FeedEngineChoice, OnlyEngineVersionTextsAreVersions) {
  for (const char* text : {"ombrel-20260101.1", "ombrel-20260101.123-dev-r2", "ombrel-20260101.1-r9"}) {
    EXPECT_TRUE(FeedEngineChoice::isEngineVersion(text)) << text;
  }
  // The whole text has to match, so a good version with a path or a newline around it is refused.
  // A four-digit date fails, and the build number may have three digits but not four: 123 passes,
  // 1234 does not.
  for (const char* text : {"", "../ombrel-20260101.1", "ombrel-20260101.1/..", "ombrel-2026.1",
                           "ombrel-20260101.1\n", "ombrel-20260101.1234"}) {
    EXPECT_FALSE(FeedEngineChoice::isEngineVersion(text)) << text;
  }
}

}  // namespace
}  // namespace ombrel
