#include "service/device_identity.h"

#include <algorithm>

#include "base/brand.h"
#include "base/log.h"
#include "base/uuid.h"

namespace ombrel {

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
  const DeviceKeyStore::Record& record = std::get<DeviceKeyStore::Found>(read).record;
  if (std::optional<DeviceKey> opened = maker_.open(record.keyKind, record.keyBlob)) {
    std::scoped_lock lock(cache_);
    key_ = *opened;
    return KeyRead::key(std::move(*opened));
  }
  if (!create) return KeyRead::none();
  return makeKeyLocked(record.installID);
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
