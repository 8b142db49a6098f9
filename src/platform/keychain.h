// Where the device's own secrets live: one item per (service, account), holding bytes. The
// answers are the keychain status numbers the callers test (0 success, the negative codes
// below), so every store speaks the same way.
//
// Linux has two stores: the desktop's Secret Service (libsecret) where the session bus offers
// one, and otherwise a file store, one file per item, owner-only, in an owner-only folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"

namespace ombrel {

namespace KeychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t param = -50;
inline constexpr std::int32_t notAvailable = -25291;
inline constexpr std::int32_t duplicateItem = -25299;
inline constexpr std::int32_t itemNotFound = -25300;
// A locked collection, a prompt that may not be shown, or an unlock the user dismissed.
inline constexpr std::int32_t interactionNotAllowed = -25308;
inline constexpr std::int32_t ioError = -36;
// This store's own: a write sent and never answered (the bus stopped answering, or the quit
// came). The store may still take it, so it is neither done nor refused.
inline constexpr std::int32_t unsettled = -25290;
}  // namespace KeychainStatus

struct KeychainItemName {
  std::string service;
  std::string account;
  bool operator==(const KeychainItemName&) const = default;
};

struct KeychainRead {
  std::int32_t status = KeychainStatus::itemNotFound;
  // Present with success when the item holds data.
  std::optional<std::vector<std::uint8_t>> data;
};

class DeviceKeychain {
 public:
  virtual ~DeviceKeychain() = default;
  virtual KeychainRead copyMatching(const KeychainItemName& item) = 0;
  // A new item: kept on this device only, never synchronised, readable once the user's
  // session has unlocked the store. duplicateItem when anything is at its name: the item, or
  // what the store can't read there (a locked item, a file it refuses), which stays as it is.
  virtual std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) = 0;
  // Replaces the data of an existing item; itemNotFound when there is none.
  virtual std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) = 0;
  // What the store is, for the one log line that says which is used.
  virtual std::string storeName() const = 0;
  // The file that holds the item, for a store that keeps one per item; none otherwise.
  virtual std::optional<std::filesystem::path> fileOf(const KeychainItemName&) const {
    return std::nullopt;
  }
};

// The Secret Service on the session bus, or nullptr only when the bus says there is none.
// Anything else that keeps it from answering gives a store that answers "not available"
// throughout: the items may be there. A caller waits for each answer at most
// secretServiceBound, and not past the quit (platform/secret_service.h says more).
std::shared_ptr<DeviceKeychain> connectSecretService(const std::string& schemaName);

// For the quit, from any thread: every caller waiting on the Secret Service has its answer at
// once, and every later call as it begins. A store cut short answers "not available" (a write
// that was sent, "unsettled"); the call in flight is cancelled where GLib allows, and nothing
// more goes to the bus.
void endSecretServiceWaits();

// Whether the Secret Service's thread has no call in flight or waiting within `limit`: after
// the quit, a call GLib can cancel ends at once.
bool secretServiceCallsEnd(std::chrono::milliseconds limit);

// The file store. Every call checks the folder and the file: a real folder (no link) owned by
// this user with no access for others, a regular file (no link, no other name) owned by this
// user, mode 0600, at most 64 KiB. A file that fails the checks is refused and left as it is:
// every call on it answers notAvailable (it may hold the item, so it is neither "no such item"
// nor written over), but an add, whose name it takes, duplicateItem; and `refused` is told why. A
// folder that fails them refuses every call alike, and `refused` is told its path and why. The item
// is read and written through the checked folder's descriptor, so a folder swapped meanwhile is
// never read from or written into. Writes go through the crash-safe writer, owner-only.
class FileKeychain final : public DeviceKeychain {
 public:
  // Told about a refused file, or the refused folder (its path is then folder()): the path and
  // a sentence saying why.
  using Refused = std::function<void(const std::filesystem::path&, const std::string&)>;
  // Opens the store's folder (at `folder`) as the app's own, made 0700 when missing; none, with
  // the error, when it is refused (a link, another user's, another volume's) or can't be made.
  using FolderOpener = std::function<std::optional<FileHandle>(std::error_code& error)>;

  FileKeychain(std::filesystem::path folder, FolderOpener open, Refused refused = {});

  KeychainRead copyMatching(const KeychainItemName& item) override;
  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override;
  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override;
  std::string storeName() const override { return "file"; }

  const std::filesystem::path& folder() const { return folder_; }
  // The file of an item; nullopt for names that aren't plain (letters, digits, ".", "-", "_").
  std::optional<std::filesystem::path> fileOf(const KeychainItemName& item) const override;

 private:
  enum class Found { missing, present, refused, failed };
  // Makes the folder, or checks the one that is there, and opens it; success or the status.
  std::int32_t prepareFolder(FileHandle& opened) const;
  Found inspect(const FileHandle& folder, const std::string& name,
                std::vector<std::uint8_t>* data) const;
  std::int32_t write(const FileHandle& folder, const std::string& name,
                     std::span<const std::uint8_t> data) const;

  std::filesystem::path folder_;
  FolderOpener open_;
  Refused refused_;
};

}  // namespace ombrel
