// The device identity over a memory keychain: when it reads, makes and keeps the key, the
// latch after a refused read, serialised making; the request proof checked with OpenSSL; the
// device label's fall-backs through a made-up machine root; the version text.
#include "service/device_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <set>
#include <thread>
#include <tuple>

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
  // The pause comes inside the read, after the count, so several threads can be under way before
  // the first of them has its answer.
  KeychainRead copyMatching(const KeychainItemName& item) override {
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return inner.copyMatching(item);
  }
  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    ++writes;
    return inner.add(item, data);
  }
  // Updates aren't counted, so writes stands for adds alone.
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
  // Each call gives an identity with nothing in memory over the same store, which is how these
  // tests play a new run of the app.
  DeviceIdentity identity() { return DeviceIdentity(store_, DeviceKeyMaker::system()); }
  // Gives a record just where the read found one. Every other outcome comes out as nothing, so
  // nothing here doesn't prove that the keychain is empty.
  std::optional<DeviceKeyStore::Record> stored() const {
    DeviceKeyStore::Read read = store_.read();
    if (auto* found = std::get_if<DeviceKeyStore::Found>(&read)) return found->record;
    return std::nullopt;
  }
  // Counts reads at the keychain itself. Comparing the number before and after a call tells an
  // answer from memory from one that went to the store. stored() goes to the store too, so it has
  // to be called before the first count is taken.
  std::size_t copyCalls() const {
    std::size_t count = 0;
    for (const auto& call : keychain_->calls()) count += call.at("op") == "copyMatching";
    return count;
  }

  testing::TempDataRoot root_;
  std::shared_ptr<MemoryDeviceKeychain> keychain_ = std::make_shared<MemoryDeviceKeychain>();
  // Declared after keychain_, which it is built from, because members are made in the order they
  // are declared.
  DeviceKeyStore store_{keychain_, "app.test"};
};

TEST_F(DeviceIdentityTest, MakesAKeyOnlyWhenAskedAndKeepsItForTheRun) {
  DeviceIdentity device = identity();
  // Without create, an empty keychain is answered with none, which is a plain answer and not a
  // failure, and nothing is written.
  EXPECT_TRUE(device.key(false).isNone());
  EXPECT_EQ(keychain_->itemCount(), 0u);

  DeviceIdentity::KeyRead made = device.key(true);
  ASSERT_TRUE(made.key());
  std::optional<DeviceKeyStore::Record> record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->installID.size(), 36u);
  // Letters in the id, if it has any, must be capitals: a lower-case hex letter at any place fails
  // here.
  EXPECT_EQ(record->installID.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(record->keyKind, "software");
  auto events = loggedEvents("device", "device-key.made");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "software");

  const std::size_t reads = copyCalls();
  DeviceIdentity::KeyRead again = device.key(false);
  ASSERT_TRUE(again.key());
  EXPECT_EQ(again.key()->publicKey, made.key()->publicKey);
  // No further read was made, so the second answer came from memory.
  EXPECT_EQ(copyCalls(), reads);

  // A new run opens the stored key.
  DeviceIdentity nextRun = identity();
  DeviceIdentity::KeyRead opened = nextRun.key(false);
  ASSERT_TRUE(opened.key());
  EXPECT_EQ(opened.key()->publicKey, made.key()->publicKey);
}

// A record the identity can't use: written over where only its install id is there to keep
// (and kept), set aside before a new key takes its place, or left as it is for a newer copy.
struct UnusableCase {
  const char* name;
  std::string stored;
  // The SameID and NewID courses differ in whether the record's install id is carried over. It is
  // kept where the record reads and just its key is of no use. It is given up where the record as
  // a whole doesn't read, which includes a keyBlob that isn't Base64, even though the id can be
  // made out in that text.
  enum class Then { writtenOver, setAsideSameID, setAsideNewID, leftAsItIs } then;
  // How the log says what is wrong; empty where nothing is.
  std::string damage;
  // What the log's sentence says of the record set aside; empty where none is.
  std::string sentence = {};
};

// GoogleTest finds this by the argument's type and uses it to show the parameter. Without it a
// failure would print the struct's raw bytes.
void PrintTo(const UnusableCase& each, std::ostream* out) { *out << each.name; }

const std::string storedID = "11111111-2222-3333-4444-555555555555";

// A part given as nullopt is left out of the text altogether, which differs from an empty value.
// The parts are pasted in unescaped, so they mustn't hold quotes or backslashes.
std::string recordText(std::optional<std::string> kind, std::optional<std::string> blob) {
  std::string text = "{\"installID\":\"" + storedID + "\"";
  if (kind) text += ",\"keyKind\":\"" + *kind + "\"";
  if (blob) text += ",\"keyBlob\":\"" + *blob + "\"";
  return text + "}";
}

class AnUnusableRecord : public ::testing::TestWithParam<UnusableCase> {
 protected:
  // 2025-03-14 10:15:30 UTC, so the set-aside copy's name is known.
  static std::chrono::system_clock::time_point now() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'741'947'330));
  }

  testing::TempDataRoot root_;
  std::shared_ptr<MemoryDeviceKeychain> keychain_ = std::make_shared<MemoryDeviceKeychain>();
  DeviceKeyStore store_{keychain_, "app.test", &now};
  // The copy stays in the record's service under an account of its own, with the UTC time to the
  // second in its name. The fixed clock above is what makes that name known beforehand.
  const KeychainItemName aside_{"app.test.device", "v2.set-aside.20250314T101530Z"};
};

// Each record goes through the same steps. Asking without create must leave its bytes untouched;
// asking with create must then take the one course of the four that the case names. Both calls are
// made on the same identity, so the first mustn't spoil the second.
TEST_P(AnUnusableRecord, IsNeverLost) {
  const UnusableCase& each = GetParam();
  using Then = UnusableCase::Then;
  // Planted through the keychain and not through the store, because most of these texts aren't
  // records the store could be asked to write.
  ASSERT_EQ(keychain_->add(store_.item(), bytes(each.stored)), 0);
  // The identity's calls, after the one that put the record there.
  const auto calls = [this] {
    std::vector<MemoryDeviceKeychain::Call> all = keychain_->calls();
    // The first call is the test's own add, so it must stay the first thing done to this keychain.
    all.erase(all.begin());
    return all;
  };
  DeviceIdentity device(store_, DeviceKeyMaker::system());
  EXPECT_TRUE(device.key(false).isNone());
  EXPECT_EQ(keychain_->data(store_.item()), bytes(each.stored)) << "changed without create";

  const DeviceIdentity::KeyRead made = device.key(true);
  if (each.then == Then::leftAsItIs) {
    EXPECT_TRUE(made.isNone());
    // Asked a second time so that the count of log lines below can show a repeat, if there were
    // one.
    EXPECT_TRUE(device.key(true).isNone());
    EXPECT_EQ(keychain_->data(store_.item()), bytes(each.stored));
    EXPECT_EQ(keychain_->itemCount(), 1u);
    // Nothing but reads is allowed here, which rules out a write that put back the same bytes as
    // well as one that changed them.
    for (const auto& call : calls()) EXPECT_EQ(call.at("op"), "copyMatching");
    const auto told = loggedEvents("device", "device-key.unusable");
    ASSERT_EQ(told.size(), 1u) << "told once in the run";
    EXPECT_EQ(told[0]["damage"], each.damage);
    EXPECT_EQ(told[0]["service"], "app.test.device");
    EXPECT_EQ(told[0]["account"], "v2");
    EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());
    return;
  }
  ASSERT_TRUE(made.key());
  const DeviceKeyStore::Read read = store_.read();
  ASSERT_TRUE(std::holds_alternative<DeviceKeyStore::Found>(read));
  const DeviceKeyStore::Record& record = std::get<DeviceKeyStore::Found>(read).record;
  EXPECT_EQ(record.keyKind, "software");
  if (each.then == Then::setAsideNewID) {
    EXPECT_NE(record.installID, storedID);
    EXPECT_EQ(record.installID.size(), 36u);
  } else {
    EXPECT_EQ(record.installID, storedID);
  }
  const auto setAside = loggedEvents("device", "device-key.set-aside");
  if (each.then == Then::writtenOver) {
    EXPECT_EQ(keychain_->itemCount(), 1u);
    EXPECT_TRUE(setAside.empty());
    return;
  }
  // The copy must match byte for byte, damage included, since it is what is left of the old
  // record.
  EXPECT_EQ(keychain_->data(aside_), bytes(each.stored));
  EXPECT_EQ(keychain_->itemCount(), 2u);
  ASSERT_EQ(setAside.size(), 1u);
  EXPECT_EQ(setAside[0]["damage"], each.damage);
  EXPECT_EQ(setAside[0]["service"], "app.test.device");
  EXPECT_EQ(setAside[0]["account"], "v2");
  EXPECT_EQ(setAside[0]["setAsideAccount"], aside_.account);
  EXPECT_EQ(setAside[0]["lvl"], "error");
  // What was done by then, and nothing more: the key is told of once it is made.
  EXPECT_EQ(setAside[0]["reason"], "The device key's record " + each.sentence +
                                       ". The app keeps it as it was, as the item of account \"" +
                                       aside_.account + "\".");
  // The copy was kept before the new key went over the record.
  const std::vector<MemoryDeviceKeychain::Call> after = calls();
  // Takes any operation but a read as a write, so it doesn't matter whether the record is replaced
  // by an add or an update.
  const auto firstWriteOfTheRecord = std::find_if(after.begin(), after.end(), [](const auto& call) {
    return call.at("op") != "copyMatching" && call.at("account") == "v2";
  });
  const auto copyReadBack = std::find_if(after.begin(), after.end(), [&](const auto& call) {
    return call.at("op") == "copyMatching" && call.at("account") == aside_.account;
  });
  ASSERT_NE(firstWriteOfTheRecord, after.end());
  // This also covers a copy that wasn't read back: the search would then give end(), which isn't
  // less than the write's position, and the check would fail.
  EXPECT_LT(copyReadBack, firstWriteOfTheRecord);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
}

using Then = UnusableCase::Then;
// A record without a keyBlob has no key to lose, so it is written over. An unknown keyKind is
// decided on before the form of the keyBlob, which is why the tpm record with an object in that
// place is left alone and not set aside. CutShort keeps 30 characters: 14 up to the opening quote
// of the id and 16 of the id's 36, so the id can't be taken from it and a new one is made.
INSTANTIATE_TEST_SUITE_P(
    Records, AnUnusableRecord,
    ::testing::Values(
        UnusableCase{"InstallIDOnly", recordText(std::nullopt, std::nullopt), Then::writtenOver,
                     ""},
        UnusableCase{"KindWithoutBlob", recordText("software", std::nullopt), Then::writtenOver,
                     ""},
        UnusableCase{"EnclaveKeyOnAMachineWithoutOne",
                     recordText("enclave", Base64::encoded(std::vector<std::uint8_t>(40, 1))),
                     Then::setAsideSameID, "keyBlob doesn't open",
                     "holds a keyBlob that doesn't open as a key of its keyKind"},
        UnusableCase{"SoftwareBlobThatDoesntOpen",
                     recordText("software", Base64::encoded(std::vector<std::uint8_t>(32, 0xFF))),
                     Then::setAsideSameID, "keyBlob doesn't open",
                     "holds a keyBlob that doesn't open as a key of its keyKind"},
        UnusableCase{"BlobWithoutKind",
                     recordText(std::nullopt, Base64::encoded(std::vector<std::uint8_t>(32, 7))),
                     Then::setAsideSameID, "keyBlob without keyKind",
                     "holds a keyBlob but no keyKind"},
        UnusableCase{"KindOfANewerCopy",
                     recordText("tpm", Base64::encoded(std::vector<std::uint8_t>(48, 2))),
                     Then::leftAsItIs, "unknown keyKind \"tpm\""},
        UnusableCase{
            "KindOfANewerCopyWithAKeyOfAnotherForm",
            "{\"installID\":\"" + storedID + "\",\"keyKind\":\"tpm\",\"keyBlob\":{\"handle\":1}}",
            Then::leftAsItIs, "unknown keyKind \"tpm\""},
        // Kinds compare exactly.
        UnusableCase{"KindInAnotherCase",
                     recordText("Software", Base64::encoded(std::vector<std::uint8_t>(32, 7))),
                     Then::leftAsItIs, "unknown keyKind \"Software\""},
        UnusableCase{"CutShort", recordText("software", std::nullopt).substr(0, 30),
                     Then::setAsideNewID, "cut short", "is cut short"},
        UnusableCase{"Empty", "", Then::setAsideNewID, "empty", "is empty"},
        UnusableCase{"OnlyWhiteSpace", " \n", Then::setAsideNewID, "empty", "is empty"},
        UnusableCase{"NotJSON", "\x01\x02" + recordText("software", std::nullopt),
                     Then::setAsideNewID, "not JSON", "is not JSON"},
        UnusableCase{"JSONButNotARecord", "[1,2]", Then::setAsideNewID, "not a record",
                     "is JSON, but not a device key record"},
        UnusableCase{"BlobNotBase64", recordText("software", "****"), Then::setAsideNewID,
                     "keyBlob not base64", "holds a keyBlob that isn't Base64"}),
    [](const auto& each) { return std::string(each.param.name); });

// Answers the write of a set-aside copy (any account but the record's) as told.
class SetAsideKeychain final : public DeviceKeychain {
 public:
  // The ways a copy can go wrong: refused answers an error, lost answers success and stores
  // nothing, altered answers success and stores other bytes. The last two can't be told from the
  // status and show up when the copy is read back.
  enum class Copy { kept, refused, lost, altered };

  KeychainRead copyMatching(const KeychainItemName& item) override {
    return inner.copyMatching(item);
  }
  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    // Comes before the copy's setting is looked at, so the answers for the record and for its copy
    // can be set apart from each other.
    if (item.account == DeviceKeyStore::account && recordWrite) return *recordWrite;
    if (item.account == DeviceKeyStore::account || copy == Copy::kept) return inner.add(item, data);
    switch (copy) {
      case Copy::refused:
        return KeychainStatus::ioError;
      case Copy::altered:
        return inner.add(item, bytes("{}"));
      case Copy::lost:
      case Copy::kept:
        break;
    }
    // Reached for lost: success with nothing stored. The kept case has already returned above and
    // stands in the switch so that it names all the values.
    return KeychainStatus::success;
  }
  // The copy setting has no say here: an update of an account other than the record's goes
  // straight to the inner store.
  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    if (item.account == DeviceKeyStore::account && recordWrite) return *recordWrite;
    return inner.update(item, data);
  }
  std::string storeName() const override { return "set-aside"; }

  MemoryDeviceKeychain inner;
  Copy copy = Copy::kept;
  // What a write of the record itself answers, where not the store's own answer.
  std::optional<std::int32_t> recordWrite;
};

// Where the new key isn't stored once the copy is kept, the log says the copy was kept and then
// that the key wasn't stored, and nothing of a key made.
TEST(DeviceIdentitySetAside, AKeyNotStoredAfterTheCopyIsToldAfterIt) {
  testing::TempDataRoot root;
  auto keychain = std::make_shared<SetAsideKeychain>();
  const DeviceKeyStore store(keychain, "app.test");
  const std::string damaged = recordText("software", std::nullopt).substr(0, 30);
  // Planted through inner, past the made-up answers, so the record is there whatever the settings
  // say.
  ASSERT_EQ(keychain->inner.add(store.item(), bytes(damaged)), 0);
  // From here on an add or update of the record is refused, while the copy under its own account
  // still goes through.
  keychain->recordWrite = -34018;

  DeviceIdentity device(store, DeviceKeyMaker::system());
  EXPECT_TRUE(device.key(true).isUnavailable());
  std::vector<std::string> told;
  for (const auto& line : loggedEvents("device")) told.push_back(line["event"]);
  // Compares the whole list of device events in their order, so an extra line such as
  // device-key.made would fail it too.
  EXPECT_EQ(told, (std::vector<std::string>{"device-key.set-aside", "device-key.not-stored"}));
  const auto setAside = loggedEvents("device", "device-key.set-aside");
  ASSERT_EQ(setAside.size(), 1u);
  const std::string reason = setAside[0]["reason"];
  // The sentence is logged before the outcome of the new key is known, so it mustn't speak of one.
  EXPECT_EQ(reason.find("key in its place"), std::string::npos) << reason;
  EXPECT_EQ(reason.find("new key"), std::string::npos) << reason;
}

// A new key's write that went unanswered may still land over the record: while the record still
// reads as it was, it is not set aside again in the run, nor is another key made.
TEST(DeviceIdentitySetAside, NothingMoreIsSetAsideAfterAnUnansweredWrite) {
  testing::TempDataRoot root;
  auto keychain = std::make_shared<SetAsideKeychain>();
  const DeviceKeyStore store(keychain, "app.test");
  const std::string damaged = recordText("software", std::nullopt).substr(0, 30);
  ASSERT_EQ(keychain->inner.add(store.item(), bytes(damaged)), 0);
  // Answers that the write's outcome isn't known. Nothing reaches the inner store, so the damaged
  // record stays readable there.
  keychain->recordWrite = KeychainStatus::unsettled;

  DeviceIdentity device(store, DeviceKeyMaker::system());
  EXPECT_TRUE(device.key(true).isUnavailable());
  ASSERT_EQ(keychain->inner.itemCount(), 2u) << "the record and its copy";
  ASSERT_EQ(loggedEvents("device", "device-key.set-aside").size(), 1u);

  // The store takes writes again from here, yet the identity must go on holding back, because it
  // remembers the unanswered write.
  keychain->recordWrite.reset();
  EXPECT_TRUE(device.key(true).isUnavailable());
  // renewKey() is bound by the same memory as key(true) and is no way around it.
  EXPECT_TRUE(device.renewKey().isUnavailable());
  EXPECT_EQ(keychain->inner.itemCount(), 2u) << "the record was set aside again";
  EXPECT_EQ(loggedEvents("device", "device-key.set-aside").size(), 1u);
  EXPECT_EQ(keychain->inner.data(store.item()), bytes(damaged));
  EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());
}

// No key is made over a record whose copy isn't known to be kept; once the copy is kept, it is.
TEST(DeviceIdentitySetAside, ACopyThatIsntKeptHoldsTheNewKeyBack) {
  using Copy = SetAsideKeychain::Copy;
  for (const auto& [name, copy] :
       std::vector<std::pair<const char*, Copy>>{{"refused", Copy::refused},
                                                 {"taken and lost", Copy::lost},
                                                 {"kept other than given", Copy::altered}}) {
    SCOPED_TRACE(name);
    // Each pass has its own data root, keychain and identity. The counts of one below hold only if
    // events from an earlier pass aren't seen.
    testing::TempDataRoot root;
    auto keychain = std::make_shared<SetAsideKeychain>();
    const DeviceKeyStore store(keychain, "app.test");
    const std::string damaged = recordText("software", std::nullopt).substr(0, 30);
    ASSERT_EQ(keychain->inner.add(store.item(), bytes(damaged)), 0);
    keychain->copy = copy;

    DeviceIdentity device(store, DeviceKeyMaker::system());
    EXPECT_TRUE(device.key(true).isUnavailable());
    EXPECT_EQ(keychain->inner.data(store.item()), bytes(damaged));
    std::vector<MemoryDeviceKeychain::Call> calls = keychain->inner.calls();
    calls.erase(calls.begin());
    for (const auto& call : calls) {
      // Reads of the record are expected, writes to it are not. Calls on other accounts are passed
      // over, because trying to write the copy is part of the course.
      if (call.at("account") == "v2") {
        EXPECT_EQ(call.at("op"), "copyMatching") << "the record was written";
      }
    }
    const auto notSetAside = loggedEvents("device", "device-key.not-set-aside");
    EXPECT_EQ(notSetAside.size(), 1u);
    for (const auto& line : notSetAside) {
      EXPECT_EQ(line["damage"], "cut short");
      EXPECT_EQ(line["account"], "v2");
    }
    EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());

    // The next ask, with the store mended, keeps the copy and makes the key.
    keychain->copy = Copy::kept;
    // The same identity is asked again, which shows that a failed copy doesn't latch, unlike a
    // refused read of the record or an unanswered write of it.
    EXPECT_TRUE(device.key(true).key());
    EXPECT_EQ(loggedEvents("device", "device-key.set-aside").size(), 1u);
    EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
  }
}

TEST_F(DeviceIdentityTest, ARefusedReadLatchesForTheRun) {
  // Makes the keychain answer reads with this status, so the identity can't tell whether a key is
  // there.
  keychain_->setCopyStatus(-25308);
  DeviceIdentity device = identity();
  // Even with create no key is made: a record that can't be read may still hold a good one.
  EXPECT_TRUE(device.key(true).isUnavailable());
  const std::size_t reads = copyCalls();
  EXPECT_TRUE(device.key(false).isUnavailable());
  EXPECT_TRUE(device.key(true).isUnavailable());
  EXPECT_EQ(copyCalls(), reads);
  auto events = loggedEvents("device", "device-key.unreadable");
  // Three calls give one line, since the two later ones don't get as far as the keychain.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], -25308);
  EXPECT_EQ(events[0]["lvl"], "error");
}

TEST_F(DeviceIdentityTest, RenewKeyReplacesTheKeyUnderTheSameInstallID) {
  DeviceIdentity device = identity();
  const DeviceIdentity::KeyRead first = device.key(true);
  ASSERT_TRUE(first.key());
  const std::optional<DeviceKeyStore::Record> before = stored();
  ASSERT_TRUE(before);

  const DeviceIdentity::KeyRead renewed = device.renewKey();
  ASSERT_TRUE(renewed.key());
  EXPECT_NE(renewed.key()->publicKey, first.key()->publicKey);
  const std::optional<DeviceKeyStore::Record> after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->installID, before->installID);
  EXPECT_EQ(after->keyKind, "software");
  EXPECT_NE(after->keyBlob, before->keyBlob);
  EXPECT_EQ(keychain_->itemCount(), 1u) << "a working key is written over, not set aside";
  // One line for the first key and one for its replacement.
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 2u);

  // The cached key is the new one, answered without the keychain; a new run opens it too.
  const std::size_t reads = copyCalls();
  const DeviceIdentity::KeyRead cached = device.key(false);
  ASSERT_TRUE(cached.key());
  EXPECT_EQ(cached.key()->publicKey, renewed.key()->publicKey);
  EXPECT_EQ(copyCalls(), reads);
  // A fresh identity has no key in memory, so this answer has to come from the stored record.
  const DeviceIdentity::KeyRead nextRun = identity().key(false);
  ASSERT_TRUE(nextRun.key());
  EXPECT_EQ(nextRun.key()->publicKey, renewed.key()->publicKey);
}

TEST_F(DeviceIdentityTest, RenewKeyWithoutARecordMakesOneWithANewInstallID) {
  DeviceIdentity device = identity();
  const DeviceIdentity::KeyRead renewed = device.renewKey();
  ASSERT_TRUE(renewed.key());
  const std::optional<DeviceKeyStore::Record> record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->installID.size(), 36u);
  EXPECT_EQ(record->installID.find_first_of("abcdef"), std::string::npos);
  // An install id only: the id is kept.
  auto keychain = std::make_shared<MemoryDeviceKeychain>();
  const DeviceKeyStore store(keychain, "app.test");
  // With a record that holds an id and no key, the key is new but the id has to survive.
  ASSERT_EQ(keychain->add(store.item(), bytes(recordText(std::nullopt, std::nullopt))), 0);
  DeviceIdentity other(store, DeviceKeyMaker::system());
  ASSERT_TRUE(other.renewKey().key());
  const DeviceKeyStore::Read read = store.read();
  ASSERT_TRUE(std::holds_alternative<DeviceKeyStore::Found>(read));
  EXPECT_EQ(std::get<DeviceKeyStore::Found>(read).record.installID, storedID);
}

// A refused read answers unavailable and latches nothing: the key in memory stays the run's,
// and the next call reads the keychain again. Once a read of key() latched, renewKey() asks
// nothing.
TEST_F(DeviceIdentityTest, RenewKeyOverARefusedReadChangesNothing) {
  DeviceIdentity device = identity();
  const DeviceIdentity::KeyRead first = device.key(true);
  ASSERT_TRUE(first.key());
  const std::optional<std::vector<std::uint8_t>> record = keychain_->data(store_.item());

  keychain_->setCopyStatus(-25308);
  EXPECT_TRUE(device.renewKey().isUnavailable());
  // The unreadable line belongs to a read that latches, and this one mustn't.
  EXPECT_TRUE(loggedEvents("device", "device-key.unreadable").empty());
  // The keychain still refuses reads at this point, so the key can come from memory alone.
  const DeviceIdentity::KeyRead kept = device.key(false);
  ASSERT_TRUE(kept.key());
  EXPECT_EQ(kept.key()->publicKey, first.key()->publicKey);
  EXPECT_EQ(keychain_->data(store_.item()), record);

  // Taking the made-up status away lets reads through to the real contents again.
  keychain_->setCopyStatus(std::nullopt);
  const std::size_t reads = copyCalls();
  ASSERT_TRUE(device.renewKey().key());
  EXPECT_GT(copyCalls(), reads) << "the keychain wasn't read again";

  // An identity of its own, with no key in memory: key(false) has to read, is refused and latches.
  DeviceIdentity latched = identity();
  keychain_->setCopyStatus(-25308);
  EXPECT_TRUE(latched.key(false).isUnavailable());
  const std::size_t latchedReads = copyCalls();
  EXPECT_TRUE(latched.renewKey().isUnavailable());
  EXPECT_EQ(copyCalls(), latchedReads);
}

// The new key's write refused: nothing is cached, so the next read finds the stored key again.
TEST_F(DeviceIdentityTest, RenewKeyWhoseWriteIsRefusedLeavesTheStoredKey) {
  DeviceIdentity device = identity();
  const DeviceIdentity::KeyRead first = device.key(true);
  ASSERT_TRUE(first.key());
  // Reads still work and writes are refused, so renewKey() gets as far as storing its new key and
  // fails there.
  keychain_->setWriteStatus(-34018);
  EXPECT_TRUE(device.renewKey().isUnavailable());
  EXPECT_EQ(loggedEvents("device", "device-key.not-stored").size(), 1u);
  keychain_->setWriteStatus(std::nullopt);
  const std::size_t reads = copyCalls();
  const DeviceIdentity::KeyRead again = device.key(false);
  ASSERT_TRUE(again.key());
  EXPECT_EQ(again.key()->publicKey, first.key()->publicKey);
  // A failed renewal drops the key held in memory as well, so the read that follows goes to the
  // store and finds the first key, which the refused write left in place.
  EXPECT_GT(copyCalls(), reads) << "the dropped key was still cached";
}

// A record this copy can't use is kept as key(true) keeps it; one of a newer copy's kind stays.
TEST(DeviceIdentityRenewKey, KeepsARecordItCantUse) {
  // The two flags say whether the record is set aside and whether its install id is carried over.
  // The second is looked at just for records that were set aside, so its value in the last row has
  // no effect.
  for (const auto& [name, text, setAside, sameID] :
       std::vector<std::tuple<const char*, std::string, bool, bool>>{
           {"cut short", recordText("software", std::nullopt).substr(0, 30), true, false},
           {"a blob that doesn't open",
            recordText("software", Base64::encoded(std::vector<std::uint8_t>(32, 0xFF))), true,
            true},
           {"a newer copy's kind",
            recordText("tpm", Base64::encoded(std::vector<std::uint8_t>(48, 2))), false, true}}) {
    SCOPED_TRACE(name);
    testing::TempDataRoot root;
    auto keychain = std::make_shared<MemoryDeviceKeychain>();
    const DeviceKeyStore store(keychain, "app.test");
    ASSERT_EQ(keychain->add(store.item(), bytes(text)), 0);
    DeviceIdentity device(store, DeviceKeyMaker::system());
    const DeviceIdentity::KeyRead renewed = device.renewKey();
    EXPECT_EQ(loggedEvents("device", "device-key.set-aside").size(), setAside ? 1u : 0u);
    if (!setAside) {
      EXPECT_TRUE(renewed.isNone());
      EXPECT_EQ(keychain->data(store.item()), bytes(text));
      EXPECT_EQ(keychain->itemCount(), 1u);
      EXPECT_EQ(loggedEvents("device", "device-key.unusable").size(), 1u);
      // Nothing was made for this record, so the checks on a new key don't apply.
      continue;
    }
    ASSERT_TRUE(renewed.key());
    EXPECT_EQ(keychain->itemCount(), 2u);
    const DeviceKeyStore::Read read = store.read();
    ASSERT_TRUE(std::holds_alternative<DeviceKeyStore::Found>(read));
    EXPECT_EQ(std::get<DeviceKeyStore::Found>(read).record.installID == storedID, sameID);
  }
}

TEST_F(DeviceIdentityTest, AKeyThatCantBeStoredIsDroppedAndTriedAgain) {
  keychain_->setWriteStatus(-34018);
  DeviceIdentity device = identity();
  EXPECT_TRUE(device.key(true).isUnavailable());
  auto events = loggedEvents("device", "device-key.not-stored");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], -34018);
  // The key that couldn't be stored isn't handed out from memory. The answer is none and not
  // unavailable, because the keychain does read and holds nothing.
  EXPECT_TRUE(device.key(false).isNone());
  keychain_->setWriteStatus(std::nullopt);
  // A refused write is known not to have landed, so another key may be made in the same run. An
  // unanswered one doesn't allow that.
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
  // Adds are counted by themselves, because the second ask may read the keychain but mustn't write
  // to it.
  const auto adds = [this] {
    std::size_t count = 0;
    for (const auto& call : keychain_->calls()) count += call.at("op") == "add";
    return count;
  };
  const std::size_t added = adds();

  keychain_->setWriteStatus(std::nullopt);
  // The store would take a write now, so what holds the second key back is the identity's own
  // memory of the first.
  EXPECT_TRUE(device.key(true).isUnavailable());
  EXPECT_EQ(adds(), added) << "a second key was written";
  EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());

  // The first write lands.
  DeviceKeyMaker::Made landed = DeviceKeyMaker::system().make();
  // Plays the late landing by writing a full record through the store. The key is another than the
  // one the identity made, which is enough to show that whatever a read finds is taken.
  ASSERT_EQ(store_.write({"0F8C2A44-1E9B-4C57-9D0E-6A1B2C3D4E5F", landed.kind, landed.blob}), 0);
  DeviceIdentity::KeyRead found = device.key(true);
  ASSERT_TRUE(found.key());
  EXPECT_EQ(found.key()->publicKey, landed.key.publicKey);
  // The key was found and not made by this call, so no line tells of one.
  EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());
}

TEST(DeviceIdentityRace, FirstCallsFromManyThreadsMakeOneKey) {
  testing::TempDataRoot root;
  auto keychain = std::make_shared<CountingKeychain>();
  // Slow reads widen the window in which unserialised calls would each make a key.
  keychain->delayMs = 20;
  DeviceIdentity device(DeviceKeyStore(keychain, "app.test"), DeviceKeyMaker::system());
  // One slot for each thread. The vector isn't resized while they run, so they can write to their
  // own elements without a lock, and join() comes before the slots are read.
  std::vector<std::vector<std::uint8_t>> keys(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The index is captured by value, because the loop changes its own while the thread runs.
    threads.emplace_back([&, i] {
      DeviceIdentity::KeyRead read = device.key(true);
      if (read.key()) keys[i] = read.key()->publicKey;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // A thread that got no key leaves its slot empty, which would count as a second value. The next
  // line rules out that all of them are empty.
  EXPECT_EQ(std::set(keys.begin(), keys.end()).size(), 1u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keychain->writes.load(), 1);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
}

TEST(RequestProof, MessageBytes) {
  const std::vector<std::uint8_t> body = bytes("{\"nonce\":\"n\"}");
  // The method comes out in capitals, while the target is signed as given, with its query and
  // closing slash. The time may be negative. The body goes in as the hex of its digest, and no
  // line feed follows it.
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
    // A signature of 64 bytes makes 86 characters in unpadded Base64 for URLs; the usual form
    // would have 88 with its two =.
    EXPECT_EQ(signature.size(), 86u);
    EXPECT_EQ(signature.find_first_of("+/="), std::string::npos);
    std::optional<std::vector<std::uint8_t>> raw = Base64URL::decode(signature);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(testing::verifiesP256(made.key.publicKey,
                                      proofMessage("POST", "/v1/downloads", time, body), *raw));
    // The same signature over another path must fail, which shows that the path is covered by it.
    EXPECT_FALSE(testing::verifiesP256(made.key.publicKey,
                                       proofMessage("POST", "/v1/vote", time, body), *raw));
  }
  // The return after the throw isn't reached. It gives the lambda its return type, which would
  // otherwise be void and not fit a signer that returns bytes.
  DeviceKey failing{made.key.publicKey, "software", [](std::span<const std::uint8_t>) {
                      throw DeviceKeyError("refused");
                      return std::vector<std::uint8_t>();
                    }};
  // The signer's error has to come out to the caller, not turn into a header without a good
  // signature.
  EXPECT_THROW(requestProof("POST", "/v1/vote", 0, body, failing), DeviceKeyError);
  EXPECT_EQ(proofHeaderName(), "X-Ombrel-Proof");
}

class DeviceLabelTest : public ::testing::Test {
 protected:
  void plant(const char* path, std::string_view content) {
    // relative_path() takes off the leading slash. Joined as an absolute path, /sys/... would
    // replace the temporary root and the test would write to the machine's own tree.
    const fs::path file = root_.path() / fs::path(path).relative_path();
    fs::create_directories(file.parent_path());
    testing::writeFile(file, content);
  }
  DeviceLabel::Sources sources(std::optional<std::string> machine) const {
    // The function holds its own copy of the machine name, so it doesn't depend on the argument
    // still being there when it is called.
    return {.root = root_.path(), .machine = [machine] { return machine; }};
  }
  testing::TempDir root_;
};

// The sources are planted from the least preferred to the most, so each new file has to win over
// the ones already there: product_name before the device tree's model, then product_family, the
// machine name and last the fixed word.
TEST_F(DeviceLabelTest, FallsBackFromTheProductToTheFamilyToTheMachineToTheWord) {
  EXPECT_EQ(DeviceLabel::current(sources(std::nullopt)), DeviceLabel::fallback());
  EXPECT_FALSE(DeviceLabel::fallback().empty());
  EXPECT_EQ(DeviceLabel::current(sources("aarch64")), "aarch64");
  plant("/sys/class/dmi/id/product_family", "ThinkPad X1\n");
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "ThinkPad X1");
  // The name has 22 characters, and the length of 24 brings in both zero bytes, as a device tree's
  // text ends in zero. They mustn't show in the label.
  plant("/proc/device-tree/model", std::string("Raspberry Pi 5 Model B\0\0", 24));
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "Raspberry Pi 5 Model B");
  plant("/sys/class/dmi/id/product_name", "  20XW0055GE\n");
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "20XW0055GE");
  // A name that cleans down to nothing doesn't count.
  plant("/sys/class/dmi/id/product_name", std::string("\0junk", 5));
  EXPECT_EQ(DeviceLabel::current(sources("x86_64")), "Raspberry Pi 5 Model B");
}

// The text ends at the first zero byte, and what is left is trimmed. A control character inside
// becomes one space, so a carriage return and line feed give two. A byte that isn't UTF-8 becomes
// the replacement character, written here as its three bytes. Where nothing remains the answer is
// nullopt and not an empty string.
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
  // A missing value leaves its place empty and the brackets stay, so with no dictionary at all the
  // text is a space and an empty pair.
  EXPECT_EQ(appVersionText(std::nullopt), " ()");
  EXPECT_EQ(appVersionText(InfoDictionary{{"CFBundleShortVersionString", "1.2"}}), "1.2 ()");
  EXPECT_EQ(appVersionText(
                InfoDictionary{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "345"}}),
            "1.2 (345)");
  const std::string live = appVersionText(mainBundleInfo());
  EXPECT_TRUE(live.ends_with(")")) << live;
  // The running test program has to supply a version or a build of its own, or this would be the
  // bare form above.
  EXPECT_NE(live, " ()");
}

}  // namespace
}  // namespace ombrel
