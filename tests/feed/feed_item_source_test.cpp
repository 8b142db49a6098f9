// Where a gated feed item comes from: the download service's manifest for the item's one path,
// asked only when the download starts; the service's failures reach the update phase as they are.
#include <gtest/gtest.h>

#include "feed/feed_scheduler.h"
#include "service/gated_downloads.h"
#include "service/scripted_transport.h"
#include "support/data_root.h"
#include "support/signing_keys.h"

namespace ombrel {
namespace {

using testing::ScriptedTransport;
using testing::TestSigningKey;

constexpr std::int64_t nowSeconds = 1'800'000'000;
const std::chrono::system_clock::time_point now{std::chrono::seconds(nowSeconds)};
// Sixty-four hex digits, the length of a SHA-256 digest. The signed manifest and the item both use
// it, so the two agree.
const std::string digest(64, 'a');

class FeedItemSource : public ::testing::Test {
 public:
  FeedItemSource() { device_->key(true); }

  // Signs a manifest that gives the same digest and a size of 12 for each path. The kid of 3 must
  // be the id under which ring_ holds server_'s public key, and the expiry lies 600 seconds after
  // the fixed clock, so the token is current in these tests.
  std::string manifestToken(const std::vector<std::string>& paths) const {
    nlohmann::json payload{{"typ", "feed"}, {"v", 1}, {"kid", 3}, {"exp", nowSeconds + 600}};
    payload["files"] = nlohmann::json::array();
    for (const std::string& path : paths) {
      payload["files"].push_back({{"path", path}, {"sha256", digest}, {"size", 12}});
    }
    return server_.token("feed1", "ombrel-feed-v1", payload.dump());
  }
  // Sets up a 200 answer in two parts built from one path list: the signed manifest with digests
  // and sizes, and the plain file list with the addresses. An empty list gives a validly signed
  // manifest with no files.
  void answerWith(const std::vector<std::string>& paths) {
    nlohmann::json files = nlohmann::json::array();
    for (const std::string& path : paths) {
      files.push_back({{"path", path}, {"url", "https://cdn.test/" + path + "?sig=1"},
                       {"expires", nowSeconds + 300}});
    }
    transport_->answer(200, nlohmann::json{{"manifest", manifestToken(paths)}, {"files", files}}.dump());
  }
  // The item repeats the digest and size that manifestToken signs. The ring callback holds a
  // pointer to the fixture, so the gate must be called while the fixture is alive.
  FeedDownloader::Gate gateOf(const std::string& path) const {
    ServiceClient client(
        "https://service.test", transport_, "Ombrel/1 (1)", [] { return std::int64_t{0}; }, {},
        [] { return now; }, [] { return std::string("nonce"); });
    auto downloads = std::make_shared<const GatedDownloads>(
        std::move(client), [this] { return ring_; }, device_);
    FeedItem item;
    item.path = path;
    item.sha256 = digest;
    item.size = 12;
    return FeedScheduler::itemSource(downloads, item, [] { return now; });
  }

  testing::TempDataRoot root_;
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  std::shared_ptr<DeviceIdentity> device_ = std::make_shared<DeviceIdentity>(
      DeviceKeyStore(std::make_shared<MemoryDeviceKeychain>(), "app.test"),
      DeviceKeyMaker::system());
  TestSigningKey server_;
  KeyRing ring_{{{3, server_.publicKey()}},
                KeyRing::Statuses{{3, KidStatus::active}},
                KeyRing::kidRange};
};

TEST_F(FeedItemSource, TheManifestOfTheItemsPathGivesItsAddressWhenTheDownloadStarts) {
  const FeedDownloader::Gate gate = gateOf("engines/ombrel-9.1.tar.xz");
  // Making the gate asks nothing: an item already on disk never reaches the service.
  EXPECT_TRUE(transport_->requests.empty());
  answerWith({"engines/ombrel-9.1.tar.xz"});
  const GatedDownloads::File file = gate();
  EXPECT_EQ(file.path, "engines/ombrel-9.1.tar.xz");
  EXPECT_EQ(file.url, "https://cdn.test/engines/ombrel-9.1.tar.xz?sig=1");
  EXPECT_EQ(file.sha256, digest);
  EXPECT_EQ(file.size, 12);
  EXPECT_TRUE(file.receipt.has_value());
  ASSERT_EQ(transport_->requests.size(), 1u);
  EXPECT_EQ(transport_->body(0)["files"], nlohmann::json({"engines/ombrel-9.1.tar.xz"}));
}

TEST_F(FeedItemSource, TheServicesFailuresPassUnchanged) {
  struct Case {
    const char* name;
    std::function<void(FeedItemSource&)> answer;
    GatedDownloads::Failure expected;
  };
  // In the first case the status is 200 and the manifest is signed, yet the missing file still
  // ends in a failure that carries the 200. In the second the text comes from the body's error
  // field.
  const std::vector<Case> cases = {
      {"an answer without the item's file",
       [](FeedItemSource& test) { test.answerWith({}); },
       GatedDownloads::Failure::unexpected(200)},
      {"a refusal",
       [](FeedItemSource& test) {
         test.transport_->answer(403, R"({"error":"Downloads are paused."})");
       },
       GatedDownloads::Failure::refused("Downloads are paused.")},
  };
  for (const Case& c : cases) {
    c.answer(*this);
    // A case's answer is set before its own gate is made and called. An exception of another type
    // leaves this block and fails the test.
    try {
      gateOf("engines/ombrel-9.1.tar.xz")();
      ADD_FAILURE() << c.name << " gave a file";
    } catch (const GatedDownloads::Failure& failure) {
      EXPECT_EQ(failure, c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace ombrel
