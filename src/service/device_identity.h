// The one object through which the app reaches the device key: it reads the stored key, makes
// and stores one when asked, keeps it for the rest of the run, and stops asking the keychain
// once it has refused a read. Making is serialised, so two threads never make two keys, and
// once a new key's write went unanswered (it may still land) no other key is made in the run.
// A stored record is never lost: one that is damaged, or whose key doesn't open, is set aside
// under a name of its own in the same store before a new key is written in its place, and none
// is made when that copy isn't known to be kept; one of a kind this copy doesn't know (a newer
// copy's) is left as it is, and the run goes without a key.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/device_key.h"
#include "service/device_key_store.h"

namespace ombrel {

class DeviceIdentity {
 public:
  class KeyRead {
   public:
    static KeyRead key(DeviceKey key) { return KeyRead(std::move(key), false); }
    static KeyRead none() { return KeyRead(std::nullopt, false); }
    static KeyRead unavailable() { return KeyRead(std::nullopt, true); }

    // The key, or nullptr for none and unavailable.
    const DeviceKey* key() const { return key_ ? &*key_ : nullptr; }
    bool isNone() const { return !key_ && !unavailable_; }
    bool isUnavailable() const { return unavailable_; }

   private:
    KeyRead(std::optional<DeviceKey> key, bool unavailable)
        : key_(std::move(key)), unavailable_(unavailable) {}
    std::optional<DeviceKey> key_;
    bool unavailable_;
  };

  DeviceIdentity(DeviceKeyStore store, DeviceKeyMaker maker);

  // The app's identity, made once: the system keychain under "<bundle id>.device", software
  // keys.
  static std::shared_ptr<DeviceIdentity> system();

  KeyRead key(bool create);
  // A new key in place of the stored one, under the stored record's install id (a new one where
  // there is no record, or none that can be read). A record this copy can't use is set aside
  // first, and one of a kind it doesn't know is left as it is, as for key(true).
  KeyRead renewKey();
  // Makes, stores and caches a key under the install id.
  KeyRead makeKey(const std::string& installID);

 private:
  KeyRead readKey(bool create);
  KeyRead renewKeyLocked();
  KeyRead makeKeyLocked(const std::string& installID);
  // Sets the record's data aside, then makes a key under the install id.
  KeyRead replaceDamaged(const std::vector<std::uint8_t>& data, DeviceKeyStore::Damage damage,
                         const std::string& installID);
  // Tells once that the record stays as it is, and latches the run to no key.
  void leaveAsItIs(const std::string& damage);
  static std::string newInstallID();

  DeviceKeyStore store_;
  DeviceKeyMaker maker_;
  // Held from the keychain read through the write whenever a key may be made.
  std::mutex creation_;
  // Guards key_, keyUnreadable_, recordLeft_ and writeUnsettled_ only; never held across
  // keychain work.
  std::mutex cache_;
  std::optional<DeviceKey> key_;
  bool keyUnreadable_ = false;
  // The record is one this copy can't use and leaves as it is: no key in this run.
  bool recordLeft_ = false;
  // A new key's write was sent and never answered: no other key is made in this run.
  bool writeUnsettled_ = false;
};

}  // namespace ombrel
