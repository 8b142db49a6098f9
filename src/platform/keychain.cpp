#include "platform/keychain.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/dbus.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// An item file is a few hundred bytes; anything far larger is not one of ours.
constexpr off_t maxItemBytes = 65'536;

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
         });
}

// ---- Secret Service ----

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

std::int32_t statusOf(const GError* error) {
  if (error != nullptr && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    return KeychainStatus::interactionNotAllowed;
  }
  return KeychainStatus::notAvailable;
}

// A session bus the process can reach without starting one: GLib would otherwise launch a
// bus of its own for an X session.
bool sessionBusIsNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat status {};
  return ::stat((fs::path(runtime) / "bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Every Secret Service wait in flight, so that the quit can end them: GLib's calls wait 25 s
// each on a bus that stopped answering. Once ended, a new one ends as it begins.
struct Waits {
  std::mutex lock;
  std::vector<GCancellable*> active;
  bool ended = false;
};

Waits& waits() {
  static Waits held;
  return held;
}

class Wait {
 public:
  Wait() : cancellable_(g_cancellable_new()) {
    Waits& all = waits();
    std::scoped_lock lock(all.lock);
    if (all.ended) g_cancellable_cancel(cancellable_);
    all.active.push_back(cancellable_);
  }
  ~Wait() {
    Waits& all = waits();
    {
      std::scoped_lock lock(all.lock);
      all.active.erase(std::find(all.active.begin(), all.active.end(), cancellable_));
    }
    g_object_unref(cancellable_);
  }
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

// The bus stopped answering or the quit ended the wait: the store is there but can't be
// reached now, which is not the same as having none.
bool cutShort(const GError* error) {
  return error != nullptr && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                              g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
}

// A Secret Service that was cut short while being reached: every answer is "not available",
// so nothing takes the missing item for an absent one and makes a new one elsewhere.
class UnreachableKeychain final : public DeviceKeychain {
 public:
  KeychainRead copyMatching(const KeychainItemName&) override {
    return {KeychainStatus::notAvailable, std::nullopt};
  }
  std::int32_t add(const KeychainItemName&, std::span<const std::uint8_t>) override {
    return KeychainStatus::notAvailable;
  }
  std::int32_t update(const KeychainItemName&, std::span<const std::uint8_t>) override {
    return KeychainStatus::notAvailable;
  }
  std::string storeName() const override { return "secret-service"; }
};

class SecretServiceKeychain final : public DeviceKeychain {
 public:
  explicit SecretServiceKeychain(std::string schemaName) : schemaName_(std::move(schemaName)) {
    schema_.name = schemaName_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  KeychainRead copyMatching(const KeychainItemName& item) override {
    GError* raw = nullptr;
    const Wait wait;
    SecretValue* value = secret_password_lookup_binary_sync(
        &schema_, wait.cancellable(), &raw, "service", item.service.c_str(), "account",
        item.account.c_str(), nullptr);
    Error error(raw);
    if (error) return {statusOf(error.get()), std::nullopt};
    if (value == nullptr) return {KeychainStatus::itemNotFound, std::nullopt};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::vector<std::uint8_t> data(bytes, bytes + length);
    secret_value_unref(value);
    return {KeychainStatus::success, std::move(data)};
  }

  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    const KeychainRead existing = copyMatching(item);
    if (existing.status == KeychainStatus::success) return KeychainStatus::duplicateItem;
    if (existing.status != KeychainStatus::itemNotFound) return existing.status;
    return store(item, data);
  }

  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    const KeychainRead existing = copyMatching(item);
    if (existing.status != KeychainStatus::success) return existing.status;
    return store(item, data);
  }

  std::string storeName() const override { return "secret-service"; }

 private:
  std::int32_t store(const KeychainItemName& item, std::span<const std::uint8_t> data) {
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                          static_cast<gssize>(data.size()), "application/json");
    GError* raw = nullptr;
    const std::string label = item.service + " " + item.account;
    const Wait wait;
    // The default collection is the one the desktop unlocks at login and never synchronises.
    const gboolean stored = secret_password_store_binary_sync(
        &schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), value, wait.cancellable(), &raw,
        "service", item.service.c_str(), "account", item.account.c_str(), nullptr);
    secret_value_unref(value);
    Error error(raw);
    if (!stored || error) return statusOf(error.get());
    return KeychainStatus::success;
  }

  std::string schemaName_;
  SecretSchema schema_{};
};

}  // namespace

std::shared_ptr<DeviceKeychain> connectSecretService(const std::string& schemaName) {
  // GLib's connection has no bound of the app's: a bus the start found silent is not asked.
  if (!sessionBusIsNamed() || DBusConnection::isLeftOut(DBusConnection::Bus::session))
    return nullptr;
  GError* raw = nullptr;
  SecretService* service = nullptr;
  {
    const Wait wait;
    // Opening a session asks the service itself, so nothing answering means no store.
    service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, wait.cancellable(), &raw);
  }
  Error error(raw);
  if (service == nullptr || error) {
    if (service != nullptr) g_object_unref(service);
    if (cutShort(error.get())) return std::make_shared<UnreachableKeychain>();
    return nullptr;
  }
  g_object_unref(service);
  return std::make_shared<SecretServiceKeychain>(schemaName);
}

void endSecretServiceWaits() {
  std::vector<GCancellable*> waiting;
  {
    Waits& all = waits();
    std::scoped_lock lock(all.lock);
    all.ended = true;
    for (GCancellable* cancellable : all.active) waiting.push_back(g_object_ref(cancellable));
  }
  // Outside the lock: cancelling runs GLib's handlers here.
  for (GCancellable* cancellable : waiting) {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
  }
}

// ---- File store ----

FileKeychain::FileKeychain(fs::path folder, FolderOpener open, Refused refused)
    : folder_(std::move(folder)), open_(std::move(open)), refused_(std::move(refused)) {}

std::optional<fs::path> FileKeychain::fileOf(const KeychainItemName& item) const {
  if (!isPlainName(item.service) || !isPlainName(item.account)) return std::nullopt;
  return folder_ / (item.service + "--" + item.account);
}

std::int32_t FileKeychain::prepareFolder(FileHandle& opened) const {
  std::error_code error;
  std::optional<FileHandle> folder = open_ ? open_(error) : std::nullopt;
  if (!folder) {
    // A link, a folder of another user or another volume's is no place for the device's
    // secrets; a folder that can't be made is a failure of the disk.
    const bool refused = !error || error == std::errc::too_many_symbolic_link_levels ||
                         error == std::errc::operation_not_permitted ||
                         error == std::errc::not_a_directory ||
                         error == std::errc::cross_device_link;
    return refused ? KeychainStatus::notAvailable : KeychainStatus::ioError;
  }
  struct stat status {};
  if (::fstat(folder->fd(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return KeychainStatus::notAvailable;
  }
  // Ours, but opened up by someone: close it again; each file is checked on its own.
  if ((status.st_mode & 077) != 0 && ::fchmod(folder->fd(), 0700) != 0) {
    return KeychainStatus::notAvailable;
  }
  opened = std::move(*folder);
  return KeychainStatus::success;
}

FileKeychain::Found FileKeychain::inspect(const FileHandle& folder, const std::string& name,
                                          std::vector<std::uint8_t>* data) const {
  const fs::path file = folder_ / name;
  std::error_code error;
  std::optional<FileHandle> handle = OwnFile::openAt(folder, name, {}, error);
  if (!handle) {
    std::string why;
    if (error == std::errc::no_such_file_or_directory) return Found::missing;
    if (error == std::errc::too_many_symbolic_link_levels) {
      why = "The file is a link.";
    } else if (error == std::errc::is_a_directory || error == std::errc::invalid_argument) {
      why = "The item is not a plain file.";
    } else if (error == std::errc::operation_not_permitted) {
      // Which of the two the opener refused, for the sentence only.
      struct stat named {};
      const bool other = ::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         named.st_uid != ::geteuid();
      why = other ? "The file belongs to another user." : "The file has another name as well.";
    } else {
      return Found::failed;
    }
    if (refused_) refused_(file, why);
    return Found::refused;
  }
  struct stat status {};
  if (::fstat(handle->fd(), &status) != 0) return Found::failed;
  std::string why;
  if ((status.st_mode & 07777) != 0600) {
    why = "Others may read or change the file.";
  } else if (status.st_size > maxItemBytes) {
    why = "The file is too large to be an item.";
  }
  if (!why.empty()) {
    if (refused_) refused_(file, why);
    return Found::refused;
  }
  if (data != nullptr) {
    data->assign(static_cast<std::size_t>(status.st_size), 0);
    std::size_t done = 0;
    while (done < data->size()) {
      const ssize_t got = ::read(handle->fd(), data->data() + done, data->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    data->resize(done);
  }
  return Found::present;
}

std::int32_t FileKeychain::write(const FileHandle& folder, const std::string& name,
                                 std::span<const std::uint8_t> data) const {
  try {
    AtomicWrite::writeAt(folder, name,
                         std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                         {.access = AtomicWrite::Access::ownerOnly});
  } catch (const std::exception&) {
    return KeychainStatus::ioError;
  }
  return KeychainStatus::success;
}

KeychainRead FileKeychain::copyMatching(const KeychainItemName& item) {
  const std::optional<fs::path> file = fileOf(item);
  if (!file) return {KeychainStatus::param, std::nullopt};
  FileHandle folder;
  if (const std::int32_t status = prepareFolder(folder); status != KeychainStatus::success) {
    return {status, std::nullopt};
  }
  std::vector<std::uint8_t> data;
  switch (inspect(folder, file->filename().string(), &data)) {
    case Found::present:
      return {KeychainStatus::success, std::move(data)};
    case Found::missing:
    case Found::refused:
      return {KeychainStatus::itemNotFound, std::nullopt};
    case Found::failed:
      break;
  }
  return {KeychainStatus::ioError, std::nullopt};
}

std::int32_t FileKeychain::add(const KeychainItemName& item, std::span<const std::uint8_t> data) {
  const std::optional<fs::path> file = fileOf(item);
  if (!file) return KeychainStatus::param;
  FileHandle folder;
  if (const std::int32_t status = prepareFolder(folder); status != KeychainStatus::success) {
    return status;
  }
  const std::string name = file->filename().string();
  switch (inspect(folder, name, nullptr)) {
    case Found::present:
      return KeychainStatus::duplicateItem;
    case Found::failed:
      return KeychainStatus::ioError;
    case Found::missing:
    case Found::refused:
      // The rename replaces a refused link or file itself, never what a link points to.
      break;
  }
  return write(folder, name, data);
}

std::int32_t FileKeychain::update(const KeychainItemName& item,
                                  std::span<const std::uint8_t> data) {
  const std::optional<fs::path> file = fileOf(item);
  if (!file) return KeychainStatus::param;
  FileHandle folder;
  if (const std::int32_t status = prepareFolder(folder); status != KeychainStatus::success) {
    return status;
  }
  const std::string name = file->filename().string();
  switch (inspect(folder, name, nullptr)) {
    case Found::present:
      break;
    case Found::missing:
    case Found::refused:
      return KeychainStatus::itemNotFound;
    case Found::failed:
      return KeychainStatus::ioError;
  }
  return write(folder, name, data);
}

}  // namespace ombrel
