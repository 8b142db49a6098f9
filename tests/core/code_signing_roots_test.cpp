// The code-signing roots the app carries: exactly Microsoft's two roots, pinned by their SHA-1
// thumbprints so that no other certificate can slip into the file, and read together with the
// distribution's bundle as the installers' anchors.
#include "core/code_signing_roots.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "core/app_bundle.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Takes the SHA-1 digest of the whole certificate and writes it in capital hex digits, the form of
// the pinned list. The high half of each byte comes first: 0x3B gives 3 and then 11, written "3B".
std::string thumbprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha1(), digest, &length);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0x0F];
  }
  return text;
}

// Keeps the order of the anchors, so comparing the result with the pinned list checks the order
// too.
std::vector<std::string> thumbprints(const Authenticode::Anchors& anchors) {
  std::vector<std::string> found;
  for (const auto& certificate : anchors) found.push_back(thumbprint(certificate.get()));
  return found;
}

// The order is that of the certificates in the carried file. Changing one means changing the
// other.
const std::vector<std::string> pinned = {
    "3B1EFD3A66EA28B16697394703A72CA340A05BD5",  // Microsoft Root Certificate Authority 2010
    "8F43288AD272F3103B6FB1428485EA3014C0BCFE",  // Microsoft Root Certificate Authority 2011
};

// Points the app at the source tree's resources for each test. The setting is static, so the
// destructor clears it for the tests that follow.
class CodeSigningRootsTest : public ::testing::Test {
 protected:
  CodeSigningRootsTest() { AppBundle::setResourcesFolder(testing::sourceDir() / "resources"); }
  ~CodeSigningRootsTest() override { AppBundle::setResourcesFolder(std::nullopt); }
};

TEST_F(CodeSigningRootsTest, CarriedFileHoldsExactlyThePinnedRoots) {
  const auto file = CodeSigningRoots::file();
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, testing::sourceDir() / "resources/trust/microsoft-code-signing-roots.pem");
  const auto roots = Authenticode::readAnchors(*file);
  ASSERT_TRUE(roots);
  // Equality of the whole lists refuses an extra certificate as well as a missing one.
  EXPECT_EQ(thumbprints(*roots), pinned);
}

TEST_F(CodeSigningRootsTest, AnchorsAreTheSystemBundleAndTheCarriedRoots) {
  const auto& anchors = CodeSigningRoots::anchors();
  ASSERT_TRUE(anchors);
  const std::vector<std::string> all = thumbprints(*anchors);
  for (const std::string& root : pinned) {
    EXPECT_NE(std::find(all.begin(), all.end(), root), all.end()) << root;
  }
  // A machine may have no system bundle, which counts as 0 here. The sizes must then add up
  // exactly, so nothing else joins the anchors and nothing is lost from either part.
  const std::size_t system =
      Authenticode::systemAnchors() ? Authenticode::systemAnchors()->size() : 0;
  EXPECT_EQ(all.size(), system + pinned.size());
}

// A check run by hand trusts what the installers trust unless it is given a bundle.
TEST_F(CodeSigningRootsTest, AHandRunCheckUsesTheAppsAnchorsOrTheGivenBundleAlone) {
  // With nullopt no bundle is given, and the result must match the app's own anchors in size and
  // hold both pinned roots.
  const auto chosen = CodeSigningRoots::anchors(std::nullopt);
  ASSERT_TRUE(chosen);
  const std::vector<std::string> all = thumbprints(*chosen);
  for (const std::string& root : pinned) {
    EXPECT_NE(std::find(all.begin(), all.end(), root), all.end()) << root;
  }
  EXPECT_EQ(all.size(), CodeSigningRoots::anchors()->size());
  // A given bundle replaces the anchors and isn't added to them, so the system's certificates are
  // absent here.
  const auto given = CodeSigningRoots::anchors(CodeSigningRoots::file());
  ASSERT_TRUE(given);
  EXPECT_EQ(thumbprints(*given), pinned);
  testing::TempDir folder;
  // A given bundle that can't be read gives no anchors at all. Falling back to the app's own would
  // check against something the user didn't choose.
  EXPECT_FALSE(CodeSigningRoots::anchors(folder / "missing.pem"));
}

TEST_F(CodeSigningRootsTest, EitherPartMayBeMissing) {
  testing::TempDir folder;
  // With neither part there is no value, which a caller can tell apart from an empty list.
  EXPECT_FALSE(CodeSigningRoots::combined(std::nullopt, std::nullopt));
  // A file that can't be read counts the same as no file.
  EXPECT_FALSE(CodeSigningRoots::combined(std::nullopt, folder / "missing.pem"));
  const auto carried = CodeSigningRoots::combined(std::nullopt, CodeSigningRoots::file());
  ASSERT_TRUE(carried);
  EXPECT_EQ(thumbprints(*carried), pinned);
  // The system's part can only be checked on machines that have such a bundle.
  if (Authenticode::systemAnchors()) {
    EXPECT_EQ(CodeSigningRoots::combined(Authenticode::systemAnchors(), std::nullopt)->size(),
              Authenticode::systemAnchors()->size());
  }
}

}  // namespace
}  // namespace ombrel
