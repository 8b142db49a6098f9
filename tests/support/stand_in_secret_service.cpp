/*
 * Plays a Secret Service keyring on a given bus, with a mode chosen at construction that decides
 * whether it keeps items, reports a locked one, fails or leaves writes unanswered. A worker thread
 * processes the bus, and a filter hands each incoming message to answer(), which tries the mode's
 * own handler before the shared replies. Items, counters and the connection are guarded by lock_,
 * which the worker holds while it processes and gives up while it waits. Tests look at the results
 * through the locking accessors or sleep in waitForWrites() until the worker reports a write.
 */
#include "support/stand_in_secret_service.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::testing {

namespace {

constexpr const char* serviceName = "org.freedesktop.secrets";
constexpr const char* lockedItemPath = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* promptPath = "/org/freedesktop/secrets/prompt/p1";
constexpr const char* sessionPath = "/org/freedesktop/secrets/session/s1";
constexpr std::string_view keptCollectionPath = "/org/freedesktop/secrets/collection/login";

// sd-bus answers with a positive number for a match; zero and errors both count as no match here.
bool is(sd_bus_message* message, const char* interface, const char* member) {
  return sd_bus_message_is_method_call(message, interface, member) > 0;
}

// The filter's C callback: the result of answer() goes back to sd-bus, where 1 means the message
// is dealt with and 0 passes it on.
int handle(sd_bus_message* message, void* self, sd_bus_error*) {
  return static_cast<StandInSecretService*>(self)->answer(message);
}

// An array of object paths, read whole; none where the message holds no such array.
std::optional<std::vector<std::string>> readPaths(sd_bus_message* message) {
  std::vector<std::string> paths;
  if (sd_bus_message_enter_container(message, 'a', "o") < 0) return std::nullopt;
  for (;;) {
    const char* path = nullptr;
    const int read = sd_bus_message_read(message, "o", &path);
    if (read < 0) return std::nullopt;
    // Zero marks the end of the array, so an empty array gives an empty list, which callers must
    // tell apart from none.
    if (read == 0) break;
    paths.emplace_back(path);
  }
  sd_bus_message_exit_container(message);
  return paths;
}

// Reads an a{ss} the message stands at.
bool readAttributes(sd_bus_message* message, StandInSecretService::Attributes& attributes) {
  if (sd_bus_message_enter_container(message, 'a', "{ss}") < 0) return false;
  for (;;) {
    const int entered = sd_bus_message_enter_container(message, 'e', "ss");
    if (entered < 0) return false;
    if (entered == 0) break;
    const char* key = nullptr;
    const char* value = nullptr;
    if (sd_bus_message_read(message, "ss", &key, &value) < 0) return false;
    // The strings point into the message and are copied into the map. For a key that comes twice
    // the later value stays.
    attributes[key] = value;
    if (sd_bus_message_exit_container(message) < 0) return false;
  }
  return sd_bus_message_exit_container(message) >= 0;
}

// Written entry by entry, since the number of pairs is known only at run time. With no attributes
// the reply still gets a valid empty dictionary.
bool appendAttributes(sd_bus_message* reply, const StandInSecretService::Attributes& attributes) {
  if (sd_bus_message_open_container(reply, 'a', "{ss}") < 0) return false;
  for (const auto& [key, value] : attributes) {
    if (sd_bus_message_append(reply, "{ss}", key.c_str(), value.c_str()) < 0) return false;
  }
  return sd_bus_message_close_container(reply) >= 0;
}

// The item's name under the collection, or none for another path.
std::optional<std::string> itemOf(const char* path) {
  if (path == nullptr) return std::nullopt;
  const std::string_view whole(path);
  // With "/1" after the collection path the name is "1". The collection path alone, or with just a
  // slash after it, is too short, and "/org/freedesktop/secrets/collection/loginx/1" fails the
  // slash test.
  if (!whole.starts_with(keptCollectionPath) || whole.size() <= keptCollectionPath.size() + 1 ||
      whole[keptCollectionPath.size()] != '/') {
    return std::nullopt;
  }
  return std::string(whole.substr(keptCollectionPath.size() + 1));
}

std::string itemPath(const std::string& name) {
  return std::string(keptCollectionPath) + "/" + name;
}

void sendOrDrop(sd_bus* bus, sd_bus_message* reply) {
  sd_bus_send(bus, reply, nullptr);
  // Sending takes a reference of its own, so the one made with the reply is given up here whether
  // or not the send worked.
  sd_bus_message_unref(reply);
}

// The properties of an item as its GetAll answers them.
void answerItemProperties(sd_bus* bus, sd_bus_message* message, bool locked,
                          const StandInSecretService::Attributes& attributes) {
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_return(message, &reply) < 0) return;
  sd_bus_message_open_container(reply, 'a', "{sv}");
  sd_bus_message_append(reply, "{sv}", "Locked", "b", locked ? 1 : 0);
  sd_bus_message_append(reply, "{sv}", "Label", "s", "item");
  sd_bus_message_append(reply, "{sv}", "Created", "t", std::uint64_t{0});
  sd_bus_message_append(reply, "{sv}", "Modified", "t", std::uint64_t{0});
  // This entry is opened by hand because its value is a dictionary of varying length. The three
  // closes below end the variant, the entry and the outer array, in that order.
  sd_bus_message_open_container(reply, 'e', "sv");
  sd_bus_message_append(reply, "s", "Attributes");
  sd_bus_message_open_container(reply, 'v', "a{ss}");
  appendAttributes(reply, attributes);
  sd_bus_message_close_container(reply);
  sd_bus_message_close_container(reply);
  sd_bus_message_close_container(reply);
  sendOrDrop(bus, reply);
}

}  // namespace

StandInSecretService::StandInSecretService(const std::string& address, Mode mode) : mode_(mode) {
  if (sd_bus_new(&bus_) < 0) {
    bus_ = nullptr;
    return;
  }
  // The chain stops at the first step that fails. Address and client mode must be set before the
  // start, and the filter is in place before the name is requested, so a call sent to that name
  // finds it there.
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0 || sd_bus_add_filter(bus_, nullptr, &handle, this) < 0 ||
      sd_bus_request_name(bus_, serviceName, 0) < 0) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    return;
  }
  // Set before the worker exists; on the failed paths above it is left alone and no worker starts.
  ready_ = true;
  worker_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      int processed = 0;
      {
        // answer() runs inside sd_bus_process, so it already holds lock_ and must not call the
        // public accessors, which take it themselves.
        std::scoped_lock guard(lock_);
        if (bus_ == nullptr) return;
        processed = sd_bus_process(bus_, nullptr);
        // Acted on only after sd_bus_process has returned, because answer() runs inside it and
        // can't take the connection away there.
        if (leave_) {
          // Gone without a word: the bus answers what it was asked with NoReply.
          sd_bus_close(bus_);
          sd_bus_unref(bus_);
          bus_ = nullptr;
          return;
        }
      }
      if (processed < 0) return;
      // Waits without lock_, so that the accessors get their turn. The limit is 50,000
      // microseconds, so a stop request is noticed after about 50 ms at the latest on a quiet bus;
      // after a processed message the loop goes round at once.
      if (processed == 0) sd_bus_wait(bus_, 50'000);
    }
  });
}

StandInSecretService::~StandInSecretService() {
  // bus_ is read without lock_ below, which is sound only once the worker has ended. It is null if
  // the worker has already left the bus.
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

std::size_t StandInSecretService::prompts() {
  std::scoped_lock guard(lock_);
  return prompts_;
}

std::size_t StandInSecretService::searches() {
  std::scoped_lock guard(lock_);
  return searches_;
}

std::vector<std::string> StandInSecretService::otherCalls() {
  std::scoped_lock guard(lock_);
  return otherCalls_;
}

std::map<StandInSecretService::Attributes, std::vector<std::uint8_t>>
StandInSecretService::items() {
  std::scoped_lock guard(lock_);
  std::map<Attributes, std::vector<std::uint8_t>> held;
  // Keyed by attributes, not by name: two items with equal attributes, which CreateItem allows
  // without replace, show up as one, with the secret of the later one.
  for (const auto& [name, item] : items_) held[item.attributes] = item.secret;
  return held;
}

std::vector<StandInSecretService::Attributes> StandInSecretService::writesMade() {
  std::scoped_lock guard(lock_);
  return writesMade_;
}

// Changes what the keyring holds from the test's side, as another program would. It doesn't count
// as a write, so writes(), writesMade() and waitForWrites() don't notice it.
void StandInSecretService::setSecret(const Attributes& attributes,
                                     const std::vector<std::uint8_t>& secret) {
  std::scoped_lock guard(lock_);
  bool found = false;
  for (auto& [name, item] : items_) {
    // A subset test: attributes {a: 1} match an item with {a: 1, b: 2}. Each matching item gets
    // the secret, and empty attributes match whatever is held. std::includes relies on both sides
    // being sorted.
    if (std::includes(item.attributes.begin(), item.attributes.end(), attributes.begin(),
                      attributes.end())) {
      item.secret = secret;
      found = true;
    }
  }
  // Only where nothing matched is an item made, named by the next number.
  if (!found) items_[std::to_string(++madeItems_)] = Item{attributes, secret};
}

// While this is on, CreateItem still reports success for a new item but doesn't store it.
// Replacing an item already held works as before.
void StandInSecretService::loseNewItems(bool lose) {
  std::scoped_lock guard(lock_);
  loseNewItems_ = lose;
}

std::size_t StandInSecretService::writes() {
  std::scoped_lock guard(lock_);
  return writes_;
}

// Counts from the service's start, not from this call, so it returns true at once if enough writes
// were made already. The wait gives up lock_, without which the worker could not answer the write;
// false means the limit passed first.
bool StandInSecretService::waitForWrites(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return writes_ >= count; });
}

// On the worker, under lock_.
int StandInSecretService::answer(sd_bus_message* message) {
  std::uint8_t type = 0;
  // The filter also sees signals and replies, which are left to sd-bus.
  if (sd_bus_message_get_type(message, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  const char* destination = sd_bus_message_get_destination(message);
  const char* unique = nullptr;
  sd_bus_get_unique_name(bus_, &unique);
  // A caller may address the service by its well-known name or by the unique name the bus gave
  // this connection; both count.
  const bool toUs =
      destination != nullptr && (std::strcmp(destination, serviceName) == 0 ||
                                 (unique != nullptr && std::strcmp(destination, unique) == 0));
  if (!toUs) return 0;
  // Comes before the other branches, so in this mode even opening a session fails.
  if (mode_ == Mode::failing) {
    sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed", "The keyring failed.");
    return 1;
  }
  // A handler that returns false leaves the call to the shared answers below, so the modes share
  // OpenSession and the empty property list.
  if (mode_ == Mode::lockedItem && answerLocked(message)) return 1;
  if (mode_ == Mode::keeping && answerKeeping(message)) return 1;
  if (is(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return -1;
    // An empty dictionary: the object exists but has no properties to tell.
    sd_bus_message_open_container(reply, 'a', "{sv}");
    sd_bus_message_close_container(reply);
    sd_bus_send(bus_, reply, nullptr);
    sd_bus_message_unref(reply);
    return 1;
  }
  if (is(message, "org.freedesktop.Secret.Service", "OpenSession")) {
    const char* algorithm = nullptr;
    if (sd_bus_message_read(message, "s", &algorithm) < 0 || algorithm == nullptr ||
        std::strcmp(algorithm, "plain") != 0) {
      sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.NotSupported",
                                 "Only plain sessions.");
      return 1;
    }
    // The variant holds the session's output, an empty string as a plain session has nothing to
    // negotiate; the session's path follows.
    sd_bus_reply_method_return(message, "vo", "s", "", sessionPath);
    return 1;
  }
  if (is(message, "org.freedesktop.Secret.Service", "SearchItems")) {
    if (mode_ == Mode::failingSearch) {
      // Counted before the refusal, so a test can tell whether a caller searched again after a
      // failure.
      ++searches_;
      sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                                 "The keyring's search failed.");
      return 1;
    }
    // Two empty arrays, the unlocked and the locked matches: nothing was found.
    sd_bus_reply_method_return(message, "aoao", 0, 0);
    return 1;
  }
  // Only the property, session and search calls are answered above, so in this mode whatever else
  // a caller tries after the failed search is noted by name and refused.
  if (mode_ == Mode::failingSearch) {
    const char* interface = sd_bus_message_get_interface(message);
    const char* member = sd_bus_message_get_member(message);
    otherCalls_.push_back(std::string(interface != nullptr ? interface : "") + "." +
                          (member != nullptr ? member : ""));
    sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                               "The keyring refused the call.");
    return 1;
  }
  if (is(message, "org.freedesktop.Secret.Collection", "CreateItem")) {
    ++writes_;
    // Only raises the flag; the worker closes the connection when this call has returned.
    if (mode_ == Mode::droppedWrites) leave_ = true;
    changed_.notify_all();
    // Taken, and never answered.
    return 1;
  }
  // Not handled here, so sd-bus deals with the call itself.
  return 0;
}

// On the worker, under lock_.
bool StandInSecretService::answerLocked(sd_bus_message* message) {
  if (is(message, "org.freedesktop.Secret.Service", "SearchItems")) {
    // No unlocked match and one locked, whatever attributes were asked for.
    sd_bus_reply_method_return(message, "aoao", 0, 1, lockedItemPath);
    return true;
  }
  if (is(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    const char* path = sd_bus_message_get_path(message);
    // Only the locked item has properties of its own; for other paths answer() sends the empty
    // list.
    if (path == nullptr || std::strcmp(path, lockedItemPath) != 0) return false;
    answerItemProperties(bus_, message, true, {});
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Service", "Unlock")) {
    // Nothing was unlocked at once, and the path names a prompt the caller has to run first. A
    // path of "/" would mean that no prompt is needed.
    sd_bus_reply_method_return(message, "aoo", 0, promptPath);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Prompt", "Prompt")) {
    ++prompts_;
    changed_.notify_all();
    // The reply goes out before the Completed signal, so the caller sees its Prompt call succeed
    // first. The signal then carries true for dismissed and an empty list of unlocked objects.
    sd_bus_reply_method_return(message, "");
    // The player dismisses it.
    sd_bus_emit_signal(bus_, promptPath, "org.freedesktop.Secret.Prompt", "Completed", "bv", 1,
                       "ao", 0);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Collection", "CreateItem")) {
    // Counted although it is refused, so waitForWrites() also sees attempts on the locked
    // collection. Nothing is added to writesMade_.
    ++writes_;
    changed_.notify_all();
    sd_bus_reply_method_errorf(message, "org.freedesktop.Secret.Error.IsLocked",
                               "The collection is locked.");
    return true;
  }
  return false;
}

// On the worker, under lock_.
bool StandInSecretService::answerKeeping(sd_bus_message* message) {
  // Returns true because a refusal is an answer too, which lets the branches below end with it.
  // The "%s" keeps the text from being read as a format.
  const auto refuse = [&](const char* why) {
    sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed", "%s", why);
    return true;
  };
  if (is(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    const std::optional<std::string> name = itemOf(sd_bus_message_get_path(message));
    // The path is not an item's, such as the service or the collection itself: answer() replies
    // with the empty list.
    if (!name) return false;
    const auto found = items_.find(*name);
    if (found == items_.end()) return refuse("No such item.");
    answerItemProperties(bus_, message, false, found->second.attributes);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Service", "OpenSession") ||
      is(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    return false;
  }
  if (is(message, "org.freedesktop.Secret.Service", "SearchItems")) {
    Attributes wanted;
    if (!readAttributes(message, wanted)) return refuse("Bad attributes.");
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return true;
    sd_bus_message_open_container(reply, 'a', "o");
    for (const auto& [name, item] : items_) {
      // An item matches when it has at least the wanted attributes, as in setSecret(); a search
      // with none finds whatever is held.
      if (std::includes(item.attributes.begin(), item.attributes.end(), wanted.begin(),
                        wanted.end())) {
        sd_bus_message_append(reply, "o", itemPath(name).c_str());
      }
    }
    sd_bus_message_close_container(reply);
    // The second array, the locked matches, is empty because this mode locks nothing.
    sd_bus_message_append(reply, "ao", 0);
    sendOrDrop(bus_, reply);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Service", "GetSecrets")) {
    const std::optional<std::vector<std::string>> paths = readPaths(message);
    if (!paths) return refuse("Bad items.");
    std::vector<std::string> names;
    for (const std::string& path : *paths) {
      // Paths that aren't held are left out of the reply instead of failing the whole call, so a
      // caller may get fewer secrets than it asked for.
      if (std::optional<std::string> name = itemOf(path.c_str()); name && items_.contains(*name)) {
        names.push_back(*name);
      }
    }
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return true;
    sd_bus_message_open_container(reply, 'a', "{o(oayays)}");
    for (const std::string& name : names) {
      const std::vector<std::uint8_t>& secret = items_.at(name).secret;
      // Each entry maps an item's path to a structure of session, parameters, secret and content
      // type. The containers must be opened and closed in just this nesting to match the signature
      // above.
      sd_bus_message_open_container(reply, 'e', "o(oayays)");
      sd_bus_message_append(reply, "o", itemPath(name).c_str());
      sd_bus_message_open_container(reply, 'r', "oayays");
      sd_bus_message_append(reply, "o", sessionPath);
      // The parameters stay empty, since in a plain session the secret travels unencrypted.
      sd_bus_message_append_array(reply, 'y', nullptr, 0);
      sd_bus_message_append_array(reply, 'y', secret.data(), secret.size());
      sd_bus_message_append(reply, "s", "text/plain");
      sd_bus_message_close_container(reply);
      sd_bus_message_close_container(reply);
    }
    sd_bus_message_close_container(reply);
    sendOrDrop(bus_, reply);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Service", "Unlock")) {
    // Everything it holds is unlocked already.
    const std::optional<std::vector<std::string>> paths = readPaths(message);
    if (!paths) return refuse("Bad objects.");
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return true;
    sd_bus_message_open_container(reply, 'a', "o");
    // The asked paths are echoed back as unlocked without a check that they exist, and "/" after
    // them means no prompt.
    for (const std::string& path : *paths) sd_bus_message_append(reply, "o", path.c_str());
    sd_bus_message_close_container(reply);
    sd_bus_message_append(reply, "o", "/");
    sendOrDrop(bus_, reply);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Service", "ReadAlias")) {
    const char* alias = nullptr;
    if (sd_bus_message_read(message, "s", &alias) < 0 || alias == nullptr) {
      return refuse("Bad alias.");
    }
    const std::string collection(keptCollectionPath);
    // Only the alias "default" names a collection; "/" says there is none by another name.
    sd_bus_reply_method_return(message, "o",
                               std::strcmp(alias, "default") == 0 ? collection.c_str() : "/");
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Collection", "CreateItem")) {
    Attributes attributes;
    // The message is read in order: the properties, the secret's structure, then the replace flag.
    // Each value must be read or skipped whole, or the reads after it would start at the wrong
    // place.
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return refuse("Bad item.");
    for (;;) {
      const int entered = sd_bus_message_enter_container(message, 'e', "sv");
      if (entered < 0) return refuse("Bad item.");
      if (entered == 0) break;
      const char* key = nullptr;
      if (sd_bus_message_read(message, "s", &key) < 0) return refuse("Bad item.");
      if (std::strcmp(key, "org.freedesktop.Secret.Item.Attributes") == 0) {
        if (sd_bus_message_enter_container(message, 'v', "a{ss}") < 0 ||
            !readAttributes(message, attributes) || sd_bus_message_exit_container(message) < 0) {
          return refuse("Bad attributes.");
        }
      } else if (sd_bus_message_skip(message, "v") < 0) {
        return refuse("Bad item.");
      }
      sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    const void* value = nullptr;
    std::size_t size = 0;
    const void* parameters = nullptr;
    std::size_t parametersSize = 0;
    const char* session = nullptr;
    const char* contentType = nullptr;
    int replace = 0;
    if (sd_bus_message_enter_container(message, 'r', "oayays") < 0 ||
        sd_bus_message_read(message, "o", &session) < 0 ||
        sd_bus_message_read_array(message, 'y', &parameters, &parametersSize) < 0 ||
        sd_bus_message_read_array(message, 'y', &value, &size) < 0 ||
        sd_bus_message_read(message, "s", &contentType) < 0 ||
        sd_bus_message_exit_container(message) < 0 ||
        sd_bus_message_read(message, "b", &replace) < 0) {
      return refuse("Bad secret.");
    }
    // The array still belongs to the message, so the secret is copied before the message goes.
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    const std::vector<std::uint8_t> secret(bytes, bytes + size);
    // Reached only once the whole call was read, so a malformed one doesn't count. A woken waiter
    // can't take lock_ before the worker gives it up, by which time the item below is stored as
    // well.
    ++writes_;
    writesMade_.push_back(attributes);
    changed_.notify_all();
    std::string name;
    for (auto& [each, item] : items_) {
      // Replacing needs equal attributes, unlike the subset match of a search: a write with {a: 1}
      // leaves an item with {a: 1, b: 2} alone and makes a new one. Without the replace flag a
      // second item with the same attributes is made.
      if (replace != 0 && item.attributes == attributes) {
        item.secret = secret;
        name = each;
        break;
      }
    }
    // An empty name means nothing was replaced. When new items are lost, the number is used up and
    // the caller still gets a path, but a later search won't find the item.
    if (name.empty()) {
      name = std::to_string(++madeItems_);
      if (!loseNewItems_) items_[name] = Item{attributes, secret};
    }
    // The "/" says the item was made without a prompt.
    sd_bus_reply_method_return(message, "oo", itemPath(name).c_str(), "/");
    return true;
  }
  // Anything else is refused at once, so a caller never waits on it, and noted.
  const char* interface = sd_bus_message_get_interface(message);
  const char* member = sd_bus_message_get_member(message);
  // A D-Bus call may leave out its interface; it is then noted with an empty one, as ".Member".
  otherCalls_.push_back(std::string(interface != nullptr ? interface : "") + "." +
                        (member != nullptr ? member : ""));
  return refuse("Not served.");
}

}  // namespace ombrel::testing
