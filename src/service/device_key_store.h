// The keychain record of the device key: one item, service "<prefix>.device", account "v2",
// whose data is a small JSON object with the install id, the key's kind and its blob.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/enum_text.h"
#include "platform/keychain.h"

namespace ombrel {

class DeviceKeyStore {
 public:
  static constexpr std::string_view account = "v2";

  struct Record {
    // A random UUID, upper case with hyphens; the same through every key change.
    std::string installID;
    std::optional<std::string> keyKind;
    std::optional<std::vector<std::uint8_t>> keyBlob;

    // {"installID", "keyKind", "keyBlob" (standard Base64)}, absent members left out, no
    // white space.
    std::string json() const;
    // nullopt unless the bytes are one JSON object with a text "installID"; "keyKind" must be
    // a text and "keyBlob" standard Base64 when present; other members are ignored.
    static std::optional<Record> fromJSON(std::string_view bytes);

    bool operator==(const Record&) const = default;
  };

  struct Found {
    Record record;
    // The bytes it was read from, as the store holds them.
    std::vector<std::uint8_t> data;
    bool operator==(const Found&) const = default;
  };
  struct Unavailable {
    std::int32_t status;
    bool operator==(const Unavailable&) const = default;
  };
  struct NotFound {
    bool operator==(const NotFound&) const = default;
  };
  // What keeps data from being a record, or its key from opening; its raw text is the log's.
  enum class Damage {
    empty,
    cutShort,
    notJSON,
    notARecord,
    keyBlobNotBase64,
    keyBlobWithoutKeyKind,
    keyBlobDoesntOpen,
  };
  // The item holds data that is no record: the data, what keeps it from being one, and the
  // keyKind it names where it is an object with a text one.
  struct Damaged {
    std::vector<std::uint8_t> data;
    Damage damage;
    std::optional<std::string> keyKind;
    bool operator==(const Damaged&) const = default;
  };
  using Read = std::variant<Found, Unavailable, NotFound, Damaged>;

  // Where set-aside data went: success only once the copy was read back as it was given.
  struct SetAside {
    std::int32_t status;
    KeychainItemName item;
  };

  using Now = std::function<std::chrono::system_clock::time_point()>;

  DeviceKeyStore(std::shared_ptr<DeviceKeychain> keychain, std::string_view servicePrefix);
  // With the time that names set-aside copies.
  DeviceKeyStore(std::shared_ptr<DeviceKeychain> keychain, std::string_view servicePrefix, Now now);

  const std::string& service() const { return service_; }
  KeychainItemName item() const { return {service_, std::string(account)}; }
  // The store, and the file that holds an item where the store keeps one, for the log.
  std::string storeName() const;
  std::optional<std::filesystem::path> fileOf(const KeychainItemName& item) const;

  // notFound for no item or an item without data; damaged for data that isn't a record;
  // unavailable for any other refusal.
  Read read() const;
  // Update first, so an existing item keeps what it was made with; add when there is none.
  std::int32_t write(const Record& record) const;
  // Keeps the data as a new item beside the record, same service, account
  // "v2.set-aside.<UTC time>" (".2", ".3"... after it when that is taken), so nothing written
  // over it loses it; an earlier copy is never written over.
  SetAside setAside(std::span<const std::uint8_t> data) const;

 private:
  std::shared_ptr<DeviceKeychain> keychain_;
  std::string service_;
  Now now_;
};

template <>
struct EnumText<DeviceKeyStore::Damage> {
  using D = DeviceKeyStore::Damage;
  static constexpr std::array cases{
      std::pair{D::empty, "empty"},
      std::pair{D::cutShort, "cut short"},
      std::pair{D::notJSON, "not JSON"},
      std::pair{D::notARecord, "not a record"},
      std::pair{D::keyBlobNotBase64, "keyBlob not base64"},
      std::pair{D::keyBlobWithoutKeyKind, "keyBlob without keyKind"},
      std::pair{D::keyBlobDoesntOpen, "keyBlob doesn't open"},
  };
};

// A keychain in memory for tests: it records every call (never the data) and can be told to
// refuse reads or writes with a status.
class MemoryDeviceKeychain final : public DeviceKeychain {
 public:
  // One call: "op" ("copyMatching", "add", "update"), "service", "account", and for an add
  // the protection it asks for ("accessible", "synchronizable").
  using Call = std::map<std::string, std::string>;

  KeychainRead copyMatching(const KeychainItemName& item) override;
  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override;
  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override;
  std::string storeName() const override { return "memory"; }

  std::vector<Call> calls() const;
  std::size_t itemCount() const;
  std::optional<std::vector<std::uint8_t>> data(const KeychainItemName& item) const;
  void setCopyStatus(std::optional<std::int32_t> status);
  void setWriteStatus(std::optional<std::int32_t> status);

 private:
  // Guards everything below.
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>> items_;
  std::vector<Call> calls_;
  std::optional<std::int32_t> copyStatus_;
  std::optional<std::int32_t> writeStatus_;
};

// The app's keychain, chosen once a run at its first call, so making it waits on nothing: the
// store that holds the device key stays its store (service/device_keychain_choice.h says how);
// the file store is the data root's "keychain" folder. One "device" event, "keychain.store",
// says which; each item file it refuses, and a folder it refuses, is logged once per run and
// left as it is.
std::shared_ptr<DeviceKeychain> systemDeviceKeychain();

}  // namespace ombrel
