// Gated downloads: the status table of the manifest request, every manifest check with
// tokens signed at test time by throwaway keys, the copy and expiry checks, and the ranged
// request.
#include "service/gated_downloads.h"

#include <gtest/gtest.h>

#include "service/request_proof.h"
#include "service/scripted_transport.h"
#include "support/data_root.h"
#include "support/signing_keys.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using Failure = GatedDownloads::Failure;
using testing::ScriptedTransport;
using testing::TestSigningKey;

// The one moment all tests count from. Expiries are written as offsets from it, so no result
// depends on the machine's clock.
constexpr std::int64_t nowSeconds = 1'800'000'000;
const std::chrono::system_clock::time_point now{std::chrono::seconds(nowSeconds)};

// Gives the digest in lower-case hex, the form File::matches compares with.
std::string digestOf(std::string_view text) {
  return SHA256Digest::hex(
      SHA256Digest::of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

struct SignedFile {
  std::string path;
  std::string sha256;
  std::int64_t size;
};

// Each test gets a fresh identity, transport and ring. Members are built in the order declared, so
// server_ must stay above ring_, which reads its public key, and keychain_ above device_. The
// constructor body runs after all of them, when the identity can already make its key.
class GatedDownloadsTest : public ::testing::Test {
 protected:
  GatedDownloadsTest() {
    // The identity has a key unless a test takes it away.
    device_->key(true);
  }

  // A manifest token of kind feed, signed by `key` as key id `kid`.
  std::string manifestToken(const std::vector<SignedFile>& files, std::int64_t expires,
                            std::int64_t kid = 3, const TestSigningKey* key = nullptr) const {
    // The key id sits inside the signed payload, so it can't be altered without spoiling the
    // signature. It need not match the signer, which lets a test sign with one key and name
    // another.
    nlohmann::json payload{{"typ", "feed"}, {"v", 1}, {"kid", kid}, {"exp", expires}};
    // Set before the loop so that a manifest with no files carries an empty list and not a missing
    // member.
    payload["files"] = nlohmann::json::array();
    for (const SignedFile& file : files) {
      payload["files"].push_back(
          {{"path", file.path}, {"sha256", file.sha256}, {"size", file.size}});
    }
    return (key ? *key : server_).token("feed1", "ombrel-feed-v1", payload.dump());
  }
  // The address and expiry are taken as JSON values so that a test can put a number or a text
  // where the other belongs. By default the address outlives the manifests used here: 600 seconds
  // against 60.
  nlohmann::json address(const std::string& path, nlohmann::json url = "https://cdn.test/f",
                         nlohmann::json expires = nowSeconds + 600) const {
    return {{"path", path}, {"url", std::move(url)}, {"expires", std::move(expires)}};
  }
  // Call it before the request it is meant to answer.
  void reply(std::int64_t status, const nlohmann::json& body) {
    transport_->answer(status, body.dump());
  }
  // Builds a new client on each call over the shared transport, with a fixed clock and nonce. The
  // 2 given here comes back as "ep" in the request body. The ring is read through this when it is
  // needed, while device_ is handed over at the call, so a test that swaps device_ must do so
  // before calling gate().
  GatedDownloads gate() const {
    ServiceClient client(
        "https://service.test", transport_, "Ombrel/1 (1)", [] { return std::int64_t{2}; }, {},
        [] { return now; }, [] { return std::string("nonce"); });
    return GatedDownloads(
        std::move(client), [this] { return ring_; }, device_);
  }
  // Only a Failure is caught. Any other exception leaves the function and fails the test by
  // itself.
  Failure failureOf(const std::vector<std::string>& paths) const {
    try {
      gate().manifest(paths, now);
    } catch (const Failure& failure) {
      return failure;
    }
    // ADD_FAILURE marks the test failed but doesn't stop it, so a value must still be returned. In
    // the table tests the remaining rows still run.
    ADD_FAILURE() << "no failure was thrown";
    return Failure::unexpected(-1);
  }

  testing::TempDataRoot root_;
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  std::shared_ptr<MemoryDeviceKeychain> keychain_ = std::make_shared<MemoryDeviceKeychain>();
  std::shared_ptr<DeviceIdentity> device_ = std::make_shared<DeviceIdentity>(
      DeviceKeyStore(keychain_, "app.test"), DeviceKeyMaker::system());
  TestSigningKey server_;
  TestSigningKey stranger_;
  // All three ids carry the same public key. A token signed by server_ under id 4 or 5 therefore
  // has a good signature, and only the status of its id can get it refused.
  KeyRing ring_{{{3, server_.publicKey()}, {4, server_.publicKey()}, {5, server_.publicKey()}},
                KeyRing::Statuses{
                    {3, KidStatus::active}, {4, KidStatus::retired}, {5, KidStatus::compromised}},
                KeyRing::kidRange};
  // The sizes used beside these digests are the true lengths: "engine bytes" is 12 bytes and
  // "catalog bytes" is 13.
  const std::string digestA_ = digestOf("engine bytes");
  const std::string digestB_ = digestOf("catalog bytes");
};

TEST_F(GatedDownloadsTest, AManifestThatChecksOutGivesItsFiles) {
  const std::string token = manifestToken(
      {{"engines/a.tar", digestA_, 12}, {"catalog/b.json", digestB_, 13}}, nowSeconds + 60);
  // The reply lists the files in the opposite order to both the request and the signed manifest,
  // which makes the order of the result visible.
  reply(200, {{"manifest", token},
              {"files",
               {address("catalog/b.json", "https://cdn.test/b?sig=1", nowSeconds + 30),
                address("engines/a.tar", "https://cdn.test/a?sig=2", nowSeconds + 40)}}});
  std::vector<GatedDownloads::File> files =
      gate().manifest({"engines/a.tar", "catalog/b.json"}, now);
  ASSERT_EQ(files.size(), 2u);
  // The result follows the reply's order. Address and expiry come from the unsigned entry, hence
  // 30 seconds and not the manifest's 60, while digest and size come from the signed token, joined
  // by path. The whole token is kept as the receipt.
  EXPECT_EQ(files[0],
            (GatedDownloads::File{"catalog/b.json", "https://cdn.test/b?sig=1",
                                  std::chrono::sys_seconds(std::chrono::seconds(nowSeconds + 30)),
                                  digestB_, 13, token}));
  EXPECT_EQ(files[1].path, "engines/a.tar");
  EXPECT_EQ(files[1].sha256, digestA_);
  EXPECT_EQ(files[1].size, 12);

  // The request was the signed POST of the paths.
  ASSERT_EQ(transport_->requests.size(), 1u);
  EXPECT_EQ(transport_->requests[0].url, "https://service.test/v1/downloads");
  // The paths go out in the caller's order, unsorted.
  EXPECT_EQ(transport_->body(0)["files"], nlohmann::json({"engines/a.tar", "catalog/b.json"}));
  EXPECT_EQ(transport_->body(0)["ep"], 2);
  EXPECT_FALSE(transport_->header(0, "X-Ombrel-Proof").empty());
}

TEST_F(GatedDownloadsTest, EmptyRequestWithAnEmptyListGivesNoFiles) {
  // The manifest is still a signed token here; its list, the reply's list and the request are all
  // empty and so agree.
  reply(200,
        {{"manifest", manifestToken({}, nowSeconds + 60)}, {"files", nlohmann::json::array()}});
  EXPECT_TRUE(gate().manifest({}, now).empty());
}

TEST_F(GatedDownloadsTest, StatusesMapToFailures) {
  struct Case {
    std::int64_t status;
    std::string body;
    Failure failure;
  };
  // Only 401 with exactly "resign" asks for a new signature; other 401 replies are unexpected. For
  // 403 and 404 the server's text is passed on, or the status as text when there is none or it
  // isn't a string: 7 gives "403". A 429 gives "paused" whatever the body says. The range 500 to
  // 599 is unreachable, with 600 just outside it, and 204 shows that success means 200 alone.
  const std::vector<Case> cases = {
      {401, R"({"error":"resign"})", Failure::resign()},
      {401, R"({"error":"clock-ish"})", Failure::unexpected(401)},
      {401, "", Failure::unexpected(401)},
      {403, R"({"error":"Not for this build."})", Failure::refused("Not for this build.")},
      {404, R"({"error":"No such file."})", Failure::refused("No such file.")},
      {404, "", Failure::refused("404")},
      {403, R"({"error":7})", Failure::refused("403")},
      {429, R"({"error":"slow down"})", Failure::refused("paused")},
      {500, "", Failure::unreachable()},
      {503, R"({"error":"x"})", Failure::unreachable()},
      {599, "", Failure::unreachable()},
      {600, "", Failure::unexpected(600)},
      {302, "", Failure::unexpected(302)},
      {204, "", Failure::unexpected(204)},
  };
  for (const Case& c : cases) {
    transport_->answer(c.status, c.body);
    EXPECT_EQ(failureOf({"engines/a.tar"}), c.failure) << c.status << " " << c.body;
  }
  // A transport failure.
  transport_->answers.push_back({-1, {}, {}});
  // The -1 of a failed transport is not treated as a status: the result is unreachable, not
  // unexpected(-1).
  EXPECT_EQ(failureOf({"engines/a.tar"}), Failure::unreachable());
}

TEST_F(GatedDownloadsTest, ManifestsThatFailACheckAreUnexpected) {
  const std::vector<SignedFile> signedA = {{"engines/a.tar", digestA_, 12}};
  const nlohmann::json good = manifestToken(signedA, nowSeconds + 60);
  // One correct entry, shared by the cases whose fault lies in the token or in the requested
  // paths.
  const nlohmann::json goodFiles = nlohmann::json::array({address("engines/a.tar")});
  // A reply body; a null member is left out.
  auto with = [](const nlohmann::json& manifest, const nlohmann::json& files) {
    nlohmann::json body = nlohmann::json::object();
    if (!manifest.is_null()) body["manifest"] = manifest;
    if (!files.is_null()) body["files"] = files;
    return body;
  };
  // With nlohmann/json a single value in braces may be copied instead of wrapped, depending on the
  // compiler. Pushing each entry makes a one-entry list an array for certain.
  auto list = [](std::initializer_list<nlohmann::json> entries) {
    nlohmann::json array = nlohmann::json::array();
    for (const nlohmann::json& entry : entries) array.push_back(entry);
    return array;
  };
  nlohmann::json pathAsNumber = address("engines/a.tar");
  pathAsNumber["path"] = 3;
  struct Case {
    std::string name;
    nlohmann::json body;
    std::vector<std::string> requested;
  };
  const std::vector<std::string> justA = {"engines/a.tar"};
  std::vector<Case> cases;
  cases.push_back({"no manifest", with(nullptr, goodFiles), justA});
  cases.push_back({"manifest not a text", with(1, goodFiles), justA});
  // Names key id 3, which is active, so the signature is the only thing wrong.
  cases.push_back({"signed by a stranger",
                   with(manifestToken(signedA, nowSeconds + 60, 3, &stranger_), goodFiles), justA});
  cases.push_back(
      {"retired key", with(manifestToken(signedA, nowSeconds + 60, 4), goodFiles), justA});
  cases.push_back(
      {"compromised key", with(manifestToken(signedA, nowSeconds + 60, 5), goodFiles), justA});
  // Id 9 is not in the ring, so there is no public key to check against.
  cases.push_back(
      {"unknown key id", with(manifestToken(signedA, nowSeconds + 60, 9), goodFiles), justA});
  // The expiry second itself already counts as expired: a manifest must end strictly later than
  // now.
  cases.push_back({"expiring now", with(manifestToken(signedA, nowSeconds), goodFiles), justA});
  cases.push_back(
      {"expired before", with(manifestToken(signedA, nowSeconds - 1), goodFiles), justA});
  cases.push_back({"no file list", with(good, nullptr), justA});
  // A single well-formed entry standing where the array belongs; it is not taken as a list of one.
  cases.push_back({"file list not a list", with(good, address("engines/a.tar")), justA});
  cases.push_back({"entry not an object", with(good, list({"engines/a.tar"})), justA});
  cases.push_back({"path not a text", with(good, list({pathAsNumber})), justA});
  cases.push_back(
      {"http address", with(good, list({address("engines/a.tar", "http://cdn.test/a")})), justA});
  cases.push_back({"address without a scheme",
                   with(good, list({address("engines/a.tar", "cdn.test/a")})), justA});
  cases.push_back({"address not a text", with(good, list({address("engines/a.tar", 5)})), justA});
  // The number would be acceptable as an integer; as text it is not converted.
  cases.push_back({"expiry as text",
                   with(good, list({address("engines/a.tar", "https://cdn.test/a", "1800000600")})),
                   justA});
  // A fraction is refused and not rounded down to 1800000600.
  cases.push_back({"expiry with a fraction",
                   with(good, list({address("engines/a.tar", "https://cdn.test/a", 1800000600.5)})),
                   justA});
  // Request and reply agree on both paths, so only the signed list, which lacks engines/z.tar, can
  // refuse the second. Without that check a file would have no signed digest.
  cases.push_back({"unlisted path",
                   with(good, list({address("engines/a.tar"), address("engines/z.tar")})),
                   {"engines/a.tar", "engines/z.tar"}});
  // Both entries are signed and requested, so comparing the paths as plain sets would let this
  // through.
  cases.push_back({"path twice",
                   with(good, list({address("engines/a.tar"), address("engines/a.tar")})), justA});
  cases.push_back(
      {"requested path left out", with(good, goodFiles), {"engines/a.tar", "catalog/b.json"}});
  // The second file is signed and has an address, but nobody asked for it. The reply must cover
  // the requested paths exactly, neither fewer nor more.
  cases.push_back(
      {"extra path",
       with(manifestToken({{"engines/a.tar", digestA_, 12}, {"catalog/b.json", digestB_, 13}},
                          nowSeconds + 60),
            list({address("engines/a.tar"), address("catalog/b.json")})),
       justA});
  for (const Case& c : cases) {
    reply(200, c.body);
    // The failure carries 200 because the server did answer with success; it was the content that
    // failed.
    EXPECT_EQ(failureOf(c.requested), Failure::unexpected(200)) << c.name;
  }
  // The same reply with everything right passes, so each case fails for its own fault.
  reply(200, with(good, goodFiles));
  EXPECT_EQ(gate().manifest(justA, now).size(), 1u);
}

TEST_F(GatedDownloadsTest, WithoutADeviceKeyNothingIsSent) {
  // The fixture's identity already has a key, so the test replaces it with one over an empty
  // keychain.
  auto empty = std::make_shared<MemoryDeviceKeychain>();
  device_ =
      std::make_shared<DeviceIdentity>(DeviceKeyStore(empty, "app.test"), DeviceKeyMaker::system());
  EXPECT_EQ(failureOf({"engines/a.tar"}), Failure::noDeviceKey());
  // A keychain that refuses reads is the same.
  empty->setCopyStatus(-25308);
  // A new identity, so nothing the first one may have remembered can stand in for reading the
  // keychain.
  device_ =
      std::make_shared<DeviceIdentity>(DeviceKeyStore(empty, "app.test"), DeviceKeyMaker::system());
  EXPECT_EQ(failureOf({"engines/a.tar"}), Failure::noDeviceKey());
  // The failure comes before any traffic, which is also why no answer was set up for this test.
  EXPECT_TRUE(transport_->requests.empty());
  // The manifest request never makes a key.
  EXPECT_EQ(empty->itemCount(), 0u);
}

// A receipt kept with a download is taken again only while it still checks out as a manifest.
TEST_F(GatedDownloadsTest, AStoredReceiptGivesItsClaimsWhileItStillChecksOut) {
  const std::string token = manifestToken(
      {{"engines/a.tar", digestA_, 12}, {"catalog/b.json", digestB_, 13}}, nowSeconds + 60);
  // Works from the token, a ring and a time alone, with no client or transport, so a stored
  // receipt can be checked offline.
  std::optional<FeedClaims> claims = GatedDownloads::receiptClaims(token, ring_, now);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->kid, 3);
  EXPECT_EQ(claims->expires, nowSeconds + 60);
  // The claims keep the order in which the files were signed.
  EXPECT_EQ(claims->files, (std::vector<FeedClaims::File>{{"engines/a.tar", digestA_, 12},
                                                          {"catalog/b.json", digestB_, 13}}));
  // Up to the last second before its expiry.
  EXPECT_TRUE(GatedDownloads::receiptClaims(token, ring_, now + 59s + 999ms));
  // A standby key is accepted as an active one is.
  const KeyRing standby{
      {{6, server_.publicKey()}}, KeyRing::Statuses{{6, KidStatus::standby}}, KeyRing::kidRange};
  // An empty file list is no reason to refuse a receipt either.
  EXPECT_TRUE(GatedDownloads::receiptClaims(manifestToken({}, nowSeconds + 60, 6), standby, now));

  // The receipt a manifest hands out with its files is such a text.
  reply(200,
        {{"manifest", token}, {"files", {address("engines/a.tar"), address("catalog/b.json")}}});
  const std::vector<GatedDownloads::File> files =
      gate().manifest({"engines/a.tar", "catalog/b.json"}, now);
  ASSERT_EQ(files.size(), 2u);
  // Asserted fatally because the next line dereferences the optional.
  ASSERT_TRUE(files[0].receipt);
  // Each file holds the token for the whole manifest and not a part cut out for itself, so the
  // claims equal those of the full token, both files included.
  EXPECT_EQ(GatedDownloads::receiptClaims(*files[0].receipt, ring_, now), claims);
}

TEST_F(GatedDownloadsTest, AStoredReceiptIsRefusedForEachFaultOfAManifest) {
  const std::vector<SignedFile> signedA = {{"engines/a.tar", digestA_, 12}};
  const std::string good = manifestToken(signedA, nowSeconds + 60);
  // A later expiry under the signature of the good one.
  const std::string later = manifestToken(signedA, nowSeconds + 6000);
  // The signature is what follows the last dot. Everything before it comes from the later token
  // and the signature from the good one, so both halves are well formed but don't belong together.
  const std::string tampered = later.substr(0, later.rfind('.')) + good.substr(good.rfind('.'));
  // The same payload signed as the feed index, a kind whose signatures never count as a
  // manifest's.
  nlohmann::json payload{{"typ", "feed"}, {"v", 1}, {"kid", 3}, {"exp", nowSeconds + 60}};
  payload["files"] = {{{"path", "engines/a.tar"}, {"sha256", digestA_}, {"size", 12}}};
  // Signed by the right key under an active id with the same claims. Only the tag and the domain
  // differ, so the kind of message is what gets it refused.
  const std::string asIndex = server_.token(tag(SignedMessage::feedindex),
                                            domain(SignedMessage::feedindex), payload.dump());
  // Gives a ring in which id 3 exists and is active but stands for a different key, so finding the
  // id is not enough.
  TestSigningKey other;
  struct Case {
    std::string name;
    std::string receipt;
    // Each row carries its own ring and time, since a stored receipt can become unacceptable
    // through either without changing itself.
    KeyRing ring;
    std::chrono::system_clock::time_point at;
  };
  const std::vector<Case> cases = {
      {"signed by a stranger", manifestToken(signedA, nowSeconds + 60, 3, &stranger_), ring_, now},
      {"changed after signing", tampered, ring_, now},
      {"not a token", "feed1.not-a-token", ring_, now},
      {"empty", "", ring_, now},
      {"signed as another kind", asIndex, ring_, now},
      {"retired key", manifestToken(signedA, nowSeconds + 60, 4), ring_, now},
      {"compromised key", manifestToken(signedA, nowSeconds + 60, 5), ring_, now},
      {"key id the ring lacks", manifestToken(signedA, nowSeconds + 60, 9), ring_, now},
      {"an empty ring", good, KeyRing{}, now},
      {"a ring of other keys", good,
       KeyRing{
           {{3, other.publicKey()}}, KeyRing::Statuses{{3, KidStatus::active}}, KeyRing::kidRange},
       now},
      {"expiring now", good, ring_, now + 60s},
      {"expired before", good, ring_, now + 61s},
  };
  for (const Case& c : cases) {
    // Refusal is an empty optional and not an exception, unlike manifest(), which throws a
    // Failure.
    EXPECT_EQ(GatedDownloads::receiptClaims(c.receipt, c.ring, c.at), std::nullopt) << c.name;
  }
  // The good receipt passes with the same ring and time, so each case fails for its own fault.
  EXPECT_TRUE(GatedDownloads::receiptClaims(good, ring_, now));
}

TEST(GatedDownloadFile, CopiesAndExpiry) {
  const std::string content = "engine bytes";
  const std::vector<std::uint8_t> bytes(content.begin(), content.end());
  GatedDownloads::File file{"engines/a.tar",
                            "https://cdn.test/a",
                            std::chrono::sys_seconds(std::chrono::seconds(nowSeconds)),
                            digestOf(content),
                            12,
                            std::nullopt};
  // Both the length, 12, and the digest fit the content.
  EXPECT_TRUE(file.matches(bytes));
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back('!');
  EXPECT_FALSE(file.matches(longer));
  GatedDownloads::File upper = file;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char can hold.
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The digest is compared letter for letter, so the same value in upper-case hex does not match.
  EXPECT_FALSE(upper.matches(bytes));

  // The margin is 15 seconds, inclusive. The file expires at now, so 15 seconds earlier counts as
  // soon and 16 doesn't. A time past the expiry counts as well.
  EXPECT_TRUE(file.expiresSoon(now - 15s));
  EXPECT_FALSE(file.expiresSoon(now - 16s));
  EXPECT_TRUE(file.expiresSoon(now + 1s));
}

TEST(GatedDownloadFile, RangeRequests) {
  GatedDownloads::File file{"engines/a.tar",
                            "https://cdn.test/a",
                            std::chrono::sys_seconds(std::chrono::seconds(nowSeconds)),
                            "",
                            12,
                            std::nullopt};
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // With nothing to resume, at offset zero or below, the whole file is asked for and the tag is
  // dropped too, since If-Range means nothing without Range.
  EXPECT_EQ(GatedDownloads::rangeRequest(file, 0, "\"tag\"").headers, Headers{});
  EXPECT_EQ(GatedDownloads::rangeRequest(file, -5, "\"tag\"").headers, Headers{});
  // The range is open-ended: the 1024 bytes already held are bytes 0 to 1023, so the next one
  // wanted is 1024. Without a tag the range is sent unconditionally.
  EXPECT_EQ(GatedDownloads::rangeRequest(file, 1024, std::nullopt).headers,
            (Headers{{"Range", "bytes=1024-"}}));
  HttpRequest resumed = GatedDownloads::rangeRequest(file, 1024, "\"tag\"");
  // If-Range makes the server send the rest only while the tag still matches, and otherwise the
  // whole file, so pieces of two different versions aren't joined. The tag keeps its quotes, which
  // are part of its HTTP form.
  EXPECT_EQ(resumed.headers, (Headers{{"Range", "bytes=1024-"}, {"If-Range", "\"tag\""}}));
  EXPECT_EQ(resumed.url, "https://cdn.test/a");
  EXPECT_EQ(resumed.method, HttpRequest::Method::get);
  EXPECT_EQ(resumed.timeout, 60s);
}

}  // namespace
}  // namespace ombrel
