// The support that starts copies of the app keeps what a copy left when it ends wrong: a
// sanitizer's report, told apart from the app's own statuses, and its standard error.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/sanitizer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

TEST(AppCopiesProcessTest, ACopyEndedWrongIsReportedWithWhatItLeft) {
  struct Case {
    std::string ending;
    bool needsSanitizer;
    ExitStatus status;
    std::string text;
  };
  const Case cases[] = {
      {"use-after-free", true, ExitStatus::exited(testing::AppCopies::addressSanitizerStatus),
       "heap-use-after-free"},
      {"overflow", true, ExitStatus::exited(testing::AppCopies::undefinedSanitizerStatus),
       "signed integer overflow"},
      {"complain", false, ExitStatus::exited(1), "its data folder is gone"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.ending);
    if (test.needsSanitizer && !testing::addressSanitized) continue;
    testing::AppCopies copies(testing::builtPath("OMBREL_FAILING_COPY"));
    Process copy =
        copies.start({.arguments = {test.ending}, .scene = {}, .standardError = -1, .display = {}});
    ASSERT_EQ(testing::AppCopies::finish(copy), test.status)
        << testing::AppCopies::describe(copy.exitStatus()) << "\n"
        << copies.report(copy);
    const ::testing::AssertionResult ended = copies.endedWith(copy, ExitStatus::exited(0));
    ASSERT_FALSE(ended);
    const std::string message = ended.message();
    EXPECT_NE(message.find(test.text), std::string::npos) << message;
    EXPECT_NE(message.find(testing::AppCopies::describe(test.status)), std::string::npos)
        << message;
    EXPECT_TRUE(copies.endedWith(copy, test.status));
  }
}

// A copy nobody asks about, as one a test only ends, still has its report shown: the one
// AddressSanitizer writes to its file, and the one UndefinedBehaviorSanitizer writes to the
// standard error.
TEST(AppCopiesProcessTest, AReportNoFailureShowedFailsTheTestWithItsText) {
  if (!testing::addressSanitized) GTEST_SKIP() << "a build without the sanitizers makes no report";
  for (const std::string ending : {"use-after-free", "overflow"}) {
    SCOPED_TRACE(ending);
    const auto unasked = [&] {
      testing::AppCopies copies(testing::builtPath("OMBREL_FAILING_COPY"));
      Process copy =
          copies.start({.arguments = {ending}, .scene = {}, .standardError = -1, .display = {}});
      testing::AppCopies::finish(copy);
    };
    const std::string text =
        ending == "overflow" ? "signed integer overflow" : "heap-use-after-free";
    EXPECT_NONFATAL_FAILURE(unasked(), text);
  }
}

TEST(AppCopiesProcessTest, TheCopiesKeepTheSanitizerOptionsTheTestsRunWith) {
  const testing::ScopedEnv address("ASAN_OPTIONS", "intercept_tls_get_addr=0");
  const testing::ScopedEnv undefined("UBSAN_OPTIONS", "report_error_type=1");
  testing::AppCopies copies(testing::builtPath("OMBREL_FAILING_COPY"));
  const auto values = copies.environment({}, copies.runtime() / "reports");
  EXPECT_NE(values.at("ASAN_OPTIONS").find("intercept_tls_get_addr=0"), std::string::npos)
      << values.at("ASAN_OPTIONS");
  EXPECT_NE(values.at("UBSAN_OPTIONS").find("report_error_type=1"), std::string::npos)
      << values.at("UBSAN_OPTIONS");
}

}  // namespace
}  // namespace ombrel
