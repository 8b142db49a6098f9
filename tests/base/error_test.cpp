/*
 * Checks the app's error type and how thrown errors are turned into issue codes. An OmbrelError
 * carries a message and perhaps a code of its own, which is used as it is. System and file errors
 * have none, so issue_code::fromError derives one from the error number, the path and, when given,
 * the data root. Errors that wrap another are followed inwards, and an error that fits no code
 * gives an empty result.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/decoding_error.h"
#include "base/localizer.h"
#include "base/regex.h"
#include "support/thrown_errors.h"

namespace ombrel {
namespace {

TEST(OmbrelError, TookTooLongKeepsTheLabelAsGiven) {
  EXPECT_EQ(OmbrelError::tookTooLong("Running the installer").message(),
            "Running the installer took too long.");
  OmbrelError empty = OmbrelError::tookTooLong("");
  // The label is put in as it is, so an empty one leaves the leading space.
  EXPECT_EQ(empty.message(), " took too long.");
  EXPECT_EQ(empty.code(), IssueCode::stepTimedOut);
}

// A second language of two texts; every other text is its key.
class GermanSteps final : public Localizer {
 public:
  std::string localized(std::string_view key, std::string_view) const override {
    // The placeholder stays in the translated sentence; the label is filled in after the lookup.
    if (key == "%@ took too long.") return "%@ hat zu lange gedauert.";
    if (key == "Unpacking the engine") return "Das Entpacken der Engine";
    return std::string(key);
  }
};

TEST(OmbrelError, TookTooLongSpeaksThePlayersLanguage) {
  auto german = Localizer::sharedHolder().override(std::make_shared<const GermanSteps>());
  // Two lookups meet here: the label is translated by its own key and then placed into the
  // translated sentence.
  EXPECT_EQ(OmbrelError::tookTooLong("Unpacking the engine").message(),
            "Das Entpacken der Engine hat zu lange gedauert.");
  // A label made at run time has no entry of its own; the sentence around it still does.
  EXPECT_EQ(OmbrelError::tookTooLong("Uninstalling Racer").message(),
            "Uninstalling Racer hat zu lange gedauert.");
  EXPECT_EQ(OmbrelError::tookTooLong("").message(), " hat zu lange gedauert.");
  EXPECT_EQ(OmbrelError::tookTooLong("").code(), IssueCode::stepTimedOut);
}

TEST(OmbrelError, EqualityCoversMessageAndCode) {
  // The texts are equal, so the code alone makes these two differ.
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
  // A new code has to raise this number too, and it belongs before "unexpected", which must stay
  // last.
  ASSERT_EQ(cases.size(), 40u);
  EXPECT_EQ(cases.front(), IssueCode::rosettaMissing);
  EXPECT_EQ(cases.back(), IssueCode::unexpected);
  for (IssueCode code : cases) {
    EXPECT_EQ(issue_code::fromRaw(rawValue(code)), code) << rawValue(code);
  }
  EXPECT_EQ(rawValue(IssueCode::stepTimedOut), "stepTimedOut");
  EXPECT_EQ(issue_code::fromRaw("someFutureCode"), std::nullopt);
  // decode() differs from fromRaw() in its fallback: an unknown text becomes "unexpected" and not
  // an empty result, so a code from elsewhere can still be read.
  EXPECT_EQ(issue_code::decode("someFutureCode"), IssueCode::unexpected);
  EXPECT_EQ(issue_code::fromRaw("StepTimedOut"), std::nullopt);
}

TEST(IssueCode, ClassifiesThrownErrors) {
  // Taking the error as auto keeps its exact type, so nothing is sliced off when it is stored.
  auto ptr = [](auto e) { return std::make_exception_ptr(e); };
  EXPECT_EQ(issue_code::fromError(ptr(OmbrelError("No code."))), std::nullopt);
  EXPECT_EQ(issue_code::fromError(ptr(OmbrelError::tookTooLong("x"))), IssueCode::stepTimedOut);
  // With neither path nor root, a full disk counts as an installation problem, while a missing
  // file says too little for a code.
  EXPECT_EQ(issue_code::fromError(ptr(std::system_error(ENOSPC, std::generic_category()))),
            IssueCode::lowDiskInstall);
  EXPECT_EQ(issue_code::fromError(ptr(std::system_error(ENOENT, std::generic_category()))),
            std::nullopt);
  EXPECT_TRUE(issue_code::isCancellation(ptr(CancellationError())));
  EXPECT_TRUE(
      issue_code::isCancellation(ptr(std::system_error(ECANCELED, std::generic_category()))));
  EXPECT_FALSE(issue_code::isCancellation(ptr(OmbrelError("Failed."))));
}

TEST(OmbrelError, IsTheBaseOfEveryErrorAndKeepsTheirTexts) {
  // As CancellationError derives from OmbrelError, a handler for OmbrelError catches it as well;
  // code that treats cancellation differently has to catch it first.
  static_assert(std::is_base_of_v<OmbrelError, CancellationError>);
  static_assert(std::is_base_of_v<OmbrelError, DecodingError>);
  static_assert(std::is_base_of_v<OmbrelError, RegexError>);
  EXPECT_STREQ(CancellationError().what(), "The work was cancelled.");
  EXPECT_EQ(CancellationError().code(), std::nullopt);
  EXPECT_STREQ(DecodingError("A date must be a number.").what(), "A date must be a number.");
  EXPECT_EQ(DecodingError("x").code(), std::nullopt);
  // Nothing that is not the player's issue gets a code through the common base.
  EXPECT_EQ(issue_code::fromError(std::make_exception_ptr(DecodingError("x"))), std::nullopt);
  EXPECT_EQ(issue_code::fromError(std::make_exception_ptr(CancellationError())), std::nullopt);
}

namespace fs = std::filesystem;
using testing::fileError;
using testing::wrapping;

// The place decides what an error number means. ENOSPC below root/runtimes is lowDiskEngine and
// elsewhere lowDiskInstall, while a missing file gets a code only below runtimes. Without a root
// no path can be placed, so only the disk codes and an OmbrelError's own code are left.
TEST(IssueCode, ClassifiesFileErrorsAgainstTheDataRoot) {
  const fs::path root = "/data/root";
  struct Case {
    std::string name;
    std::exception_ptr error;
    std::optional<IssueCode> withRoot;
    std::optional<IssueCode> withoutRoot;
  };
  // The last two rows wrap one error in another. In the first, the inner ENOSPC has no path, so it
  // is judged by the outer one, runtimes/a, and gives lowDiskEngine. In the second, the outer
  // error has neither number nor path, and the inner one supplies both.
  const std::vector<Case> cases = {
      {"NoSpaceInRuntimes", fileError(ENOSPC, root / "runtimes" / "1.0"), IssueCode::lowDiskEngine,
       IssueCode::lowDiskInstall},
      {"QuotaElsewhere", fileError(EDQUOT, "/tmp/x"), IssueCode::lowDiskInstall,
       IssueCode::lowDiskInstall},
      {"ReadOnlyInsideRoot", fileError(EROFS, root / "bottles"), IssueCode::unsupportedVolume,
       std::nullopt},
      {"AccessOutsideRoot", fileError(EACCES, "/elsewhere"), std::nullopt, std::nullopt},
      {"MissingInRuntimes", fileError(ENOENT, root / "runtimes" / "1.0" / "bin"),
       IssueCode::engineDamaged, std::nullopt},
      {"MissingElsewhereInRoot", fileError(ENOENT, root / "bottles"), std::nullopt, std::nullopt},
      {"OmbrelErrorWins", std::make_exception_ptr(OmbrelError("x", IssueCode::driveMissing)),
       IssueCode::driveMissing, IssueCode::driveMissing},
      {"UnderlyingTakesTheOuterPath",
       wrapping(fs::filesystem_error("copy", root / "runtimes" / "a",
                                     std::error_code(EIO, std::generic_category())),
                std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category()))),
       IssueCode::lowDiskEngine, IssueCode::lowDiskInstall},
      {"UnderlyingOfAPlainError",
       wrapping(std::runtime_error("x"), fileError(ENOENT, root / "runtimes" / "b")),
       IssueCode::engineDamaged, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(issue_code::fromError(c.error, root), c.withRoot) << c.name;
    EXPECT_EQ(issue_code::fromError(c.error), c.withoutRoot) << c.name;
  }
  // A null pointer holds no error to rethrow and has to be answered with an empty result.
  EXPECT_EQ(issue_code::fromError(nullptr, root), std::nullopt);
}

}  // namespace
}  // namespace ombrel
