#include "service/device_key_store.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/brand.h"
#include "base/data_folders.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/strict_json.h"
#include "platform/secret_service.h"
#include "service/device_keychain_choice.h"

namespace ombrel {

namespace {

std::string itemKey(const KeychainItemName& item) { return item.service + "|" + item.account; }

}  // namespace

std::string DeviceKeyStore::Record::json() const {
  nlohmann::json object = nlohmann::json::object();
  object["installID"] = installID;
  if (keyKind) object["keyKind"] = *keyKind;
  if (keyBlob) object["keyBlob"] = Base64::encoded(*keyBlob);
  return object.dump();
}

std::optional<DeviceKeyStore::Record> DeviceKeyStore::Record::fromJSON(std::string_view bytes) {
  std::optional<StrictJSON> parsed = StrictJSON::parse(bytes);
  if (!parsed || !parsed->objectValue()) return std::nullopt;
  const StrictJSON* id = parsed->member("installID");
  if (id == nullptr || id->stringValue() == nullptr) return std::nullopt;
  Record record{*id->stringValue(), std::nullopt, std::nullopt};
  if (const StrictJSON* kind = parsed->member("keyKind")) {
    if (kind->stringValue() == nullptr) return std::nullopt;
    record.keyKind = *kind->stringValue();
  }
  if (const StrictJSON* blob = parsed->member("keyBlob")) {
    if (blob->stringValue() == nullptr) return std::nullopt;
    record.keyBlob = Base64::decode(*blob->stringValue());
    if (!record.keyBlob) return std::nullopt;
  }
  return record;
}

DeviceKeyStore::DeviceKeyStore(std::shared_ptr<DeviceKeychain> keychain,
                               std::string_view servicePrefix)
    : keychain_(std::move(keychain)), service_(std::string(servicePrefix) + ".device") {}

DeviceKeyStore::Read DeviceKeyStore::read() const {
  const KeychainRead answer = keychain_->copyMatching(item());
  if (answer.status == KeychainStatus::itemNotFound) return NotFound{};
  if (answer.status != KeychainStatus::success) return Unavailable{answer.status};
  if (!answer.data) return NotFound{};
  std::optional<Record> record = Record::fromJSON(
      std::string_view(reinterpret_cast<const char*>(answer.data->data()), answer.data->size()));
  if (!record) return NotFound{};
  return Found{std::move(*record)};
}

std::int32_t DeviceKeyStore::write(const Record& record) const {
  std::string json;
  try {
    json = record.json();
  } catch (const std::exception&) {
    // An install id that isn't UTF-8 can't be written as JSON.
    return KeychainStatus::param;
  }
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(json.data()),
                                           json.size());
  const std::int32_t updated = keychain_->update(item(), data);
  if (updated != KeychainStatus::itemNotFound) return updated;
  return keychain_->add(item(), data);
}

KeychainRead MemoryDeviceKeychain::copyMatching(const KeychainItemName& item) {
  std::scoped_lock lock(mutex_);
  calls_.push_back({{"op", "copyMatching"}, {"service", item.service}, {"account", item.account}});
  if (copyStatus_) return {*copyStatus_, std::nullopt};
  auto found = items_.find(itemKey(item));
  if (found == items_.end()) return {KeychainStatus::itemNotFound, std::nullopt};
  return {KeychainStatus::success, found->second};
}

std::int32_t MemoryDeviceKeychain::add(const KeychainItemName& item,
                                       std::span<const std::uint8_t> data) {
  std::scoped_lock lock(mutex_);
  calls_.push_back({{"op", "add"},
                    {"service", item.service},
                    {"account", item.account},
                    {"accessible", "afterFirstUnlockThisDeviceOnly"},
                    {"synchronizable", "false"}});
  if (writeStatus_) return *writeStatus_;
  if (items_.contains(itemKey(item))) return KeychainStatus::duplicateItem;
  items_[itemKey(item)].assign(data.begin(), data.end());
  return KeychainStatus::success;
}

std::int32_t MemoryDeviceKeychain::update(const KeychainItemName& item,
                                          std::span<const std::uint8_t> data) {
  std::scoped_lock lock(mutex_);
  calls_.push_back({{"op", "update"}, {"service", item.service}, {"account", item.account}});
  if (writeStatus_) return *writeStatus_;
  auto found = items_.find(itemKey(item));
  if (found == items_.end()) return KeychainStatus::itemNotFound;
  found->second.assign(data.begin(), data.end());
  return KeychainStatus::success;
}

std::vector<MemoryDeviceKeychain::Call> MemoryDeviceKeychain::calls() const {
  std::scoped_lock lock(mutex_);
  return calls_;
}

std::size_t MemoryDeviceKeychain::itemCount() const {
  std::scoped_lock lock(mutex_);
  return items_.size();
}

std::optional<std::vector<std::uint8_t>> MemoryDeviceKeychain::data(
    const KeychainItemName& item) const {
  std::scoped_lock lock(mutex_);
  auto found = items_.find(itemKey(item));
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

void MemoryDeviceKeychain::setCopyStatus(std::optional<std::int32_t> status) {
  std::scoped_lock lock(mutex_);
  copyStatus_ = status;
}

void MemoryDeviceKeychain::setWriteStatus(std::optional<std::int32_t> status) {
  std::scoped_lock lock(mutex_);
  writeStatus_ = status;
}

namespace {

constexpr std::string_view fileStoreName = "file";

std::shared_ptr<FileKeychain> fileStore(const std::filesystem::path& folder) {
  auto logged = std::make_shared<std::atomic<bool>>(false);
  // The folder is opened as the data root's own, through its row of the table.
  return std::make_shared<FileKeychain>(
      folder,
      [folder](std::error_code& error) {
        return Paths::ownFolder(folder, OwnFile::Create::yes, error);
      },
      [logged](const std::filesystem::path& file, const std::string& why) {
        if (logged->exchange(true)) return;
        Log::error("device", "keychain.item-refused", {{"file", file}, {"reason", why}});
      });
}

// The store the marker names; none when there is no marker or it can't be read.
std::optional<std::string> markedStore(FileKeychain& file, const KeychainItemName& marker) {
  const KeychainRead read = file.copyMatching(marker);
  if (read.status != KeychainStatus::success || !read.data || read.data->empty()) {
    return std::nullopt;
  }
  return std::string(read.data->begin(), read.data->end());
}

void keepStore(FileKeychain& file, const KeychainItemName& marker, const std::string& name) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(name.data()),
                                           name.size());
  std::int32_t status = file.update(marker, data);
  if (status == KeychainStatus::itemNotFound) status = file.add(marker, data);
  if (status != KeychainStatus::success) {
    Log::error("device", "keychain.store-not-kept", {{"store", name}, {"status", status}});
  }
}

// Chooses at its first call, so making it waits on nothing.
class DeferredKeychain final : public DeviceKeychain {
 public:
  explicit DeferredKeychain(std::function<std::shared_ptr<DeviceKeychain>()> choose)
      : choose_(std::move(choose)) {}

  KeychainRead copyMatching(const KeychainItemName& item) override {
    KeychainRead read = chosen().copyMatching(item);
    tellUnanswered();
    return read;
  }
  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    const std::int32_t status = chosen().add(item, data);
    tellUnanswered();
    return status;
  }
  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    const std::int32_t status = chosen().update(item, data);
    tellUnanswered();
    return status;
  }
  std::string storeName() const override { return chosen().storeName(); }

 private:
  DeviceKeychain& chosen() const {
    std::call_once(once_, [this] { chosen_ = choose_(); });
    return *chosen_;
  }

  // Once, the first time a call is found to have gone unanswered.
  void tellUnanswered() {
    if (!secretServiceUnanswered() || told_.exchange(true)) return;
    Log::error("device", "keychain.unanswered",
               {{"seconds", std::chrono::duration<double>(secretServiceBound).count()},
                {"reason",
                 "The keyring did not answer in time; the app goes without its items until it "
                 "starts again."}});
  }

  std::function<std::shared_ptr<DeviceKeychain>()> choose_;
  std::atomic<bool> told_{false};
  mutable std::once_flag once_;
  // Set once, under once_.
  mutable std::shared_ptr<DeviceKeychain> chosen_;
};

}  // namespace

KeychainItemName keychainMarkerItem(const KeychainItemName& deviceItem) {
  return {deviceItem.service, "store"};
}

std::shared_ptr<DeviceKeychain> chooseDeviceKeychain(const SecretServiceSource& secretService,
                                                     const std::filesystem::path& fileStoreFolder,
                                                     const KeychainItemName& deviceItem) {
  const std::shared_ptr<FileKeychain> file = fileStore(fileStoreFolder);
  const KeychainItemName marker = keychainMarkerItem(deviceItem);
  const std::optional<std::string> marked = markedStore(*file, marker);
  std::shared_ptr<DeviceKeychain> chosen;
  if (marked == fileStoreName) {
    chosen = file;
  } else if (!marked && file->copyMatching(deviceItem).status == KeychainStatus::success) {
    // A device key from before the marker stays where it is.
    chosen = file;
    keepStore(*file, marker, chosen->storeName());
  } else {
    std::shared_ptr<DeviceKeychain> service = secretService ? secretService() : nullptr;
    if (marked) {
      // The key lives in the keyring: without it this run, it is not made again elsewhere.
      chosen = service ? service
                       : std::make_shared<UnreachableKeychain>(
                             *marked,
                             "The keyring that keeps the device key is not on the "
                             "session bus.");
    } else if (!service) {
      chosen = file;
      keepStore(*file, marker, chosen->storeName());
    } else {
      chosen = service;
      // Only a store that answered is kept: one that can't be reached may yet turn out absent.
      if (!unreachableReason(*service)) keepStore(*file, marker, chosen->storeName());
    }
  }
  if (const std::optional<std::string> why = unreachableReason(*chosen)) {
    Log::error("device", "keychain.store",
               {{"store", chosen->storeName()},
                {"unreachable", *why},
                {"reason", "The app goes without the keychain's items until it starts again."}});
  } else {
    Log::info("device", "keychain.store", {{"store", chosen->storeName()}});
  }
  return chosen;
}

std::shared_ptr<DeviceKeychain> systemDeviceKeychain() {
  static const std::shared_ptr<DeviceKeychain> keychain = std::make_shared<DeferredKeychain>([] {
    return chooseDeviceKeychain(
        [] { return connectSecretService(std::string(Brand::bundleID) + ".DeviceKey"); },
        DataFolders::path(DataFolder::keychain), DeviceKeyStore(nullptr, Brand::bundleID).item());
  });
  return keychain;
}

}  // namespace ombrel
