#include "service/device_identity.h"

#include <algorithm>
#include <filesystem>

#include "base/brand.h"
#include "base/log.h"
#include "base/uuid.h"

namespace ombrel {

namespace {

bool isKnownKind(const std::string& kind) { return kind == "enclave" || kind == "software"; }

// Where an item is, for the log: its file in the file store, its attributes in a keyring.
Log::Fields placeOf(const DeviceKeyStore& store, const KeychainItemName& item) {
  Log::Fields fields{{"store", store.storeName()}};
  if (std::optional<std::filesystem::path> file = store.fileOf(item)) {
    fields["file"] = *file;
  } else {
    fields["service"] = item.service;
    fields["account"] = item.account;
  }
  return fields;
}

// What is wrong with the record, to follow "The device key's record".
std::string damageSentence(DeviceKeyStore::Damage damage) {
  using Damage = DeviceKeyStore::Damage;
  switch (damage) {
    case Damage::empty:
      return "is empty";
    case Damage::cutShort:
      return "is cut short";
    case Damage::notJSON:
      return "is not JSON";
    case Damage::notARecord:
      return "is JSON, but not a device key record";
    case Damage::keyBlobNotBase64:
      return "holds a keyBlob that isn't Base64";
    case Damage::keyBlobWithoutKeyKind:
      return "holds a keyBlob but no keyKind";
    case Damage::keyBlobDoesntOpen:
      break;
  }
  return "holds a keyBlob that doesn't open as a key of its keyKind";
}

}  // namespace

DeviceIdentity::DeviceIdentity(DeviceKeyStore store, DeviceKeyMaker maker)
    : store_(std::move(store)), maker_(std::move(maker)) {}

std::shared_ptr<DeviceIdentity> DeviceIdentity::system() {
  // The build's bundle identifier is the app's own, so the item is "<bundle id>.device".
  static const std::shared_ptr<DeviceIdentity> identity = std::make_shared<DeviceIdentity>(
      DeviceKeyStore(systemDeviceKeychain(), Brand::bundleID), DeviceKeyMaker::system());
  return identity;
}

std::string DeviceIdentity::newInstallID() {
  std::string text = UUID::random().lowercasedText();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
  return text;
}

DeviceIdentity::KeyRead DeviceIdentity::key(bool create) {
  if (!create) return readKey(false);
  std::scoped_lock creation(creation_);
  return readKey(true);
}

DeviceIdentity::KeyRead DeviceIdentity::readKey(bool create) {
  {
    std::scoped_lock lock(cache_);
    if (key_) return KeyRead::key(*key_);
    if (keyUnreadable_) return KeyRead::unavailable();
    if (recordLeft_) return KeyRead::none();
  }
  const DeviceKeyStore::Read read = store_.read();
  if (const auto* refused = std::get_if<DeviceKeyStore::Unavailable>(&read)) {
    bool first = false;
    {
      std::scoped_lock lock(cache_);
      first = !keyUnreadable_;
      keyUnreadable_ = true;
    }
    if (first) {
      Log::error("device", "device-key.unreadable",
                 {{"status", refused->status},
                  {"reason",
                   "The device key can't be read; the app goes without it until it "
                   "starts again."}});
    }
    return KeyRead::unavailable();
  }
  if (std::holds_alternative<DeviceKeyStore::NotFound>(read)) {
    if (!create) return KeyRead::none();
    return makeKeyLocked(newInstallID());
  }
  // A kind this copy doesn't know is likely a newer copy's, which must find its key as it left
  // it, whatever form it gave the rest: the record stays, and the run goes without a key.
  const auto unknownKind = [this](const std::optional<std::string>& kind) {
    if (!kind || isKnownKind(*kind)) return false;
    leaveAsItIs("unknown keyKind \"" + *kind + "\"");
    return true;
  };
  if (const auto* damaged = std::get_if<DeviceKeyStore::Damaged>(&read)) {
    if (unknownKind(damaged->keyKind) || !create) return KeyRead::none();
    return replaceDamaged(damaged->data, damaged->damage, newInstallID());
  }
  const DeviceKeyStore::Found& found = std::get<DeviceKeyStore::Found>(read);
  const DeviceKeyStore::Record& record = found.record;
  if (std::optional<DeviceKey> opened = maker_.open(record.keyKind, record.keyBlob)) {
    std::scoped_lock lock(cache_);
    key_ = *opened;
    return KeyRead::key(std::move(*opened));
  }
  if (unknownKind(record.keyKind)) return KeyRead::none();
  if (!create) return KeyRead::none();
  // Without key material only the install id is there, and it goes into the new record.
  if (!record.keyBlob) return makeKeyLocked(record.installID);
  return replaceDamaged(found.data,
                        record.keyKind ? DeviceKeyStore::Damage::keyBlobDoesntOpen
                                       : DeviceKeyStore::Damage::keyBlobWithoutKeyKind,
                        record.installID);
}

DeviceIdentity::KeyRead DeviceIdentity::renewKey() {
  std::scoped_lock creation(creation_);
  return renewKeyLocked();
}

DeviceIdentity::KeyRead DeviceIdentity::renewKeyLocked() {
  {
    std::scoped_lock lock(cache_);
    if (keyUnreadable_) return KeyRead::unavailable();
  }
  // A refused read here sets nothing: the key in memory stays the run's.
  const DeviceKeyStore::Read read = store_.read();
  if (std::holds_alternative<DeviceKeyStore::Unavailable>(read)) return KeyRead::unavailable();
  const auto unknownKind = [this](const std::optional<std::string>& kind) {
    if (!kind || isKnownKind(*kind)) return false;
    leaveAsItIs("unknown keyKind \"" + *kind + "\"");
    return true;
  };
  const auto clearCache = [this] {
    std::scoped_lock lock(cache_);
    key_.reset();
  };
  if (std::holds_alternative<DeviceKeyStore::NotFound>(read)) {
    clearCache();
    return makeKeyLocked(newInstallID());
  }
  if (const auto* damaged = std::get_if<DeviceKeyStore::Damaged>(&read)) {
    if (unknownKind(damaged->keyKind)) return KeyRead::none();
    clearCache();
    return replaceDamaged(damaged->data, damaged->damage, newInstallID());
  }
  const DeviceKeyStore::Found& found = std::get<DeviceKeyStore::Found>(read);
  const DeviceKeyStore::Record& record = found.record;
  if (unknownKind(record.keyKind)) return KeyRead::none();
  clearCache();
  // The key being renewed is written over; key material that doesn't open is kept first.
  if (record.keyBlob && !maker_.open(record.keyKind, record.keyBlob)) {
    return replaceDamaged(found.data,
                          record.keyKind ? DeviceKeyStore::Damage::keyBlobDoesntOpen
                                         : DeviceKeyStore::Damage::keyBlobWithoutKeyKind,
                          record.installID);
  }
  return makeKeyLocked(record.installID);
}

DeviceIdentity::KeyRead DeviceIdentity::replaceDamaged(const std::vector<std::uint8_t>& data,
                                                       DeviceKeyStore::Damage damage,
                                                       const std::string& installID) {
  {
    std::scoped_lock lock(cache_);
    if (writeUnsettled_) return KeyRead::unavailable();
  }
  Log::Fields fields = placeOf(store_, store_.item());
  fields["damage"] = std::string(rawValue(damage));
  const DeviceKeyStore::SetAside aside = store_.setAside(data);
  if (aside.status != KeychainStatus::success) {
    fields["status"] = aside.status;
    fields["reason"] = "The device key's record " + damageSentence(damage) +
                       ", and it could not be kept under a name of its own, so the app leaves it "
                       "as it is and makes no key in its place.";
    Log::error("device", "device-key.not-set-aside", fields);
    return KeyRead::unavailable();
  }
  const std::optional<std::filesystem::path> asideFile = store_.fileOf(aside.item);
  if (asideFile) {
    fields["setAsideFile"] = *asideFile;
  } else {
    fields["setAsideAccount"] = aside.item.account;
  }
  // Only what is done by now: the key made in its place, or not stored, is told after.
  fields["reason"] =
      "The device key's record " + damageSentence(damage) + ". The app keeps it as it was, as " +
      (asideFile ? asideFile->string() : "the item of account \"" + aside.item.account + "\"") +
      ".";
  Log::error("device", "device-key.set-aside", fields);
  return makeKeyLocked(installID);
}

void DeviceIdentity::leaveAsItIs(const std::string& damage) {
  {
    std::scoped_lock lock(cache_);
    if (recordLeft_) return;
    recordLeft_ = true;
  }
  Log::Fields fields = placeOf(store_, store_.item());
  fields["damage"] = damage;
  fields["reason"] =
      "The device key's record has an " + damage +
      ", perhaps a newer copy of the app's. The app leaves the record as it is and goes without "
      "the device key until it starts again.";
  Log::error("device", "device-key.unusable", fields);
}

DeviceIdentity::KeyRead DeviceIdentity::makeKey(const std::string& installID) {
  std::scoped_lock creation(creation_);
  return makeKeyLocked(installID);
}

DeviceIdentity::KeyRead DeviceIdentity::makeKeyLocked(const std::string& installID) {
  {
    std::scoped_lock lock(cache_);
    if (writeUnsettled_) return KeyRead::unavailable();
  }
  DeviceKeyMaker::Made made = maker_.make();
  const std::int32_t status = store_.write({installID, made.kind, std::move(made.blob)});
  if (status != KeychainStatus::success) {
    Log::error("device", "device-key.not-stored", {{"status", status}});
    // The keychain may still store that key, even after a second one made now: none is made
    // for the rest of the run. A read may still find it.
    if (status == KeychainStatus::unsettled) {
      std::scoped_lock lock(cache_);
      writeUnsettled_ = true;
    }
    return KeyRead::unavailable();
  }
  {
    std::scoped_lock lock(cache_);
    key_ = made.key;
  }
  Log::info("device", "device-key.made", {{"kind", made.kind}});
  return KeyRead::key(std::move(made.key));
}

}  // namespace ombrel
