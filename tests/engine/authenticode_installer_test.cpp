/*
 * Runs the store gate over fixture installers and checks its verdict, its error, what becomes of
 * the file and what is logged. An accepted installer gives a verdict and stays on disk; a refused
 * one raises an OmbrelError and is deleted. Refusal comes in two kinds: the check failed, which
 * logs a line, or the store's signer isn't confirmed, which logs none. The time and the trust
 * anchors are passed in, so the outcome doesn't hang on the day the tests run.
 */
#include "engine/authenticode_installer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "formats/authenticode_builder.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace A = Authenticode;
using namespace ombrel::testing::authenticode;
using testing::TempDataRoot;
using testing::TempDir;

const Date kNow = Date::fromUnixSeconds(1906502400);  // 2030-06-01T00:00:00Z
const A::Via kValidNow = A::ViaValidNow{};

// The gate's lines: it logs each check under "installer".
std::vector<nlohmann::json> logLines() { return testing::loggedEvents("installer"); }

// Every test works in a fresh data root, so the verifier's log lines land there.
class AuthenticodeTest : public ::testing::Test {
 protected:
  // Built from a range and not from a C string, so zero bytes inside the installer are kept.
  std::filesystem::path write(const std::string& name, const Bytes& bytes) {
    std::filesystem::path path = folder_ / name;
    testing::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  TempDataRoot root_;
  TempDir folder_;
};

// --- the store gate ------------------------------------------------------------------------

std::string unverifiedSentence(const std::string& title) {
  // These sentences are compared whole, so the curly apostrophes must match the gate's text
  // exactly.
  return "The " + title + " installer couldn’t be verified, so " + std::string(Brand::name) +
         " didn’t run it. Try again later.";
}

std::string notConfirmedSentence(const std::string& title) {
  return title + " can’t be set up yet. " + std::string(Brand::name) +
         " checks who signed every installer before it runs one, and the signer of the " + title +
         " installer isn’t confirmed yet. Nothing was installed.";
}

TEST_F(AuthenticodeTest, GateAcceptsTheStoresSigner) {
  auto path = write("SteamSetup.exe", fixture("valve.exe"));
  EXPECT_EQ(store::verifyInstaller(Store::steam, path, kNow, testAnchors()), A::Verdict{kValidNow});
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(AuthenticodeTest, GateDeletesRefusedInstallers) {
  // One refusal: the store asked for, the fixture given to it, and the message, code and number of
  // new log lines expected.
  struct Case {
    Store store;
    const char* fixtureName;
    std::string message;
    IssueCode code;
    std::size_t logLinesWritten;
  };
  // The same file can pass for one store and fail for another: valve.exe is accepted for Steam in
  // the test above and refused here for Store::battlenet.
  const std::vector<Case> cases = {
      {Store::steam, "signed.exe", unverifiedSentence("Steam"), IssueCode::installerUnverified, 1},
      {Store::steam, "tampered-code.exe", unverifiedSentence("Steam"),
       IssueCode::installerUnverified, 1},
      {Store::battlenet, "valve.exe", unverifiedSentence(store::title(Store::battlenet)),
       IssueCode::installerUnverified, 1},
      // These stores' installers cannot be verified at all: the file is not even read.
      {Store::battlenetCN, "signed.exe", notConfirmedSentence(store::title(Store::battlenetCN)),
       IssueCode::installerSignerUnknown, 0},
      {Store::gog, "gog.exe", notConfirmedSentence("GOG Galaxy"), IssueCode::installerSignerUnknown,
       0},
      {Store::epic, "signed.exe", notConfirmedSentence(store::title(Store::epic)),
       IssueCode::installerSignerUnknown, 0},
  };
  for (const Case& c : cases) {
    // The log grows over the loop, so only the difference counts: the second case starts at 1 line
    // and ends at 2, which is 1 written.
    std::size_t before = logLines().size();
    // Each case writes the same name again, since the gate has deleted the file before it.
    auto path = write("installer.exe", fixture(c.fixtureName));
    try {
      store::verifyInstaller(c.store, path, kNow, testAnchors());
      // Reached only if nothing was thrown. The failure doesn't end the test, so the file and the
      // log are still checked.
      ADD_FAILURE() << c.fixtureName << " was accepted for " << rawValue(c.store);
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.code(), c.code);
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << rawValue(c.store);
    EXPECT_EQ(logLines().size() - before, c.logLinesWritten) << rawValue(c.store);
  }
}

TEST_F(AuthenticodeTest, GateReportsAMissingFileAsUnverified) {
  try {
    // This file was never written. The gate must answer with its own error and log it as notPE,
    // not let a file system error through.
    store::verifyInstaller(Store::steam, folder_ / "gone.exe", kNow, testAnchors());
    ADD_FAILURE() << "a missing installer was accepted";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::installerUnverified);
  }
  EXPECT_EQ(logLines().back()["event"], "installer unverified (notPE)");
}

// Needs no files or data root, so it does without the fixture class.
TEST(AuthenticodeGate, SignerNotConfirmedSentence) {
  OmbrelError error = signerNotConfirmed(Store::gog);
  EXPECT_EQ(error.message(), notConfirmedSentence("GOG Galaxy"));
  EXPECT_EQ(error.code(), IssueCode::installerSignerUnknown);
}

}  // namespace
}  // namespace ombrel
