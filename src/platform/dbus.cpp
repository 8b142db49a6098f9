#include "platform/dbus.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/file_handle.h"

namespace ombrel {

namespace {

// Reads one basic value of the given type; false when the type is not basic or the read fails.
bool readBasic(sd_bus_message* message, char type, DBusValue& value) {
  switch (type) {
    case 'b': {
      int flag = 0;
      if (sd_bus_message_read_basic(message, 'b', &flag) <= 0) return false;
      value = flag != 0;
      return true;
    }
    case 'i': {
      std::int32_t n = 0;
      if (sd_bus_message_read_basic(message, 'i', &n) <= 0) return false;
      value = n;
      return true;
    }
    case 'u': {
      std::uint32_t n = 0;
      if (sd_bus_message_read_basic(message, 'u', &n) <= 0) return false;
      value = n;
      return true;
    }
    case 'x': {
      std::int64_t n = 0;
      if (sd_bus_message_read_basic(message, 'x', &n) <= 0) return false;
      value = n;
      return true;
    }
    case 't': {
      std::uint64_t n = 0;
      if (sd_bus_message_read_basic(message, 't', &n) <= 0) return false;
      value = n;
      return true;
    }
    case 'd': {
      double n = 0;
      if (sd_bus_message_read_basic(message, 'd', &n) <= 0) return false;
      value = n;
      return true;
    }
    case 's':
    case 'o': {
      const char* text = nullptr;
      if (sd_bus_message_read_basic(message, type, &text) <= 0 || !text) return false;
      value = std::string(text);
      return true;
    }
    default:
      return false;
  }
}

// Reads one variant's basic value; leaves the message after it.
DBusValue readVariant(sd_bus_message* message) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(message, &type, &contents) <= 0 || type != 'v' || !contents) {
    sd_bus_message_skip(message, nullptr);
    return {};
  }
  const std::string signature = contents;
  if (sd_bus_message_enter_container(message, 'v', contents) < 0) return {};
  DBusValue value;
  if (signature == "v") {
    // A variant inside a variant, as the desktop portal's older Read answers.
    value = readVariant(message);
  } else if (signature.size() != 1 || !readBasic(message, signature[0], value)) {
    value = std::monostate{};
    sd_bus_message_skip(message, nullptr);
  }
  sd_bus_message_exit_container(message);
  return value;
}

// Reads the message's arguments from where it stands to its end.
std::vector<DBusValue> readArguments(sd_bus_message* message) {
  std::vector<DBusValue> arguments;
  char type = 0;
  const char* contents = nullptr;
  while (sd_bus_message_peek_type(message, &type, &contents) > 0) {
    DBusValue value;
    if (type == 'v') {
      value = readVariant(message);
    } else if (!readBasic(message, type, value)) {
      // A container: skip exactly that one argument (a null type list means one element).
      if (sd_bus_message_skip(message, nullptr) < 0) break;
      value = std::monostate{};
    }
    arguments.push_back(std::move(value));
  }
  return arguments;
}

char basicType(const DBusValue& value) {
  switch (value.index()) {
    case 1:
      return 'b';
    case 2:
      return 'i';
    case 3:
      return 'u';
    case 4:
      return 'x';
    case 5:
      return 't';
    case 6:
      return 'd';
    case 7:
      return 's';
    default:
      return 0;
  }
}

bool appendBasic(sd_bus_message* message, const DBusValue& value) {
  switch (value.index()) {
    case 1: {
      const int flag = std::get<bool>(value) ? 1 : 0;
      return sd_bus_message_append_basic(message, 'b', &flag) >= 0;
    }
    case 2:
      return sd_bus_message_append_basic(message, 'i', &std::get<std::int32_t>(value)) >= 0;
    case 3:
      return sd_bus_message_append_basic(message, 'u', &std::get<std::uint32_t>(value)) >= 0;
    case 4:
      return sd_bus_message_append_basic(message, 'x', &std::get<std::int64_t>(value)) >= 0;
    case 5:
      return sd_bus_message_append_basic(message, 't', &std::get<std::uint64_t>(value)) >= 0;
    case 6:
      return sd_bus_message_append_basic(message, 'd', &std::get<double>(value)) >= 0;
    case 7:
      return sd_bus_message_append_basic(message, 's', std::get<std::string>(value).c_str()) >= 0;
    default:
      return false;
  }
}

bool appendArgument(sd_bus_message* message, const DBusArgument& argument) {
  if (const auto* texts = std::get_if<std::vector<std::string>>(&argument)) {
    bool ok = sd_bus_message_open_container(message, 'a', "s") >= 0;
    for (const std::string& text : *texts)
      ok = ok && sd_bus_message_append_basic(message, 's', text.c_str()) >= 0;
    return ok && sd_bus_message_close_container(message) >= 0;
  }
  if (const auto* entries = std::get_if<std::map<std::string, DBusValue>>(&argument)) {
    bool ok = sd_bus_message_open_container(message, 'a', "{sv}") >= 0;
    for (const auto& [key, value] : *entries) {
      const char type[2] = {basicType(value), 0};
      if (type[0] == 0) continue;
      ok = ok && sd_bus_message_open_container(message, 'e', "sv") >= 0 &&
           sd_bus_message_append_basic(message, 's', key.c_str()) >= 0 &&
           sd_bus_message_open_container(message, 'v', type) >= 0 && appendBasic(message, value) &&
           sd_bus_message_close_container(message) >= 0 &&
           sd_bus_message_close_container(message) >= 0;
    }
    return ok && sd_bus_message_close_container(message) >= 0;
  }
  return std::visit(
      [message](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::vector<std::string>> ||
                      std::is_same_v<T, std::map<std::string, DBusValue>>) {
          return false;
        } else {
          return appendBasic(message, DBusValue{value});
        }
      },
      argument);
}

bool appendArguments(sd_bus_message* message, const std::vector<DBusArgument>& arguments) {
  for (const DBusArgument& argument : arguments)
    if (!appendArgument(message, argument)) return false;
  return true;
}

// Reads one complete value of any type; nothing at the end of the message or of a container.
std::optional<DBusData> readData(sd_bus_message* message) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(message, &type, &contents) <= 0) return std::nullopt;
  DBusData data;
  const std::string inner = contents ? contents : "";
  auto readItems = [&](char container) {
    if (sd_bus_message_enter_container(message, container, contents) < 0) return false;
    while (std::optional<DBusData> item = readData(message)) data.items.push_back(std::move(*item));
    return sd_bus_message_exit_container(message) >= 0;
  };
  switch (type) {
    case 'a': {
      data.signature = "a" + inner;
      if (inner == "y") {
        const void* bytes = nullptr;
        std::size_t size = 0;
        if (sd_bus_message_read_array(message, 'y', &bytes, &size) < 0) return std::nullopt;
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        if (first) data.bytes.assign(first, first + size);
        return data;
      }
      if (!readItems('a')) return std::nullopt;
      return data;
    }
    case 'r':
      data.signature = "(" + inner + ")";
      if (!readItems('r')) return std::nullopt;
      return data;
    case 'e':
      data.signature = "{" + inner + "}";
      if (!readItems('e')) return std::nullopt;
      return data;
    case 'v':
      data.signature = "v";
      if (!readItems('v')) return std::nullopt;
      return data;
    default:
      break;
  }
  data.signature = std::string(1, type);
  if (readBasic(message, type, data.value)) return data;
  // The small integers, read into the nearest type of ours; the signature keeps their own.
  if (type == 'y') {
    std::uint8_t n = 0;
    if (sd_bus_message_read_basic(message, 'y', &n) <= 0) return std::nullopt;
    data.value = std::uint32_t{n};
  } else if (type == 'n') {
    std::int16_t n = 0;
    if (sd_bus_message_read_basic(message, 'n', &n) <= 0) return std::nullopt;
    data.value = std::int32_t{n};
  } else if (type == 'q') {
    std::uint16_t n = 0;
    if (sd_bus_message_read_basic(message, 'q', &n) <= 0) return std::nullopt;
    data.value = std::uint32_t{n};
  } else if (sd_bus_message_skip(message, data.signature.c_str()) < 0) {
    return std::nullopt;
  }
  return data;
}

bool appendData(sd_bus_message* message, const DBusData& data) {
  const std::string& signature = data.signature;
  if (signature.empty()) return false;
  const std::string inner = signature.size() >= 2 ? signature.substr(1) : std::string();
  auto appendItems = [&](char container, const std::string& contents) {
    if (sd_bus_message_open_container(message, container, contents.c_str()) < 0) return false;
    for (const DBusData& item : data.items)
      if (!appendData(message, item)) return false;
    return sd_bus_message_close_container(message) >= 0;
  };
  switch (signature.front()) {
    case 'a':
      if (inner == "y")
        return sd_bus_message_append_array(message, 'y', data.bytes.data(), data.bytes.size()) >= 0;
      return appendItems('a', inner);
    case '(':
      return appendItems('r', signature.substr(1, signature.size() - 2));
    case '{':
      return appendItems('e', signature.substr(1, signature.size() - 2));
    case 'v':
      return data.items.size() == 1 && appendItems('v', data.items.front().signature);
    case 'o':
    case 'g':
      if (const auto* text = std::get_if<std::string>(&data.value))
        return sd_bus_message_append_basic(message, signature.front(), text->c_str()) >= 0;
      return false;
    default:
      return signature.size() == 1 && basicType(data.value) == signature.front() &&
             appendBasic(message, data.value);
  }
}

// A method call that gets no answer in this time has failed.
constexpr std::chrono::microseconds callLimit{5'000'000};

// The connection is in use only once the bus has answered its greeting: a socket that
// accepts and never answers would otherwise hold every call for its whole timeout.
constexpr std::chrono::milliseconds readyLimit{2000};

// What a connection still has queued at its end goes out within this, or not at all.
constexpr std::chrono::milliseconds endLimit{250};

// The bound the calling thread's waits share, while one is held.
thread_local DBusConnection::SharedBound* heldBound = nullptr;

std::string secondsText(std::chrono::microseconds time) {
  const auto tenths = (time.count() + 50'000) / 100'000;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

bool fromTheBus(sd_bus_message* call) {
  const char* destination = sd_bus_message_get_destination(call);
  return destination && std::string_view(destination) == "org.freedesktop.DBus";
}

// A match the bus refused only goes unheard; the connection goes on.
int matchInstalled(sd_bus_message*, void*, sd_bus_error*) { return 0; }

}  // namespace

// One wait on a bus: at most its own limit and what is left of the thread's shared bound,
// which the time it took then comes out of. A wait of the bus's own may also draw on the bound's
// grace once services have taken from the bound.
class BoundedWait {
 public:
  enum class Of { bus, service };

  BoundedWait(std::chrono::microseconds own, Of of)
      : bound_(heldBound),
        own_(own),
        of_(of),
        limit_(own),
        started_(std::chrono::steady_clock::now()) {
    if (!bound_) return;
    limit_ = std::min(own, bound_->left_);
    if (of == Of::bus && bound_->servicesTook_ && limit_ < own) {
      graced_ = true;
      limit_ = std::min(own, limit_ + bound_->graceLeft_);
    }
  }
  ~BoundedWait() {
    if (!bound_) return;
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started_);
    const auto fromBound = std::min(waited, bound_->left_);
    bound_->left_ -= fromBound;
    if (graced_)
      bound_->graceLeft_ =
          std::max(bound_->graceLeft_ - (waited - fromBound), std::chrono::microseconds(0));
    if (of_ == Of::service) bound_->servicesTook_ = true;
  }
  BoundedWait(const BoundedWait&) = delete;
  BoundedWait& operator=(const BoundedWait&) = delete;

  // The thread's shared bound is spent: nothing may be waited for.
  bool spent() const { return limit_.count() <= 0; }
  // As sd-bus takes it, which reads 0 as its own 25 s.
  std::uint64_t microseconds() const {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(limit_.count(), 1));
  }
  std::chrono::microseconds left() const {
    return limit_ - std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started_);
  }
  // Whether the bus is to blame for what this wait didn't get: it was waited for, or it alone
  // spent the shared bound. A bound the services spent, grace and all, blames no one.
  bool blamesTheBus() const { return !spent() || !bound_ || !bound_->servicesTook_; }
  // The bound that ran out, for the log.
  std::string within() const {
    if (bound_ && bound_->left_ <= own_) {
      std::string text =
          "the start's bound of " + secondsText(bound_->total_) + " for all its questions";
      if (graced_) text += " and " + secondsText(DBusConnection::SharedBound::grace) + " more";
      return text;
    }
    return secondsText(own_);
  }

 private:
  DBusConnection::SharedBound* bound_;
  std::chrono::microseconds own_;
  Of of_;
  std::chrono::microseconds limit_;
  bool graced_ = false;
  std::chrono::steady_clock::time_point started_;
};

namespace {

bool addressLeftOut(const std::string& address);
std::atomic<bool>& leftOutFlag(DBusConnection::Bus which);
void leaveAddressOut(const std::string& address);

class SdBusConnection final : public DBusConnection,
                              public std::enable_shared_from_this<SdBusConnection> {
 public:
  // `socket` is the bus's own descriptor (sd_bus_get_fd), `wake` an eventfd the worker sleeps
  // on beside it; `kind` the bus it was opened as, none for one opened by address, which is
  // `address`.
  SdBusConnection(sd_bus* bus, int socket, FileHandle wake, std::optional<Bus> kind,
                  std::string address)
      : bus_(bus),
        socket_(socket),
        wake_(std::move(wake)),
        kind_(kind),
        address_(std::move(address)) {
    worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
    // Named for a look at the process's threads, where each bus's worker shows as one.
    ::pthread_setname_np(worker_.native_handle(), "ombrel-bus");
  }

  ~SdBusConnection() override {
    worker_.request_stop();
    wakeWorker();
    if (worker_.joinable()) worker_.join();
    std::scoped_lock lock(lock_);
    watches_.clear();
    flushWithin(endLimit);
    sd_bus_close_unref(bus_);
  }

  std::optional<DBusValue> property(const std::string& service, const std::string& path,
                                    const std::string& interface,
                                    const std::string& name) override {
    Guard guard(*this);
    sd_bus_message* reply = callLocked(
        service, path, "org.freedesktop.DBus.Properties", "Get", [&](sd_bus_message* call) {
          return sd_bus_message_append(call, "ss", interface.c_str(), name.c_str());
        });
    if (!reply) return std::nullopt;
    DBusValue value = readVariant(reply);
    sd_bus_message_unref(reply);
    return value;
  }

  bool hasOwner(const std::string& service) override {
    Guard guard(*this);
    return ownerLocked(service).has_value();
  }

  bool canStart(const std::string& service) override {
    Guard guard(*this);
    sd_bus_message* reply =
        callLocked("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "ListActivatableNames", [](sd_bus_message*) { return 0; });
    char** names = nullptr;
    const int r = reply ? sd_bus_message_read_strv(reply, &names) : -1;
    sd_bus_message_unref(reply);
    if (r < 0 || !names) return false;
    bool found = false;
    for (char** name = names; *name; ++name) {
      if (service == *name) found = true;
      std::free(*name);
    }
    std::free(names);
    return found;
  }

  std::optional<int> callForDescriptor(const std::string& service, const std::string& path,
                                       const std::string& interface, const std::string& member,
                                       const std::vector<std::string>& arguments) override {
    Guard guard(*this);
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus_, &call, service.c_str(), path.c_str(),
                                       interface.c_str(), member.c_str()) < 0) {
      return std::nullopt;
    }
    bool appended = true;
    for (const std::string& argument : arguments)
      appended = appended && sd_bus_message_append(call, "s", argument.c_str()) >= 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = appended ? callBounded(call, callLimit, &error, &reply) : -1;
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
    std::optional<int> result;
    int fd = -1;
    if (r >= 0 && reply && sd_bus_message_read(reply, "h", &fd) > 0 && fd >= 0) {
      // The message owns its descriptor; the caller gets a copy of its own.
      const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (copy >= 0) result = copy;
    }
    sd_bus_message_unref(reply);
    return result;
  }

  bool call(const std::string& service, const std::string& path, const std::string& interface,
            const std::string& member, const std::vector<CallArgument>& arguments) override {
    Guard guard(*this);
    sd_bus_message* message = nullptr;
    if (sd_bus_message_new_method_call(bus_, &message, service.c_str(), path.c_str(),
                                       interface.c_str(), member.c_str()) < 0) {
      return false;
    }
    bool appended = true;
    for (const CallArgument& argument : arguments) {
      if (const auto* text = std::get_if<std::string>(&argument)) {
        appended = sd_bus_message_append_basic(message, 's', text->c_str()) >= 0;
      } else {
        const auto& texts = std::get<std::vector<std::string>>(argument);
        appended = sd_bus_message_open_container(message, 'a', "s") >= 0;
        for (const std::string& item : texts) {
          if (!appended) break;
          appended = sd_bus_message_append_basic(message, 's', item.c_str()) >= 0;
        }
        appended = appended && sd_bus_message_close_container(message) >= 0;
      }
      if (!appended) break;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = appended ? callBounded(message, callLimit, &error, &reply) : -1;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(message);
    return r >= 0;
  }

  std::optional<std::vector<DBusValue>> callTyped(
      const std::string& service, const std::string& path, const std::string& interface,
      const std::string& member, const std::vector<DBusArgument>& arguments) override {
    Guard guard(*this);
    sd_bus_message* message = nullptr;
    bool appended = sd_bus_message_new_method_call(bus_, &message, service.c_str(), path.c_str(),
                                                   interface.c_str(), member.c_str()) >= 0;
    appended = appended && appendArguments(message, arguments);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = appended ? callBounded(message, callLimit, &error, &reply) : -1;
    std::optional<std::vector<DBusValue>> answer;
    if (r >= 0 && reply) answer = readArguments(reply);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(message);
    return answer;
  }

  Reply callWithin(const std::string& service, const std::string& path,
                   const std::string& interface, const std::string& member,
                   const std::vector<DBusArgument>& arguments,
                   std::chrono::microseconds limit) override {
    Guard guard(*this);
    Reply answer;
    sd_bus_message* message = nullptr;
    bool appended = sd_bus_message_new_method_call(bus_, &message, service.c_str(), path.c_str(),
                                                   interface.c_str(), member.c_str()) >= 0;
    appended = appended && appendArguments(message, arguments);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool timedOut = false;
    const int r =
        appended ? callBounded(message, std::min(limit, callLimit), &error, &reply, &timedOut) : -1;
    if (r >= 0 && reply) {
      answer.values = readArguments(reply);
    } else if (timedOut) {
      // sd-bus names its own timeout as an error of the bus's; it is no answer.
      answer.error = "org.freedesktop.DBus.Error.NoReply";
    } else if (error.name) {
      answer.error = error.name;
      if (error.message) answer.message = error.message;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(message);
    return answer;
  }

  std::unique_ptr<Subscription> callAsync(const std::string& service, const std::string& path,
                                          const std::string& interface, const std::string& member,
                                          const std::vector<DBusArgument>& arguments,
                                          std::chrono::microseconds limit,
                                          ReplyHandler handler) override {
    Guard guard(*this);
    if (out()) return nullptr;
    sd_bus_message* message = nullptr;
    bool made = sd_bus_message_new_method_call(bus_, &message, service.c_str(), path.c_str(),
                                               interface.c_str(), member.c_str()) >= 0;
    made = made && appendArguments(message, arguments);
    auto pending = std::make_unique<PendingCall>(shared_from_this(), std::move(handler));
    const auto microseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(limit.count(), 1));
    made = made && sd_bus_call_async(bus_, &pending->slot, message, &SdBusConnection::onReply,
                                     pending.get(), microseconds) >= 0;
    sd_bus_message_unref(message);
    if (!made) return nullptr;
    return pending;
  }

  std::unique_ptr<Subscription> watchOwner(const std::string& service,
                                           OwnerHandler handler) override;

  std::unique_ptr<Subscription> serve(const std::string& path, ObjectHandler handler) override {
    Guard guard(*this);
    if (out()) return nullptr;
    auto served = std::make_unique<ServedObject>(shared_from_this(), std::move(handler));
    if (sd_bus_add_object(bus_, &served->slot, path.c_str(), &SdBusConnection::onServedCall,
                          served.get()) < 0)
      return nullptr;
    return served;
  }

  bool emitValues(const std::string& path, const std::string& interface, const std::string& member,
                  const std::vector<DBusData>& arguments) override {
    Guard guard(*this);
    sd_bus_message* message = nullptr;
    bool sent = sd_bus_message_new_signal(bus_, &message, path.c_str(), interface.c_str(),
                                          member.c_str()) >= 0;
    sent = sent && !out();
    for (const DBusData& argument : arguments) sent = sent && appendData(message, argument);
    // As emitSignal: what the socket doesn't take now, the worker writes.
    sent = sent && sd_bus_send(bus_, message, nullptr) >= 0;
    sd_bus_message_unref(message);
    return sent;
  }

  std::string uniqueName() override {
    Guard guard(*this);
    const char* name = nullptr;
    if (sd_bus_get_unique_name(bus_, &name) < 0 || !name) return {};
    return name;
  }

  bool emitSignal(const std::string& path, const std::string& interface, const std::string& member,
                  const std::vector<DBusArgument>& arguments) override {
    Guard guard(*this);
    sd_bus_message* message = nullptr;
    bool sent = sd_bus_message_new_signal(bus_, &message, path.c_str(), interface.c_str(),
                                          member.c_str()) >= 0;
    sent = sent && !out() && appendArguments(message, arguments);
    // Written now as far as the socket takes it; the worker writes the rest (the guard wakes
    // it), so a bus that reads nothing holds no caller.
    sent = sent && sd_bus_send(bus_, message, nullptr) >= 0;
    sd_bus_message_unref(message);
    return sent;
  }

  std::unique_ptr<Subscription> watchProperties(const std::string& service, const std::string& path,
                                                const std::string& interface,
                                                PropertiesHandler handler) override;

  std::unique_ptr<Subscription> watchSignal(const std::string& service, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            SignalHandler handler) override;

 private:
  // What the worker sleeps on: the bus's events and its own deadline (sd_bus_get_events and
  // sd_bus_get_timeout, UINT64_MAX for none).
  struct Sleep {
    int events = 0;
    std::uint64_t until = UINT64_MAX;
  };

  // The lock, and on leaving it a word to the worker where the bus now waits for something
  // else than what the worker sleeps on: messages a call read past its answer, a queued write.
  class Guard {
   public:
    explicit Guard(SdBusConnection& owner) : owner_(owner), held_(owner.lock_) {}
    ~Guard() { owner_.nudgeLocked(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    SdBusConnection& owner_;
    std::scoped_lock<std::recursive_mutex> held_;
  };

  struct Watch {
    SdBusConnection* connection = nullptr;
    std::string service;
    std::string interface;
    // One of the two, by the kind of watch.
    PropertiesHandler handler;
    SignalHandler signalHandler;
    // Told of every change of the service's owner, for a watch of the name alone.
    OwnerHandler ownerHandler;
    // The unique name of the service's connection; signals from any other are ignored.
    std::optional<std::string> owner;
    sd_bus_slot* matched = nullptr;
    sd_bus_slot* ownerChanged = nullptr;
    ~Watch() {
      sd_bus_slot_unref(matched);
      sd_bus_slot_unref(ownerChanged);
    }
  };

  class WatchHandle final : public Subscription {
   public:
    WatchHandle(std::shared_ptr<SdBusConnection> connection, std::list<Watch>::iterator watch)
        : connection_(std::move(connection)), watch_(watch) {}
    ~WatchHandle() override {
      Guard guard(*connection_);
      connection_->watches_.erase(watch_);
    }

   private:
    std::shared_ptr<SdBusConnection> connection_;
    std::list<Watch>::iterator watch_;
  };

  // A call sent without waiting; its slot forgets it.
  class PendingCall final : public Subscription {
   public:
    PendingCall(std::shared_ptr<SdBusConnection> connection, ReplyHandler handler)
        : connection_(std::move(connection)), handler_(std::move(handler)) {}
    ~PendingCall() override {
      Guard guard(*connection_);
      sd_bus_slot_unref(slot);
    }
    sd_bus_slot* slot = nullptr;

   private:
    friend class SdBusConnection;
    std::shared_ptr<SdBusConnection> connection_;
    ReplyHandler handler_;
  };

  // An object served at a path; its slot ends the serving.
  class ServedObject final : public Subscription {
   public:
    ServedObject(std::shared_ptr<SdBusConnection> connection, ObjectHandler handler)
        : connection_(std::move(connection)), handler_(std::move(handler)) {}
    ~ServedObject() override {
      Guard guard(*connection_);
      sd_bus_slot_unref(slot);
    }
    sd_bus_slot* slot = nullptr;

   private:
    friend class SdBusConnection;
    std::shared_ptr<SdBusConnection> connection_;
    ObjectHandler handler_;
  };

  // A served call kept for its answer, which comes from another thread.
  class KeptCall final : public LaterAnswer {
   public:
    KeptCall(std::weak_ptr<SdBusConnection> connection, sd_bus_message* call)
        : connection_(std::move(connection)), call_(sd_bus_message_ref(call)) {}
    ~KeptCall() override {
      send({.values = {},
            .error = "org.freedesktop.DBus.Error.Failed",
            .message = "The call was left unanswered."});
    }
    KeptCall(const KeptCall&) = delete;
    KeptCall& operator=(const KeptCall&) = delete;

    void send(const Answer& answer) override {
      sd_bus_message* call = std::exchange(call_, nullptr);
      if (!call) return;
      // The message holds the bus, which only the connection's lock lets be touched.
      if (const std::shared_ptr<SdBusConnection> connection = connection_.lock()) {
        Guard guard(*connection);
        if (!connection->out()) answerCall(call, answer);
        sd_bus_message_unref(call);
      } else {
        sd_bus_message_unref(call);
      }
    }

   private:
    std::weak_ptr<SdBusConnection> connection_;
    sd_bus_message* call_;
  };

  // Sends the answer to a call, under the connection's lock; what the socket doesn't take now,
  // the worker writes.
  static void answerCall(sd_bus_message* message, const Answer& answer) {
    if (!sd_bus_message_get_expect_reply(message)) return;
    if (!answer.error.empty()) {
      sd_bus_reply_method_errorf(message, answer.error.c_str(), "%s", answer.message.c_str());
      return;
    }
    sd_bus_message* reply = nullptr;
    bool made = sd_bus_message_new_method_return(message, &reply) >= 0;
    for (const DBusData& value : answer.values) made = made && appendData(reply, value);
    if (made) {
      sd_bus_send(nullptr, reply, nullptr);
    } else {
      sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                                 "The answer could not be written.");
    }
    sd_bus_message_unref(reply);
  }

  static int onServedCall(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* served = static_cast<ServedObject*>(data);
    IncomingCall call;
    const char* sender = sd_bus_message_get_sender(message);
    const char* interface = sd_bus_message_get_interface(message);
    const char* member = sd_bus_message_get_member(message);
    call.sender = sender ? sender : "";
    call.interface = interface ? interface : "";
    call.member = member ? member : "";
    while (std::optional<DBusData> argument = readData(message))
      call.arguments.push_back(std::move(*argument));
    // Open while the handler runs; a copy of the call kept past it keeps nothing.
    auto open = std::make_shared<bool>(true);
    auto kept = std::make_shared<bool>(false);
    std::weak_ptr<SdBusConnection> connection = served->connection_;
    call.answerLater = [open, kept, connection, message]() -> std::unique_ptr<LaterAnswer> {
      if (!*open || *kept || !sd_bus_message_get_expect_reply(message)) return nullptr;
      *kept = true;
      return std::make_unique<KeptCall>(connection, message);
    };
    std::optional<Answer> answer;
    try {
      if (served->handler_) answer = served->handler_(call);
    } catch (const std::exception& error) {
      // An exception can't pass through sd-bus: the caller hears it as the call's error.
      answer = Answer{
          .values = {}, .error = "org.freedesktop.DBus.Error.Failed", .message = error.what()};
    }
    *open = false;
    // Its answer comes later, or its end answers it as failed.
    if (*kept) return 1;
    // Left to sd-bus, which says the method is unknown.
    if (!answer) return 0;
    answerCall(message, *answer);
    return 1;
  }

  static int onReply(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* pending = static_cast<PendingCall*>(data);
    Reply reply;
    if (sd_bus_message_is_method_error(message, nullptr)) {
      // sd-bus names a call that timed out, or a connection that ended, NoReply itself.
      const sd_bus_error* error = sd_bus_message_get_error(message);
      reply.error = error && error->name ? error->name : "org.freedesktop.DBus.Error.Failed";
      if (error && error->message) reply.message = error->message;
    } else {
      reply.values = readArguments(message);
    }
    // A copy: the handler may let go of the call, and its handler with it.
    const ReplyHandler handler = pending->handler_;
    if (handler) handler(reply);
    return 0;
  }

  // Whether the connection, or its bus, is left out: nothing is asked of it any more.
  bool out() const {
    return silent_ || (kind_ ? leftOutFlag(*kind_).load() : addressLeftOut(address_));
  }

  // The app's own bus is left out for the rest of the run; one reached by address (a game's
  // session, a test's bus) only on this connection, which a caller may open again.
  void leaveOutWith(const std::string& reason) {
    silent_ = true;
    if (kind_) DBusConnection::leaveOut(*kind_, address_, reason);
  }

  // Sends the call and waits for its answer within the app's bound, and the thread's shared
  // one, rather than sd-bus's own 25 s, which every other caller of the connection would wait
  // out behind the lock; returns as sd_bus_call does. A bus left out is not asked. Only the bus
  // daemon's own silence leaves the bus out: a service that says nothing costs its own answer.
  int callBounded(sd_bus_message* call, std::chrono::microseconds own, sd_bus_error* error,
                  sd_bus_message** reply, bool* timedOut = nullptr) {
    if (out()) return -ENOTCONN;
    const bool daemon = fromTheBus(call);
    BoundedWait wait(own, daemon ? BoundedWait::Of::bus : BoundedWait::Of::service);
    const int r =
        wait.spent() ? -ETIMEDOUT : sd_bus_call(bus_, call, wait.microseconds(), error, reply);
    if (r != -ETIMEDOUT) return r;
    if (timedOut) *timedOut = true;
    if (daemon && wait.blamesTheBus()) {
      const char* member = sd_bus_message_get_member(call);
      leaveOutWith(std::string("the bus did not answer ") + (member ? member : "a call") +
                   " within " + wait.within());
    }
    return r;
  }

  // Writes what is queued, within `limit`; what comes in meanwhile finds no handler left.
  void flushWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const int events = sd_bus_get_events(bus_);
      if (events < 0 || !(events & POLLOUT)) return;
      const int r = sd_bus_process(bus_, nullptr);
      if (r < 0) return;
      if (r > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || sd_bus_wait(bus_, static_cast<std::uint64_t>(left.count())) < 0)
        return;
    }
  }

  // A call of the bus's own or a service's; the answer, or null for none.
  sd_bus_message* callLocked(const std::string& service, const std::string& path,
                             const char* interface, const char* member,
                             const std::function<int(sd_bus_message*)>& append) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus_, &call, service.c_str(), path.c_str(), interface,
                                       member) < 0) {
      return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = append(call) >= 0 ? callBounded(call, callLimit, &error, &reply) : -1;
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
    if (r >= 0 && reply) return reply;
    sd_bus_message_unref(reply);
    return nullptr;
  }

  std::optional<std::string> ownerLocked(const std::string& service) {
    sd_bus_message* reply = callLocked(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        [&](sd_bus_message* call) { return sd_bus_message_append(call, "s", service.c_str()); });
    std::optional<std::string> owner;
    const char* name = nullptr;
    if (reply && sd_bus_message_read(reply, "s", &name) > 0 && name) owner = name;
    sd_bus_message_unref(reply);
    return owner;
  }

  static int onChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* watch = static_cast<Watch*>(data);
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender || !watch->owner || *watch->owner != sender) return 0;
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) <= 0 || !interface ||
        watch->interface != interface) {
      return 0;
    }
    std::map<std::string, DBusValue> changed;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
      const char* name = nullptr;
      if (sd_bus_message_read_basic(message, 's', &name) <= 0 || !name) break;
      changed[name] = readVariant(message);
      sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    watch->handler(changed);
    return 0;
  }

  static int onSignal(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* watch = static_cast<Watch*>(data);
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender || !watch->owner || *watch->owner != sender) return 0;
    watch->signalHandler(readArguments(message));
    return 0;
  }

  // Adds a watch that follows the service's owner and dispatches the matched signal to
  // `callback`.
  std::list<Watch>::iterator addWatch(const std::string& service, const std::string& path,
                                      const std::string& interface, const std::string& member,
                                      sd_bus_message_handler_t callback);

  static int onOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* watch = static_cast<Watch*>(data);
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender || std::string_view(sender) != "org.freedesktop.DBus") return 0;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) <= 0) return 0;
    if (!name || watch->service != name) return 0;
    if (newOwner && *newOwner) {
      watch->owner = newOwner;
    } else {
      watch->owner.reset();
    }
    if (watch->ownerHandler) watch->ownerHandler(watch->owner.value_or(""));
    return 0;
  }

  // Dispatches what the bus has, then sleeps until the socket is ready for what sd-bus waits
  // on, sd-bus's own deadline passes, or the app has a word for it: at rest it never wakes.
  void run(std::stop_token stop) {
    for (;;) {
      pollfd waits[2] = {{.fd = socket_, .events = 0, .revents = 0},
                         {.fd = wake_.fd(), .events = POLLIN, .revents = 0}};
      int timeout = -1;
      {
        std::scoped_lock lock(lock_);
        sleepsOn_.reset();
        if (stop.stop_requested()) return;
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) return;
        if (r > 0) continue;
        Sleep next;
        next.events = sd_bus_get_events(bus_);
        if (next.events < 0 || sd_bus_get_timeout(bus_, &next.until) < 0) return;
        waits[0].events = static_cast<short>(next.events);
        timeout = millisecondsUntil(next.until);
        sleepsOn_ = next;
      }
      if (::poll(waits, 2, timeout) < 0 && errno != EINTR) return;
      if (waits[1].revents & POLLIN) {
        std::uint64_t words = 0;
        (void)!::read(wake_.fd(), &words, sizeof words);
      }
    }
  }

  // Milliseconds from now to a CLOCK_MONOTONIC deadline in microseconds, rounded up so the
  // worker never wakes just short of it; -1 for none.
  static int millisecondsUntil(std::uint64_t until) {
    if (until == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowMicroseconds = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                          static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    if (until <= nowMicroseconds) return 0;
    const std::uint64_t left = (until - nowMicroseconds + 999) / 1000;
    return left > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
  }

  void nudgeLocked() {
    if (!sleepsOn_) return;
    std::uint64_t until = UINT64_MAX;
    const int events = sd_bus_get_events(bus_);
    if (events >= 0 && sd_bus_get_timeout(bus_, &until) >= 0 && events == sleepsOn_->events &&
        until == sleepsOn_->until) {
      return;
    }
    // One word until the worker sleeps again.
    sleepsOn_.reset();
    wakeWorker();
  }

  void wakeWorker() {
    const std::uint64_t word = 1;
    (void)!::write(wake_.fd(), &word, sizeof word);
  }

  sd_bus* bus_;
  const int socket_;
  // The app's own word to the worker: new work for the bus, or stop.
  FileHandle wake_;
  const std::optional<Bus> kind_;
  const std::string address_;
  // Set once the bus left a question of this connection's unanswered.
  std::atomic<bool> silent_ = false;
  // Guards bus_ (sd-bus is not thread-safe), watches_ and sleepsOn_; held for each call and
  // dispatch.
  std::recursive_mutex lock_;
  std::list<Watch> watches_;
  // What the worker sleeps on now; none while it works.
  std::optional<Sleep> sleepsOn_;
  std::jthread worker_;
};

std::list<SdBusConnection::Watch>::iterator SdBusConnection::addWatch(
    const std::string& service, const std::string& path, const std::string& interface,
    const std::string& member, sd_bus_message_handler_t callback) {
  auto watch = watches_.emplace(watches_.end());
  watch->connection = this;
  watch->service = service;
  watch->interface = interface;
  if (out()) return watch;
  // Neither match waits for the bus: the owner's look-up after them is answered only once the
  // bus has put both in place, so the watch is whole when it returns, and a change of owner in
  // between is not missed.
  sd_bus_match_signal_async(bus_, &watch->ownerChanged, "org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                            &SdBusConnection::onOwnerChanged, &matchInstalled, &*watch);
  sd_bus_match_signal_async(bus_, &watch->matched, service.c_str(), path.c_str(), interface.c_str(),
                            member.c_str(), callback, &matchInstalled, &*watch);
  watch->owner = ownerLocked(service);
  return watch;
}

std::unique_ptr<DBusConnection::Subscription> SdBusConnection::watchProperties(
    const std::string& service, const std::string& path, const std::string& interface,
    PropertiesHandler handler) {
  Guard guard(*this);
  auto watch = addWatch(service, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        &SdBusConnection::onChanged);
  // The changed interface is the signal's first argument, checked when it arrives.
  watch->interface = interface;
  watch->handler = std::move(handler);
  return std::make_unique<WatchHandle>(shared_from_this(), watch);
}

std::unique_ptr<DBusConnection::Subscription> SdBusConnection::watchSignal(
    const std::string& service, const std::string& path, const std::string& interface,
    const std::string& member, SignalHandler handler) {
  Guard guard(*this);
  auto watch = addWatch(service, path, interface, member, &SdBusConnection::onSignal);
  watch->signalHandler = std::move(handler);
  return std::make_unique<WatchHandle>(shared_from_this(), watch);
}

std::unique_ptr<DBusConnection::Subscription> SdBusConnection::watchOwner(
    const std::string& service, OwnerHandler handler) {
  Guard guard(*this);
  auto watch = watches_.emplace(watches_.end());
  watch->connection = this;
  watch->service = service;
  watch->ownerHandler = std::move(handler);
  if (!out()) {
    // As a signal's watch: the look-up's answer comes once the match is in place.
    sd_bus_match_signal_async(bus_, &watch->ownerChanged, "org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                              &SdBusConnection::onOwnerChanged, &matchInstalled, &*watch);
    watch->owner = ownerLocked(service);
  }
  return std::make_unique<WatchHandle>(shared_from_this(), watch);
}

// How the bus met a connection's greeting; unasked when the services had spent the thread's
// shared bound, which blames no one.
enum class Greeting { answered, unreachable, silent, unasked };

// How the bus met the greeting: answered, refused or broke off, or said nothing in time.
Greeting readyWithin(sd_bus* bus, const BoundedWait& wait) {
  if (wait.spent()) return wait.blamesTheBus() ? Greeting::silent : Greeting::unasked;
  for (;;) {
    const int ready = sd_bus_is_ready(bus);
    if (ready != 0) return ready > 0 ? Greeting::answered : Greeting::unreachable;
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return Greeting::unreachable;
    if (processed > 0) continue;
    const std::chrono::microseconds left = wait.left();
    if (left.count() <= 0) return Greeting::silent;
    if (sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
      return Greeting::unreachable;
  }
}

// The connection over an opened bus, once it answered its greeting; `met` says how it met it,
// and `within` the bound it had.
std::shared_ptr<DBusConnection> wrap(sd_bus* bus, int r, std::optional<DBusConnection::Bus> kind,
                                     std::string address, Greeting* met = nullptr,
                                     std::string* within = nullptr) {
  if (r < 0 || !bus) {
    // Closes the socket too: a half-opened bus must not keep its descriptor.
    if (bus) sd_bus_close_unref(bus);
    return nullptr;
  }
  Greeting greeting = Greeting::unreachable;
  {
    const BoundedWait wait(readyLimit, BoundedWait::Of::bus);
    greeting = readyWithin(bus, wait);
    if (within) *within = wait.within();
  }
  if (met) *met = greeting;
  // The worker sleeps on the bus's one socket beside a word of the app's own; a bus with a
  // descriptor for each way (an exec transport) has no single one to sleep on.
  const int socket = greeting == Greeting::answered ? sd_bus_get_fd(bus) : -1;
  FileHandle wake(socket >= 0 ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1);
  if (!wake) {
    sd_bus_close_unref(bus);
    return nullptr;
  }
  return std::make_shared<SdBusConnection>(bus, socket, std::move(wake), kind, std::move(address));
}

// Buses left out, for the rest of the process.
std::atomic<bool> leftOut[2] = {false, false};
// Guards leftOutAddresses, the addresses of the buses left out, which the app also reaches by
// address (the session a game is handed), and leftOutHandler.
std::mutex leftOutLock;
std::vector<std::string> leftOutAddresses;
DBusConnection::LeftOutHandler leftOutHandler;

bool addressLeftOut(const std::string& address) {
  if (address.empty()) return false;
  std::scoped_lock lock(leftOutLock);
  return std::find(leftOutAddresses.begin(), leftOutAddresses.end(), address) !=
         leftOutAddresses.end();
}

void leaveAddressOut(const std::string& address) {
  if (address.empty()) return;
  std::scoped_lock lock(leftOutLock);
  if (std::find(leftOutAddresses.begin(), leftOutAddresses.end(), address) ==
      leftOutAddresses.end())
    leftOutAddresses.push_back(address);
}

std::atomic<bool>& leftOutFlag(DBusConnection::Bus which) {
  return leftOut[which == DBusConnection::Bus::system ? 0 : 1];
}

int openBus(DBusConnection::Bus which, sd_bus** bus) {
  return which == DBusConnection::Bus::system ? sd_bus_open_system(bus) : sd_bus_open_user(bus);
}

std::string addressOf(sd_bus* bus) {
  const char* address = nullptr;
  if (bus && sd_bus_get_address(bus, &address) >= 0 && address) return address;
  return {};
}

}  // namespace

std::shared_ptr<DBusConnection> DBusConnection::open(Bus which) {
  if (leftOutFlag(which)) return nullptr;
  sd_bus* bus = nullptr;
  const int r = openBus(which, &bus);
  const std::string reached = r >= 0 ? addressOf(bus) : std::string();
  Greeting greeting = Greeting::unreachable;
  std::string within;
  std::shared_ptr<DBusConnection> connection = wrap(bus, r, which, reached, &greeting, &within);
  // Every later connection would wait the same bound for nothing. One the services' waits left
  // no time for is only not made.
  if (greeting == Greeting::silent)
    leaveOut(which, reached,
             "it accepted the connection and did not answer its greeting within " + within);
  return connection;
}

DBusConnection::SharedBound::SharedBound(std::chrono::milliseconds total)
    : total_(total),
      left_(std::chrono::duration_cast<std::chrono::microseconds>(total)),
      graceLeft_(std::chrono::duration_cast<std::chrono::microseconds>(grace)) {
  if (heldBound) return;
  heldBound = this;
  held_ = true;
}

DBusConnection::SharedBound::~SharedBound() { end(); }

void DBusConnection::SharedBound::end() {
  if (!held_) return;
  held_ = false;
  if (heldBound == this) heldBound = nullptr;
}

bool DBusConnection::isLeftOut(Bus which) { return leftOutFlag(which); }

void DBusConnection::leaveOut(Bus which, const std::string& address, const std::string& reason) {
  const bool first = !leftOutFlag(which).exchange(true);
  leaveAddressOut(address);
  if (!first) return;
  LeftOutHandler tell;
  {
    std::scoped_lock lock(leftOutLock);
    tell = leftOutHandler;
  }
  if (tell) tell(which, reason);
}

void DBusConnection::takeBackInForTests() {
  std::scoped_lock lock(leftOutLock);
  leftOutAddresses.clear();
  for (std::atomic<bool>& flag : leftOut) flag = false;
}

void DBusConnection::onLeftOut(LeftOutHandler handler) {
  std::scoped_lock lock(leftOutLock);
  leftOutHandler = std::move(handler);
}

std::shared_ptr<DBusConnection> DBusConnection::openAddress(const std::string& address) {
  if (addressLeftOut(address)) return nullptr;
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r < 0) return nullptr;
  r = sd_bus_set_address(bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  return wrap(bus, r, std::nullopt, address);
}

DBusData DBusData::of(bool value) {
  return {.signature = "b", .value = value, .items = {}, .bytes = {}};
}

DBusData DBusData::of(std::int32_t value) {
  return {.signature = "i", .value = value, .items = {}, .bytes = {}};
}

DBusData DBusData::of(std::uint32_t value) {
  return {.signature = "u", .value = value, .items = {}, .bytes = {}};
}

DBusData DBusData::text(std::string value) {
  return {.signature = "s", .value = std::move(value), .items = {}, .bytes = {}};
}

DBusData DBusData::objectPath(std::string path) {
  return {.signature = "o", .value = std::move(path), .items = {}, .bytes = {}};
}

DBusData DBusData::byteArray(std::vector<std::uint8_t> bytes) {
  return {.signature = "ay", .value = {}, .items = {}, .bytes = std::move(bytes)};
}

DBusData DBusData::array(const std::string& element, std::vector<DBusData> elements) {
  return {.signature = "a" + element, .value = {}, .items = std::move(elements), .bytes = {}};
}

DBusData DBusData::structure(std::vector<DBusData> fields) {
  std::string signature = "(";
  for (const DBusData& field : fields) signature += field.signature;
  return {.signature = signature + ")", .value = {}, .items = std::move(fields), .bytes = {}};
}

DBusData DBusData::variant(DBusData inner) {
  DBusData data{.signature = "v", .value = {}, .items = {}, .bytes = {}};
  data.items.push_back(std::move(inner));
  return data;
}

DBusData DBusData::properties(std::vector<std::pair<std::string, DBusData>> entries) {
  std::vector<DBusData> items;
  items.reserve(entries.size());
  for (auto& [name, value] : entries) {
    DBusData entry{.signature = "{sv}", .value = {}, .items = {}, .bytes = {}};
    entry.items.push_back(text(name));
    entry.items.push_back(variant(std::move(value)));
    items.push_back(std::move(entry));
  }
  return array("{sv}", std::move(items));
}

std::vector<std::string> DBusData::texts() const {
  std::vector<std::string> found;
  if (signature != "as") return found;
  for (const DBusData& item : items)
    if (const auto* text = std::get_if<std::string>(&item.value)) found.push_back(*text);
  return found;
}

std::optional<std::uint64_t> dbusUnsigned(const DBusValue& value) {
  if (const auto* n = std::get_if<std::uint32_t>(&value)) return *n;
  if (const auto* n = std::get_if<std::uint64_t>(&value)) return *n;
  if (const auto* n = std::get_if<std::int32_t>(&value); n && *n >= 0)
    return static_cast<std::uint64_t>(*n);
  if (const auto* n = std::get_if<std::int64_t>(&value); n && *n >= 0)
    return static_cast<std::uint64_t>(*n);
  return std::nullopt;
}

std::optional<std::string> dbusText(const DBusValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

}  // namespace ombrel
