#include "service/device_key_store.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/brand.h"
#include "base/data_folders.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/strict_json.h"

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

std::shared_ptr<DeviceKeychain> chooseDeviceKeychain(std::shared_ptr<DeviceKeychain> secretService,
                                                     const std::filesystem::path& fileStoreFolder) {
  std::shared_ptr<DeviceKeychain> chosen = std::move(secretService);
  if (!chosen) {
    auto logged = std::make_shared<std::atomic<bool>>(false);
    // The folder is opened as the data root's own, through its row of the table.
    chosen = std::make_shared<FileKeychain>(
        fileStoreFolder,
        [fileStoreFolder](std::error_code& error) {
          return Paths::ownFolder(fileStoreFolder, OwnFile::Create::yes, error);
        },
        [logged](const std::filesystem::path& file, const std::string& why) {
          if (logged->exchange(true)) return;
          Log::error("device", "keychain.item-refused", {{"file", file}, {"reason", why}});
        });
  }
  Log::info("device", "keychain.store", {{"store", chosen->storeName()}});
  return chosen;
}

std::shared_ptr<DeviceKeychain> systemDeviceKeychain() {
  static const std::shared_ptr<DeviceKeychain> keychain =
      chooseDeviceKeychain(connectSecretService(std::string(Brand::bundleID) + ".DeviceKey"),
                           DataFolders::path(DataFolder::keychain));
  return keychain;
}

}  // namespace ombrel
