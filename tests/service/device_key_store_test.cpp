// The keychain record of the device key, the memory keychain the tests use, the file store
// that stands in where no Secret Service runs, and the Secret Service itself on a private bus.
#include "service/device_key_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "base/base64.h"
#include "base/data_folders.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "platform/keychain.h"
#include "platform/secret_service.h"
#include "service/device_identity.h"
#include "service/device_keychain_choice.h"
#include "support/bus_relay.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/child_wait.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/name_states.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Record = DeviceKeyStore::Record;
using testing::loggedEvents;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

const KeychainItemName testDeviceItem{"app.test.device", "v2"};

// The bus says it has no Secret Service.
std::shared_ptr<DeviceKeychain> noSecretService() { return nullptr; }

// Long past every wait of these tests: only the quit ends one.
constexpr auto untilTheQuit = std::chrono::hours(1);

const Record fullRecord{"0F8C2A44-1E9B-4C57-9D0E-6A1B2C3D4E5F", "software",
                        std::vector<std::uint8_t>(32, 7)};

// The record a read found, or none for any other answer.
std::optional<Record> recordIn(const DeviceKeyStore::Read& read) {
  if (const auto* found = std::get_if<DeviceKeyStore::Found>(&read)) return found->record;
  return std::nullopt;
}

TEST(DeviceKeyStore, ReadsWhatItWroteAndTellsRefusalsApart) {
  auto keychain = std::make_shared<MemoryDeviceKeychain>();
  DeviceKeyStore store(keychain, "app.test");
  EXPECT_EQ(store.service(), "app.test.device");
  EXPECT_EQ(store.read(), DeviceKeyStore::Read(DeviceKeyStore::NotFound{}));

  const Record idOnly{"0F8C2A44-1E9B-4C57-9D0E-6A1B2C3D4E5F", std::nullopt, std::nullopt};
  ASSERT_EQ(store.write(idOnly), 0);
  EXPECT_EQ(idOnly.json(), "{\"installID\":\"0F8C2A44-1E9B-4C57-9D0E-6A1B2C3D4E5F\"}");
  EXPECT_EQ(store.read(),
            DeviceKeyStore::Read(DeviceKeyStore::Found{idOnly, bytes(idOnly.json())}));
  ASSERT_EQ(store.write(fullRecord), 0);
  EXPECT_EQ(recordIn(store.read()), fullRecord);

  // The bytes come as the store holds them, members this copy doesn't know among them.
  const std::string newer = "{\"installID\":\"A\",\"keyVersion\":3}";
  ASSERT_EQ(keychain->update(store.item(), bytes(newer)), 0);
  EXPECT_EQ(store.read(), DeviceKeyStore::Read(DeviceKeyStore::Found{
                              {"A", std::nullopt, std::nullopt}, bytes(newer)}));

  keychain->setCopyStatus(KeychainStatus::interactionNotAllowed);
  EXPECT_EQ(store.read(), DeviceKeyStore::Read(DeviceKeyStore::Unavailable{-25308}));
}

// What the store holds is handed back with what is wrong with it, so the caller can keep it.
TEST(DeviceKeyStore, DataThatIsNoRecordComesBackWithWhatIsWrong) {
  struct Case {
    std::string data;
    DeviceKeyStore::Damage damage;
    // The keyKind it names all the same.
    std::optional<std::string> keyKind = std::nullopt;
  };
  using D = DeviceKeyStore::Damage;
  const std::vector<Case> cases = {
      {"", D::empty},
      {" \n", D::empty},
      {"{\"installID\":\"0F8C2A44-1E9B-4C57-9D0E-6A1B2C3D4E5F\",\"keyKi", D::cutShort},
      {"{\"installID\":\"A\"", D::cutShort},
      {"{\"installID\":\"A\",\"keyBlob\":\"AAAA", D::cutShort},
      {"not json", D::notJSON},
      {"\xDE\xAD\xBE\xEF\"installID\":\"A\"}", D::notJSON},
      {"{\"installID\":\"A\"}}", D::notJSON},
      {"{}", D::notARecord},
      {"[]", D::notARecord},
      {"{\"installID\":7}", D::notARecord},
      {"{\"installID\":\"A\",\"keyKind\":1}", D::notARecord},
      {"{\"installID\":\"A\",\"installID\":\"B\"}", D::notARecord},
      {"{\"installID\":\"A\",\"keyBlob\":\"not base64!\"}", D::keyBlobNotBase64},
      {"{\"installID\":\"A\",\"keyBlob\":5}", D::keyBlobNotBase64},
      // A newer copy's record may give its key another form.
      {"{\"installID\":\"A\",\"keyKind\":\"tpm\",\"keyBlob\":{\"handle\":1}}", D::keyBlobNotBase64,
       "tpm"},
      {"{\"keyKind\":\"tpm\",\"handle\":1}", D::notARecord, "tpm"},
  };
  for (const Case& c : cases) {
    auto keychain = std::make_shared<MemoryDeviceKeychain>();
    DeviceKeyStore store(keychain, "app.test");
    ASSERT_EQ(keychain->add(store.item(), bytes(c.data)), 0);
    EXPECT_EQ(store.read(),
              DeviceKeyStore::Read(DeviceKeyStore::Damaged{bytes(c.data), c.damage, c.keyKind}))
        << c.data;
    EXPECT_FALSE(Record::fromJSON(c.data)) << c.data;
  }
  // Unknown members are ignored.
  EXPECT_EQ(Record::fromJSON("{\"installID\":\"A\",\"other\":[1]}"),
            (Record{"A", std::nullopt, std::nullopt}));
}

// 2025-03-14 10:15:30 UTC.
std::chrono::system_clock::time_point aMomentInMarch() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1'741'947'330));
}

TEST(DeviceKeyStore, SetsDataAsideUnderANameOfItsOwnAndNeverOverAnEarlierCopy) {
  auto keychain = std::make_shared<MemoryDeviceKeychain>();
  const DeviceKeyStore store(keychain, "app.test", &aMomentInMarch);
  ASSERT_EQ(keychain->add(store.item(), bytes("{\"installID\":")), 0);

  // Two copies in the same second, and one where a copy of the player's already is.
  ASSERT_EQ(keychain->add({"app.test.device", "v2.set-aside.20250314T101530Z.3"}, bytes("mine")),
            0);
  const std::vector<std::string> data = {"first", "second", "third"};
  std::vector<std::string> names;
  for (const std::string& each : data) {
    const DeviceKeyStore::SetAside aside = store.setAside(bytes(each));
    ASSERT_EQ(aside.status, KeychainStatus::success) << each;
    EXPECT_EQ(aside.item.service, "app.test.device");
    names.push_back(aside.item.account);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"v2.set-aside.20250314T101530Z",
                                             "v2.set-aside.20250314T101530Z.2",
                                             "v2.set-aside.20250314T101530Z.4"}));
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(keychain->data({"app.test.device", names[i]}), bytes(data[i]));
  }
  EXPECT_EQ(keychain->data({"app.test.device", "v2.set-aside.20250314T101530Z.3"}), bytes("mine"));
  EXPECT_EQ(keychain->data(store.item()), bytes("{\"installID\":"));
  for (const auto& call : keychain->calls()) EXPECT_NE(call.at("op"), "update");
}

TEST(DeviceKeyStore, WriteUpdatesAnItemAndAddsOnlyAMissingOne) {
  auto keychain = std::make_shared<MemoryDeviceKeychain>();
  DeviceKeyStore store(keychain, "app.test");
  ASSERT_EQ(store.write(fullRecord), 0);
  std::vector<MemoryDeviceKeychain::Call> calls = keychain->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].at("op"), "update");
  EXPECT_EQ(calls[1].at("op"), "add");
  EXPECT_EQ(calls[1].at("account"), "v2");
  EXPECT_EQ(calls[1].at("accessible"), "afterFirstUnlockThisDeviceOnly");
  EXPECT_EQ(calls[1].at("synchronizable"), "false");

  ASSERT_EQ(store.write(Record{fullRecord.installID, "software", std::vector<std::uint8_t>(32, 9)}),
            0);
  calls = keychain->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].at("op"), "update");
  // No call ever records the data.
  for (const auto& call : calls) EXPECT_FALSE(call.contains("data"));

  keychain->setWriteStatus(-25291);
  EXPECT_EQ(store.write(fullRecord), -25291);
  // A name that JSON can't carry is a parameter fault, with no keychain call.
  keychain->setWriteStatus(std::nullopt);
  const std::size_t before = keychain->calls().size();
  EXPECT_EQ(store.write(Record{"\xFF\xFE", std::nullopt, std::nullopt}), KeychainStatus::param);
  EXPECT_EQ(keychain->calls().size(), before);
}

TEST(MemoryDeviceKeychain, AnswersAsAKeychainDoes) {
  MemoryDeviceKeychain keychain;
  const KeychainItemName item{"svc", "v2"};
  EXPECT_EQ(keychain.update(item, bytes("x")), KeychainStatus::itemNotFound);
  EXPECT_EQ(keychain.add(item, bytes("x")), 0);
  EXPECT_EQ(keychain.add(item, bytes("y")), KeychainStatus::duplicateItem);
  EXPECT_EQ(keychain.data(item), bytes("x"));
  keychain.setCopyStatus(-25291);
  EXPECT_EQ(keychain.copyMatching(item).status, -25291);
  EXPECT_FALSE(keychain.copyMatching(item).data);
  keychain.setCopyStatus(std::nullopt);
  keychain.setWriteStatus(-61);
  EXPECT_EQ(keychain.add({"other", "v2"}, bytes("z")), -61);
  EXPECT_EQ(keychain.itemCount(), 1u);
}

class FileKeychainTest : public ::testing::Test {
 protected:
  fs::path folder() const { return root_ / "keychain"; }
  FileKeychain keychain(std::vector<std::string>* refusals = nullptr) const {
    return FileKeychain(
        folder(),
        [this](std::error_code& error) {
          return Paths::ownFolder(folder(), OwnFile::Create::yes, error);
        },
        [refusals](const fs::path&, const std::string& why) {
          if (refusals != nullptr) refusals->push_back(why);
        });
  }
  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }

  testing::TempDataRoot root_;
  const KeychainItemName item_{"app.test.device", "v2"};
};

TEST_F(FileKeychainTest, KeepsOneOwnerOnlyFilePerItemInAnOwnerOnlyFolder) {
  FileKeychain store = keychain();
  EXPECT_EQ(store.copyMatching(item_).status, KeychainStatus::itemNotFound);
  EXPECT_EQ(store.update(item_, bytes("one")), KeychainStatus::itemNotFound);
  EXPECT_EQ(store.add(item_, bytes("one")), 0);
  EXPECT_EQ(store.add(item_, bytes("two")), KeychainStatus::duplicateItem);
  EXPECT_EQ(store.update(item_, bytes("two")), 0);
  KeychainRead read = store.copyMatching(item_);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.data, bytes("two"));

  const std::optional<fs::path> file = store.fileOf(item_);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), folder());
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(*file), 0600u);
  // A fresh store on the same folder reads the same item.
  EXPECT_EQ(keychain().copyMatching(item_).data, bytes("two"));
  // Names that could leave the folder are refused.
  for (const KeychainItemName& bad : std::vector<KeychainItemName>{
           {"../x", "v2"}, {"svc", "a/b"}, {"..", "v2"}, {"", "v2"}, {"svc", ""}}) {
    EXPECT_EQ(store.add(bad, bytes("x")), KeychainStatus::param) << bad.service << bad.account;
  }
}

// What the store refuses to read is left as it is: no call reads it, and neither update nor
// add writes over it, since it may hold the only copy of the item.
TEST_F(FileKeychainTest, RefusesWhatItCantTrustAndNeverWritesOverIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& outside)> plant;
    const char* reason;
    bool needsRoot = false;
  };
  const std::string record = "{\"installID\":\"A\"}";
  const auto ownerOnly = [record](const fs::path& file) {
    testing::writeFile(file, record);
    ::chmod(file.c_str(), 0600);
  };
  const std::vector<Case> cases = {
      {"readable by others",
       [&](const fs::path& file, const fs::path&) {
         ownerOnly(file);
         ::chmod(file.c_str(), 0644);
       },
       "Others may read or change the file: its mode is 0644, and an item's is 0600."},
      {"read-only",
       [&](const fs::path& file, const fs::path&) {
         ownerOnly(file);
         ::chmod(file.c_str(), 0400);
       },
       "The file's mode is 0400, and an item's is 0600."},
      {"a second hard link",
       [&](const fs::path& file, const fs::path& outside) {
         ownerOnly(outside);
         fs::create_hard_link(outside, file);
       },
       "The file has another name as well."},
      {"a link",
       [&](const fs::path& file, const fs::path& outside) {
         ownerOnly(outside);
         fs::create_symlink(outside, file);
       },
       "The file is a link."},
      {"another user's",
       [&](const fs::path& file, const fs::path&) {
         ownerOnly(file);
         ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
       },
       "The file belongs to another user.", true},
      {"too large",
       [&](const fs::path& file, const fs::path&) {
         testing::writeFile(file, record + std::string(65'536, ' '));
         ::chmod(file.c_str(), 0600);
       },
       "The file is too large to be an item."},
      {"a folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); },
       "The item is not a plain file."},
      {"a pipe",
       [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       "The item is not a plain file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    std::vector<std::string> refusals;
    FileKeychain store = keychain(&refusals);
    ASSERT_EQ(store.copyMatching(item_).status, KeychainStatus::itemNotFound);
    const fs::path file = *store.fileOf(item_);
    testing::TempDir outsideFolder;
    c.plant(file, outsideFolder / "outside.json");
    const auto before = testing::namesIn({folder(), outsideFolder.path()});

    const KeychainRead read = store.copyMatching(item_);
    EXPECT_EQ(read.status, KeychainStatus::notAvailable);
    EXPECT_FALSE(read.data);
    ASSERT_FALSE(refusals.empty());
    EXPECT_EQ(refusals.front(), c.reason);
    EXPECT_EQ(store.update(item_, bytes("new")), KeychainStatus::notAvailable);
    // Its name is taken all the same.
    EXPECT_EQ(store.add(item_, bytes("new")), KeychainStatus::duplicateItem);
    EXPECT_EQ(testing::namesIn({folder(), outsideFolder.path()}), before)
        << "a refused name was changed";
    fs::remove(file);
    // Once it is gone the name is free again.
    EXPECT_EQ(store.add(item_, bytes("new")), 0);
    EXPECT_EQ(store.copyMatching(item_).data, bytes("new"));
    fs::remove(file);
  }
}

// Anything at a set-aside copy's name, a thing the store won't read among them, takes the name:
// the copy goes under the next one, and what was there stays as it was.
TEST_F(FileKeychainTest, AnythingAtTheSetAsideNameMovesTheCopyOn) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
      {"a pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a link", [](const fs::path& file) { fs::create_symlink("/etc/hostname", file); }},
      {"a file others may read",
       [](const fs::path& file) {
         testing::writeFile(file, "the player's");
         ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
       }},
      {"a copy set aside before",
       [](const fs::path& file) {
         testing::writeFile(file, "the player's");
         ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
       }},
  };
  for (const auto& [name, plant] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(folder());
    auto file = std::make_shared<FileKeychain>(keychain());
    const DeviceKeyStore store(file, "app.test", &aMomentInMarch);
    ASSERT_EQ(file->add(store.item(), bytes("{\"installID\":")), 0);
    const fs::path taken = *file->fileOf({"app.test.device", "v2.set-aside.20250314T101530Z"});
    plant(taken);
    const testing::NameState before = testing::namesIn({folder()}).at(taken);

    const DeviceKeyStore::SetAside aside = store.setAside(bytes("{\"installID\":"));
    EXPECT_EQ(aside.status, KeychainStatus::success);
    EXPECT_EQ(aside.item.account, "v2.set-aside.20250314T101530Z.2");
    EXPECT_EQ(file->copyMatching(aside.item).data, bytes("{\"installID\":"));
    EXPECT_EQ(testing::namesIn({folder()}).at(taken), before) << "what was at the name changed";
  }
}

TEST_F(FileKeychainTest, AFolderThatIsALinkMakesTheStoreUnavailable) {
  fs::create_directories(root_ / "elsewhere");
  ::chmod((root_ / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(root_ / "elsewhere", folder());
  FileKeychain store = keychain();
  EXPECT_EQ(store.copyMatching(item_).status, KeychainStatus::notAvailable);
  EXPECT_EQ(store.add(item_, bytes("x")), KeychainStatus::notAvailable);
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

// A folder mounted in the keychain's place (another volume, or the player's folder bound
// there) is not the app's own: the store is unavailable and writes nothing into it.
TEST_F(FileKeychainTest, AFolderMountedInItsPlaceMakesTheStoreUnavailable) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_directories(folder());
  const testing::MountSpace space{
      .mounts = {
          {.kind = testing::MountStep::Kind::bind, .from = root_ / "elsewhere", .onto = folder()}}};
  const std::optional<std::string> answer = testing::inMountSpace(space, [&]() -> std::string {
    FileKeychain store = keychain();
    const std::int32_t status = store.add(item_, bytes("x"));
    if (status != KeychainStatus::notAvailable)
      return "the store answered " + std::to_string(status);
    // What the store did is there only in the copy of the test it ran in.
    return fs::is_empty(root_ / "elsewhere") ? "" : "the store wrote into the mounted folder";
  });
  if (!answer) GTEST_SKIP() << "This machine won't let the test make its mounts.";
  EXPECT_EQ(*answer, "");
}

// The app's own store is the data root's keychain folder, opened through its row.
TEST_F(FileKeychainTest, TheChosenFileStoreKeepsItsItemsInTheDataRootsKeychainFolder) {
  std::shared_ptr<DeviceKeychain> chosen =
      chooseDeviceKeychain(&noSecretService, DataFolders::path(DataFolder::keychain), item_);
  ASSERT_EQ(chosen->add(item_, bytes("x")), KeychainStatus::success);
  EXPECT_TRUE(fs::is_regular_file(root_ / "keychain" / "app.test.device--v2"));
}

TEST_F(FileKeychainTest, AnOpenedUpFolderIsClosedAgain) {
  fs::create_directories(folder());
  ::chmod(folder().c_str(), 0755);
  FileKeychain store = keychain();
  EXPECT_EQ(store.add(item_, bytes("x")), 0);
  EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST(SystemDeviceKeychain, TheFileStoreStandsInAndOneLineSaysSo) {
  testing::TempDataRoot root;
  std::shared_ptr<DeviceKeychain> chosen =
      chooseDeviceKeychain(&noSecretService, Paths::folder("keychain"), testDeviceItem);
  EXPECT_EQ(chosen->storeName(), "file");
  auto lines = loggedEvents("device", "keychain.store");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["store"], "file");

  DeviceKeyStore store(chosen, "app.test");
  const fs::path file = Paths::folder("keychain") / "app.test.device--v2";
  const DeviceIdentity::KeyRead made = DeviceIdentity(store, DeviceKeyMaker::system()).key(true);
  ASSERT_TRUE(made.key());
  const DeviceKeyStore::Read kept = store.read();
  ASSERT_TRUE(std::holds_alternative<DeviceKeyStore::Found>(kept));
  const std::string blob = Base64::encoded(*std::get<DeviceKeyStore::Found>(kept).record.keyBlob);
  const std::string stored = testing::readFile(file);

  // A key file others may read, as a copy from a disk that keeps no modes gives, is refused:
  // not read, never written over, and logged once with the file and why, however often met.
  ::chmod(file.c_str(), 0644);
  const DeviceKeyStore::Read refused(DeviceKeyStore::Unavailable{KeychainStatus::notAvailable});
  EXPECT_EQ(store.read(), refused);
  EXPECT_EQ(store.read(), refused);
  DeviceIdentity device(store, DeviceKeyMaker::system());
  EXPECT_TRUE(device.key(true).isUnavailable());
  const auto told = loggedEvents("device", "keychain.item-refused");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["file"], file.string());
  EXPECT_EQ(told[0]["reason"],
            "Others may read or change the file: its mode is 0644, and an item's is 0600. The "
            "app leaves the file as it is and goes without its item until the file is put right "
            "and the app starts again.");
  struct stat status {};
  ASSERT_EQ(::lstat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(testing::readFile(file), stored);
  // The private key in the record never reaches the log.
  const std::string log = testing::readFile(Log::fileURL());
  EXPECT_EQ(log.find(blob), std::string::npos);

  // With the file's mode put back, the next start has the first key.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  const DeviceIdentity::KeyRead found = DeviceIdentity(store, DeviceKeyMaker::system()).key(false);
  ASSERT_TRUE(found.key());
  EXPECT_EQ(found.key()->publicKey, made.key()->publicKey);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);

  // A Secret Service that answers, in a data root whose file store holds no key, is the store.
  testing::TempDataRoot fresh;
  auto memory = std::make_shared<MemoryDeviceKeychain>();
  EXPECT_EQ(
      chooseDeviceKeychain([memory] { return memory; }, Paths::folder("keychain"), testDeviceItem),
      memory);
  EXPECT_EQ(loggedEvents("device", "keychain.store").back()["store"], "memory");
}

// Each file the store refuses is told on a line of its own: one file's line never stands for
// another's.
TEST(SystemDeviceKeychain, EachRefusedFileIsToldOnALineOfItsOwn) {
  testing::TempDataRoot root;
  const fs::path folder = Paths::folder("keychain");
  ASSERT_TRUE(
      DeviceIdentity(DeviceKeyStore(chooseDeviceKeychain(&noSecretService, folder, testDeviceItem),
                                    "app.test"),
                     DeviceKeyMaker::system())
          .key(true)
          .key());
  const fs::path key = folder / "app.test.device--v2";
  const fs::path marker = folder / "app.test.device--store";
  ASSERT_TRUE(fs::is_regular_file(marker));
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(marker.c_str(), 0604), 0);

  DeviceIdentity identity(
      DeviceKeyStore(chooseDeviceKeychain(&noSecretService, folder, testDeviceItem), "app.test"),
      DeviceKeyMaker::system());
  EXPECT_TRUE(identity.key(true).isUnavailable());
  std::map<std::string, std::string> told;
  for (const auto& line : loggedEvents("device", "keychain.item-refused")) {
    EXPECT_TRUE(told.emplace(line["file"], line["reason"]).second)
        << line["file"] << " was told twice";
  }
  EXPECT_EQ(told.size(), 2u);
  EXPECT_TRUE(
      told[key.string()].starts_with("Others may read or change the file: its mode is "
                                     "0644"))
      << told[key.string()];
  EXPECT_TRUE(
      told[marker.string()].starts_with("Others may read or change the file: its mode is "
                                        "0604"))
      << told[marker.string()];
}

// The keychain folder itself refused: the log names the folder and says why, once in the run,
// and nothing is made in it or in its place.
TEST(SystemDeviceKeychain, ARefusedFolderIsNamedWithWhy) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& aside)> plant;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a link",
       [](const fs::path& folder, const fs::path& aside) {
         fs::create_directory(aside / "keys");
         ::chmod((aside / "keys").c_str(), 0700);
         fs::create_directory_symlink(aside / "keys", folder);
       },
       "The folder is a link."},
      {"another user's",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder);
         ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       },
       "The folder belongs to another user."},
      {"a file in its place",
       [](const fs::path& folder, const fs::path&) { testing::writeFile(folder, "keys"); },
       "Something that isn't a folder is in the folder's place."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDataRoot root;
    testing::TempDir aside;
    const fs::path folder = Paths::folder("keychain");
    fs::create_directories(folder.parent_path());
    c.plant(folder, aside.path());
    // The folder's own name, and what a link leads to.
    const auto stateOf = [&] {
      return std::pair(testing::namesIn({folder.parent_path()}).at(folder),
                       testing::namesIn({aside.path(), aside / "keys"}));
    };
    const auto before = stateOf();

    DeviceIdentity identity(
        DeviceKeyStore(chooseDeviceKeychain(&noSecretService, folder, testDeviceItem), "app.test"),
        DeviceKeyMaker::system());
    EXPECT_FALSE(identity.key(true).key());
    EXPECT_FALSE(identity.key(true).key());
    const auto told = loggedEvents("device", "keychain.folder-refused");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["folder"], folder.string());
    EXPECT_TRUE(told[0]["reason"].get<std::string>().starts_with(c.reason)) << told[0]["reason"];
    EXPECT_TRUE(loggedEvents("device", "keychain.item-refused").empty());
    EXPECT_TRUE(stateOf() == before) << "the folder, or what it leads to, was changed";
    EXPECT_TRUE(loggedEvents("device", "device-key.made").empty());
  }
}

// Runs inside dbus-run-session: starts a keyring daemon on that private bus and stores, reads
// and replaces an item through the Secret Service.
OMBREL_CHILD_PROCESS(secretServiceRoundTrip) {
  if (std::system("printf test | gnome-keyring-daemon --unlock --components=secrets "
                  "--daemonize >/dev/null 2>&1") != 0) {
    return 77;
  }
  std::shared_ptr<DeviceKeychain> keychain = connectSecretService("app.ombrel.Test.DeviceKey");
  if (!keychain) return 77;
  const KeychainItemName item{"app.ombrel.Test.device", "v2"};
  const std::vector<std::uint8_t> first = bytes("{\"installID\":\"A\"}");
  const std::vector<std::uint8_t> second = bytes("{\"installID\":\"B\"}");
  if (keychain->storeName() != "secret-service") return 2;
  if (keychain->copyMatching(item).status != KeychainStatus::itemNotFound) return 3;
  if (keychain->update(item, first) != KeychainStatus::itemNotFound) return 4;
  if (keychain->add(item, first) != 0) return 5;
  if (keychain->add(item, second) != KeychainStatus::duplicateItem) return 6;
  if (keychain->copyMatching(item).data != first) return 7;
  if (keychain->update(item, second) != 0) return 8;
  if (keychain->copyMatching(item).data != second) return 9;
  if (keychain->copyMatching({"app.ombrel.Test.device", "v1"}).status !=
      KeychainStatus::itemNotFound) {
    return 10;
  }
  return 0;
}

// The shell command's wait status once it has ended within the bound; none after the bound,
// when it is ended with everything it started.
std::optional<int> shellEndsWithin(const std::string& command, std::chrono::seconds limit) {
  const testing::ChildOutput errors("The shell");
  testing::SpawnedChild shell(
      testing::Spawn{.arguments = {"/bin/sh", "-c", command}, .descriptors = {{errors.fd(), 2}}});
  const std::optional<int> status = shell.endsWithin(limit);
  if (!status || *status != 0) std::cerr << errors.shown() << std::endl;
  return status;
}

TEST(SecretServiceKeychain, StoresAndReplacesAnItemOnAPrivateBus) {
  if (!std::filesystem::exists("/usr/bin/dbus-run-session") ||
      !std::filesystem::exists("/usr/bin/gnome-keyring-daemon")) {
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed.";
  }
  testing::TempDir home;
  std::string command = "env -u DBUS_SESSION_BUS_ADDRESS HOME=" + home.path().string() +
                        " XDG_RUNTIME_DIR=" + home.path().string() +
                        " XDG_DATA_HOME=" + (home.path() / "data").string() +
                        " dbus-run-session -- " + testing::thisProgram().string();
  for (const std::string& argument : testing::childArguments("secretServiceRoundTrip")) {
    command += " '" + argument + "'";
  }
  command += " >/dev/null 2>&1";
  const std::optional<int> ended = shellEndsWithin(command, std::chrono::seconds(120));
  ASSERT_TRUE(ended) << "the round trip on its own bus didn't end within 120 s";
  const int status = *ended;
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "The keyring daemon would not start on the bus.";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs with its session bus stopped: reaching the Secret Service waits on the bus until the
// quit ends the wait, and the store left says it can't be reached rather than that it is missing,
// so no new key is made elsewhere. The relay in front of the bus tells when GLib has begun to
// connect, so the quit comes while it waits.
OMBREL_CHILD_PROCESS(secretServiceCutShort) {
  const char* socket = std::getenv("OMBREL_TEST_BUS_SOCKET");
  if (socket == nullptr) return 2;
  testing::TempDir sockets;
  testing::BusRelay relay(sockets / "relay", socket, {});
  if (!relay.listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
  std::promise<std::shared_ptr<DeviceKeychain>> reached;
  std::future<std::shared_ptr<DeviceKeychain>> answer = reached.get_future();
  std::thread reaching([&reached] {
    reached.set_value(connectSecretService("app.ombrel.Test.DeviceKey", untilTheQuit));
  });
  if (!relay.waitForGlib(std::chrono::seconds(60))) {
    reaching.detach();
    std::_Exit(7);
  }
  endSecretServiceWaits();
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    reaching.detach();
    std::_Exit(2);
  }
  reaching.join();
  const std::shared_ptr<DeviceKeychain> keychain = answer.get();
  if (!keychain) return 3;
  if (keychain->storeName() != "secret-service") return 4;
  const KeychainItemName item{"app.ombrel.Test.device", "v2"};
  if (keychain->copyMatching(item).status != KeychainStatus::notAvailable) return 5;
  if (keychain->add(item, bytes("{}")) != KeychainStatus::notAvailable) return 6;
  return 0;
}

TEST(SecretServiceKeychain, TheQuitEndsAWaitOnASessionBusThatStoppedAnswering) {
  testing::PrivateBus bus;
  if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  bus.pause();
  std::string command = "env OMBREL_TEST_BUS_SOCKET='" + bus.socket().string() + "' " +
                        testing::thisProgram().string();
  for (const std::string& argument : testing::childArguments("secretServiceCutShort")) {
    command += " '" + argument + "'";
  }
  command += " >/dev/null 2>&1";
  const std::optional<int> ended = shellEndsWithin(command, std::chrono::seconds(120));
  bus.resume();
  ASSERT_TRUE(ended) << "the program cut short didn't end within 120 s";
  const int status = *ended;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the wait went on; 3: no store; 5, 6: a store "
                                       "answering; 7: GLib never began to connect";
}

}  // namespace
}  // namespace ombrel
