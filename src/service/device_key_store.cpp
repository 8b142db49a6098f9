#include "service/device_key_store.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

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

namespace {

// Finds only where the bytes stop being JSON, keeping nothing of what they hold.
struct ErrorPlace final : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    at = position;
    return false;
  }
  std::optional<std::size_t> at;
};

// A record, or what keeps the bytes from being one (the data left empty).
std::variant<DeviceKeyStore::Record, DeviceKeyStore::Damaged> decoded(std::string_view bytes) {
  using Damage = DeviceKeyStore::Damage;
  const auto damaged = [](Damage damage, std::optional<std::string> keyKind = std::nullopt) {
    return DeviceKeyStore::Damaged{{}, damage, std::move(keyKind)};
  };
  std::optional<StrictJSON> parsed = StrictJSON::parse(bytes);
  if (!parsed) {
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return damaged(Damage::empty);
    ErrorPlace place;
    nlohmann::json::sax_parse(bytes, &place);
    // Past the last byte: what is there is the start of a JSON text whose rest is missing.
    if (place.at && *place.at > bytes.size()) return damaged(Damage::cutShort);
    // JSON all the same, but doubtful (a repeated key, a control character).
    if (!place.at) return damaged(Damage::notARecord);
    return damaged(Damage::notJSON);
  }
  if (!parsed->objectValue()) return damaged(Damage::notARecord);
  std::optional<std::string> keyKind;
  if (const StrictJSON* kind = parsed->member("keyKind")) {
    if (kind->stringValue() == nullptr) return damaged(Damage::notARecord);
    keyKind = *kind->stringValue();
  }
  const StrictJSON* id = parsed->member("installID");
  if (id == nullptr || id->stringValue() == nullptr) return damaged(Damage::notARecord, keyKind);
  DeviceKeyStore::Record record{*id->stringValue(), keyKind, std::nullopt};
  if (const StrictJSON* blob = parsed->member("keyBlob")) {
    if (blob->stringValue() != nullptr) record.keyBlob = Base64::decode(*blob->stringValue());
    if (!record.keyBlob) return damaged(Damage::keyBlobNotBase64, keyKind);
  }
  return record;
}

std::string setAsideStamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// Names tried for one set-aside copy before the store is taken to refuse them all.
constexpr int setAsideNames = 100;

}  // namespace

std::optional<DeviceKeyStore::Record> DeviceKeyStore::Record::fromJSON(std::string_view bytes) {
  std::variant<Record, Damaged> result = decoded(bytes);
  if (auto* record = std::get_if<Record>(&result)) return std::move(*record);
  return std::nullopt;
}

DeviceKeyStore::DeviceKeyStore(std::shared_ptr<DeviceKeychain> keychain,
                               std::string_view servicePrefix)
    : DeviceKeyStore(std::move(keychain), servicePrefix, &std::chrono::system_clock::now) {}

DeviceKeyStore::DeviceKeyStore(std::shared_ptr<DeviceKeychain> keychain,
                               std::string_view servicePrefix, Now now)
    : keychain_(std::move(keychain)),
      service_(std::string(servicePrefix) + ".device"),
      now_(std::move(now)) {}

std::string DeviceKeyStore::storeName() const { return keychain_->storeName(); }

std::optional<std::filesystem::path> DeviceKeyStore::fileOf(const KeychainItemName& item) const {
  return keychain_->fileOf(item);
}

DeviceKeyStore::Read DeviceKeyStore::read() const {
  KeychainRead answer = keychain_->copyMatching(item());
  if (answer.status == KeychainStatus::itemNotFound) return NotFound{};
  if (answer.status != KeychainStatus::success) return Unavailable{answer.status};
  if (!answer.data) return NotFound{};
  std::variant<Record, Damaged> result = decoded(
      std::string_view(reinterpret_cast<const char*>(answer.data->data()), answer.data->size()));
  if (auto* damaged = std::get_if<Damaged>(&result)) {
    damaged->data = std::move(*answer.data);
    return std::move(*damaged);
  }
  return Found{std::move(std::get<Record>(result)), std::move(*answer.data)};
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

DeviceKeyStore::SetAside DeviceKeyStore::setAside(std::span<const std::uint8_t> data) const {
  const std::string stem = std::string(account) + ".set-aside." + setAsideStamp(now_());
  KeychainItemName aside{service_, stem};
  for (int tried = 1; tried <= setAsideNames; ++tried) {
    aside.account = tried == 1 ? stem : stem + "." + std::to_string(tried);
    // Add, never update: a name that is taken holds an earlier copy.
    const std::int32_t added = keychain_->add(aside, data);
    if (added == KeychainStatus::duplicateItem) continue;
    if (added != KeychainStatus::success) return {added, aside};
    // Taken is not kept: a store may answer a write it then loses.
    const KeychainRead back = keychain_->copyMatching(aside);
    if (back.status != KeychainStatus::success) return {back.status, aside};
    if (!back.data || !std::equal(back.data->begin(), back.data->end(), data.begin(), data.end())) {
      return {KeychainStatus::ioError, aside};
    }
    return {KeychainStatus::success, aside};
  }
  return {KeychainStatus::duplicateItem, aside};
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
constexpr std::string_view secretServiceStoreName = "secret-service";

std::shared_ptr<FileKeychain> fileStore(const std::filesystem::path& folder) {
  // Each file refused, and the folder, is told once in the run, however often it is met.
  struct Told {
    // Guards files.
    std::mutex lock;
    std::set<std::filesystem::path> files;
  };
  auto told = std::make_shared<Told>();
  // The folder is opened as the data root's own, through its row of the table.
  return std::make_shared<FileKeychain>(
      folder,
      [folder](std::error_code& error) {
        return Paths::ownFolder(folder, OwnFile::Create::yes, error);
      },
      [told, folder](const std::filesystem::path& file, const std::string& why) {
        {
          std::scoped_lock lock(told->lock);
          if (!told->files.insert(file).second) return;
        }
        if (file == folder) {
          Log::error("device", "keychain.folder-refused",
                     {{"folder", folder},
                      {"reason", why + " The app leaves the folder as it is and goes without its "
                                       "items until the folder is put right and the app starts "
                                       "again."}});
          return;
        }
        Log::error(
            "device", "keychain.item-refused",
            {{"file", file},
             {"reason", why + " The app leaves the file as it is and goes without its item until "
                              "the file is put right and the app starts again."}});
      });
}

enum class Marked { none, file, service, unreadable };

// The store the marker names. A marker that is there but can't be read (not a plain file of
// ours, a folder that can't be opened, or a name of no store) names no store, but may have
// named either.
Marked markedStore(FileKeychain& file, const KeychainItemName& marker) {
  const KeychainRead read = file.copyMatching(marker);
  if (read.status == KeychainStatus::itemNotFound) return Marked::none;
  std::string name;
  if (read.status == KeychainStatus::success && read.data) {
    name.assign(read.data->begin(), read.data->end());
  }
  Marked marked = Marked::unreadable;
  if (name == fileStoreName) {
    marked = Marked::file;
  } else if (name == secretServiceStoreName) {
    marked = Marked::service;
  }
  if (marked == Marked::unreadable) {
    Log::error("device", "keychain.marker-unreadable",
               {{"file", file.fileOf(marker).value_or(file.folder())},
                {"status", read.status},
                {"reason",
                 "The note of which store keeps the device key can't be read; the app leaves "
                 "it as it is and makes no device key while it can't be read."}});
  }
  return marked;
}

std::int32_t keepStore(FileKeychain& file, const KeychainItemName& marker,
                       const std::string& name) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(name.data()),
                                           name.size());
  std::int32_t status = file.update(marker, data);
  if (status == KeychainStatus::itemNotFound) status = file.add(marker, data);
  return status;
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
  std::optional<std::filesystem::path> fileOf(const KeychainItemName& item) const override {
    return chosen().fileOf(item);
  }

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
                                                     const KeychainItemName& deviceItem,
                                                     const KeepMarker& keepMarker) {
  const std::shared_ptr<FileKeychain> file = fileStore(fileStoreFolder);
  const KeychainItemName marker = keychainMarkerItem(deviceItem);
  const Marked marked = markedStore(*file, marker);
  const std::int32_t inFile = file->copyMatching(deviceItem).status;

  // The Secret Service, asked once, and what it says of the device item.
  bool asked = false;
  std::shared_ptr<DeviceKeychain> service;
  std::int32_t inService = KeychainStatus::notAvailable;
  const auto askService = [&] {
    if (asked) return;
    asked = true;
    service = secretService ? secretService() : nullptr;
    if (service && !unreachableReason(*service)) {
      inService = service->copyMatching(deviceItem).status;
    }
  };
  // Notes the store that keeps the key; whether the note was written. A note that can't be
  // read stays as it is, as every item the file store refuses does.
  const auto keep = [&](const std::string& name) {
    if (marked == Marked::unreadable) return false;
    const std::int32_t status = keepMarker ? keepMarker(name) : keepStore(*file, marker, name);
    if (status != KeychainStatus::success) {
      Log::error("device", "keychain.store-not-kept", {{"store", name}, {"status", status}});
    }
    return status == KeychainStatus::success;
  };
  const auto unreachable = [](std::string store, std::string why) {
    return std::make_shared<UnreachableKeychain>(std::move(store), std::move(why));
  };
  const auto serviceAnswers = [&] { return service && !unreachableReason(*service); };
  const std::string serviceName(secretServiceStoreName);

  // A key is made only where every store that could hold it said it holds none; a store that
  // holds it stays its store.
  std::shared_ptr<DeviceKeychain> chosen;
  if (marked == Marked::service) {
    askService();
    if (!service) {
      chosen = unreachable(serviceName,
                           "The keyring that keeps the device key is not on the session bus.");
    } else if (!serviceAnswers() || inService != KeychainStatus::itemNotFound) {
      chosen = service;
    } else if (inFile == KeychainStatus::success) {
      // The key that exists is the file store's, whatever the note said.
      chosen = file;
      keep(file->storeName());
    } else if (inFile == KeychainStatus::itemNotFound) {
      chosen = service;
    } else {
      chosen =
          unreachable(serviceName, "The file store can't be read, and may hold the device key.");
    }
  } else if (inFile == KeychainStatus::success) {
    chosen = file;
    if (marked != Marked::file) keep(file->storeName());
  } else if (marked == Marked::file && inFile != KeychainStatus::itemNotFound) {
    // The store answers its own error: nothing is made while it can't be read.
    chosen = file;
  } else {
    // The file store holds no key, or can't be read: a keyring that holds it is its store.
    askService();
    const bool fileSaysNone = inFile == KeychainStatus::itemNotFound;
    if (serviceAnswers() && inService == KeychainStatus::success) {
      chosen = service;
      if (marked != Marked::service) keep(serviceName);
    } else if (!fileSaysNone) {
      chosen = unreachable(file->storeName(),
                           "The file store can't be read, and may hold the device key.");
    } else if (!service) {
      // No keyring on the bus: the file store is the store, unless the note that can't be read
      // may have named a keyring.
      if (marked == Marked::unreadable) {
        chosen = unreachable(file->storeName(),
                             "The note of which store keeps the device key can't be read, and "
                             "the keyring it may name is not on the session bus.");
      } else {
        chosen = file;
        if (marked != Marked::file) keep(file->storeName());
      }
    } else if (!serviceAnswers()) {
      chosen = service;
    } else if (inService != KeychainStatus::itemNotFound) {
      // There, but not to be read in this run; a match that stays locked is the key's.
      chosen = service;
      if (inService == KeychainStatus::interactionNotAllowed && marked != Marked::service) {
        keep(serviceName);
      }
    } else if (marked == Marked::file) {
      chosen = file;
    } else if (marked == Marked::unreadable) {
      chosen = unreachable(serviceName,
                           "The note of which store keeps the device key can't be read, and no "
                           "key is made in the keyring without one.");
    } else if (keep(serviceName)) {
      // Noted before the key is made: a later run without the keyring doesn't make another.
      chosen = service;
    } else {
      chosen = unreachable(serviceName,
                           "The note that the keyring keeps the device key could not be written.");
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

std::shared_ptr<DeviceKeychain> chooseDeviceKeychain(const SecretServiceSource& secretService,
                                                     const std::filesystem::path& fileStoreFolder,
                                                     const KeychainItemName& deviceItem) {
  return chooseDeviceKeychain(secretService, fileStoreFolder, deviceItem, {});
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
