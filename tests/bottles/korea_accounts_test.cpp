// The sign-in root certificate: the check that only the expected certificate is used (with
// look-alikes made at test time, one of exactly 1,425 bytes), its registry blob, and the search
// for the security modules in the bottle's games.
#include "bottles/korea_accounts.h"

#include <gtest/gtest.h>

#include "core/app_bundle.h"
#include "core/game.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::CertificatePtr;
using testing::CertificateSpec;
using testing::KeyPtr;

// Makes certificate chains at run time with keys of the test's own and runs them through the
// KoreaAccounts checks, its registry output and its folder searches. g4Spec() gives the expected
// fields, sized() pads them to the required length and signs them under an Issuer, and lookAlike()
// keeps one such result for the check, file and registry tests to share. The shared issuer, key
// and certificate are made on first use and then kept, so no test depends on another having run
// first. The module and search tests need no certificate, only temporary folders and plain Game
// values.
std::vector<std::pair<std::string, std::string>> digiCert(const std::string& commonName) {
  return {{"C", "US"}, {"O", "DigiCert Inc"}, {"OU", "www.digicert.com"}, {"CN", commonName}};
}

// A stand-in for DigiCert Assured ID Root CA with a key of the test's own.
struct Issuer {
  // The order of the two fields matters: members are initialised in declaration order, and the
  // certificate's initialiser uses the key. Issuer{} therefore makes a new key under the same
  // name, while Issuer{key, certificate} replaces both defaults.
  KeyPtr key = testing::makeRSAKey(2048);
  CertificatePtr certificate =
      testing::issueCertificate({.subject = digiCert("DigiCert Assured ID Root CA"),
                                 .notBefore = testing::utcTime(2006, 11, 10),
                                 .notAfter = testing::utcTime(2031, 11, 10),
                                 .serial = 7,
                                 .authority = true},
                                key);
  Authenticode::Anchors anchors() const { return {certificate}; }
};

// Certificates signed here pass only against anchors taken from this same object, because another
// Issuer has another key. It is never deleted, so the reference stays valid until the process
// ends.
const Issuer& issuer() {
  static const Issuer* made = new Issuer();
  return *made;
}

// Generating a 4096-bit RSA key is slow, so one is made and reused. The cases about the key itself
// pass in a different one.
const KeyPtr& key4096() {
  static const KeyPtr* key = new KeyPtr(testing::makeRSAKey(4096));
  return *key;
}

// Returned by value, so a case can change one field and keep the others as expected. The refusal
// it then looks for comes from that field.
CertificateSpec g4Spec() {
  return {.subject = digiCert("DigiCert Trusted Root G4"),
          .notBefore = testing::utcTime(2022, 8, 1, 12),
          .notAfter = testing::utcTime(2031, 11, 9, 23, 59, 59),
          .serial = 0x0e9b188e,
          .authority = true};
}

// The certificate of the spec, padded with a comment to exactly 1,425 bytes.
std::vector<std::uint8_t> sized(CertificateSpec spec, const KeyPtr& key, const Issuer& by) {
  // Starts with one comment byte, measures the result and corrects the comment by the shortfall.
  // If the first try gave 1,200 bytes, shortBy would be 225 and the next comment 226 bytes. DER
  // length fields grow as the content passes 127 and 255 bytes, so a correction can miss by a few
  // bytes and need another round.
  std::size_t comment = 1;
  for (int round = 0; round < 8; ++round) {
    spec.commentBytes = comment;
    auto der =
        testing::derBytes(testing::issueCertificate(spec, key, by.certificate, by.key).get());
    if (der.size() == KoreaAccounts::certificateLength) return der;
    // Signed on purpose: when the certificate is too long the difference is negative, and an
    // unsigned subtraction would wrap to a huge number.
    const auto shortBy =
        static_cast<long>(KoreaAccounts::certificateLength) - static_cast<long>(der.size());
    comment = static_cast<std::size_t>(std::max<long>(1, static_cast<long>(comment) + shortBy));
  }
  ADD_FAILURE() << "could not size the test certificate";
  return {};
}

const std::vector<std::uint8_t>& lookAlike() {
  static const auto* der = new std::vector<std::uint8_t>(sized(g4Spec(), key4096(), issuer()));
  return *der;
}

// Compares whole texts, not parts of them, so the wording in the cases has to match the reported
// problem exactly.
bool mentions(const std::vector<std::string>& problems, std::string_view text) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& problem) { return problem == text; });
}

TEST(KoreaAccountsCheck, TheExpectedCertificatePasses) {
  ASSERT_EQ(lookAlike().size(), 1425u);
  EXPECT_EQ(KoreaAccounts::problems(lookAlike(), issuer().anchors()), std::vector<std::string>{});
}

TEST(KoreaAccountsCheck, EveryPropertyIsRequired) {
  // The maker is a function, so each certificate is created only when the loop reaches its case.
  // The named problem has to be among those reported; others may stand beside it.
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"another length",
       [] {
         CertificateSpec spec = g4Spec();
         // Not passed through sized(), so the length stays wrong while the other fields are as
         // expected.
         spec.commentBytes = 10;
         return testing::derBytes(
             testing::issueCertificate(spec, key4096(), issuer().certificate, issuer().key).get());
       },
       "not 1,425 bytes long"},
      {"the self-signed edition",
       [] {
         // The issuer has the same key and the same spec as the certificate, so subject and issuer
         // name are both G4 and the signature is by the certificate's own key.
         return sized(g4Spec(), key4096(),
                      Issuer{key4096(), testing::issueCertificate(g4Spec(), key4096())});
       },
       "not issued by DigiCert Assured ID Root CA"},
      {"another subject",
       [] {
         CertificateSpec spec = g4Spec();
         spec.subject = digiCert("DigiCert Trusted Root G5");
         return sized(spec, key4096(), issuer());
       },
       "not DigiCert Trusted Root G4"},
      {"other dates",
       [] {
         CertificateSpec spec = g4Spec();
         // Two seconds after the expected end of 2031-11-09 23:59:59, which is enough to be
         // refused.
         spec.notAfter = testing::utcTime(2031, 11, 10, 0, 0, 1);
         return sized(spec, key4096(), issuer());
       },
       "not valid from 2022-08-01 to 2031-11-09"},
      {"a smaller key", [] { return sized(g4Spec(), testing::makeRSAKey(2048), issuer()); },
       "not an RSA 4096 key"},
      {"an elliptic-curve key", [] { return sized(g4Spec(), testing::makeECKey(), issuer()); },
       "not an RSA 4096 key"},
      {"signed by a look-alike issuer", [] { return sized(g4Spec(), key4096(), Issuer{}); },
       "not signed by the distribution's DigiCert Assured ID Root CA"},
      {"no certificate", [] { return std::vector<std::uint8_t>(1425, 0x30); },
       "not one DER certificate"},
  };
  for (const Case& c : cases) {
    const auto problems = KoreaAccounts::problems(c.make(), issuer().anchors());
    EXPECT_TRUE(mentions(problems, c.problem)) << c.what;
  }
  // Without any anchors the check reports the issuer problem instead of leaving the signature
  // unchecked.
  EXPECT_TRUE(mentions(KoreaAccounts::problems(lookAlike(), std::nullopt),
                       "not signed by the distribution's DigiCert Assured ID Root CA"));
}

TEST(KoreaAccountsCheck, TheDistributionsIssuerRefusesALookAlike) {
  if (!Authenticode::systemAnchors()) GTEST_SKIP() << "The distribution's CA bundle is missing.";
  // The test's issuer has the name of the distribution's root but another key, so only checking
  // the signature tells them apart.
  EXPECT_TRUE(mentions(KoreaAccounts::problems(lookAlike(), Authenticode::systemAnchors()),
                       "not signed by the distribution's DigiCert Assured ID Root CA"));
}

TEST(KoreaAccountsCheck, FileIsUsedOnlyWhenItPasses) {
  testing::TempDataRoot root;
  const fs::path good = root / "good.pem";
  testing::writeFile(
      good, testing::pemText(
                testing::issueCertificate(g4Spec(), key4096(), issuer().certificate, issuer().key)
                    .get()));
  // Not padded to 1,425 bytes, so refused and logged.
  EXPECT_FALSE(KoreaAccounts::load(good, issuer().anchors()));
  EXPECT_EQ(testing::loggedEvents("engine", "sign-in-root.refused").size(), 1u);

  // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a separate cursor
  // and not the vector's own data pointer.
  const unsigned char* cursor = lookAlike().data();
  CertificatePtr exact(d2i_X509(nullptr, &cursor, static_cast<long>(lookAlike().size())),
                       X509_free);
  testing::writeFile(good, testing::pemText(exact.get()));
  // The file holds PEM text, yet load() returns the DER bytes, equal to those the certificate was
  // parsed from.
  EXPECT_EQ(KoreaAccounts::load(good, issuer().anchors()), lookAlike());
  EXPECT_FALSE(KoreaAccounts::load(root / "missing.pem", issuer().anchors()));
}

TEST(KoreaAccountsCheck, TheAppCarriesNoCertificateYet) {
  // The folder stays set after this test unless it is put back, hence the last line. The checks
  // between are EXPECTs, which go on after a failure, so the reset is still reached.
  AppBundle::setResourcesFolder(testing::sourceDir() / "resources");
  EXPECT_FALSE(fs::exists(testing::sourceDir() / "resources" / KoreaAccounts::resourceName));
  EXPECT_FALSE(KoreaAccounts::certificate());
  EXPECT_TRUE(KoreaAccounts::registryFile(true).isEmpty());
  AppBundle::setResourcesFolder(std::nullopt);
}

TEST(KoreaAccountsRegistry, BlobIsTheSerialisedCertificate) {
  const auto& der = lookAlike();
  const std::string thumbprint = KoreaAccounts::thumbprint(der);
  EXPECT_EQ(thumbprint.size(), 40u);
  EXPECT_EQ(thumbprint.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  const std::vector<std::uint8_t> blob = KoreaAccounts::blob(der);
  // 12 bytes of header and the 1,425 bytes of the certificate.
  ASSERT_EQ(blob.size(), 1437u);
  // Three little-endian 32-bit numbers: 32, 1 and the certificate's length, where 0x0591 is 1,425.
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.begin() + 12),
            (std::vector<std::uint8_t>{32, 0, 0, 0, 1, 0, 0, 0, 0x91, 0x05, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin() + 12, blob.end()), der);

  const RegistryFile file = KoreaAccounts::registryFile(true, der);
  ASSERT_EQ(file.entries().size(), 1u);
  EXPECT_EQ(file.entries()[0].key,
            "HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" +
                thumbprint);
  EXPECT_EQ(file.entries()[0].name, "Blob");
  EXPECT_EQ(file.entries()[0].value, RegistryFile::Value::binary(blob));
  // After the 12 header bytes the DER begins: 30 82 opens a sequence with a two-byte length, and
  // 0x058d is 1,421, which with these four bytes makes 1,425.
  EXPECT_NE(file.text().find("\"Blob\"=hex:20,00,00,00,01,00,00,00,91,05,00,00,30,82,05,8d,"),
            std::string::npos)
      << file.text();
  // Either a false flag or a missing certificate is enough to leave the file empty.
  EXPECT_TRUE(KoreaAccounts::registryFile(false, der).isEmpty());
  EXPECT_TRUE(KoreaAccounts::registryFile(true, std::nullopt).isEmpty());
}

class KoreaAccountsModules : public ::testing::Test {
 protected:
  void put(const std::string& relative) { testing::writeFile(folder_ / relative, "x"); }
  bool found(const std::vector<fs::path>& folders) {
    // The depth of 2 counts the folder levels entered below each starting folder.
    return KoreaAccounts::containsModules(folders, 2);
  }

  testing::TempDir folder_;
};

TEST_F(KoreaAccountsModules, NamesAreFoundTwoLevelsDown) {
  const fs::path game = folder_ / "game";
  fs::create_directories(game / "BlackCipher");
  // A folder with a module's name counts as much as a file, even when it is empty.
  EXPECT_TRUE(found({game}));

  fs::remove_all(game);
  put("game/a/b/GRAP64.DLL");
  EXPECT_TRUE(found({game}));
  fs::remove_all(game);
  put("game/a/b/c/grap64.dll");
  EXPECT_FALSE(found({game}));
  // A starting folder that doesn't exist is passed over and the search goes on. Seen from game/a,
  // the folder b/c is two levels down, so the file that was too deep from game is now in reach.
  EXPECT_TRUE(found({folder_ / "nothing-here", game / "a"}));
}

TEST_F(KoreaAccountsModules, LinksAndHiddenFoldersAreNotEntered) {
  put("elsewhere/gamescale64.dll");
  fs::create_directories(folder_ / "game");
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "game/linked");
  EXPECT_FALSE(found({folder_ / "game"}));
  put("game/.cache/grap");
  EXPECT_FALSE(found({folder_ / "game"}));
  // The rule about hidden folders applies to those met on the way down, not to a starting folder.
  EXPECT_TRUE(found({folder_ / "game/.cache"}));
  EXPECT_FALSE(found({}));
}

TEST(KoreaAccountsSearch, InstallFoldersAndHintParentsWithoutRepeats) {
  testing::TempDataRoot root;
  const fs::path bottle = root / "bottles/battlenet";
  Game installed = testing::makeGame("bnet:a", BottleID::battlenet());
  installed.installDir = bottle / "drive_c/Games/A";
  Game hinted = testing::makeGame("bnet:b", BottleID::battlenet());
  hinted.profile = TuningProfile{};
  // A hint gives the program's folder and the one above it: A/bin and A. The second is already
  // there as the first game's install folder, so only A/bin is added.
  hinted.profile->match.installHint = "drive_c/Games/A/bin/b.exe";
  Game repeat = testing::makeGame("bnet:c", BottleID::battlenet());
  // The trailing slash doesn't make this a different folder from the first game's.
  repeat.installDir = bottle / "drive_c/Games/A/";
  Game absolute = testing::makeGame("bnet:d", BottleID::battlenet());
  absolute.profile = TuningProfile{};
  // The leading slash has to go before joining, since appending an absolute std::filesystem path
  // would replace the bottle's. The result is opt/x and opt inside the bottle.
  absolute.profile->match.installHint = "/opt/x/y.exe";
  EXPECT_EQ(KoreaAccounts::searchFolders({installed, hinted, repeat, absolute}, bottle),
            (std::vector<fs::path>{bottle / "drive_c/Games/A", bottle / "drive_c/Games/A/bin",
                                   bottle / "opt/x", bottle / "opt"}));
}

}  // namespace
}  // namespace ombrel
