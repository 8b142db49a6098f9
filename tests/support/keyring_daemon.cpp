/*
 * Runs a real keyring daemon on a test's bus and talks to it there through sd-bus. KeyringDaemon
 * starts the program with its folders inside a temporary home, then uses waitForOwner() to hold
 * the constructor until the service name is owned. KeyringClient opens its own connection and one
 * session, whose path goes into later calls that carry or fetch secrets, so unavailable() has to
 * be checked before those. Failures to start or connect are kept as text for the test to read,
 * while failed client calls give false, nullopt or a shorter list.
 */
#include "support/keyring_daemon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include "support/process_end.h"

namespace ombrel::testing {

namespace {

constexpr const char* keyringProgram = "/usr/bin/gnome-keyring-daemon";
constexpr const char* secretsName = "org.freedesktop.secrets";

// Shared between waitForOwner() and its signal callback. The name is borrowed from the caller's
// string, and seen is only ever set, so an owner that leaves again still counts as having arrived.
struct Owned {
  const char* name;
  bool seen = false;
};

// The signal carries the name, its old owner and its new one, and an empty new owner means the
// name was given up. So ("org.freedesktop.secrets", "", ":1.7") sets seen, while the same name
// with ":1.7" and "" doesn't. Returning 0 lets sd-bus go on to other handlers.
int ownerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* owned = static_cast<Owned*>(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &after) > 0 && name && after && *after &&
      std::string_view(name) == owned->name) {
    owned->seen = true;
  }
  return 0;
}

}  // namespace

bool waitForOwner(const std::string& address, const std::string& name,
                  std::chrono::milliseconds limit) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return false;
  bool found = false;
  Owned owned{name.c_str()};
  // The steps run in order and stop at the first failure, which leaves found false. The match gets
  // no slot of its own, so it lives as long as the bus connection and keeps pointing at owned.
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_start(bus) >= 0 &&
      sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameOwnerChanged", &ownerChanged, &owned) >= 0) {
    sd_bus_message* reply = nullptr;
    int has = 0;
    // Covers a name that was already taken, for which no signal will come. Asking before the match
    // is in place would leave a gap in which the owner could arrive unnoticed.
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                           name.c_str()) >= 0 &&
        sd_bus_message_read(reply, "b", &has) > 0 && has) {
      owned.seen = true;
    }
    sd_bus_message_unref(reply);
    // The limit starts here, after the connection and the first question, so it covers only the
    // waiting for the signal.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!owned.seen) {
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) break;
      // A positive result means something was handled and more may be queued, so the loop goes
      // round without sleeping; only 0 means there is nothing left to do.
      if (r > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      // Checked before the cast below, where a negative remainder would turn into a huge unsigned
      // timeout. With a limit of 30 s and 2 s gone, the wait gets 28,000,000 microseconds.
      if (left.count() <= 0) break;
      sd_bus_wait(bus, static_cast<std::uint64_t>(left.count()));
    }
    found = owned.seen;
  }
  // Also reached when a step above failed. It drops the match while owned still exists, so the
  // callback can't run on a dead object.
  sd_bus_flush_close_unref(bus);
  return found;
}

namespace {

constexpr const char* servicePath = "/org/freedesktop/secrets";
constexpr const char* serviceInterface = "org.freedesktop.Secret.Service";

// Holds one reference for a scope, so the early returns below needn't release anything. A message
// that was never filled in stays null, which sd-bus accepts on unref.
struct Message {
  sd_bus_message* message = nullptr;
  ~Message() { sd_bus_message_unref(message); }
};

// Frees the texts sd-bus may have stored in the error, so message must be copied out before this
// goes.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
};

// Writes the Secret Service's secret structure: session path, cipher parameters, value, content
// type. A plain session has no parameters, hence the empty first array. The password "test"
// becomes the session path, no bytes, four bytes and "text/plain". On failure the message is left
// half built, and callers drop it.
bool appendSecret(sd_bus_message* message, const std::string& session,
                  const std::vector<std::uint8_t>& secret) {
  return sd_bus_message_open_container(message, 'r', "oayays") >= 0 &&
         sd_bus_message_append(message, "o", session.c_str()) >= 0 &&
         sd_bus_message_append_array(message, 'y', nullptr, 0) >= 0 &&
         sd_bus_message_append_array(message, 'y', secret.data(), secret.size()) >= 0 &&
         sd_bus_message_append(message, "s", "text/plain") >= 0 &&
         sd_bus_message_close_container(message) >= 0;
}

// An empty array gives an empty vector, and only a message that can't be read gives nullopt.
// Leaving the container moves the reading position past the array, so items() can call this twice
// in a row on one reply.
std::optional<std::vector<std::string>> readPaths(sd_bus_message* message) {
  std::vector<std::string> paths;
  if (sd_bus_message_enter_container(message, 'a', "o") < 0) return std::nullopt;
  for (;;) {
    const char* path = nullptr;
    const int read = sd_bus_message_read(message, "o", &path);
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    paths.emplace_back(path);
  }
  if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
  return paths;
}

}  // namespace

KeyringClient::KeyringClient(const std::string& address) {
  if (sd_bus_new(&bus_) < 0) {
    // Null tells the destructor there is nothing to close. On the later failures the pointer is
    // kept, and the destructor closes it.
    bus_ = nullptr;
    unavailable_ = "No bus connection could be made.";
    return;
  }
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0) {
    unavailable_ = "The test's bus can't be reached.";
    return;
  }
  BusError error;
  Message reply;
  const char* session = nullptr;
  // The arguments are the algorithm "plain" and a variant holding an empty string. The reply
  // starts with a variant for algorithms that exchange keys, which is skipped to reach the
  // session's path.
  if (sd_bus_call_method(bus_, secretsName, servicePath, serviceInterface, "OpenSession",
                         &error.error, &reply.message, "sv", "plain", "s", "") < 0 ||
      sd_bus_message_skip(reply.message, "v") < 0 ||
      sd_bus_message_read(reply.message, "o", &session) < 0 || session == nullptr) {
    unavailable_ = std::string("The keyring opened no session: ") +
                   (error.error.message != nullptr ? error.error.message : "no answer");
    return;
  }
  // The path points into the reply, which is released when the constructor ends, so it is copied.
  session_ = session;
}

KeyringClient::~KeyringClient() {
  if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

std::optional<std::string> KeyringClient::defaultCollection() {
  Message reply;
  const char* path = nullptr;
  // The service answers "/" when the alias names no collection, and that becomes nullopt like a
  // failed call.
  if (sd_bus_call_method(bus_, secretsName, servicePath, serviceInterface, "ReadAlias", nullptr,
                         &reply.message, "s", "default") < 0 ||
      sd_bus_message_read(reply.message, "o", &path) < 0 || path == nullptr ||
      std::string_view(path) == "/") {
    return std::nullopt;
  }
  return std::string(path);
}

std::optional<std::string> KeyringClient::makeCollection(const std::string& label,
                                                         const std::string& password) {
  Message call;
  // The call takes a property map, here with the label as its one entry, followed by the master
  // password as a secret structure. That structure names session_, so the session must be open.
  if (sd_bus_message_new_method_call(bus_, &call.message, secretsName, servicePath,
                                     "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                     "CreateWithMasterPassword") < 0 ||
      sd_bus_message_append(call.message, "a{sv}", 1, "org.freedesktop.Secret.Collection.Label",
                            "s", label.c_str()) < 0 ||
      !appendSecret(call.message, session_,
                    std::vector<std::uint8_t>(password.begin(), password.end()))) {
    return std::nullopt;
  }
  Message reply;
  const char* path = nullptr;
  if (sd_bus_call(bus_, call.message, 0, nullptr, &reply.message) < 0 ||
      sd_bus_message_read(reply.message, "o", &path) < 0 || path == nullptr) {
    return std::nullopt;
  }
  return std::string(path);
}

bool KeyringClient::addItem(const std::string& collection, const Attributes& attributes,
                            const std::vector<std::uint8_t>& secret) {
  Message call;
  // The call is sent to the collection's own object path. The containers are opened by hand
  // because the number of attributes is known only at run time: an array of properties, an entry,
  // its variant, and in that the array of string pairs.
  if (sd_bus_message_new_method_call(bus_, &call.message, secretsName, collection.c_str(),
                                     "org.freedesktop.Secret.Collection", "CreateItem") < 0 ||
      sd_bus_message_open_container(call.message, 'a', "{sv}") < 0 ||
      sd_bus_message_append(call.message, "{sv}", "org.freedesktop.Secret.Item.Label", "s",
                            "test item") < 0 ||
      sd_bus_message_open_container(call.message, 'e', "sv") < 0 ||
      sd_bus_message_append(call.message, "s", "org.freedesktop.Secret.Item.Attributes") < 0 ||
      sd_bus_message_open_container(call.message, 'v', "a{ss}") < 0 ||
      sd_bus_message_open_container(call.message, 'a', "{ss}") < 0) {
    return false;
  }
  for (const auto& [key, value] : attributes) {
    if (sd_bus_message_append(call.message, "{ss}", key.c_str(), value.c_str()) < 0) return false;
  }
  // Closes the four containers from the inside out: the attribute pairs, the variant, the entry,
  // the property array. The secret and the flag are separate arguments, so they can only follow
  // once all are closed.
  if (sd_bus_message_close_container(call.message) < 0 ||
      sd_bus_message_close_container(call.message) < 0 ||
      sd_bus_message_close_container(call.message) < 0 ||
      sd_bus_message_close_container(call.message) < 0 ||
      !appendSecret(call.message, session_, secret) ||
      sd_bus_message_append(call.message, "b", 0) < 0) {
    return false;
  }
  Message reply;
  const char* item = nullptr;
  const char* prompt = nullptr;
  // A prompt path of "/" means the item was made without asking the user. With a real prompt
  // nobody would answer it, so that counts as failure.
  return sd_bus_call(bus_, call.message, 0, nullptr, &reply.message) >= 0 &&
         sd_bus_message_read(reply.message, "oo", &item, &prompt) >= 0 && prompt != nullptr &&
         std::string_view(prompt) == "/";
}

bool KeyringClient::lock(const std::string& collection) {
  Message reply;
  if (sd_bus_call_method(bus_, secretsName, servicePath, serviceInterface, "Lock", nullptr,
                         &reply.message, "ao", 1, collection.c_str()) < 0) {
    return false;
  }
  // The reply lists what was locked without a prompt. One path was sent, so one must come back; an
  // empty list gives false.
  const std::optional<std::vector<std::string>> locked = readPaths(reply.message);
  return locked && locked->size() == 1;
}

std::vector<KeyringClient::Item> KeyringClient::items(const Attributes& wanted) {
  std::vector<Item> found;
  Message call;
  if (sd_bus_message_new_method_call(bus_, &call.message, secretsName, servicePath,
                                     serviceInterface, "SearchItems") < 0 ||
      sd_bus_message_open_container(call.message, 'a', "{ss}") < 0) {
    return found;
  }
  for (const auto& [key, value] : wanted) {
    if (sd_bus_message_append(call.message, "{ss}", key.c_str(), value.c_str()) < 0) return found;
  }
  if (sd_bus_message_close_container(call.message) < 0) return found;
  Message reply;
  if (sd_bus_call(bus_, call.message, 0, nullptr, &reply.message) < 0) return found;
  // The reply holds the unlocked items first and the locked ones second, and both arrays must be
  // read in that order.
  const std::optional<std::vector<std::string>> unlocked = readPaths(reply.message);
  const std::optional<std::vector<std::string>> locked = readPaths(reply.message);
  if (!unlocked || !locked) return found;
  // Reads the Attributes property, which arrives as a variant around an array of string pairs. A
  // failed call gives an empty map, so the item is still listed, only without attributes.
  const auto attributesOf = [this](const std::string& path) {
    Attributes attributes;
    Message answer;
    if (sd_bus_call_method(bus_, secretsName, path.c_str(), "org.freedesktop.DBus.Properties",
                           "Get", nullptr, &answer.message, "ss", "org.freedesktop.Secret.Item",
                           "Attributes") < 0 ||
        sd_bus_message_enter_container(answer.message, 'v', "a{ss}") < 0 ||
        sd_bus_message_enter_container(answer.message, 'a', "{ss}") < 0) {
      return attributes;
    }
    for (;;) {
      const char* key = nullptr;
      const char* value = nullptr;
      if (sd_bus_message_read(answer.message, "{ss}", &key, &value) <= 0) break;
      attributes[key] = value;
    }
    return attributes;
  };
  // An item's path is its collection's path plus one more part:
  // "/org/freedesktop/secrets/collection/login/3" gives
  // "/org/freedesktop/secrets/collection/login".
  const auto collectionOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
  for (const std::string& path : *unlocked) {
    Item item{collectionOf(path), attributesOf(path), std::nullopt};
    Message secret;
    const void* value = nullptr;
    std::size_t size = 0;
    // The secret comes back in the same structure appendSecret() writes, so the session path and
    // the parameters are skipped to reach the value. If a step fails, the item is still listed,
    // with no secret.
    if (sd_bus_call_method(bus_, secretsName, path.c_str(), "org.freedesktop.Secret.Item",
                           "GetSecret", nullptr, &secret.message, "o", session_.c_str()) >= 0 &&
        sd_bus_message_enter_container(secret.message, 'r', "oayays") >= 0 &&
        sd_bus_message_skip(secret.message, "oay") >= 0 &&
        sd_bus_message_read_array(secret.message, 'y', &value, &size) >= 0) {
      const auto* bytes = static_cast<const std::uint8_t*>(value);
      // The bytes belong to the reply, which goes at the end of this round, so they are copied.
      item.secret = std::vector<std::uint8_t>(bytes, bytes + size);
    }
    found.push_back(std::move(item));
  }
  for (const std::string& path : *locked) {
    found.push_back({collectionOf(path), attributesOf(path), std::nullopt});
  }
  return found;
}

// Returns only once the daemon owns its name or the wait has given up. The shell gets the password
// file's path as $0, so the path needs no quoting inside the command text.
KeyringDaemon::KeyringDaemon(const std::string& address) {
  if (::access(keyringProgram, X_OK) != 0) {
    unavailable_ = "gnome-keyring-daemon is not installed (Debian package gnome-keyring)";
    return;
  }
  const std::filesystem::path password = home_ / "password";
  writeFile(password, "test");
  const std::filesystem::path home = home_.path();
  // The home, runtime, data, config and cache folders given to the daemon lie in home_, so it
  // doesn't use the user's own keyrings, and the bus address is the test's.
  std::map<std::string, std::string> environment{
      {"PATH", "/usr/bin:/bin"},
      {"HOME", home.string()},
      {"XDG_RUNTIME_DIR", home.string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"DBUS_SESSION_BUS_ADDRESS", address},
  };
  // The login collection is made and unlocked with the password read from standard input.
  process_.emplace(
      Process::start({.executable = "/bin/sh",
                      .arguments = {"-c",
                                    std::string("exec ") + keyringProgram +
                                        " --foreground --unlock --components=secrets < \"$0\"",
                                    password.string()},
                      .environment = environment,
                      .lifetime = ChildLifetime::endsWithApp}));
  // On a timeout process_ stays set, so the destructor still ends a daemon that started but never
  // took its name.
  if (!waitForOwner(address, secretsName, std::chrono::seconds(30))) {
    unavailable_ = "gnome-keyring-daemon did not take its name on the bus";
  }
}

KeyringDaemon::~KeyringDaemon() {
  // Empty when the program wasn't installed and nothing was started.
  if (!process_) return;
  process_->kill();
  ::kill(process_->pid(), SIGCONT);
  // Waiting here keeps the daemon from outliving home_, which is destroyed after this body. A late
  // end is recorded as a test failure, since a destructor has no result to return.
  if (!endsWithin(*process_, std::chrono::seconds(30)))
    ADD_FAILURE() << "gnome-keyring-daemon didn't end within 30 s of SIGKILL.";
}

// The shell replaced itself with the daemon through exec, so this pid is the daemon's own and the
// signal doesn't stop a mere wrapper. Does nothing if no daemon was started.
void KeyringDaemon::pause() {
  if (process_) ::kill(process_->pid(), SIGSTOP);
}

void KeyringDaemon::resume() {
  if (process_) ::kill(process_->pid(), SIGCONT);
}

}  // namespace ombrel::testing
