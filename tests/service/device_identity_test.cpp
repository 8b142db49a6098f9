// The device identity over a memory keychain: when it reads, makes and keeps the key, the
// latch after a refused read, serialised making; the request proof checked with OpenSSL; the
// device label's fall-backs through a made-up machine root; the version text.
#include "service/device_identity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/base64.h"
#include "service/device_label.h"
#include "service/request_proof.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/p256_check.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::loggedEvents;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A keychain that counts its calls and can hold each one back, for the race test.
class CountingKeychain final : public DeviceKeychain {
 public:
  KeychainRead copyMatching(const KeychainItemName& item) override {
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return inner.copyMatching(item);
  }
  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    ++writes;
    return inner.add(item, data);
  }
  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    return inner.update(item, data);
  }
  std::string storeName() const override { return "counting"; }

  MemoryDeviceKeychain inner;
  std::atomic<int> reads{0};
  std::atomic<int> writes{0};
  int delayMs = 0;
};

class DeviceIdentityTest : public ::testing::Test {
 protected:
  DeviceIdentity identity() { return DeviceIdentity(store_, DeviceKeyMaker::system()); }
  std::optional<DeviceKeyStore::Record> stored() const {
    DeviceKeyStore::Read read = store_.read();
    if (auto* found = std::get_if<DeviceKeyStore::Found>(&read)) return found->record;
    return std::nullopt;
  }
  std::size_t copyCalls() const {
    std::size_t count = 0;
    for (const auto& call : keychain_->calls()) count += call.at("op") == "copyMatching";
    return count;
  }

  testing::TempDataRoot root_;
  std::shared_ptr<MemoryDeviceKeychain> keychain_ = std::make_shared<MemoryDeviceKeychain>();
  DeviceKeyStore store_{keychain_, "app.test"};
};

TEST_F(DeviceIdentityTest, MakesAKeyOnlyWhenAskedAndKeepsItForTheRun) {
  DeviceIdentity device = identity();
  EXPECT_TRUE(device.key(false).isNone());
  EXPECT_EQ(keychain_->itemCount(), 0u);

  DeviceIdentity::KeyRead made = device.key(true);
  ASSERT_TRUE(made.key());
  std::optional<DeviceKeyStore::Record> record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->installID.size(), 36u);
  EXPECT_EQ(record->installID.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(record->keyKind, "software");
  auto events = loggedEvents("device", "device-key.made");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "software");

  const std::size_t reads = copyCalls();
  DeviceIdentity::KeyRead again = device.key(false);
  ASSERT_TRUE(again.key());
  EXPECT_EQ(again.key()->publicKey, made.key()->publicKey);
  EXPECT_EQ(copyCalls(), reads);

  // A new run opens the stored key.
  DeviceIdentity nextRun = identity();
  DeviceIdentity::KeyRead opened = nextRun.key(false);
  ASSERT_TRUE(opened.key());
  EXPECT_EQ(opened.key()->publicKey, made.key()->publicKey);
}

TEST_F(DeviceIdentityTest, AnUnusableRecordKeepsItsInstallID) {
  struct Case {
    const char* name;
    DeviceKeyStore::Record record;
  };
  const std::vector<Case> cases = {
      {"install id only", {"11111111-2222-3333-4444-555555555555", std::nullopt, std::nullopt}},
      {"enclave key on a machine without one",
       {"11111111-2222-3333-4444-555555555555", "enclave", std::vector<std::uint8_t>(40, 1)}},
      {"software blob that doesn't open",
       {"11111111-2222-3333-4444-555555555555", "software", std::vector<std::uint8_t>(5, 1)}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(store_.write(c.record), 0);
    DeviceIdentity device = identity();
    EXPECT_TRUE(device.key(false).isNone()) << c.name;
    ASSERT_TRUE(device.key(true).key()) << c.name;
    EXPECT_EQ(stored()->installID, c.record.installID) << c.name;
    EXPECT_EQ(stored()->keyKind, "software") << c.name;
  }
}

TEST_F(DeviceIdentityTest, ARefusedReadLatchesForTheRun) {
  keychain_->setCopyStatus(-25308);
  DeviceIdentity device = identity();
  EXPECT_TRUE(device.key(true).isUnavailable());
  const std::size_t reads = copyCalls();
  EXPECT_TRUE(device.key(false).isUnavailable());
  EXPECT_TRUE(device.key(true).isUnavailable());
  EXPECT_EQ(copyCalls(), reads);
  auto events = loggedEvents("device", "device-key.unreadable");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], -25308);
  EXPECT_EQ(events[0]["lvl"], "error");
}

TEST_F(DeviceIdentityTest, AKeyThatCantBeStoredIsDroppedAndTriedAgain) {
  keychain_->setWriteStatus(-34018);
  DeviceIdentity device = identity();
  EXPECT_TRUE(device.key(true).isUnavailable());
  auto events = loggedEvents("device", "device-key.not-stored");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], -34018);
  EXPECT_TRUE(device.key(false).isNone());
  keychain_->setWriteStatus(std::nullopt);
  EXPECT_TRUE(device.key(true).key());
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
}

// A write that went unanswered may still land: a second key made in the same run could be
// replaced by the first, so none is, while the first is taken once a read finds it.
TEST_F(DeviceIdentityTest, AKeyWhoseWriteWentUnansweredIsTheOnlyOneMadeInTheRun) {
  keychain_->setWriteStatus(KeychainStatus::unsettled);
  DeviceIdentity device = identity();
  EXPECT_TRUE(device.key(true).isUnavailable());
  auto events = loggedEvents("device", "device-key.not-stored");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], KeychainStatus::unsettled);
  const auto adds = [this] {
    std::size_t count = 0;
    for (const auto& call : keychain_->calls()) count += call.at("op") == "add";
    return count;
  };
  const std::size_t added = adds();

  keychain_->setWriteStatus(std::nullopt);
  EXPECT_TRUE(device.key(true).isUnavailable());
  EXPECT_EQ(adds(), added) << "a second key was written";
  EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());

  // The first write lands.
  DeviceKeyMaker::Made landed = DeviceKeyMaker::system().make();
  ASSERT_EQ(store_.write({"0F8C2A44-1E9B-4C57-9D0E-6A1B2C3D4E5F", landed.kind, landed.blob}), 0);
  DeviceIdentity::KeyRead found = device.key(true);
  ASSERT_TRUE(found.key());
  EXPECT_EQ(found.key()->publicKey, landed.key.publicKey);
  EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());
}

TEST(DeviceIdentityRace, FirstCallsFromManyThreadsMakeOneKey) {
  testing::TempDataRoot root;
  auto keychain = std::make_shared<CountingKeychain>();
  // Slow reads widen the window in which unserialised calls would each make a key.
  keychain->delayMs = 20;
  DeviceIdentity device(DeviceKeyStore(keychain, "app.test"), DeviceKeyMaker::system());
  std::vector<std::vector<std::uint8_t>> keys(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    threads.emplace_back([&, i] {
      DeviceIdentity::KeyRead read = device.key(true);
      if (read.key()) keys[i] = read.key()->publicKey;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::set(keys.begin(), keys.end()).size(), 1u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keychain->writes.load(), 1);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
}

TEST(RequestProof, MessageBytes) {
  const std::vector<std::uint8_t> body = bytes("{\"nonce\":\"n\"}");
  const std::vector<std::uint8_t> message = proofMessage("post", "/v1/vote?x=1/", -5, body);
  const std::string expected =
      "ombrel-proof-v1\nPOST\n/v1/vote?x=1/\n-5\n" + SHA256Digest::hex(SHA256Digest::of(body));
  EXPECT_EQ(std::string(message.begin(), message.end()), expected);
  EXPECT_EQ(proofMessage("POST", "/v1/vote?x=1/", -5, body), message);
  // The digest of no bytes.
  const std::vector<std::uint8_t> empty = proofMessage("GET", "/", 0, {});
  EXPECT_EQ(std::string(empty.begin(), empty.end()),
            "ombrel-proof-v1\nGET\n/\n0\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(RequestProof, HeaderValueVerifiesOverTheMessage) {
  DeviceKeyMaker::Made made = DeviceKeyMaker::system().make();
  const std::vector<std::uint8_t> body = bytes("{\"ep\":0}");
  for (std::int64_t time : {std::int64_t{0}, std::int64_t{1'767'225'600}}) {
    const std::string proof = requestProof("POST", "/v1/downloads", time, body, made.key);
    const std::string head = "v1;ts=" + std::to_string(time) + ";sig=";
    ASSERT_TRUE(proof.starts_with(head)) << proof;
    const std::string signature = proof.substr(head.size());
    EXPECT_EQ(signature.size(), 86u);
    EXPECT_EQ(signature.find_first_of("+/="), std::string::npos);
    std::optional<std::vector<std::uint8_t>> raw = Base64URL::decode(signature);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(testing::verifiesP256(made.key.publicKey,
                                      proofMessage("POST", "/v1/downloads", time, body), *raw));
    EXPECT_FALSE(testing::verifiesP256(made.key.publicKey,
                                       proofMessage("POST", "/v1/vote", time, body), *raw));
  }
  DeviceKey failing{made.key.publicKey, "software", [](std::span<const std::uint8_t>) {
                      throw DeviceKeyError("refused");
                      return std::vector<std::uint8_t>();
                    }};
  EXPECT_THROW(requestProof("POST", "/v1/vote", 0, body, failing), DeviceKeyError);
  EXPECT_EQ(proofHeaderName(), "X-Ombrel-Proof");
}

class DeviceLabelTest : public ::testing::Test {
 protected:
  void plant(const char* path, std::string_view content) {
    const fs::path file = root_.path() / fs::path(path).relative_path();
    fs::create_directories(file.parent_path());
    testing::writeFile(file, content);
  }
  DeviceLabel::Sources sources(std::optional<std::string> machine) const {
    return {.root = root_.path(), .machine = [machine] { return machine; }};
  }
  testing::TempDir root_;
};

TEST_F(DeviceLabelTest, FallsBackFromTheProductToTheFamilyToTheMachineToTheWord) {
  EXPECT_EQ(DeviceLabel::current(sources(std::nullopt)), DeviceLabel::fallback());
  EXPECT_FALSE(DeviceLabel::fallback().empty());
  EXPECT_EQ(DeviceLabel::current(sources("aarch64")), "aarch64");
  plant("/sys/class/dmi/id/product_family", "ThinkPad X1\n");
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "ThinkPad X1");
  plant("/proc/device-tree/model", std::string("Raspberry Pi 5 Model B\0\0", 24));
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "Raspberry Pi 5 Model B");
  plant("/sys/class/dmi/id/product_name", "  20XW0055GE\n");
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "20XW0055GE");
  // A name that cleans down to nothing doesn't count.
  plant("/sys/class/dmi/id/product_name", std::string("\0junk", 5));
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "Raspberry Pi 5 Model B");
}

TEST(DeviceLabel, CleanedGivesOneTrimmedLine) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {std::string("Mac\nmini\0\0\0", 11), "Mac mini"},
      {"\t Box \t", "Box"},
      {"Bad \xFF byte", "Bad \xEF\xBF\xBD byte"},
      {"a\r\nb", "a  b"},
      {std::string("\0name", 5), std::nullopt},
      {" \t ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceLabel::cleaned(bytes(c.in)), c.out) << c.in;
  }
}

TEST(AppVersionText, ShortVersionAndBuild) {
  EXPECT_EQ(appVersionText(std::nullopt), " ()");
  EXPECT_EQ(appVersionText(InfoDictionary{{"CFBundleShortVersionString", "1.2"}}), "1.2 ()");
  EXPECT_EQ(appVersionText(
                InfoDictionary{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "345"}}),
            "1.2 (345)");
  const std::string live = appVersionText(mainBundleInfo());
  EXPECT_TRUE(live.ends_with(")")) << live;
  EXPECT_NE(live, " ()");
}

}  // namespace
}  // namespace ombrel
