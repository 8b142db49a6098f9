/*
 * Checks the Authenticode verifier on three kinds of input: committed signed fixtures, signatures
 * that the builder takes apart and alters, and real files from a shared folder. Whole-file checks
 * go through outcome(), which turns both an acceptance and a thrown failure into one value, so
 * that tables can list the two side by side. Altered signatures are parsed from a fixture,
 * changed, signed again where the change touches signed bytes, and put into the table of
 * signed.exe. The inner layers, from image ranges and DER structures to digests and chain trust,
 * are also called directly. Time and anchors are passed in, which keeps the verdicts independent
 * of the calendar and of the machine's own roots.
 */
#include "formats/authenticode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/brand.h"
#include "base/log.h"
#include "formats/authenticode_builder.h"
#include "formats/authenticode_digest.h"
#include "platform/system_log.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace A = Authenticode;
using namespace ombrel::testing::authenticode;
using testing::TempDataRoot;
using testing::TempDir;

// The usual time of the check: the "expired" fixtures' signer has run out by then, while the plain
// test signer is still valid.
const Date kNow = Date::fromUnixSeconds(1906502400);        // 2030-06-01T00:00:00Z
// Lies within the expired signer's validity and equals the builder's default times,
// 20200601120000Z and 200601120000Z.
const Date kStamp = Date::fromUnixSeconds(1591012800);      // 2020-06-01T12:00:00Z
const Date kLateStamp = Date::fromUnixSeconds(1654084800);  // 2022-06-01T12:00:00Z
const std::string kSigner = "Ombrel Test Signer";
const std::string kGOGSigner = "GOG sp. z o.o.";

using Outcome = std::variant<A::Via, A::Failure>;

// Serves the failure messages; the verdicts themselves are compared as values.
std::string describe(const Outcome& outcome) {
  if (const auto* via = std::get_if<A::Via>(&outcome)) return A::summary(*via);
  return std::string(A::rawValue(std::get<A::Failure>(outcome)));
}

// Reads the whole log again on each call, so the result is everything logged so far in this data
// root. A line that isn't JSON makes parse throw, which fails the test.
std::vector<nlohmann::json> logLines() {
  std::ifstream in(Log::fileURL());
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Every test works in a fresh data root, so the verifier's log lines land there.
class AuthenticodeTest : public ::testing::Test {
 protected:
  // Tests that loop over cases reuse one name and count on the new bytes replacing the old ones.
  std::filesystem::path write(const std::string& name, const Bytes& bytes) {
    std::filesystem::path path = folder_ / name;
    testing::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  Outcome outcome(const std::filesystem::path& path, const std::optional<std::string>& signer,
                  const std::set<std::string>& digests = {},
                  const std::optional<A::Slot>& slot = std::nullopt, const Date& now = kNow,
                  const std::optional<A::Anchors>& anchors = testAnchors()) {
    // Only the verifier's own error becomes a value. Any other exception leaves the helper and
    // fails the test, so it can't pass for a verdict.
    try {
      return A::verify(path, signer, digests, slot, now, anchors).via;
    } catch (const A::Error& error) {
      return error.failure();
    }
  }

  // The verdict for a signature blob put into app.exe's certificate table.
  Outcome outcomeOfSignature(const Bytes& blob, const Date& now = kNow,
                             const std::optional<A::Anchors>& anchors = testAnchors()) {
    // The image digest leaves out the table and its directory entry, so a new blob doesn't change
    // it. Blobs taken from expired.exe work here as well: their cases get as far as the
    // certificate and time stamp verdicts instead of stopping at a digest mismatch.
    return outcome(write("built.exe", withSignature(fixture("signed.exe"), blob)), kSigner, {},
                   std::nullopt, now, anchors);
  }

  TempDataRoot root_;
  TempDir folder_;
};

// --- verdicts of the signed fixtures -------------------------------------------------------

struct FixtureCase {
  // Also the source of the test's name through caseName, so two labels must differ in more than
  // punctuation, spacing and the case of a word's first letter.
  const char* label;
  const char* file;
  std::optional<std::string> signer;
  std::optional<A::Slot> slot;
  Date now;
  // Either a failure or the exact way of acceptance; for a time stamp that includes its kind and
  // its time.
  Outcome expected;
};

const A::Via kValidNow = A::ViaValidNow{};
// An equal value needs the stamp's own time, so a verdict that carried the time of the check
// instead would not match.
const A::Via kStamped = A::ViaTimestamp{A::TimestampKind::rfc3161, kStamp};

// Alters nothing but the country, so the marker still fits and the refusal has to come from
// comparing the signer's subject.
A::Slot gogSlotIn(std::string country) {
  A::Slot slot = A::Slot::gog();
  slot.subject.country = std::move(country);
  return slot;
}

// Each row runs as a test of its own, so one wrong verdict doesn't hide the rows after it.
class FixtureVerdicts : public AuthenticodeTest,
                        public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureVerdicts, GiveTheirVerdict) {
  const FixtureCase& c = GetParam();
  Outcome got = outcome(fixturePath(c.file), c.signer, {}, c.slot, c.now);
  EXPECT_EQ(got, c.expected) << c.label << ": got " << describe(got) << ", expected "
                             << describe(c.expected);
}

// The constants used in the rows must be defined above, as they are initialised in order of
// definition. When a chain fails at the time of the check, the time stamp is the fallback. That is
// why a missing intermediate ends as expiredNoTimestamp, just like an expired signer without a
// stamp, while rogue.exe, whose stamp is good but whose root is no anchor, ends as untrusted.
const std::vector<FixtureCase> kFixtureCases = {
    {"SHA-256 signature, chain valid now", "signed.exe", kSigner, {}, kNow, kValidNow},
    {"SHA-384 signature", "signed-sha384.exe", kSigner, {}, kNow, kValidNow},
    {"ECDSA P-256 signer", "signed-ecdsa.exe", kSigner, {}, kNow, kValidNow},
    {"the Steam signer's name", "valve.exe", "Valve Corp.", {}, kNow, kValidNow},
    {"expired signer with an RFC 3161 time stamp", "timestamped.exe", kSigner, {}, kNow, kStamped},
    {"a certificate valid at the time of the check needs no time stamp",
     "timestamped.exe",
     kSigner,
     {},
     kStamp,
     kValidNow},
    {"time stamp after the signer expired",
     "late-timestamp.exe",
     kSigner,
     {},
     kNow,
     A::Failure::untrusted},
    {"lifetime signing with a valid time stamp",
     "lifetime.exe",
     kSigner,
     {},
     kNow,
     A::Failure::badTimestamp},
    {"expired signer without a time stamp",
     "expired.exe",
     kSigner,
     {},
     kNow,
     A::Failure::expiredNoTimestamp},
    {"intermediate missing from the signature",
     "nointermediate.exe",
     kSigner,
     {},
     kNow,
     A::Failure::expiredNoTimestamp},
    {"chain to a root that is no anchor, time stamp trusted",
     "rogue.exe",
     kSigner,
     {},
     kNow,
     A::Failure::untrusted},
    {"no code-signing usage", "nousage.exe", kSigner, {}, kNow, A::Failure::wrongSigner},
    {"the common name twice", "twice.exe", kSigner, {}, kNow, A::Failure::wrongSigner},
    {"common name lacking the final full stop",
     "signed.exe",
     kSigner + ".",
     {},
     kNow,
     A::Failure::wrongSigner},
    {"common name in another letter case",
     "signed.exe",
     "ombrel test signer",
     {},
     kNow,
     A::Failure::wrongSigner},
    {"someone else's signature", "valve.exe", kSigner, {}, kNow, A::Failure::wrongSigner},
    {"SHA-1 image digest", "signed-sha1.exe", kSigner, {}, kNow, A::Failure::digestMismatch},
    {"unsigned image", "app.exe", kSigner, {}, kNow, A::Failure::unsigned_},
    {"one byte of code changed",
     "tampered-code.exe",
     kSigner,
     {},
     kNow,
     A::Failure::digestMismatch},
    {"certificate table revision changed",
     "tampered-table.exe",
     kSigner,
     {},
     kNow,
     A::Failure::unsigned_},
    {"signer's signature value changed",
     "tampered-signature.exe",
     kSigner,
     {},
     kNow,
     A::Failure::badSignature},
    {"certificate table cut short", "truncated.exe", kSigner, {}, kNow, A::Failure::unsigned_},
    {"GOG slot accepted", "gog.exe", kGOGSigner, A::Slot::gog(), kNow, kValidNow},
    {"GOG area without the slot", "gog.exe", kGOGSigner, {}, kNow, A::Failure::badSignature},
    {"GOG slot with a wrong marker", "gog-bad-marker.exe", kGOGSigner, A::Slot::gog(), kNow,
     A::Failure::badSignature},
    {"GOG slot followed by one more byte", "gog-trailing-byte.exe", kGOGSigner, A::Slot::gog(),
     kNow, A::Failure::badSignature},
    {"GOG slot but not GOG's organisation", "signed.exe", kSigner, A::Slot::gog(), kNow,
     A::Failure::wrongSigner},
    {"GOG slot naming another country", "gog.exe", kGOGSigner, gogSlotIn("DE"), kNow,
     A::Failure::wrongSigner},
    {"no signer and no digest", "signed.exe", std::nullopt, {}, kNow, A::Failure::signerNotPinned},
    {"missing file", "no-such-file.exe", kSigner, {}, kNow, A::Failure::notPE},
    {"not a PE image", "make.sh", kSigner, {}, kNow, A::Failure::notPE},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FixtureCase. Without it, a failing row would be printed as raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.label; }

// googletest accepts letters, digits and underscores in a parameter name. Everything but letters
// and digits is dropped here and the next character is raised: "no code-signing usage" becomes
// NoCodeSigningUsage, "SHA-1 image digest" becomes SHA1ImageDigest.
std::string caseName(const ::testing::TestParamInfo<FixtureCase>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.label; *c != 0; ++c) {
    // The cast matters because isalnum is undefined for a negative char, which a non-ASCII label
    // could contain.
    if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  return name;
}

// A single row can be picked with a filter, for instance
// Authenticode/FixtureVerdicts.GiveTheirVerdict/UnsignedImage.
INSTANTIATE_TEST_SUITE_P(Authenticode, FixtureVerdicts, ::testing::ValuesIn(kFixtureCases),
                         caseName);

// Uses the real clock where the other tests pass a fixed time, so this is the test that starts
// failing once the committed certificates run out.
TEST_F(AuthenticodeTest, SignedFixtureIsValidToday) {
  // The test signer stays valid until 2045, so the check at the real time passes for years.
  EXPECT_EQ(outcome(fixturePath("signed.exe"), kSigner, {}, std::nullopt, Date::now()),
            Outcome(kValidNow));
}

TEST_F(AuthenticodeTest, AnchorsDecideTrust) {
  // A readable bundle with the wrong root in it, to tell apart "no anchors" and "anchors that
  // don't fit".
  auto rogue = A::readAnchors(fixturePath("rogue-root.pem"));
  ASSERT_TRUE(rogue);
  struct Case {
    const char* file;
    std::optional<A::Anchors> anchors;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      // Without anchors nothing chains: a plain signature has no time stamp to fall back
      // on, and a time stamp's own authority is not trusted either.
      {"signed.exe", std::nullopt, A::Failure::expiredNoTimestamp},
      {"timestamped.exe", std::nullopt, A::Failure::badTimestamp},
      // The signature carries its root; that root is no anchor, so it counts for nothing.
      {"signed.exe", rogue, A::Failure::expiredNoTimestamp},
      {"signed.exe", A::systemAnchors(), A::Failure::expiredNoTimestamp},
  };
  // File, signer name and time are those of accepted fixture rows; only the anchors differ, so the
  // changed verdict comes from them.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(fixturePath(c.file), kSigner, {}, std::nullopt, kNow, c.anchors), c.expected)
        << c.file;
  }
}

TEST_F(AuthenticodeTest, UnreadableBundleGivesNoAnchors) {
  EXPECT_FALSE(A::readAnchors(folder_ / "missing.pem"));
  EXPECT_FALSE(A::readAnchors(write("empty.pem", {})));
  // Well-formed PEM, but a key and not a certificate: a bundle that yields no certificate counts
  // as unreadable, just like a missing or an empty one.
  EXPECT_FALSE(A::readAnchors(fixturePath("root.key")));
  // PEM bundles are plain text, so two files joined make one bundle. The size check shows that
  // reading goes on after the first certificate.
  auto two =
      A::readAnchors(write("two.pem", join({fixture("root.pem"), fixture("rogue-root.pem")})));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
}

// --- accepted digests ----------------------------------------------------------------------

TEST_F(AuthenticodeTest, PinnedDigestAcceptsAnyFile) {
  const Bytes notPE = {'n', 'o', 't', ' ', 'a', ' ', 'P', 'E'};
  struct Case {
    const char* label;
    Bytes bytes;
    std::optional<std::string> signer;
  };
  // Without the digest, each of these would be refused: as no PE file, as unsigned or not pinned,
  // for the wrong signer, or for a digest mismatch.
  const std::vector<Case> cases = {
      {"not a PE image", notPE, kSigner},
      {"unsigned image, no signer named", fixture("app.exe"), std::nullopt},
      {"someone else's signature", fixture("valve.exe"), kSigner},
      {"tampered image", fixture("tampered-code.exe"), kSigner},
  };
  for (const Case& c : cases) {
    auto path = write("pinned.bin", c.bytes);
    // This is the hash of the whole file, not the image digest that skips the checksum and the
    // table. That is why a file that isn't PE at all can be accepted by it.
    std::string digest = hexString(A::digest(c.bytes, A::DigestAlgorithm::sha256));
    // The set holds a second entry that can't match, so the test also shows that one matching
    // member is enough.
    EXPECT_EQ(outcome(path, c.signer, {"00", digest}), Outcome(A::ViaPinnedHash{})) << c.label;
  }
}

// Whether the file is mapped into this process now.
bool isMapped(const std::filesystem::path& file) {
  // The kernel lists mapped files by their resolved path, so links in the temporary folder's path
  // have to be resolved first. canonical throws if the file doesn't exist.
  const std::string name = std::filesystem::canonical(file).string();
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // The path is the last column of a maps line, behind addresses and flags that vary, so only
    // the end of the line is compared.
    if (line.size() >= name.size() &&
        line.compare(line.size() - name.size(), name.size(), name) == 0) {
      return true;
    }
  }
  return false;
}

// When the verdict is logged, while the file's bytes are still in use, looks at how they
// are held.
class MappingWitness final : public SystemLog {
 public:
  explicit MappingWitness(std::filesystem::path file) : file_(std::move(file)) {}
  // Says yes to every category and level, so that no entry is filtered out before it reaches emit.
  bool isEnabled(std::string_view, std::string_view, Type) const override { return true; }
  void emit(const Entry& entry) override {
    // Looks during the call itself; after the check has returned, the mapping would be gone and
    // the answer would be false.
    if (entry.category == "installer") mappedWhileChecked = isMapped(file_);
  }
  // Stays empty if no installer entry arrives, so "never logged" can't be mistaken for "not
  // mapped"; the comparison with true fails for both.
  std::optional<bool> mappedWhileChecked;

 private:
  std::filesystem::path file_;
};

TEST_F(AuthenticodeTest, TheFileIsMappedNotCopied) {
  const Bytes bytes = fixture("signed.exe");
  const auto path = write("mapped.exe", bytes);
  const std::string digest = hexString(A::digest(bytes, A::DigestAlgorithm::sha256));
  // The first pass is accepted by its digest and the second by its signature, so that both routes
  // are seen to keep the file mapped until the verdict is logged.
  for (const std::set<std::string>& digests :
       {std::set<std::string>{digest}, std::set<std::string>{}}) {
    auto witness = std::make_shared<MappingWitness>(path);
    Outcome result;
    {
      // Lives until the end of the inner block, so the override covers just this one check and the
      // next pass can set its own witness.
      auto scope = SystemLog::sharedHolder().override(witness);
      result = outcome(path, kSigner, digests);
    }
    EXPECT_TRUE(std::holds_alternative<A::Via>(result)) << describe(result);
    EXPECT_EQ(witness->mappedWhileChecked, true) << "pinned: " << !digests.empty();
  }
  // And no longer once the check is done.
  EXPECT_FALSE(isMapped(path));
}

TEST_F(AuthenticodeTest, DigestsCompareAsLowerCaseText) {
  Bytes bytes = fixture("app.exe");
  std::string digest = hexString(A::digest(bytes, A::DigestAlgorithm::sha256));
  // 32 bytes of SHA-256 at two hex digits each.
  ASSERT_EQ(digest.size(), 64u);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The digest is the right one, but in capitals, and the set is compared as plain text. As no
  // signer is named either, nothing is left to check against, which gives signerNotPinned instead
  // of a verdict on the missing signature.
  EXPECT_EQ(outcome(write("app.exe", bytes), std::nullopt, {upper}),
            Outcome(A::Failure::signerNotPinned));
}

TEST(AuthenticodeHex, PairsAndString) {
  const Bytes bytes = {0x00, 0x0f, 0xa0, 0xff};
  // 0x00 and 0x0f keep their leading zero. Without it, joined pairs would be ambiguous and pinned
  // digests would not match.
  EXPECT_EQ(hexPairs(bytes), (std::vector<std::string>{"00", "0f", "a0", "ff"}));
  EXPECT_EQ(hexString(bytes), "000fa0ff");
  EXPECT_EQ(hexString(Bytes{}), "");
}

// --- the event log -------------------------------------------------------------------------

TEST_F(AuthenticodeTest, LogsOneLinePerCheck) {
  Bytes app = fixture("app.exe");
  std::string appDigest = hexString(A::digest(app, A::DigestAlgorithm::sha256));
  struct Case {
    std::filesystem::path path;
    std::optional<std::string> signer;
    std::set<std::string> digests;
    const char* level;
    const char* event;
    // The name the caller asked for, not one read from the file: unsigned app.exe is logged with
    // the requested signer, and checks that name none are logged as "not pinned".
    const char* signerField;
  };
  const std::vector<Case> cases = {
      {fixturePath("signed.exe"),
       kSigner,
       {},
       "info",
       "installer verified (valid now)",
       "Ombrel Test Signer"},
      {fixturePath("timestamped.exe"),
       kSigner,
       {},
       "info",
       "installer verified (timestamp rfc3161 2020-06-01T12:00:00Z)",
       "Ombrel Test Signer"},
      {write("pinned.exe", app),
       std::nullopt,
       {appDigest},
       "info",
       "installer verified (pinned hash)",
       "not pinned"},
      {folder_ / "nothing.exe",
       std::nullopt,
       {},
       "error",
       "installer unverified (notPE)",
       "not pinned"},
      {fixturePath("app.exe"),
       kSigner,
       {},
       "error",
       "installer unverified (unsigned)",
       "Ombrel Test Signer"},
      {fixturePath("tampered-code.exe"),
       kSigner,
       {},
       "error",
       "installer unverified (digestMismatch)",
       "Ombrel Test Signer"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The verdict is dropped here; what counts is the line the call leaves behind, for refusals as
    // well as acceptances.
    outcome(c.path, c.signer, c.digests);
    auto lines = logLines();
    // The log grows through the loop, so i + 1 lines after check i means exactly one line per
    // check. It is an ASSERT because lines.back() needs a line to exist.
    ASSERT_EQ(lines.size(), i + 1) << c.event;
    const nlohmann::json& line = lines.back();
    EXPECT_EQ(line["lvl"], c.level);
    EXPECT_EQ(line["cat"], "installer");
    EXPECT_EQ(line["event"], c.event);
    // The log holds the bare file name, not the full path.
    EXPECT_EQ(line["file"], c.path.filename().string());
    EXPECT_EQ(line["signer"], c.signerField);
  }
}

// --- signatures put together by the tests --------------------------------------------------

const Date kFresh = Date::fromUnixSeconds(1704067380);  // 2024-01-01T00:03:00Z

// Parses the fixture afresh on each call, so each variant a test builds is a separate copy that
// can be altered freely.
Signature parsedSignature(const char* file) {
  return Signature::parse(signatureBlob(fixture(file)));
}

// The tests that expect a refusal rest on this one: if an unaltered rebuild or a fresh signature
// were refused, they would pass for the wrong reason.
TEST_F(AuthenticodeTest, RebuiltSignatureStillVerifies) {
  // The builder's own round trip: a signature taken apart and put together again.
  EXPECT_EQ(outcomeOfSignature(parsedSignature("signed.exe").encoded()), Outcome(kValidNow));
  Signature resigned = parsedSignature("signed.exe");
  // The content is unchanged and only the hash moves to SHA-512, so the message digest, the named
  // algorithm and the signature all have to change together.
  resigned.signers[0].resign(key("signer"), A::DigestAlgorithm::sha512, resigned.contentOctets());
  EXPECT_EQ(outcomeOfSignature(resigned.encoded()), Outcome(kValidNow));
}

TEST_F(AuthenticodeTest, SignatureShapes) {
  Signature none = parsedSignature("signed.exe");
  none.signers.clear();
  Signature two = parsedSignature("signed.exe");
  // The second signer info is an exact copy of a valid one, so the refusal is due to the number of
  // signers and not to their contents.
  two.signers.push_back(two.signers[0]);
  Signature sha1Signer = parsedSignature("signed.exe");
  // Digest attribute, algorithm name and signature all agree on SHA-1, which leaves the choice of
  // hash as the one thing to refuse.
  sha1Signer.signers[0].resign(key("signer"), A::DigestAlgorithm::sha1, sha1Signer.contentOctets());
  Signature noCertificate = parsedSignature("signed.exe");
  std::erase(noCertificate.certificates, certificateDER("signer"));
  // erase compares whole encodings and removes nothing if the fixture and the PEM file differ;
  // this check makes sure that the certificate is really gone.
  ASSERT_EQ(noCertificate.certificates.size(),
            parsedSignature("signed.exe").certificates.size() - 1);
  Signature otherType = parsedSignature("signed.exe");
  // The OID of plain PKCS #7 data. The signer info is left alone, so its content-type attribute
  // still names the original type.
  otherType.contentType = oid("1.2.840.113549.1.7.1");
  Signature wrongKey = parsedSignature("signed.exe");
  // The identifier still names the signer's certificate, so the signature is well made but doesn't
  // fit the key it is checked with.
  wrongKey.signers[0].resign(key("expired-signer"), A::DigestAlgorithm::sha256,
                             wrongKey.contentOctets());
  Signature wrongContentType = parsedSignature("signed.exe");
  {
    auto& attributes = *wrongContentType.signers[0].signedAttributes;
    for (Bytes& attribute : attributes) {
      if (element(attribute).child(0)->objectIdentifier() == A::OID::contentType) {
        attribute = attributeOf(A::OID::contentType, {oid("1.2.840.113549.1.7.1")});
      }
    }
    // Signed again after the swap. Otherwise the altered attribute would break the signature, and
    // the case would not show that the attribute's value is compared.
    wrongContentType.signers[0].resign(key("signer"), A::DigestAlgorithm::sha256,
                                       wrongContentType.contentOctets());
  }
  Signature noContentType = parsedSignature("signed.exe");
  std::erase_if(*noContentType.signers[0].signedAttributes, [](const Bytes& attribute) {
    return element(attribute).child(0)->objectIdentifier() == A::OID::contentType;
  });
  // As above, a fresh signature over the shortened list leaves the missing attribute as the only
  // difference.
  noContentType.signers[0].resign(key("signer"), A::DigestAlgorithm::sha256,
                                  noContentType.contentOctets());
  // The cases on unsigned attributes start from expired.exe, because a signer that is valid at the
  // time of the check is accepted without a look at time stamps.
  Signature otherAttribute = parsedSignature("expired.exe");
  otherAttribute.signers[0].unsignedAttributes =
      std::vector<Bytes>{attributeOf("1.3.6.1.4.1.311.2.4.1", {octets({0x01})})};
  Signature emptyUnsigned = parsedSignature("expired.exe");
  // Writes the [1] field with nothing in it, which must read the same as having no time stamp.
  emptyUnsigned.signers[0].unsignedAttributes = std::vector<Bytes>{};
  Signature badUnsigned = parsedSignature("expired.exe");
  // An OCTET STRING where an attribute's SEQUENCE belongs. Such a list counts as a bad time stamp,
  // not as a missing one.
  badUnsigned.signers[0].unsignedAttributes = std::vector<Bytes>{octets({0x01})};

  Bytes blob = parsedSignature("signed.exe").encoded();
  struct Case {
    const char* label;
    Bytes blob;
    Outcome expected;
  };
  // Behind the DER element nothing but zeros may follow: five zero bytes pass, while 00 01 is
  // refused. The bytes 30 80 start an indefinite length, which BER knows and DER forbids.
  const std::vector<Case> cases = {
      {"no signer info", none.encoded(), A::Failure::unsigned_},
      {"two signer infos", two.encoded(), A::Failure::badSignature},
      {"signer digest SHA-1, everything else right", sha1Signer.encoded(),
       A::Failure::badSignature},
      {"signer certificate missing", noCertificate.encoded(), A::Failure::badSignature},
      {"content type other than SpcIndirectDataContent", otherType.encoded(),
       A::Failure::badSignature},
      {"signed with another key", wrongKey.encoded(), A::Failure::badSignature},
      {"content-type attribute naming other content", wrongContentType.encoded(),
       A::Failure::badSignature},
      {"content-type attribute missing", noContentType.encoded(), A::Failure::badSignature},
      {"padded with zeros", join({blob, Bytes(5, 0)}), kValidNow},
      {"followed by a non-zero byte", join({blob, Bytes{0, 1}}), A::Failure::badSignature},
      {"not DER at all", Bytes{0x30, 0x80, 0x00, 0x00}, A::Failure::badSignature},
      {"unsigned attributes without a time stamp", otherAttribute.encoded(),
       A::Failure::expiredNoTimestamp},
      {"empty unsigned attributes", emptyUnsigned.encoded(), A::Failure::expiredNoTimestamp},
      {"unreadable unsigned attributes", badUnsigned.encoded(), A::Failure::badTimestamp},
  };
  for (const Case& c : cases) {
    Outcome got = outcomeOfSignature(c.blob);
    EXPECT_EQ(got, c.expected) << c.label << ": got " << describe(got);
  }
}

// The expired signer's signature with `stamps` as its unsigned attributes, and the
// time-stamping authority's certificate among its own.
Bytes expiredWith(const std::vector<Bytes>& stamps, bool withAuthority = true) {
  Signature signature = parsedSignature("expired.exe");
  // No new signature is needed, as these attributes lie outside what the signer signed.
  signature.signers[0].unsignedAttributes = stamps;
  // Counter-signatures need this, since they bring no certificate along. An RFC 3161 token carries
  // its authority's certificate itself.
  if (withAuthority) signature.certificates.push_back(certificateDER("tsa"));
  return signature.encoded();
}

// The octets a genuine time stamp covers: the bare signature value, without a header. expiredWith
// leaves that value untouched, so stamps made over it here fit the blob built there.
Bytes expiredSignatureValue() { return parsedSignature("expired.exe").signers[0].signature; }

// Takes a list so that a test can put two tokens into one attribute, which is a different fault
// from two attributes with one token each.
Bytes tokenAttribute(std::initializer_list<Bytes> tokens) {
  return attributeOf(A::OID::nestedTimestamp, tokens);
}

Bytes counterAttribute(std::initializer_list<Bytes> values) {
  return attributeOf(A::OID::counterSignature, values);
}

TEST_F(AuthenticodeTest, TimeStamps) {
  const Bytes value = expiredSignatureValue();
  using ESS = TokenOptions::ESS;
  auto token = [&value](TokenOptions options) { return rfc3161Token(value, options); };
  TokenOptions version2;
  version2.version = {0x02};
  TokenOptions paddedVersion;
  // The same number as 01, but with a needless leading zero. The version is compared by its
  // octets, so this is not version 1.
  paddedVersion.version = {0x00, 0x01};
  TokenOptions sha1Imprint;
  sha1Imprint.imprintAlgorithm = A::DigestAlgorithm::sha1;
  TokenOptions wrongImprint;
  // Covers the whole signer info instead of the signature value inside it. The imprint is a
  // correct hash, just of the wrong bytes.
  wrongImprint.imprintOver = parsedSignature("expired.exe").signers[0].encoded();
  TokenOptions utcGenTime;
  utcGenTime.genTimeAsUTCTime = true;
  auto ess = [](ESS kind) {
    TokenOptions options;
    options.ess = kind;
    return options;
  };
  TokenOptions notAnAuthority;
  // This signer chains to the test root through the added intermediate and was valid at the
  // stamp's time, so what it lacks is the time-stamping usage.
  notAnAuthority.authority = "expired-signer";
  notAnAuthority.intermediates = {"intermediate"};
  TokenOptions rogueAuthority;
  rogueAuthority.authority = "rogue-tsa";
  CounterSignatureOptions byKey;
  byKey.byKeyIdentifier = true;
  CounterSignatureOptions generalized;
  // Text and tag change together: GeneralizedTime has a four-digit year. The moment is the same,
  // so the expected verdict equals that of the UTCTime form.
  generalized.signingTime = "20200601120000Z";
  generalized.signingTimeTag = 0x18;
  const A::Via pkcs9 = A::ViaTimestamp{A::TimestampKind::pkcs9, kStamp};

  struct Case {
    const char* label;
    std::vector<Bytes> attributes;
    Outcome expected;
  };
  // Two stamps are refused even if each would do alone, whether they are of two kinds, in two
  // attributes or two values of one. The signing-certificate attribute may be absent, but if
  // present it must match the token's signer. Its v1 form is accepted with SHA-1, whereas a v2
  // form that names SHA-1 is not.
  const std::vector<Case> cases = {
      {"RFC 3161 token", {tokenAttribute({token({})})}, kStamped},
      {"PKCS #9 counter-signature", {counterAttribute({counterSignature(value)})}, pkcs9},
      {"counter-signature with a GeneralizedTime",
       {counterAttribute({counterSignature(value, generalized)})},
       pkcs9},
      {"token and counter-signature",
       {tokenAttribute({token({})}), counterAttribute({counterSignature(value)})},
       A::Failure::badTimestamp},
      {"two tokens in one attribute",
       {tokenAttribute({token({}), token({})})},
       A::Failure::badTimestamp},
      {"two token attributes",
       {tokenAttribute({token({})}), tokenAttribute({token({})})},
       A::Failure::badTimestamp},
      {"counter-signer named by key identifier",
       {counterAttribute({counterSignature(value, byKey)})},
       A::Failure::badTimestamp},
      {"counter-signature over other bytes",
       {counterAttribute({counterSignature(Bytes{1, 2, 3})})},
       A::Failure::badTimestamp},
      {"token version 2", {tokenAttribute({token(version2)})}, A::Failure::badTimestamp},
      {"token version stored as 00 01",
       {tokenAttribute({token(paddedVersion)})},
       A::Failure::badTimestamp},
      {"token by a certificate without the time-stamping usage",
       {tokenAttribute({token(notAnAuthority)})},
       A::Failure::badTimestamp},
      {"token by an authority that chains to no anchor",
       {tokenAttribute({token(rogueAuthority)})},
       A::Failure::badTimestamp},
      {"SHA-1 message imprint", {tokenAttribute({token(sha1Imprint)})}, A::Failure::badTimestamp},
      {"imprint over the whole signer info",
       {tokenAttribute({token(wrongImprint)})},
       A::Failure::badTimestamp},
      {"genTime as UTCTime", {tokenAttribute({token(utcGenTime)})}, A::Failure::badTimestamp},
      {"no signing-certificate attribute", {tokenAttribute({token(ess(ESS::none))})}, kStamped},
      {"ESS v1", {tokenAttribute({token(ess(ESS::v1))})}, kStamped},
      {"ESS v1 naming another certificate",
       {tokenAttribute({token(ess(ESS::v1OtherCertificate))})},
       A::Failure::badTimestamp},
      {"ESS v2 without algorithm (SHA-256)",
       {tokenAttribute({token(ess(ESS::v2WithoutAlgorithm))})},
       kStamped},
      {"ESS v2 naming SHA-1",
       {tokenAttribute({token(ess(ESS::v2SHA1))})},
       A::Failure::badTimestamp},
      {"ESS v2 naming another certificate",
       {tokenAttribute({token(ess(ESS::v2OtherCertificate))})},
       A::Failure::badTimestamp},
      {"token that is no SignedData", {tokenAttribute({octets({0x01})})}, A::Failure::badTimestamp},
  };
  for (const Case& c : cases) {
    // All cases carry the authority's certificate in the outer signature, even those with a token,
    // so that its absence can't be the cause of a refusal.
    Outcome got = outcomeOfSignature(expiredWith(c.attributes));
    EXPECT_EQ(got, c.expected) << c.label << ": got " << describe(got);
  }
  // A counter-signer must be among the outer signature's certificates.
  EXPECT_EQ(outcomeOfSignature(expiredWith({counterAttribute({counterSignature(value)})}, false)),
            Outcome(A::Failure::badTimestamp));
}

TEST_F(AuthenticodeTest, TimeStampMayLieFiveMinutesAfterTheCheck) {
  // The signer becomes valid on 2024-01-01; a time stamp three minutes later carries it
  // for a check made just before, if the clocks differ by at most 300 seconds.
  Signature signature = parsedSignature("signed.exe");
  TokenOptions options;
  // The same moment as kFresh, 2024-01-01T00:03:00Z.
  options.genTime = "20240101000300Z";
  // The token covers the signature value, which adding unsigned attributes doesn't change, so it
  // can be made from the very signer it is then attached to.
  signature.signers[0].unsignedAttributes =
      std::vector<Bytes>{tokenAttribute({rfc3161Token(signature.signers[0].signature, options)})};
  Bytes blob = signature.encoded();
  const A::Via stamped = A::ViaTimestamp{A::TimestampKind::rfc3161, kFresh};
  // At 23:58:00 on 31 December the stamp lies exactly 300 seconds ahead and still counts; one
  // second earlier it is 301 and is refused. An hour after the stamp the signer is valid by
  // itself, so the verdict no longer mentions the stamp.
  EXPECT_EQ(outcomeOfSignature(blob, kFresh.adding(-300)), Outcome(stamped));
  EXPECT_EQ(outcomeOfSignature(blob, kFresh.adding(-301)), Outcome(A::Failure::badTimestamp));
  EXPECT_EQ(outcomeOfSignature(blob, kFresh.adding(3600)), Outcome(kValidNow));
}

// --- the certificate table -----------------------------------------------------------------

std::uint16_t u16(const Bytes& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

TEST(AuthenticodeImage, CutsTheFileIntoHashedRanges) {
  Bytes pe = fixture("signed.exe");
  Table found = table(pe);
  auto image = A::Image::from(SharedBytes(pe), std::nullopt);
  // The optional header starts 24 bytes after the PE signature, and its checksum field lies 64
  // bytes in, for PE32 and PE32+ alike: 24 + 64 = 88.
  std::int64_t checksum = u32(pe, 60) + 88;
  auto n = static_cast<std::int64_t>(pe.size());
  auto t = static_cast<std::int64_t>(found.offset);
  auto e = static_cast<std::int64_t>(found.entry);
  auto s = static_cast<std::int64_t>(found.size);
  // The gaps are the 4-byte checksum, the 8-byte directory entry and the table itself. In this
  // file the table comes last, so the fourth range is empty, yet it is still listed.
  EXPECT_EQ(image.hashed, (std::vector<A::Image::Range>{
                              {0, checksum}, {checksum + 4, e}, {e + 8, t}, {t + s, n}}));
  // The entry's length counts its 8-byte header, which is not part of the signature, and leaves
  // out the padding.
  EXPECT_EQ(image.signature.size(), u32(pe, found.offset) - 8);
  // The checksum field is outside the digest.
  Bytes changed = pe;
  // Flips all the bits of the field's first byte, so the value is certain to differ.
  changed[static_cast<std::size_t>(checksum)] ^= 0xFF;
  EXPECT_EQ(A::Image::from(SharedBytes(changed), std::nullopt).digest(A::DigestAlgorithm::sha256),
            image.digest(A::DigestAlgorithm::sha256));
}

TEST(AuthenticodeImage, BytesAfterTheTableAreHashed) {
  Bytes pe = fixture("signed.exe");
  Bytes longer = join({pe, Bytes{1, 2, 3}});
  auto image = A::Image::from(SharedBytes(longer), std::nullopt);
  // The last range starts where the table ends and covers the three added bytes. Data appended to
  // a signed file therefore changes its digest and can't go unnoticed.
  EXPECT_EQ(image.hashed.back(), (A::Image::Range{static_cast<std::int64_t>(pe.size()),
                                                  static_cast<std::int64_t>(longer.size())}));
  EXPECT_NE(image.digest(A::DigestAlgorithm::sha256),
            A::Image::from(SharedBytes(pe), std::nullopt).digest(A::DigestAlgorithm::sha256));
}

TEST(AuthenticodeImage, TableLayouts) {
  const Bytes pe = fixture("signed.exe");
  const Table found = table(pe);
  // An odd-length blob, so that the entry ends in padding.
  const Bytes oddBlob = join({signatureBlob(pe), Bytes{0}});
  const Bytes odd = withSignature(pe, oddBlob);
  const std::uint32_t oddLength = u32(odd, found.offset);
  // Makes sure that the entry really has padding; with a length divisible by eight, the padding
  // cases below would test nothing.
  ASSERT_NE(oddLength % 8, 0u);

  // Takes the bytes by value, so each case alters a copy of its own and the originals stay whole.
  auto edit = [](Bytes bytes, auto change) {
    change(bytes);
    return bytes;
  };
  // Sets the size in the directory entry, which covers the whole table, while lengthTo below sets
  // the length inside the first certificate entry. The cases play the two against each other.
  auto sizeTo = [&found](std::uint32_t size) {
    return [&found, size](Bytes& bytes) { putU32(bytes, found.entry + 4, size); };
  };
  auto lengthTo = [&found](std::uint32_t length) {
    return [&found, length](Bytes& bytes) { putU32(bytes, found.offset, length); };
  };
  struct Case {
    const char* label;
    Bytes bytes;
    // Empty when the layout must be accepted.
    std::optional<A::Failure> expected;
  };
  // A table or entry that can't be taken for a signature counts as unsigned; one that holds a
  // signature but has something wrong around it counts as badSignature. With the size set to
  // oddLength, the entry itself still fits, but its length rounded up to eight runs past the
  // table. A length of exactly 8 is a header with no blob.
  const std::vector<Case> cases = {
      {"padded entry", odd, std::nullopt},
      {"non-zero padding", edit(odd, [&](Bytes& b) { b[found.offset + oddLength] = 1; }),
       A::Failure::badSignature},
      {"rounded length past the table", edit(odd, sizeTo(oddLength)), A::Failure::badSignature},
      {"no table entry", edit(pe, [&](Bytes& b) { putU32(b, found.entry, 0); }),
       A::Failure::unsigned_},
      {"table past the file's end", edit(pe, sizeTo(static_cast<std::uint32_t>(found.size + 8))),
       A::Failure::unsigned_},
      {"table smaller than a header", edit(pe, sizeTo(7)), A::Failure::unsigned_},
      {"table inside the headers",
       edit(pe, [&](Bytes& b) { putU32(b, found.entry, static_cast<std::uint32_t>(found.entry)); }),
       A::Failure::unsigned_},
      {"length of exactly 8", edit(pe, lengthTo(8)), A::Failure::unsigned_},
      {"length past the table", edit(pe, lengthTo(static_cast<std::uint32_t>(found.size + 1))),
       A::Failure::unsigned_},
      {"X.509 certificate type", edit(pe, [&](Bytes& b) { b[found.offset + 6] = 1; }),
       A::Failure::unsigned_},
      {"revision 0x0100", edit(pe, [&](Bytes& b) { b[found.offset + 5] = 1; }),
       A::Failure::unsigned_},
      {"two entries and no slot",
       edit(pe,
            [&](Bytes& b) {
              // The table is the last part of the file, so a copy of it added at the end makes a
              // second entry, provided the directory size is doubled too.
              Bytes second(pe.begin() + static_cast<std::ptrdiff_t>(found.offset), pe.end());
              b.insert(b.end(), second.begin(), second.end());
              putU32(b, found.entry + 4, static_cast<std::uint32_t>(2 * found.size));
            }),
       A::Failure::badSignature},
      {"not a PE image", Bytes{'M', 'Z'}, A::Failure::notPE},
  };
  for (const Case& c : cases) {
    // Remains empty if the call returns, which is what the accepted layout expects.
    std::optional<A::Failure> got;
    try {
      A::Image::from(SharedBytes(c.bytes), std::nullopt);
    } catch (const A::Error& error) {
      got = error.failure();
    }
    EXPECT_EQ(got, c.expected) << c.label;
  }
  // The fixture itself has revision 0x0200, so the case that sets the high byte at offset + 5 to 1
  // really does turn it into 0x0100.
  EXPECT_EQ(u16(pe, found.offset + 4), 0x0200);
}

TEST(AuthenticodeImage, SlotArea) {
  const Bytes pe = fixture("gog.exe");
  const Table found = table(pe);
  A::Slot slot = A::Slot::gog();
  auto image = A::Image::from(SharedBytes(pe), slot);
  // The whole table, area included, is outside the digest.
  EXPECT_EQ(image.hashed[2].end, static_cast<std::int64_t>(found.offset));
  // The last range starts at the end of the file and is empty, so the slot's area adds nothing to
  // the digest.
  EXPECT_EQ(image.hashed[3].start, static_cast<std::int64_t>(pe.size()));

  // True for badSignature alone; an accepted file and any other failure both give false.
  auto refused = [&slot](const Bytes& bytes) {
    try {
      A::Image::from(SharedBytes(bytes), slot);
    } catch (const A::Error& error) {
      return error.failure() == A::Failure::badSignature;
    }
    return false;
  };
  Bytes nonZero = pe;
  // This byte lies near the end of the area behind the marker, which has to be zero throughout.
  nonZero[pe.size() - 10] = 1;
  EXPECT_TRUE(refused(nonZero));
  // With a slot, nothing may follow the table, not even a zero. Without one, such bytes would be
  // accepted here and hashed.
  Bytes afterTable = join({pe, Bytes{0}});
  EXPECT_TRUE(refused(afterTable));
  A::Slot longMarker = slot;
  // Stretched with zeros, which is what follows the marker in the file anyway, so the refusal has
  // to come from the length.
  longMarker.marker.resize(10241, 0);
  EXPECT_FALSE(refused(pe));
  try {
    A::Image::from(SharedBytes(pe), longMarker);
    ADD_FAILURE() << "a marker longer than the area matched";
  } catch (const A::Error& error) {
    EXPECT_EQ(error.failure(), A::Failure::badSignature);
  }
}

// --- the structures as read ----------------------------------------------------------------

TEST(AuthenticodeStructures, CertificateFacts) {
  auto twice = A::Certificate::from(element(certificateDER("twice-signer")));
  ASSERT_TRUE(twice);
  // Both values are kept, in order and without merging equal ones. The verdict wrongSigner for
  // twice.exe depends on seeing that the name occurs twice.
  EXPECT_EQ(twice->commonNames, (std::vector<std::string>{kSigner, kSigner}));
  EXPECT_EQ(twice->organizations, std::vector<std::string>{"Ombrel Test"});
  EXPECT_EQ(twice->countries, std::vector<std::string>{"DE"});
  EXPECT_EQ(twice->extendedKeyUsages, std::set<std::string>{std::string(A::OID::codeSigning)});
  EXPECT_TRUE(twice->keyIdentifier);

  auto lifetime = A::Certificate::from(element(certificateDER("lifetime-signer")));
  ASSERT_TRUE(lifetime);
  EXPECT_EQ(lifetime->extendedKeyUsages,
            (std::set<std::string>{std::string(A::OID::codeSigning),
                                   std::string(A::OID::lifetimeSigning)}));
  auto gog = A::Certificate::from(element(certificateDER("gog-signer")));
  ASSERT_TRUE(gog);
  // Kept as stored, with two spaces and no final full stop; nothing is tidied up while reading.
  EXPECT_EQ(gog->organizations, std::vector<std::string>{"GOG  sp. z o.o"});

  // Cut short, or not a certificate OpenSSL reads.
  Bytes der = certificateDER("signer");
  EXPECT_FALSE(A::Certificate::from(element(seq({seq({integer({1})})}))));
  Bytes broken = der;
  broken[broken.size() - 1] ^= 0xFF;  // the signature value: still reads
  // Reading doesn't check the certificate's signature, so a changed signature value goes unnoticed
  // at this stage.
  EXPECT_TRUE(A::Certificate::from(element(broken)));
  EXPECT_FALSE(A::Certificate::from(element(seq({integer({1})}))));
}

TEST(AuthenticodeStructures, NamesOfAnyStringType) {
  // A relative distinguished name is a SET of type and value pairs; here each has a single pair.
  auto rdn = [](std::string_view type, const Bytes& value) {
    return element(setOf({seq({oid(type), value})}));
  };
  // The BMPString holds zero bytes, so its length of 4 is given explicitly; a plain literal would
  // end at the first one.
  std::vector<DER::Element> rdns = {
      rdn(A::OID::commonName, text(0x1E, std::string("\0A\0B", 4))),  // BMPString
      rdn(A::OID::commonName, text(0x0C, "Caf\xC3\xA9")),
      rdn(A::OID::commonName, text(0x81, "X")),  // no string type
      rdn(A::OID::organizationName, text(0x13, "Org")),
      element(setOf({seq({oid(A::OID::commonName)})})),  // no value
  };
  // A value of no string type and a missing value both come out as U+FFFD instead of being
  // dropped. Four common names go in and four come out, so an unreadable second name can't make
  // the first look like the only one.
  EXPECT_EQ(A::names(A::OID::commonName, rdns),
            (std::vector<std::string>{"AB", "Caf\xC3\xA9", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
  EXPECT_EQ(A::names(A::OID::organizationName, rdns), std::vector<std::string>{"Org"});
}

TEST(AuthenticodeStructures, SameScalarsMeansNoNormalisation) {
  EXPECT_TRUE(A::sameScalars("Valve Corp.", "Valve Corp."));
  EXPECT_FALSE(A::sameScalars("Caf\xC3\xA9", "Cafe\xCC\x81"));  // composed vs decomposed
  EXPECT_FALSE(A::sameScalars("valve corp.", "Valve Corp."));
  // A lone FF is not valid UTF-8, and such text equals nothing, not even itself.
  EXPECT_FALSE(A::sameScalars("\xFF", "\xFF"));
}

TEST(AuthenticodeStructures, Attributes) {
  Bytes one = attributeOf("1.2.3", {integer({1})});
  Bytes twoValues = attributeOf("1.2.4", {integer({1}), integer({2})});
  auto list = A::attributes(element(tagged(0xA0, {one, twoValues, one})));
  ASSERT_TRUE(list);
  // Reading the list keeps duplicates and attributes with several values. It is the lookup by type
  // that insists on one attribute with one value and otherwise finds nothing.
  EXPECT_EQ(list->size(), 3u);
  EXPECT_FALSE(A::attribute("1.2.3", *list));  // twice
  EXPECT_FALSE(A::attribute("1.2.4", *list));  // two values
  EXPECT_FALSE(A::attribute("1.2.5", *list));  // none
  auto single = A::attributes(element(tagged(0xA0, {one})));
  ASSERT_TRUE(single);
  EXPECT_EQ(A::attribute("1.2.3", *single)->integerBytes(), Bytes{1});
  // One entry that isn't an attribute makes the whole list unreadable, so nothing is skipped in
  // silence.
  EXPECT_FALSE(A::attributes(element(tagged(0xA0, {one, integer({1})}))));
  // The value stands directly after the type here, without the SET that has to wrap it.
  EXPECT_FALSE(A::attributes(element(tagged(0xA0, {seq({oid("1.2.3"), integer({1})})}))));
  // An empty list is readable and has no entries, which is different from one that can't be read.
  EXPECT_TRUE(A::attributes(element(tagged(0xA0, {})))->empty());
}

TEST(AuthenticodeStructures, SignerInfoForms) {
  Bytes name = seq({setOf({seq({oid(A::OID::commonName), text(0x13, "CA")})})});
  Bytes issuerSerialID = seq({name, integer({0x10})});
  Bytes digest = algorithm(A::OID::sha256);
  Bytes signatureAlgorithm = algorithm(A::OID::rsaEncryption);
  Bytes value = octets({1, 2});
  Bytes signedAttributes = tagged(0xA0, {});
  Bytes unsignedAttributes = tagged(0xA1, {});
  auto read = [](std::initializer_list<Bytes> fields) {
    return A::SignerInfo::from(element(seq(fields)));
  };
  auto plain = read({integer({1}), issuerSerialID, digest, signatureAlgorithm, value});
  ASSERT_TRUE(plain);
  // The issuer is held as its whole encoding, header included, but the serial as bare octets.
  EXPECT_EQ(plain->id, (A::SignerInfo::ID{A::SignerInfo::IssuerSerial{name, {0x10}}}));
  EXPECT_EQ(plain->digestAlgorithm, A::OID::sha256);
  EXPECT_FALSE(plain->signedAttributes);
  EXPECT_EQ(plain->signature, (Bytes{1, 2}));

  // Signed attributes are missing while unsigned ones are present, so the optional fields have to
  // be told apart by their tags and not by position.
  auto unsignedOnly =
      read({integer({1}), issuerSerialID, digest, signatureAlgorithm, value, unsignedAttributes});
  ASSERT_TRUE(unsignedOnly);
  EXPECT_FALSE(unsignedOnly->signedAttributes);
  EXPECT_TRUE(unsignedOnly->unsignedAttributes);

  // The primitive tag 0x80 in the second field marks a signer named by key identifier.
  auto byKey = read({integer({3}), encode(0x80, {7, 8}), digest, signedAttributes,
                     signatureAlgorithm, value, unsignedAttributes});
  ASSERT_TRUE(byKey);
  EXPECT_EQ(byKey->id, (A::SignerInfo::ID{A::SignerInfo::KeyIdentifier{{7, 8}}}));
  EXPECT_TRUE(byKey->signedAttributes);

  // The forms to refuse: no signature value, an issuer without a serial number, the unsigned
  // attributes twice, and a foreign element at the end.
  EXPECT_FALSE(read({integer({1}), issuerSerialID, digest, signatureAlgorithm}));
  EXPECT_FALSE(read({integer({1}), seq({name}), digest, signatureAlgorithm, value}));
  EXPECT_FALSE(read({integer({1}), issuerSerialID, digest, signatureAlgorithm, value,
                     unsignedAttributes, unsignedAttributes}));
  EXPECT_FALSE(read({integer({1}), issuerSerialID, digest, signatureAlgorithm, value, value}));
}

TEST(AuthenticodeStructures, SignedDataKeepsReadableCertificates) {
  Signature signature = parsedSignature("signed.exe");
  std::size_t count = signature.certificates.size();
  // Puts an entry that is no certificate between the real ones. It is skipped and those after it
  // are still read, so the count stays the same.
  signature.certificates.insert(signature.certificates.begin() + 1, seq({integer({1})}));
  auto read = A::SignedData::from(element(signature.encoded()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->certificates.size(), count);
  EXPECT_EQ(read->contentType, A::OID::spcIndirectData);
  EXPECT_EQ(read->signers.size(), 1u);

  Signature badSigner = parsedSignature("signed.exe");
  // The version becomes an OCTET STRING. An unreadable signer info spoils the whole structure,
  // unlike an unreadable certificate.
  badSigner.signers[0].version = octets({1});
  Bytes encoded = badSigner.encoded();
  EXPECT_FALSE(A::SignedData::from(element(encoded)));
}

TEST(AuthenticodeStructures, CertificateLookup) {
  auto signer = A::Certificate::from(element(certificateDER("signer")));
  auto tsa = A::Certificate::from(element(certificateDER("tsa")));
  ASSERT_TRUE(signer && tsa);
  // The signer comes second, so a lookup that simply returned the first certificate would fail.
  std::vector<A::Certificate> certificates = {*tsa, *signer};
  EXPECT_EQ(
      A::certificate(A::SignerInfo::IssuerSerial{signer->issuer, signer->serial}, certificates),
      signer);
  EXPECT_EQ(A::certificate(A::SignerInfo::KeyIdentifier{*tsa->keyIdentifier}, certificates), tsa);
  // The right issuer with another certificate's serial number: both parts have to match the same
  // certificate.
  EXPECT_FALSE(
      A::certificate(A::SignerInfo::IssuerSerial{signer->issuer, tsa->serial}, certificates));
}

// --- digests and algorithms ----------------------------------------------------------------

TEST(AuthenticodeDigests, AlgorithmsByOID) {
  EXPECT_EQ(A::digest_algorithm::fromOID("1.3.14.3.2.26"), A::DigestAlgorithm::sha1);
  EXPECT_EQ(A::digest_algorithm::fromOID("2.16.840.1.101.3.4.2.3"), A::DigestAlgorithm::sha512);
  EXPECT_FALSE(A::digest_algorithm::fromOID("2.16.840.1.101.3.4.2.4"));  // SHA-224
  // No pieces at all must hash like an empty message.
  EXPECT_EQ(A::digest(std::vector<std::span<const std::uint8_t>>{}, A::DigestAlgorithm::sha256),
            A::digest(Bytes{}, A::DigestAlgorithm::sha256));
  Bytes ab = {'a', 'b'};
  Bytes a = {'a'};
  Bytes b = {'b'};
  // The pieces are hashed as one message, and the empty span in the middle adds nothing. Image
  // digests rely on this, as their ranges can be empty.
  EXPECT_EQ(A::digest({std::span<const std::uint8_t>(a), std::span<const std::uint8_t>(),
                       std::span<const std::uint8_t>(b)},
                      A::DigestAlgorithm::sha384),
            A::digest(ab, A::DigestAlgorithm::sha384));
  EXPECT_EQ(hexString(A::digest(Bytes{}, A::DigestAlgorithm::sha256)),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(AuthenticodeDigests, KeyAlgorithms) {
  using D = A::DigestAlgorithm;
  using K = A::KeyAlgorithm;
  struct Case {
    const char* oid;
    D digest;
    std::optional<K> expected;
  };
  // An OID that names just the key type takes its hash from the digest algorithm. One that names a
  // hash as well must agree with it: 1.2.840.113549.1.1.11 is RSA with SHA-256, so together with
  // SHA-384 it gives nothing. The SHA-1 rows give nothing for either kind of key, even where the
  // two agree.
  const std::vector<Case> cases = {
      {"1.2.840.113549.1.1.1", D::sha256, K::rsaPKCS1v15SHA256},
      {"1.2.840.113549.1.1.1", D::sha384, K::rsaPKCS1v15SHA384},
      {"1.2.840.113549.1.1.1", D::sha1, std::nullopt},
      {"1.2.840.113549.1.1.11", D::sha256, K::rsaPKCS1v15SHA256},
      {"1.2.840.113549.1.1.11", D::sha384, std::nullopt},
      {"1.2.840.113549.1.1.13", D::sha512, K::rsaPKCS1v15SHA512},
      {"1.2.840.113549.1.1.5", D::sha1, std::nullopt},  // SHA-1 with RSA
      {"1.2.840.10045.2.1", D::sha512, K::ecdsaX962SHA512},
      {"1.2.840.10045.4.3.3", D::sha384, K::ecdsaX962SHA384},
      {"1.2.840.10045.4.3.2", D::sha512, std::nullopt},
      {"1.2.840.10045.4.1", D::sha1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(A::keyAlgorithm(c.oid, c.digest), c.expected) << c.oid;
}

TEST(AuthenticodeDigests, SignerCheck) {
  Signature signature = parsedSignature("signed.exe");
  auto signedData = A::SignedData::from(element(signature.encoded()));
  ASSERT_TRUE(signedData);
  const A::SignerInfo& signer = signedData->signers[0];
  auto certificate = A::certificate(signer.id, signedData->certificates);
  ASSERT_TRUE(certificate);
  Bytes content = signedData->content.content();
  EXPECT_TRUE(signer.verify(content, A::OID::spcIndirectData, *certificate));
  // Without an expected type the content-type attribute isn't compared; the next line shows that a
  // wrong expectation is refused for the same content.
  EXPECT_TRUE(signer.verify(content, std::nullopt, *certificate));
  EXPECT_FALSE(signer.verify(content, A::OID::tstInfo, *certificate));
  // One added zero byte changes the content's hash, so the message digest attribute no longer
  // fits.
  EXPECT_FALSE(signer.verify(join({content, Bytes{0}}), std::nullopt, *certificate));
  auto other = A::Certificate::from(element(certificateDER("expired-signer")));
  EXPECT_FALSE(signer.verify(content, std::nullopt, *other));
  // An RSA scheme never runs with an elliptic-curve key.
  auto ecdsa = A::Certificate::from(element(certificateDER("ecdsa-signer")));
  EXPECT_FALSE(signer.verify(content, std::nullopt, *ecdsa));

  // Altered after reading, so verify is seen to work on the fields of the structure. A signature
  // without signed attributes is refused outright.
  A::SignerInfo noAttributes = signer;
  noAttributes.signedAttributes.reset();
  EXPECT_FALSE(noAttributes.verify(content, std::nullopt, *certificate));
  A::SignerInfo combined = signer;
  combined.signatureAlgorithm = "1.2.840.113549.1.1.12";  // RSA with SHA-384, digest SHA-256
  EXPECT_FALSE(combined.verify(content, std::nullopt, *certificate));
  // The same signer with a name that fits its SHA-256 digest is accepted, so the refusal above was
  // due to the mismatch alone.
  combined.signatureAlgorithm = "1.2.840.113549.1.1.11";
  EXPECT_TRUE(combined.verify(content, std::nullopt, *certificate));
  // An elliptic-curve scheme named over an RSA key and signature is refused, not run as RSA.
  A::SignerInfo claimsECDSA = signer;
  claimsECDSA.signatureAlgorithm = A::OID::ecPublicKey;
  EXPECT_FALSE(claimsECDSA.verify(content, std::nullopt, *certificate));
}

TEST(AuthenticodeDigests, MessageDigestAttributeMustBeSingle) {
  Signature base = parsedSignature("signed.exe");
  auto verifiesWith = [&base](auto change) {
    Signature signature = base;
    auto& attributes = *signature.signers[0].signedAttributes;
    change(attributes, signature.contentOctets());
    // Signs the altered list directly. resign() would not do here, because it puts a correct
    // message digest attribute back in and would undo the change under test.
    signature.signers[0].signature =
        sign(key("signer"), A::DigestAlgorithm::sha256, signature.signers[0].signedAttributesSet());
    auto read = A::SignedData::from(element(signature.encoded()));
    auto certificate = A::certificate(read->signers[0].id, read->certificates);
    return read->signers[0].verify(read->content.content(), A::OID::spcIndirectData, *certificate);
  };
  auto isDigest = [](const Bytes& attribute) {
    return element(attribute).child(0)->objectIdentifier() == A::OID::messageDigest;
  };
  // The control without a change: it shows that the helper's own signing and encoding verify, so
  // the refusals below come from the changes.
  EXPECT_TRUE(verifiesWith([](std::vector<Bytes>&, const Bytes&) {}));
  EXPECT_FALSE(verifiesWith(
      [&](std::vector<Bytes>& attributes, const Bytes&) { std::erase_if(attributes, isDigest); }));
  // Two attributes that are equal and both correct are still refused; there must be one, not
  // merely agreement.
  EXPECT_FALSE(verifiesWith([&](std::vector<Bytes>& attributes, const Bytes&) {
    auto found = std::find_if(attributes.begin(), attributes.end(), isDigest);
    attributes.push_back(*found);
  }));
  EXPECT_FALSE(verifiesWith([&](std::vector<Bytes>& attributes, const Bytes& content) {
    std::erase_if(attributes, isDigest);
    Bytes digest = digestOf(content, A::DigestAlgorithm::sha256);
    // This time there is one attribute, but its SET holds the correct digest twice.
    attributes.push_back(attributeOf(A::OID::messageDigest, {octets(digest), octets(digest)}));
  }));
}

// --- chain trust ---------------------------------------------------------------------------

TEST(AuthenticodeTrust, ChainsAtAnInstant) {
  auto read = [](const char* name) { return *A::Certificate::from(element(certificateDER(name))); };
  A::Certificate expired = read("expired-signer");
  A::Certificate intermediate = read("intermediate");
  A::Certificate root = read("root");
  std::vector<A::Certificate> chain = {expired, intermediate, root};
  // The same chain is trusted at the stamp's time and not at kNow, since validity is judged at the
  // instant passed in.
  EXPECT_TRUE(A::trusted(expired, chain, kStamp, testAnchors()));
  EXPECT_FALSE(A::trusted(expired, chain, kNow, testAnchors()));
  // With the intermediate left out, nothing links the signer to the root, although the root is an
  // anchor.
  EXPECT_FALSE(A::trusted(expired, {expired, root}, kStamp, testAnchors()));
  EXPECT_FALSE(A::trusted(expired, chain, kStamp, std::nullopt));
  // An empty set of anchors trusts as little as no set at all.
  EXPECT_FALSE(A::trusted(expired, chain, kStamp, A::Anchors{}));
  // The root itself is an anchor; an intermediate alone is not.
  EXPECT_TRUE(A::trusted(root, {}, kNow, testAnchors()));
  // Anchors are roots: a chain must end in a self-signed anchor.
  EXPECT_FALSE(A::trusted(expired, chain, kStamp, A::Anchors{intermediate.sec}));
}

// --- real signed files from elsewhere ------------------------------------------------------

TEST(AuthenticodeSharedFixtures, SbsignSignedImage) {
  auto shared = testing::sharedFixturesDir();
  // The shared files may be absent, in which case the test is skipped instead of failing.
  if (!shared) GTEST_SKIP() << "no shared fixtures";
  std::string text = testing::readFile(*shared / "pe" / "authenticoders_tiny64.signed.efi");
  ASSERT_FALSE(text.empty());
  Bytes bytes(text.begin(), text.end());
  auto image = A::Image::from(SharedBytes(bytes), std::nullopt);
  auto contentInfo = DER::Element::from(SharedBytes(image.signature));
  ASSERT_TRUE(contentInfo);
  auto signedData = A::SignedData::from(*contentInfo);
  ASSERT_TRUE(signedData);
  ASSERT_EQ(signedData->signers.size(), 1u);
  auto certificate = A::certificate(signedData->signers[0].id, signedData->certificates);
  ASSERT_TRUE(certificate);
  EXPECT_EQ(certificate->commonNames, std::vector<std::string>{"TestKey"});
  EXPECT_TRUE(signedData->signers[0].verify(signedData->content.content(), A::OID::spcIndirectData,
                                            *certificate));
  // Its own self-signed certificate as the anchor, within its month of validity.
  A::Anchors own = {certificate->sec};
  // The time is 2023-07-01T00:00:00Z. Being an anchor doesn't lift the validity period: at kNow
  // the same certificate is refused.
  EXPECT_TRUE(A::trusted(*certificate, {}, Date::fromUnixSeconds(1688169600), own));
  EXPECT_FALSE(A::trusted(*certificate, {}, kNow, own));

  // The digest and the signature verify; the certificate lacks the code-signing usage.
  auto verdict = [&](const Bytes& data) -> Outcome {
    try {
      // Cuts the image again from the bytes passed in, so that the digest follows the change made
      // to them.
      auto cut = A::Image::from(SharedBytes(data), std::nullopt);
      return A::verifySignature(cut.signature, cut, "TestKey", std::nullopt,
                                Date::fromUnixSeconds(1688169600), own);
    } catch (const A::Error& error) {
      return error.failure();
    }
  };
  EXPECT_EQ(verdict(bytes), Outcome(A::Failure::wrongSigner));
  Bytes tampered = bytes;
  // Flips one bit in a hashed part of the image. The certificate still lacks its usage, but the
  // digest is checked first, so the verdict changes to digestMismatch.
  tampered[0x200] ^= 0x01;
  EXPECT_EQ(verdict(tampered), Outcome(A::Failure::digestMismatch));
}

TEST(AuthenticodeSharedFixtures, UnsignedAndForeignFiles) {
  auto shared = testing::sharedFixturesDir();
  if (!shared) GTEST_SKIP() << "no shared fixtures";
  // verify writes a log line, and a plain TEST has no fixture to provide the fresh data root for
  // it.
  TempDataRoot root;
  struct Case {
    const char* file;
    A::Failure expected;
  };
  // The signed image is refused for its signer although its certificate has also run out by kNow
  // and chains to no test anchor, so the signer is checked before the chain.
  const std::vector<Case> cases = {
      {"pe/authenticoders_tiny64.efi", A::Failure::unsigned_},
      {"pe/osslsigncode_unsigned.exe", A::Failure::unsigned_},
      {"pe/goblin_has_res_full_version_and_manifest.exe", A::Failure::unsigned_},
      {"pe/goblin_malformed_resource_tree.exe", A::Failure::notPE},
      {"pe/signify_simple", A::Failure::notPE},
      {"pe/authenticoders_tiny64.signed.efi", A::Failure::wrongSigner},
  };
  for (const Case& c : cases) {
    std::optional<A::Failure> got;
    try {
      A::verify(*shared / c.file, "TestKey", {}, std::nullopt, kNow, testAnchors());
    } catch (const A::Error& error) {
      got = error.failure();
    }
    EXPECT_EQ(got, c.expected) << c.file;
  }
}

// --- types ---------------------------------------------------------------------------------

TEST(AuthenticodeTypes, RawValues) {
  std::vector<std::string> texts;
  for (A::Failure failure : A::failure::allCases()) {
    texts.emplace_back(A::rawValue(failure));
    // Going to text and back must give the same value for all the cases.
    EXPECT_EQ(A::failure::fromRaw(A::rawValue(failure)), failure);
  }
  // Fixes the spelling, which the event log shows in its "installer unverified" lines, and the
  // order in which the cases are listed.
  EXPECT_EQ(texts, (std::vector<std::string>{"notPE", "unsigned", "digestMismatch", "badSignature",
                                             "wrongSigner", "expiredNoTimestamp", "badTimestamp",
                                             "untrusted", "signerNotPinned"}));
  EXPECT_FALSE(A::failure::fromRaw("Unsigned"));
  // The underscore belongs to the C++ enumerator, because unsigned is a keyword; it is not part of
  // the text.
  EXPECT_FALSE(A::failure::fromRaw("unsigned_"));
  EXPECT_EQ(A::timestamp_kind::fromRaw("pkcs9"), A::TimestampKind::pkcs9);
  EXPECT_FALSE(A::timestamp_kind::fromRaw("rfc"));
  // The extra 0.75 seconds are cut off, not rounded up to 12:00:01.
  EXPECT_EQ(A::summary(A::ViaTimestamp{A::TimestampKind::pkcs9, kStamp.adding(0.75)}),
            "timestamp pkcs9 2020-06-01T12:00:00Z");
  EXPECT_EQ(A::summary(A::ViaPinnedHash{}), "pinned hash");
  EXPECT_EQ(A::summary(A::ViaValidNow{}), "valid now");
  // Two stamps of the same moment but of different kinds are different verdicts.
  EXPECT_NE(A::Via(A::ViaTimestamp{A::TimestampKind::rfc3161, kStamp}),
            A::Via(A::ViaTimestamp{A::TimestampKind::pkcs9, kStamp}));
  EXPECT_STREQ(A::Error(A::Failure::unsigned_).what(), "unsigned");
}

}  // namespace
}  // namespace ombrel
