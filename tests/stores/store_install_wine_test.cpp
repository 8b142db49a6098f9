// A real store installation with Debian's Wine: an NSIS installer made at test time, signed
// by a code-signing certificate of a test authority pinned as the store's signer, fetched
// from the loopback HTTPS server, checked, and run silently in the store's bottle.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>

#include "base/error.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "formats/authenticode.h"
#include "stores/installer_run.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/https_server.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This name goes both into the signer certificate's common name and into the check as the expected
// signer. The two uses have to stay one constant, or a correctly signed installer would be
// refused.
constexpr const char* testSigner = "Ombrel Test Store Signer";

// Gives an empty text when the log has no path or was never written, so a failure message can
// quote it without failing itself.
std::string logText(const std::string& name) {
  auto file = Shell::logFile(name);
  return file && fs::exists(*file) ? testing::readFile(*file) : std::string();
}

// The program runs in `folder`, which lets the callers name their files without a path, such as
// "ca.key". `log` is the name that logText() later reads back for a failure's message.
int tool(const fs::path& program, std::vector<std::string> arguments, const fs::path& folder,
         const std::string& log) {
  return Shell::run(program, {.arguments = std::move(arguments), .directory = folder}, log, 2min,
                    "Making the test installer");
}

// Each check in SetUp that finds something missing skips the test with its reason. GoogleTest
// still calls TearDown after a skip, so TearDown has to cope with a fixture that is only partly
// set up.
class RealStoreInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    auto made = testing::sharedDebianEngine(why);
    if (!made) GTEST_SKIP() << why;
    // From here on TearDown finds an engine folder and ends the bottle's session, even when a
    // later check skips the test.
    engine_ = *made;
    if (!engine_.has32Bit)
      GTEST_SKIP() << "wine32:i386 is not installed; NSIS installers are 32-bit.";
    for (const char* program : {"/usr/bin/makensis", "/usr/bin/osslsigncode", "/usr/bin/openssl"}) {
      if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed.";
    }
    Bottle bottle(Store::steam);
    if (!testing::copyTemplateBottle(bottle.prefix(), why)) GTEST_SKIP() << why;
    // Marked only once the template has been copied in; a failed copy has already skipped the
    // test.
    bottle.markReady();
    fs::create_directories(home_);
  }

  void TearDown() override {
    // The folder is still empty when SetUp found no engine, and then there is no wineserver to
    // call.
    if (engine_.folder.empty()) return;
    // The kill has to run with the same prefix as the installer did: wineserver picks the session
    // to end by the prefix in its environment.
    Shell::run(EnginePrograms::wineserver(engine_.folder),
               {.arguments = {"-k"}, .environment = environment()}, "test-wineserver-kill.log", 30s,
               "Ending the test bottle's session");
  }

  Shell::Environment environment() const {
    return testing::wineEnvironment(Bottle(Store::steam).prefix(), home_);
  }

  // A test authority and a code-signing certificate it issued; the signed installer.
  fs::path makeSignedInstaller() {
    // The steps below build on each other's files in this folder: authority, request, certificate,
    // script, installer, signature. They use EXPECT because GoogleTest's ASSERT macros can't be
    // used in a function that returns a value; the test asserts on the results instead.
    const fs::path work = root_ / "make";
    fs::create_directories(work);
    testing::writeFile(work / "ca.cnf", R"([req]
distinguished_name = dn
x509_extensions = ca
prompt = no
[dn]
CN = Ombrel Test Authority
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
)");
    // The [signer] section isn't used by the request; the signing step names it. It makes this an
    // end certificate, CA:false, meant for code signing.
    testing::writeFile(work / "signer.cnf", std::string(R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = )") + testSigner + R"(
[signer]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
)");
    const fs::path openssl = "/usr/bin/openssl";
    // With -x509 the request becomes a self-signed certificate at once. -nodes leaves the key
    // unencrypted, so that no step stops to ask for a passphrase.
    EXPECT_EQ(tool(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                    "ca.pem", "-days", "30", "-config", "ca.cnf"},
                   work, "openssl-ca.log"),
              0)
        << logText("openssl-ca.log");
    EXPECT_EQ(tool(openssl,
                   {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out",
                    "signer.csr", "-config", "signer.cnf"},
                   work, "openssl-csr.log"),
              0);
    // The extensions are given again here because the request carries none of them; without
    // -extfile and -extensions the certificate would lack its code-signing usage.
    EXPECT_EQ(tool(openssl,
                   {"x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "signer.pem", "-days", "30", "-extfile",
                    "signer.cnf", "-extensions", "signer"},
                   work, "openssl-sign.log"),
              0)
        << logText("openssl-sign.log");
    // The script names game.exe without a path, so the fixture has to lie beside it.
    fs::copy_file(testing::sourceDir() / "tests" / "fixtures" / "pe" / "game.exe",
                  work / "game.exe");
    // Installs the fixture program under the name steam.exe, so the test needs no real client. The
    // output name is the one the signing step reads.
    testing::writeFile(work / "installer.nsi", R"(Unicode true
Name "Steam"
OutFile "SteamSetup.exe"
InstallDir "$PROGRAMFILES\Steam"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File /oname=steam.exe game.exe
SectionEnd
)");
    EXPECT_EQ(tool("/usr/bin/makensis", {"-V2", "installer.nsi"}, work, "makensis.log"), 0)
        << logText("makensis.log");
    // Signing writes a new file and leaves the unsigned SteamSetup.exe as it was; only signed.exe
    // is handed to the test.
    EXPECT_EQ(tool("/usr/bin/osslsigncode",
                   {"sign", "-certs", "signer.pem", "-key", "signer.key", "-h", "sha256", "-in",
                    "SteamSetup.exe", "-out", "signed.exe"},
                   work, "osslsigncode.log"),
              0)
        << logText("osslsigncode.log");
    // The anchor is the authority's certificate, not the signer's, so the check has to follow the
    // chain from the signature up to it.
    anchors_ = Authenticode::readAnchors(work / "ca.pem");
    return work / "signed.exe";
  }

  // Declared before `home_`, whose initializer uses it; members are initialized in the order of
  // their declaration.
  testing::TempDataRoot root_;
  fs::path home_ = root_ / "home";
  testing::DebianEngine engine_;
  std::optional<Authenticode::Anchors> anchors_;
};

TEST_F(RealStoreInstall, ASignedInstallerIsFetchedCheckedAndInstallsTheClient) {
  const fs::path signedInstaller = makeSignedInstaller();
  ASSERT_TRUE(fs::exists(signedInstaller));
  ASSERT_TRUE(anchors_);
  const std::string body = testing::readFile(signedInstaller);

  testing::LoopbackHttpsServer server({"cdn.test"});
  server.server().Get("/client/installer/SteamSetup.exe",
                      [&](const httplib::Request&, httplib::Response& response) {
                        response.set_content(body, "application/octet-stream");
                      });
  auto fetch = StoreClient::httpFetch(
      [&](std::set<std::string> hosts) { return server.client(std::move(hosts)); });
  // Checks against the pinned name and the test's own anchors. A refused file is deleted before
  // the error goes on under the code that the second half of the test expects.
  StoreClient::Verify verify = [&](Store, const fs::path& file, const Date& at) {
    try {
      Authenticode::verify(file, testSigner, {}, std::nullopt, at, anchors_);
    } catch (const std::exception& error) {
      fs::remove(file);
      throw OmbrelError(std::string("unverified: ") + error.what(), IssueCode::installerUnverified);
    }
  };

  Preferences preferences;
  auto world = StoreClient::InstallWorld::live(preferences);
  world.canVerify = [](Store) { return true; };
  // Only the address and the two callbacks are the test's; the download itself goes through
  // downloadInstaller.
  world.download = [&](Store store, const Date& at, std::stop_token stop) {
    return StoreClient::downloadInstaller(
        store, {server.url("/client/installer/SteamSetup.exe", "cdn.test")}, at, fetch, verify,
        stop);
  };
  // The same environment that TearDown uses, so its kill reaches the session the installer ran in.
  world.environment = [&](Store, const fs::path&) { return environment(); };
  std::vector<std::string> progress;
  ASSERT_NO_THROW(StoreClient::installClient(
      Store::steam, engine_.folder, world,
      [&](const std::string& text, std::optional<double>) { progress.push_back(text); }))
      << logText("steam-installer.log");
  EXPECT_TRUE(Bottle(Store::steam).hasStoreClient()) << logText("steam-installer.log");
  EXPECT_TRUE(fs::exists(Paths::downloads() / "SteamSetup.exe"));
  // Compares the whole list: a message that is missing, repeated or out of order fails the test.
  EXPECT_EQ(progress, (std::vector<std::string>{"Downloading Steam", "Installing Steam"}));

  // The same installer with one byte changed no longer verifies, and nothing runs.
  std::string tampered = body;
  // Exclusive-or with 0x20 flips one bit, so the byte differs whatever it was: 0x41 becomes 0x61,
  // and 0x61 becomes 0x41. The size stays the same.
  tampered[tampered.size() / 2] ^= 0x20;
  server.server().Get("/tampered.exe", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(tampered, "application/octet-stream");
  });
  // Removes what the first installation left; otherwise the last check would find that client and
  // say nothing about the tampered installer.
  fs::remove(Bottle(Store::steam).prefix() / store::clientPath(Store::steam));
  world.download = [&](Store store, const Date& at, std::stop_token stop) {
    return StoreClient::downloadInstaller(store, {server.url("/tampered.exe", "cdn.test")}, at,
                                          fetch, verify, stop);
  };
  // Caught by hand rather than with EXPECT_THROW, since the error's code matters and not just its
  // type.
  try {
    StoreClient::installClient(Store::steam, engine_.folder, world,
                               [](const std::string&, std::optional<double>) {});
    ADD_FAILURE() << "a tampered installer ran";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::installerUnverified) << error.what();
  }
  EXPECT_FALSE(Bottle(Store::steam).hasStoreClient());
}

}  // namespace
}  // namespace ombrel
