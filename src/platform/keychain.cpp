#include "platform/keychain.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/dbus.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/secret_service.h"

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

// The bus stopped answering or the quit ended the wait: the store is there but can't be
// reached now, which is not the same as having none. A write met with this may still land.
bool cutShort(const GError* error) {
  return error != nullptr && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                              g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
}

// Nothing listens at the session bus's address (no such socket, or one nobody serves): there
// is no session bus in this run, so no keyring on it. These come from the connect itself; an
// error a service sends back never arrives as one of them.
bool noBusThere(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
}

// The bus's own word that the service's program can't be started, or ended as it started: in
// this run there is no keyring. A fork or memory failure of the moment is not such a word.
bool busCannotStartIt(const GError* error) {
  if (error == nullptr || error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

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

// GLib's connection has no bound of the app's: a bus the start found silent, or one left out
// since, is not asked.
bool sessionBusLeftOut() { return DBusConnection::isLeftOut(DBusConnection::Bus::session); }

// Every call into libsecret runs on this one thread. GLib cuts most of its waits short through
// a cancellable, but not all: its connection's Hello to a bus that took the connection and then
// stopped answering takes none and waits without end. So a caller waits for its call only until
// its bound or the quit; the quit cancels what GLib lets it cancel and leaves the thread behind
// where it waits; nothing joins it. The thread and what it works on are never destroyed, as the
// process may end while it is still inside GLib.
class KeyringThread {
 public:
  static KeyringThread& shared() {
    static KeyringThread* const thread = new KeyringThread;
    return *thread;
  }

  enum class Ran {
    done,
    // The bound or the quit came while the call ran: what it asked of the store may still
    // happen.
    leftBehind,
    // The bound or the quit came first, or a call before it went unanswered: the call never
    // reaches the bus.
    notBegun,
  };

  // Runs the call there with a cancellable that the quit cancels, and waits for it, the bound
  // or the quit.
  Ran run(std::function<void(GCancellable*)> call, std::chrono::milliseconds bound) {
    auto queued = std::make_shared<Queued>();
    queued->call = std::move(call);
    std::unique_lock lock(lock_);
    // Behind a call that went unanswered a caller would only wait for it.
    if (ended_ || unanswered_) return Ran::notBegun;
    if (!started_) {
      std::thread([this] { serve(); }).detach();
      started_ = true;
    }
    queue_.push_back(queued);
    changed_.notify_all();
    const bool settled =
        changed_.wait_for(lock, bound, [&] { return queued->done || ended_ || unanswered_; });
    if (queued->done) return Ran::done;
    if (!settled && !unanswered_) {
      unanswered_ = true;
      changed_.notify_all();
    }
    if (queued->begun) return Ran::leftBehind;
    // Never sent: it stays out of the bus for good.
    queued->withdrawn = true;
    return Ran::notBegun;
  }

  void end() {
    GCancellable* current = nullptr;
    {
      std::scoped_lock lock(lock_);
      ended_ = true;
      if (current_ != nullptr) current = G_CANCELLABLE(g_object_ref(current_));
      changed_.notify_all();
    }
    // Outside the lock: cancelling runs GLib's handlers here.
    if (current != nullptr) {
      g_cancellable_cancel(current);
      g_object_unref(current);
    }
  }

  bool unanswered() {
    std::scoped_lock lock(lock_);
    return unanswered_;
  }

  bool settles(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return current_ == nullptr && queue_.empty(); });
  }

 private:
  struct Queued {
    std::function<void(GCancellable*)> call;
    bool begun = false;
    bool done = false;
    // Its caller stopped waiting before it began.
    bool withdrawn = false;
  };

  KeyringThread() = default;

  void serve() {
    std::unique_lock lock(lock_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      const std::shared_ptr<Queued> next = queue_.front();
      queue_.pop_front();
      // After the quit nothing new goes to the bus: a write sent now could land after it. Nor
      // does a call whose caller has its answer already.
      if (ended_ || unanswered_ || next->withdrawn) {
        changed_.notify_all();
        continue;
      }
      next->begun = true;
      GCancellable* cancellable = g_cancellable_new();
      current_ = cancellable;
      lock.unlock();
      next->call(cancellable);
      lock.lock();
      current_ = nullptr;
      g_object_unref(cancellable);
      next->done = true;
      changed_.notify_all();
    }
  }

  // Guards everything below.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Queued>> queue_;
  GCancellable* current_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
  // A call outran its caller's bound: the keyring is not asked again in this run.
  bool unanswered_ = false;
};

// The items' schema, held by every call in flight: the keychain may be gone before a call the
// quit left behind ends.
struct Schema {
  explicit Schema(std::string schemaName) : name(std::move(schemaName)) {
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  std::string name;
  SecretSchema schema{};
};

struct ListDeleter {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// What a search found at an item's name: the item's data, whether anything is there (an item
// that stays locked among them), and the collection that holds the item read.
struct LookedUp {
  KeychainRead read{KeychainStatus::notAvailable, std::nullopt};
  bool taken = false;
  std::string collection;
};

std::string objectPath(gpointer proxy) {
  const gchar* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy));
  return path != nullptr ? path : "";
}

// On the keyring's thread. Every item at the name is found, and the one read is the default
// collection's where it holds one (where a new item goes), else the first: an update then
// writes the item that was read, whichever collection holds it. With `readSecret` that item is
// unlocked, asking the player where the keyring is locked; one that stays locked (the prompt
// dismissed) or whose secret can't be had is there all the same: only a search that finds none
// is "no such item". Without it, only whether the name is taken is found.
LookedUp lookUp(const Schema& schema, const KeychainItemName& item, bool readSecret,
                GCancellable* cancellable) {
  LookedUp result;
  if (sessionBusLeftOut()) return result;
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &raw);
  Error error(raw);
  if (error || service == nullptr) {
    if (service != nullptr) g_object_unref(service);
    result.read.status = statusOf(error.get());
    return result;
  }
  std::unique_ptr<SecretService, decltype(&g_object_unref)> held(service, &g_object_unref);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>(item.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"),
                      const_cast<char*>(item.account.c_str()));
  raw = nullptr;
  std::unique_ptr<GList, ListDeleter> found(secret_service_search_sync(
      service, &schema.schema, attributes, SECRET_SEARCH_ALL, cancellable, &raw));
  g_hash_table_unref(attributes);
  error.reset(raw);
  if (error) {
    result.read.status = statusOf(error.get());
    return result;
  }
  if (!found) {
    result.read.status = KeychainStatus::itemNotFound;
    return result;
  }
  result.taken = true;
  if (!readSecret) return result;
  auto* chosen = static_cast<SecretItem*>(found->data);
  if (found->next != nullptr) {
    raw = nullptr;
    SecretCollection* fallback = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &raw);
    error.reset(raw);
    if (error) {
      result.read.status = statusOf(error.get());
      return result;
    }
    if (fallback != nullptr) {
      const std::string inside = objectPath(fallback) + "/";
      g_object_unref(fallback);
      for (GList* each = found.get(); each != nullptr; each = each->next) {
        if (objectPath(each->data).starts_with(inside)) {
          chosen = static_cast<SecretItem*>(each->data);
          break;
        }
      }
    }
  }
  const std::string path = objectPath(chosen);
  result.collection = path.substr(0, path.rfind('/'));
  GList one{chosen, nullptr, nullptr};
  result.read.status = KeychainStatus::interactionNotAllowed;
  if (secret_item_get_locked(chosen)) {
    raw = nullptr;
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, &one, cancellable, &unlocked, &raw);
    g_list_free_full(unlocked, g_object_unref);
    error.reset(raw);
    if (error) {
      result.read.status = statusOf(error.get());
      return result;
    }
    if (count < 1) return result;
  }
  raw = nullptr;
  secret_item_load_secrets_sync(&one, cancellable, &raw);
  error.reset(raw);
  if (error) {
    result.read.status = statusOf(error.get());
    return result;
  }
  SecretValue* value = secret_item_get_secret(chosen);
  if (value == nullptr) return result;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  result.read = {KeychainStatus::success, std::vector<std::uint8_t>(bytes, bytes + length)};
  secret_value_unref(value);
  return result;
}

// On the keyring's thread.
std::int32_t store(const Schema& schema, const KeychainItemName& item,
                   const std::vector<std::uint8_t>& data, const std::string& collection,
                   GCancellable* cancellable) {
  if (sessionBusLeftOut()) return KeychainStatus::notAvailable;
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                        static_cast<gssize>(data.size()), "application/json");
  GError* raw = nullptr;
  const std::string label = item.service + " " + item.account;
  // In the collection given, it takes the place of the item of the same name there.
  const gboolean stored = secret_password_store_binary_sync(
      &schema.schema, collection.c_str(), label.c_str(), value, cancellable, &raw, "service",
      item.service.c_str(), "account", item.account.c_str(), nullptr);
  secret_value_unref(value);
  Error error(raw);
  if (stored && !error) return KeychainStatus::success;
  // Sent and never answered: the service may still store it.
  if (cutShort(error.get())) return KeychainStatus::unsettled;
  return statusOf(error.get());
}

constexpr const char* secretServiceName = "secret-service";

class SecretServiceKeychain final : public DeviceKeychain {
 public:
  SecretServiceKeychain(std::string schemaName, std::chrono::milliseconds bound)
      : schema_(std::make_shared<const Schema>(std::move(schemaName))), bound_(bound) {}

  KeychainRead copyMatching(const KeychainItemName& item) override { return find(item, true).read; }

  std::int32_t add(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    // Whatever is at the name, locked or not, takes it: no unlock is asked for.
    const LookedUp existing = find(item, false);
    if (existing.taken) return KeychainStatus::duplicateItem;
    if (existing.read.status != KeychainStatus::itemNotFound) return existing.read.status;
    // The default collection is the one the desktop unlocks at login and never synchronises.
    return write(item, data, SECRET_COLLECTION_DEFAULT);
  }

  std::int32_t update(const KeychainItemName& item, std::span<const std::uint8_t> data) override {
    const LookedUp existing = find(item, true);
    if (existing.read.status != KeychainStatus::success) return existing.read.status;
    // Where it was read: a later read finds what was written.
    return write(item, data, existing.collection);
  }

  std::string storeName() const override { return secretServiceName; }

 private:
  LookedUp find(const KeychainItemName& item, bool readSecret) {
    auto found = std::make_shared<LookedUp>();
    const KeyringThread::Ran ran = KeyringThread::shared().run(
        [schema = schema_, item, readSecret, found](GCancellable* cancellable) {
          *found = lookUp(*schema, item, readSecret, cancellable);
        },
        bound_);
    if (ran != KeyringThread::Ran::done) return {};
    return std::move(*found);
  }

  std::int32_t write(const KeychainItemName& item, std::span<const std::uint8_t> data,
                     std::string collection) {
    auto status = std::make_shared<std::int32_t>(KeychainStatus::unsettled);
    const KeyringThread::Ran ran = KeyringThread::shared().run(
        [schema = schema_, item, bytes = std::vector<std::uint8_t>(data.begin(), data.end()),
         collection = std::move(collection), status](GCancellable* cancellable) {
          *status = store(*schema, item, bytes, collection, cancellable);
        },
        bound_);
    switch (ran) {
      case KeyringThread::Ran::done:
        return *status;
      case KeyringThread::Ran::leftBehind:
        return KeychainStatus::unsettled;
      case KeyringThread::Ran::notBegun:
        break;
    }
    return KeychainStatus::notAvailable;
  }

  std::shared_ptr<const Schema> schema_;
  std::chrono::milliseconds bound_;
};

}  // namespace

std::shared_ptr<DeviceKeychain> connectSecretService(const std::string& schemaName,
                                                     std::chrono::milliseconds bound) {
  if (!sessionBusIsNamed()) return nullptr;
  // A bus that is there but not asked may well hold the device's items: they can't be
  // reached, which is not the same as there being none to find.
  const auto unreachable = [](std::string why) {
    return std::make_shared<UnreachableKeychain>(secretServiceName, std::move(why));
  };
  if (sessionBusLeftOut()) return unreachable("The session bus stopped answering earlier.");
  enum class Met { service, none, failed, cutShort };
  struct Answer {
    Met met = Met::cutShort;
    std::string error;
  };
  auto answer = std::make_shared<Answer>();
  const KeyringThread::Ran ran = KeyringThread::shared().run(
      [answer](GCancellable* cancellable) {
        if (sessionBusLeftOut()) return;
        GError* raw = nullptr;
        // Opening a session asks the service itself. Only a bus that isn't there, or the bus's
        // own answer that nothing owns the service's name and nothing can be started for it
        // (none is named, or the program named fails), means no store; any other error is the
        // store's of the moment, and it may hold the items all the same.
        SecretService* service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &raw);
        Error error(raw);
        if (service != nullptr) g_object_unref(service);
        if (service != nullptr && !error) {
          answer->met = Met::service;
          return;
        }
        if (error) answer->error = error->message;
        if (cutShort(error.get())) {
          answer->met = Met::cutShort;
        } else if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                   g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                   busCannotStartIt(error.get()) || noBusThere(error.get())) {
          answer->met = Met::none;
        } else {
          answer->met = Met::failed;
        }
      },
      bound);
  if (ran != KeyringThread::Ran::done) {
    return unreachable("The keyring did not answer before the app stopped waiting for it.");
  }
  switch (answer->met) {
    case Met::service:
      return std::make_shared<SecretServiceKeychain>(schemaName, bound);
    case Met::none:
      return nullptr;
    case Met::failed:
      return unreachable("The keyring answered with an error: " + answer->error +
                         (answer->error.ends_with('.') ? "" : "."));
    case Met::cutShort:
      break;
  }
  return unreachable("The keyring did not answer.");
}

std::shared_ptr<DeviceKeychain> connectSecretService(const std::string& schemaName) {
  return connectSecretService(schemaName, secretServiceBound);
}

std::optional<std::string> unreachableReason(const DeviceKeychain& keychain) {
  if (const auto* unreachable = dynamic_cast<const UnreachableKeychain*>(&keychain)) {
    return unreachable->why();
  }
  return std::nullopt;
}

void endSecretServiceWaits() { KeyringThread::shared().end(); }

bool secretServiceUnanswered() { return KeyringThread::shared().unanswered(); }

bool secretServiceCallsEnd(std::chrono::milliseconds limit) {
  return KeyringThread::shared().settles(limit);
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
    std::string why;
    if (!error) {
      why = "The folder can't be opened as the app's own.";
    } else if (error == std::errc::too_many_symbolic_link_levels) {
      why = "The folder is a link.";
    } else if (error == std::errc::operation_not_permitted) {
      why = "The folder belongs to another user.";
    } else if (error == std::errc::not_a_directory) {
      why = "Something that isn't a folder is in the folder's place.";
    } else if (error == std::errc::cross_device_link) {
      why = "The folder is another volume's, or one mounted in its place.";
    } else {
      return KeychainStatus::ioError;
    }
    if (refused_) refused_(folder_, why);
    return KeychainStatus::notAvailable;
  }
  struct stat status {};
  if (::fstat(folder->fd(), &status) != 0) return KeychainStatus::notAvailable;
  if (!S_ISDIR(status.st_mode)) {
    if (refused_) refused_(folder_, "Something that isn't a folder is in the folder's place.");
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
    char digits[8] = {};
    const auto written = std::to_chars(digits, digits + sizeof digits,
                                       static_cast<unsigned>(status.st_mode & 07777), 8);
    std::string mode(digits, written.ptr);
    mode.insert(0, 4 - std::min<std::size_t>(mode.size(), 4), '0');
    why = (status.st_mode & 077) != 0 ? "Others may read or change the file: its mode is " + mode +
                                            ", and an item's is 0600."
                                      : "The file's mode is " + mode + ", and an item's is 0600.";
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
      return {KeychainStatus::itemNotFound, std::nullopt};
    case Found::refused:
      // Something is at the item's name that may well be the item: not the same as nothing.
      return {KeychainStatus::notAvailable, std::nullopt};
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
    case Found::missing:
      break;
    case Found::refused:
      // Something is at the name, and may be the only copy of the item: it stays as it is, and
      // the name is taken.
      return KeychainStatus::duplicateItem;
    case Found::failed:
      return KeychainStatus::ioError;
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
      return KeychainStatus::itemNotFound;
    case Found::refused:
      return KeychainStatus::notAvailable;
    case Found::failed:
      return KeychainStatus::ioError;
  }
  return write(folder, name, data);
}

}  // namespace ombrel
