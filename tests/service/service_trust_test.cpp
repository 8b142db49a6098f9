// The service client, the trusted keys and the gated downloads together over a loopback HTTPS
// server: the key-epoch document fetched through the client, epochs that replies carry, and
// manifests checked with the ring those epochs leave.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/runtime_memo.h"
#include "service/gated_downloads.h"
#include "service/request_proof.h"
#include "service/service_client.h"
#include "service/trusted_keys.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/signing_keys.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::TestSigningKey;

// One fixed instant drives the client's clock, the check time of manifests and the expiry times,
// so a manifest's exp 600 seconds on still lies ahead whatever the real clock says.
constexpr std::int64_t nowSeconds = 1'800'000'000;

class ServiceTrustTest : public ::testing::Test {
 protected:
  ServiceTrustTest() : offline_("OMBREL_OFFLINE", std::nullopt) {
    RuntimeMemo::sharedHolder().set(nullptr);
    device_->key(true);
    server_.server().Get("/keys/epoch",
                         [this](const httplib::Request&, httplib::Response& response) {
                           // servedEpoch_ is read when a request arrives, so a test may change it
                           // after start-up. With the white space around it, the text can be
                           // adopted only if its ends are trimmed.
                           response.set_content(" " + servedEpoch_ + "\n", "text/plain");
                         });
    server_.server().Post(
        "/v1/downloads", [this](const httplib::Request& request, httplib::Response& response) {
          // Noted from the request, before the reply can bring an epoch, so this is the number the
          // client held when it sent.
          sentEpochNumbers_.push_back(nlohmann::json::parse(request.body).at("ep"));
          nlohmann::json reply = {{"manifest", servedManifest_},
                                  {"files",
                                   {{{"path", "engines/a.tar"},
                                     {"url", "https://cdn.test/a"},
                                     {"expires", nowSeconds + 300}}}}};
          if (!repliedEpoch_.empty()) reply["epoch"] = repliedEpoch_;
          response.set_content(reply.dump(), "application/json");
        });
  }

  // Epoch n, signed by the recovery key: server key 1 compromised, key 2 (serverB) added.
  std::string epoch(std::int64_t n) const {
    // Id 2 has to be under server as well as under add: the key alone would join the ring, but an
    // id the statuses leave out counts as retired.
    const std::string payload =
        R"({"typ":"epoch","v":1,"rk":1,"n":)" + std::to_string(n) +
        R"(,"iat":1800000000,"server":{"1":"compromised","2":"active"},"add":{"server":{"2":")" +
        testing::base64Standard(serverB_.publicKey()) + R"("}}})";
    return recovery_.token("ep1", "ombrel-epoch-v1", payload);
  }
  // Key and id are given separately, and the check looks the key up by the id, so the pair has to
  // match an entry of the ring: serverA_ with 1, serverB_ with 2.
  std::string manifest(const TestSigningKey& key, std::int64_t kid) const {
    nlohmann::json payload{
        {"typ", "feed"},
        {"v", 1},
        {"kid", kid},
        {"exp", nowSeconds + 600},
        {"files", {{{"path", "engines/a.tar"}, {"sha256", std::string(64, 'a')}, {"size", 10}}}}};
    return key.token("feed1", "ombrel-feed-v1", payload.dump());
  }

  // serverB_ is not built in, so a manifest it signs can pass only after an epoch has added its
  // key.
  TrustedKeys::Keys keys() const {
    TrustedKeys::Keys k;
    k.server = {{1, serverA_.publicKey()}};
    k.recovery = {{1, recovery_.publicKey()}};
    k.release = [] { return KeyRingKeys{}; };
    k.epochAddress = server_.url("/keys/epoch");
    return k;
  }

  testing::ScopedEnv offline_;
  testing::TempDataRoot root_;
  testing::LoopbackHttpsServer server_;
  TestSigningKey serverA_, serverB_, recovery_;
  std::string servedEpoch_;
  std::string servedManifest_;
  std::string repliedEpoch_;
  std::vector<std::int64_t> sentEpochNumbers_;

  std::shared_ptr<MemoryDeviceKeychain> keychain_ = std::make_shared<MemoryDeviceKeychain>();
  std::shared_ptr<DeviceIdentity> device_ = std::make_shared<DeviceIdentity>(
      DeviceKeyStore(keychain_, "app.test"), DeviceKeyMaker::system());
  std::shared_ptr<ServiceClient> client_;
  std::unique_ptr<TrustedKeys> trust_;

  // The start-up order: the client, then the trusted keys that fetch through it, then the
  // client's epoch hooks pointed at them.
  void assemble() {
    auto transport = std::make_shared<URLSessionTransport>(server_.client({"127.0.0.1"}));
    // The hooks test trust_ on each call because the client is made before it; until then the
    // client reports epoch 0 and drops any epoch a reply carries.
    client_ = std::make_shared<ServiceClient>(
        server_.url(""), transport, "Ombrel/1 (1)",
        [this] { return trust_ ? trust_->adoptedEpochNumber() : 0; },
        [this](const std::string& text) {
          if (trust_) trust_->adopt(text);
        },
        [] { return std::chrono::system_clock::time_point(std::chrono::seconds(nowSeconds)); },
        &ServiceClient::randomNonce);
    // The fetch function holds its own share of the client, while the client reaches trust_ only
    // through this fixture, so the two do not keep each other alive in a circle.
    trust_ = std::make_unique<TrustedKeys>(
        keys(), std::make_shared<FileEpochRecordStore>(root_ / "epoch.json", root_ / "mirror.json"),
        [client = client_](const std::string& address) { return client->fetchText(address); });
  }

  // The ring is passed as a function, not a value, so an epoch adopted from a reply already counts
  // when that same reply's manifest is checked.
  GatedDownloads gate() const {
    return GatedDownloads(
        *client_, [this] { return trust_->ring(KeyFamily::server); }, device_);
  }
  std::size_t manifestFiles() const {
    return gate()
        .manifest({"engines/a.tar"},
                  std::chrono::system_clock::time_point(std::chrono::seconds(nowSeconds)))
        .size();
  }
};

TEST_F(ServiceTrustTest, AFetchedEpochRetiresAServerKeyForManifests) {
  assemble();
  servedManifest_ = manifest(serverA_, 1);
  EXPECT_EQ(manifestFiles(), 1u);

  servedEpoch_ = epoch(2);
  trust_->refreshEpoch();
  EXPECT_EQ(trust_->adoptedEpochNumber(), 2);

  // Key 1 is compromised now; key 2, which the epoch added, signs.
  try {
    gate().manifest({"engines/a.tar"},
                    std::chrono::system_clock::time_point(std::chrono::seconds(nowSeconds)));
    ADD_FAILURE() << "a manifest of a compromised key was accepted";
  } catch (const GatedDownloads::Failure& failure) {
    // The server did answer 200; the refusal comes from checking the manifest. Comparing the
    // failure keeps an unrelated one, such as a failed request, from passing the test.
    EXPECT_EQ(failure, GatedDownloads::Failure::unexpected(200));
  }
  servedManifest_ = manifest(serverB_, 2);
  EXPECT_EQ(manifestFiles(), 1u);
}

TEST_F(ServiceTrustTest, AnEpochInAReplyIsAdoptedAndSentFromThenOn) {
  assemble();
  servedManifest_ = manifest(serverA_, 1);
  repliedEpoch_ = epoch(3);
  // The reply's epoch is adopted before the manifest is checked, so key 1 is already out.
  EXPECT_THROW(manifestFiles(), GatedDownloads::Failure);
  EXPECT_EQ(trust_->adoptedEpochNumber(), 3);
  repliedEpoch_.clear();
  servedManifest_ = manifest(serverB_, 2);
  EXPECT_EQ(manifestFiles(), 1u);
  // The first request went out before anything was adopted, hence 0. Its manifest was refused, yet
  // epoch 3 stayed adopted, so the second request sends 3 although its reply carries no epoch.
  EXPECT_EQ(sentEpochNumbers_, (std::vector<std::int64_t>{0, 3}));
}

}  // namespace
}  // namespace ombrel
