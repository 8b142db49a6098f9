/*
 * Checks how the feed settings are read: a build number from text, the fixed table of key
 * statuses, the list of release keys and the base address. The number cases run as one
 * parameterised test in which text that is not a whole decimal number gives 0 instead of an error.
 * The other tests compare each no-argument function with its counterpart that takes text, or with
 * the Brand constant behind it, so they hold whatever values are built in.
 */
#include "service/feed_config.h"

#include <gtest/gtest.h>

#include <string>

#include "base/brand.h"
#include "support/signing_keys.h"

namespace ombrel {
namespace {

using testing::base64Standard;

// A build of 0 is the result for unreadable and for missing text alike, so callers can't tell the
// two apart.
struct BuildCase {
  const char* name;
  std::optional<std::string> text;
  std::int64_t build;
};

class FeedConfigBuildNumber : public ::testing::TestWithParam<BuildCase> {};

TEST_P(FeedConfigBuildNumber, StrictDecimal) {
  std::optional<std::string_view> text;
  // The view points into the parameter's own string, which outlives the test body, so no copy is
  // needed.
  if (GetParam().text) text = *GetParam().text;
  EXPECT_EQ(FeedConfig::buildNumber(text), GetParam().build);
}

// Both ends of the 64-bit range are read exactly, while twenty digits overflow and give 0, not the
// nearest limit. Row names become test names, so they hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedConfigBuildNumber,
    ::testing::Values(BuildCase{"Digits", "1234", 1234}, BuildCase{"PlusSign", "+7", 7},
                      BuildCase{"MinusSign", "-7", -7}, BuildCase{"LeadingZeros", "007", 7},
                      BuildCase{"LetterAfterDigits", "12a", 0}, BuildCase{"LeadingSpace", " 12", 0},
                      BuildCase{"TrailingSpace", "12 ", 0}, BuildCase{"Empty", "", 0},
                      BuildCase{"LoneMinus", "-", 0}, BuildCase{"LonePlus", "+", 0},
                      BuildCase{"TwoSigns", "+-7", 0},
                      BuildCase{"TwentyDigits", "12345678901234567890", 0},
                      BuildCase{"Largest", "9223372036854775807", 9223372036854775807},
                      BuildCase{"Smallest", "-9223372036854775808",
                                std::numeric_limits<std::int64_t>::min()},
                      BuildCase{"Fraction", "1.5", 0}, BuildCase{"Missing", std::nullopt, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FeedConfig, AppBuildIsTheBuildConstantReadByTheRule) {
  EXPECT_EQ(FeedConfig::appBuild(), FeedConfig::buildNumber(std::string_view(Brand::build)));
}

TEST(FeedConfig, ReleaseStatusesAreTheBuiltInFour) {
  const KeyRing::Statuses& statuses = FeedConfig::releaseStatuses();
  EXPECT_EQ(statuses, (KeyRing::Statuses{{1, KidStatus::active},
                                         {2, KidStatus::standby},
                                         {200, KidStatus::active},
                                         {201, KidStatus::standby}}));
  EXPECT_FALSE(statuses.contains(3));
  // The same address twice means one shared table, so a reference to it may be kept.
  EXPECT_EQ(&statuses, &FeedConfig::releaseStatuses());
}

TEST(FeedConfig, ProblemsNameTheReleaseKeysUnlessTwoKeysRead) {
  std::string key1 = base64Standard(std::vector<std::uint8_t>(32, 1));
  std::string key2 = base64Standard(std::vector<std::uint8_t>(32, 2));
  struct Row {
    std::string text;
    bool problem;
  };
  // At least two entries must read. "2=x" is not a key, which leaves one and so a problem, while
  // key1 listed again under id 3 is accepted.
  for (const Row& row : {Row{"1=" + key1 + ",2=" + key2, false},
                         Row{"1=" + key1 + ",2=" + key2 + ",3=" + key1, false},
                         Row{"1=" + key1, true}, Row{"1=" + key1 + ",2=x", true}, Row{"", true}}) {
    std::vector<std::string> problems = FeedConfig::problems(row.text);
    if (row.problem) {
      EXPECT_EQ(problems, std::vector<std::string>{"FeedConfig.releaseKeys"}) << row.text;
    } else {
      EXPECT_TRUE(problems.empty()) << row.text;
    }
  }
  EXPECT_EQ(FeedConfig::problems(), FeedConfig::problems(FeedConfig::releaseKeys()));
  EXPECT_EQ(FeedConfig::releaseKeyData(), parseKeyRing(FeedConfig::releaseKeys()));
}

TEST(FeedConfig, BaseURLIsTheDownloadHost) {
  EXPECT_EQ(FeedConfig::baseURL(), std::string(Brand::downloads));
}

}  // namespace
}  // namespace ombrel
