#include "base/error.h"

#include <gtest/gtest.h>

#include <system_error>

namespace ombrel {
namespace {

TEST(OmbrelError, TookTooLongKeepsTheLabelAsGiven) {
  EXPECT_EQ(OmbrelError::tookTooLong("Running the installer").message(),
            "Running the installer took too long.");
  OmbrelError empty = OmbrelError::tookTooLong("");
  EXPECT_EQ(empty.message(), " took too long.");
  EXPECT_EQ(empty.code(), IssueCode::stepTimedOut);
}

TEST(OmbrelError, EqualityCoversMessageAndCode) {
  EXPECT_NE(OmbrelError("x took too long.", IssueCode::stepTimedOut),
            OmbrelError("x took too long."));
  EXPECT_EQ(OmbrelError("Same.", IssueCode::driveMissing),
            OmbrelError("Same.", IssueCode::driveMissing));
}

TEST(OmbrelError, DescriptionIsTheMessageUnchanged) {
  OmbrelError error("Steam couldn’t start.", IssueCode::unexpected);
  EXPECT_STREQ(error.what(), "Steam couldn’t start.");
}

TEST(IssueCode, RawValuesRoundTripAndUnknownDecodesAsUnexpected) {
  const auto& cases = issue_code::allCases();
  ASSERT_EQ(cases.size(), 40u);
  EXPECT_EQ(cases.front(), IssueCode::rosettaMissing);
  EXPECT_EQ(cases.back(), IssueCode::unexpected);
  for (IssueCode code : cases) {
    EXPECT_EQ(issue_code::fromRaw(rawValue(code)), code) << rawValue(code);
  }
  EXPECT_EQ(rawValue(IssueCode::stepTimedOut), "stepTimedOut");
  EXPECT_EQ(issue_code::fromRaw("someFutureCode"), std::nullopt);
  EXPECT_EQ(issue_code::decode("someFutureCode"), IssueCode::unexpected);
  EXPECT_EQ(issue_code::fromRaw("StepTimedOut"), std::nullopt);
}

TEST(IssueCode, ClassifiesThrownErrors) {
  auto ptr = [](auto e) { return std::make_exception_ptr(e); };
  EXPECT_EQ(issue_code::fromError(ptr(OmbrelError("No code."))), std::nullopt);
  EXPECT_EQ(issue_code::fromError(ptr(OmbrelError::tookTooLong("x"))), IssueCode::stepTimedOut);
  EXPECT_EQ(issue_code::fromError(ptr(std::system_error(ENOSPC, std::generic_category()))),
            IssueCode::lowDiskInstall);
  EXPECT_EQ(issue_code::fromError(ptr(std::system_error(ENOENT, std::generic_category()))),
            std::nullopt);
  EXPECT_TRUE(issue_code::isCancellation(ptr(CancellationError())));
  EXPECT_TRUE(
      issue_code::isCancellation(ptr(std::system_error(ECANCELED, std::generic_category()))));
  EXPECT_FALSE(issue_code::isCancellation(ptr(OmbrelError("Failed."))));
}

}  // namespace
}  // namespace ombrel
