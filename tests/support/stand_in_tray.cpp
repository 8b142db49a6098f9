/*
 * Plays a desktop's tray for tests in two ways: as the watcher and host of the D-Bus status
 * notifier protocol, and by running the real trayer on an X display. StandInTray holds three bus
 * connections. Threads run serve() on the watcher's and the listener's, and their callbacks record
 * what came under lock_ and wake the waitFor calls through changed_. The host's connection has no
 * thread: calls made on it take hostLock_, and its queued answers and signals are handled when
 * answered() processes them. XTray keeps one X connection open across trayer's runs and learns
 * from the selection's owner whether the tray is up. The free functions itemPictures() and
 * registeredItems() open a connection of their own for one question.
 */
#include "support/stand_in_tray.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/status_notifier_item.h"
#include "support/process_end.h"
#include "support/xdotool.h"

namespace ombrel::testing {

namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
// A hang guard: an item answers at once.
constexpr std::uint64_t callLimit = 20'000'000;

// Opens a connection to the bus at the given address, or returns null with nothing left to
// release. The caller owns the result and closes it.
sd_bus* connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  // Being a bus client makes sd-bus send the Hello that gets the connection its unique name;
  // without it the bus would route no calls for it. These settings have to come before
  // sd_bus_start().
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// sd-bus hands out null for a header field or error text that is absent, and building a
// std::string from null is undefined.
std::string orEmpty(const char* value) { return value ? value : ""; }

// Reads one menu node "(ia{sv}av)" the message stands at, its children's labels into `rows`.
bool readNode(sd_bus_message* m, std::vector<StandInTray::Row>* rows, StandInTray::Row* self) {
  // The parts are read in the order of the signature: id, properties, children. An early false
  // leaves the message inside an open container, so a caller can read nothing further from it and
  // drops it.
  if (sd_bus_message_enter_container(m, 'r', "ia{sv}av") <= 0) return false;
  StandInTray::Row row;
  if (sd_bus_message_read(m, "i", &row.id) <= 0) return false;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return false;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) <= 0 || !key) return false;
    // The key and the variant's signature are copied, so the comparisons below don't hang on the
    // message's own memory while it is read further.
    const std::string name = key;
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || !contents) return false;
    const std::string inside = contents;
    if (sd_bus_message_enter_container(m, 'v', contents) <= 0) return false;
    if (inside == "s") {
      const char* value = nullptr;
      if (sd_bus_message_read(m, "s", &value) <= 0) return false;
      if (name == "label") row.label = orEmpty(value);
      if (name == "type") row.type = orEmpty(value);
    } else if (inside == "b") {
      // sd-bus stores a boolean through an int pointer; a C++ bool here would be written past its
      // end.
      int value = 1;
      if (sd_bus_message_read(m, "b", &value) <= 0) return false;
      // Properties other than label, type and enabled are still read or skipped, since a container
      // can only be left once all of it has been consumed.
      if (name == "enabled") row.enabled = value != 0;
    } else if (sd_bus_message_skip(m, contents) < 0) {
      return false;
    }
    // Leaves the variant, then the dictionary entry around it; the next entry can't be entered
    // before both are closed.
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  if (sd_bus_message_enter_container(m, 'a', "v") <= 0) return false;
  while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
    StandInTray::Row child;
    // Passing null for the rows keeps only the first level: a submenu's own rows are parsed to
    // move the message past them, then dropped. With root > A > B, the caller's list gets A and
    // not B.
    if (!readNode(m, nullptr, &child)) return false;
    if (rows) rows->push_back(std::move(child));
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  sd_bus_message_exit_container(m);
  if (self) *self = std::move(row);
  return true;
}

// Writes out the one value the message stands at; false at the end of the message or of a
// container.
bool render(sd_bus_message* m, std::string& out) {
  // Recursive, with the type and signature of each value peeked before it is read. A dictionary
  // a{si} of x to 1 and y to 2 comes out as {"x": 1, "y": 2}, and a variant holding the number 5
  // as <5>.
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) <= 0) return false;
  const std::string inner = orEmpty(contents);
  // Renders a container by calling render() until it returns false, which is how the end of the
  // container shows. A value that couldn't be read ends the loop as well, but then unread contents
  // make leaving the container fail, so the failure reaches the caller.
  auto items = [&](char container, const char* open, const char* close) {
    if (sd_bus_message_enter_container(m, container, contents) <= 0) return false;
    out += open;
    for (bool first = true;; first = false) {
      std::string item;
      if (!render(m, item)) break;
      // Inside a dictionary entry the two parts are key and value, hence the colon; elsewhere
      // values are listed with commas.
      if (!first) out += container == 'e' ? ": " : ", ";
      out += item;
    }
    out += close;
    return sd_bus_message_exit_container(m) >= 0;
  };
  switch (type) {
    case 'a': {
      // A byte array, such as an icon's pixels, is given by its length alone: four bytes read
      // "bytes 4".
      if (inner == "y") {
        const void* bytes = nullptr;
        std::size_t size = 0;
        if (sd_bus_message_read_array(m, 'y', &bytes, &size) < 0) return false;
        out += "bytes " + std::to_string(size);
        return true;
      }
      // An array whose element signature opens with a brace is a dictionary, and gets braces
      // rather than brackets.
      const bool dictionary = !inner.empty() && inner.front() == '{';
      return items('a', dictionary ? "{" : "[", dictionary ? "}" : "]");
    }
    case 'r':
      return items('r', "(", ")");
    case 'e':
      return items('e', "", "");
    case 'v':
      return items('v', "<", ">");
    case 's':
    case 'o':
    case 'g': {
      const char* text = nullptr;
      if (sd_bus_message_read_basic(m, type, &text) <= 0) return false;
      // Only strings are quoted, so a string "/a" can be told from an object path /a in the text.
      out += type == 's' ? "\"" + orEmpty(text) + "\"" : orEmpty(text);
      return true;
    }
    case 'b': {
      int flag = 0;
      if (sd_bus_message_read_basic(m, 'b', &flag) <= 0) return false;
      out += flag ? "true" : "false";
      return true;
    }
    case 'i': {
      std::int32_t n = 0;
      if (sd_bus_message_read_basic(m, 'i', &n) <= 0) return false;
      out += std::to_string(n);
      return true;
    }
    case 'u': {
      std::uint32_t n = 0;
      if (sd_bus_message_read_basic(m, 'u', &n) <= 0) return false;
      out += std::to_string(n);
      return true;
    }
    default:
      // A basic type without a case above, a double for one, shows as a question mark. It is still
      // skipped, or the message would stand at it and the rest would be lost.
      out += "?";
      return sd_bus_message_skip(m, std::string(1, type).c_str()) >= 0;
  }
}

// Turns the outcome of a call into a Reply. An error set by a blocking call comes first, then an
// error the reply message itself carries, then the reply's values joined by spaces: a string x and
// the number 3 give "x" 3.
StandInTray::Reply replyOf(sd_bus_message* reply, const sd_bus_error* error) {
  StandInTray::Reply read;
  if (error && sd_bus_error_is_set(error)) {
    read.error = orEmpty(error->name);
    read.text = orEmpty(error->message);
    return read;
  }
  // An asynchronous call has no separate error: its callback gets a message that is the error, and
  // that also holds when the call timed out.
  if (const sd_bus_error* carried = reply ? sd_bus_message_get_error(reply) : nullptr) {
    read.error = orEmpty(carried->name);
    read.text = orEmpty(carried->message);
    return read;
  }
  for (bool first = true;; first = false) {
    std::string value;
    if (!reply || !render(reply, value)) break;
    if (!first) read.text += " ";
    read.text += value;
  }
  return read;
}

}  // namespace

// The handlers sd-bus calls, each with the StandInTray it was added with as `self`. The watcher's
// and the listener's run on their serve() threads under lock_, the host's two under hostLock_, so
// none of them may take its lock again.
struct StandInTrayCallbacks {
  static int onWatcherCall(sd_bus_message* message, void* self, sd_bus_error*);
  static int onLayoutUpdated(sd_bus_message* message, void* self, sd_bus_error*);
  static int onNewIcon(sd_bus_message* message, void* self, sd_bus_error*);
  static int onAnswer(sd_bus_message* message, void* self, sd_bus_error*);
  static int onHostLayoutUpdated(sd_bus_message* message, void* self, sd_bus_error*);
};

// The watcher comes first and the signal matches are in place before the listener's thread starts.
// LayoutUpdated is matched on two connections: the listener's hears it at once and wakes waiting
// tests, while the host's keeps its order relative to the answers on that same connection.
StandInTray::StandInTray(const std::string& address, Answers answers)
    : address_(address), answers_(answers) {
  if (!connectWatcher()) return;
  host_ = connect(address);
  listener_ = connect(address);
  if (!listener_ || !host_ ||
      sd_bus_match_signal(host_, nullptr, nullptr, menuPath, menuInterface, "LayoutUpdated",
                          &StandInTrayCallbacks::onHostLayoutUpdated, this) < 0 ||
      sd_bus_match_signal(listener_, nullptr, nullptr, menuPath, menuInterface, "LayoutUpdated",
                          &StandInTrayCallbacks::onLayoutUpdated, this) < 0 ||
      sd_bus_match_signal(listener_, nullptr, nullptr, itemPath, itemInterface, "NewIcon",
                          &StandInTrayCallbacks::onNewIcon, this) < 0) {
    // The listener's connection, if it was made, stays in listener_ with no thread on it, and the
    // destructor closes it.
    if (host_) sd_bus_flush_close_unref(host_);
    host_ = nullptr;
    return;
  }
  listenerThread_ = std::jthread([this](std::stop_token stop) { serve(listener_, stop); });
}

StandInTray::~StandInTray() {
  // Assigning an empty jthread asks the old one to stop and joins it. Both threads must be gone
  // before anything below is released, as they use the connections and the held messages.
  watcherThread_ = {};
  listenerThread_ = {};
  for (sd_bus_message* message : heldMessages_) sd_bus_message_unref(message);
  // A slot keeps a reference to its connection, so the slots go before host_ is closed.
  for (const auto& [slot, number] : sentCalls_) sd_bus_slot_unref(slot);
  if (watcher_) sd_bus_flush_close_unref(watcher_);
  if (listener_) sd_bus_flush_close_unref(listener_);
  if (host_) sd_bus_flush_close_unref(host_);
}

bool StandInTray::connectWatcher() {
  sd_bus* bus = connect(address_);
  if (!bus) return false;
  // The object is added before the name is requested, so a client that sees the name appear
  // already finds the object behind it. With no flags the request fails if another connection owns
  // the name.
  if (sd_bus_add_object(bus, nullptr, watcherPath, &StandInTrayCallbacks::onWatcherCall, this) <
          0 ||
      sd_bus_request_name(bus, watcherName, 0) < 0) {
    sd_bus_flush_close_unref(bus);
    return false;
  }
  {
    std::scoped_lock hold(lock_);
    watcher_ = bus;
  }
  // The thread gets the pointer by value and so needs no lock to read watcher_; that pointer stays
  // valid because restart() and the destructor join the thread before closing the connection.
  watcherThread_ = std::jthread([this, bus](std::stop_token stop) { serve(bus, stop); });
  return true;
}

// Closing the connection makes the bus drop the watcher's name, and connectWatcher() takes it
// again, so items see their watcher go and come back. What was recorded stays: registrations and
// held calls keep counting up, and startAnswered_ isn't reset, so under theStartOnly a start's
// question already answered once is held after a restart.
bool StandInTray::restart() {
  // Joined before lock_ is taken: the thread needs that lock to finish its turn, and joining it
  // while holding the lock would deadlock.
  watcherThread_ = {};
  {
    std::scoped_lock hold(lock_);
    for (sd_bus_message* message : heldMessages_) sd_bus_message_unref(message);
    heldMessages_.clear();
    if (watcher_) sd_bus_flush_close_unref(watcher_);
    watcher_ = nullptr;
  }
  return connectWatcher();
}

// Handles one piece of work at a time under lock_, until asked to stop or until the connection
// fails.
void StandInTray::serve(sd_bus* bus, std::stop_token stop) {
  while (!stop.stop_requested()) {
    int r = 0;
    {
      std::scoped_lock hold(lock_);
      r = sd_bus_process(bus, nullptr);
    }
    if (r < 0) return;
    // Waits without lock_, so that a test can read the records meanwhile. The limit is 50'000
    // microseconds: a stop request is noticed within about 50 ms even on a quiet bus.
    if (r == 0) sd_bus_wait(bus, 50'000);
  }
}

// Runs under lock_, inside serve().
int StandInTrayCallbacks::onWatcherCall(sd_bus_message* message, void* self, sd_bus_error*) {
  auto* tray = static_cast<StandInTray*>(self);
  const std::string interface = orEmpty(sd_bus_message_get_interface(message));
  const std::string member = orEmpty(sd_bus_message_get_member(message));
  std::string registered;
  if (member == "RegisterStatusNotifierItem") {
    const char* service = nullptr;
    // A registration whose argument can't be read is still recorded, as an empty name, so it
    // counts towards waitForRegistrations().
    if (sd_bus_message_read(message, "s", &service) > 0) registered = orEmpty(service);
    tray->registrations_.push_back(registered);
    tray->registrationTimes_.push_back(std::chrono::steady_clock::now());
  }
  // A property read is taken as the question an item asks at its start. Under theStartOnly the
  // first one is answered and everything else is held, registrations included, though these were
  // recorded above.
  const bool startsQuestion = interface == "org.freedesktop.DBus.Properties" && member == "Get";
  if (tray->answers_ == StandInTray::Answers::theStartOnly &&
      !(startsQuestion && !tray->startAnswered_)) {
    // Taken, and never answered.
    tray->heldMessages_.push_back(sd_bus_message_ref(message));
    tray->heldCalls_.push_back({member, orEmpty(sd_bus_message_get_sender(message))});
    tray->changed_.notify_all();
    // A positive return tells sd-bus the call was handled, so it sends no error in its place and
    // the caller goes on waiting. The reference taken above keeps the message until restart() or
    // the destructor lets go of it.
    return 1;
  }
  tray->changed_.notify_all();
  if (startsQuestion) {
    tray->startAnswered_ = true;
    const char* owner = nullptr;
    const char* name = nullptr;
    // ProtocolVersion is an integer, and any other property asked for is answered as true. Both
    // travel in a variant, as a property's Get requires.
    if (sd_bus_message_read(message, "ss", &owner, &name) > 0 && name &&
        std::string_view(name) == "ProtocolVersion")
      return sd_bus_reply_method_return(message, "v", "i", 0);
    return sd_bus_reply_method_return(message, "v", "b", 1);
  }
  // Comes after the registration was recorded, so refused attempts count too: with two refusals
  // set, an item that tries three times leaves three registrations, the last of them accepted.
  if (member == "RegisterStatusNotifierItem" && tray->refusals_ > 0) {
    --tray->refusals_;
    return sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.UnknownObject",
                                      "Unknown object '%s'.", watcherPath);
  }
  if (member == "RegisterStatusNotifierItem" || member == "RegisterStatusNotifierHost")
    return sd_bus_reply_method_return(message, "");
  // Zero leaves the call to sd-bus, which answers it itself, with an error if it doesn't know the
  // method.
  return 0;
}

// Runs under lock_, inside serve(), as the listener's connection is processed; the same holds for
// onLayoutUpdated().
int StandInTrayCallbacks::onNewIcon(sd_bus_message*, void* self, sd_bus_error*) {
  auto* tray = static_cast<StandInTray*>(self);
  ++tray->newIcons_;
  tray->changed_.notify_all();
  return 0;
}

// Runs under hostLock_, as the host's connection is processed.
int StandInTrayCallbacks::onAnswer(sd_bus_message* message, void* self, sd_bus_error*) {
  auto* tray = static_cast<StandInTray*>(self);
  // Every sent call shares this handler and the same `self`, so the slot being run is what tells
  // which call was answered.
  const auto sent = tray->sentCalls_.find(sd_bus_get_current_slot(tray->host_));
  if (sent == tray->sentCalls_.end()) return 0;
  tray->replies_[sent->second] = replyOf(message, nullptr);
  // Answers and layout signals go into one list in the order the host's connection delivered them,
  // for instance "answer 1" and then "LayoutUpdated 3", so a test can check which came first.
  tray->hostHeard_.push_back("answer " + std::to_string(sent->second));
  return 0;
}

// Runs under hostLock_, as the host's connection is processed.
int StandInTrayCallbacks::onHostLayoutUpdated(sd_bus_message* message, void* self, sd_bus_error*) {
  auto* tray = static_cast<StandInTray*>(self);
  std::uint32_t revision = 0;
  std::int32_t parent = 0;
  if (sd_bus_message_read(message, "ui", &revision, &parent) <= 0) return 0;
  tray->hostHeard_.push_back("LayoutUpdated " + std::to_string(revision));
  return 0;
}

int StandInTrayCallbacks::onLayoutUpdated(sd_bus_message* message, void* self, sd_bus_error*) {
  auto* tray = static_cast<StandInTray*>(self);
  std::uint32_t revision = 0;
  std::int32_t parent = 0;
  if (sd_bus_message_read(message, "ui", &revision, &parent) <= 0) return 0;
  tray->layoutUpdates_.push_back(revision);
  tray->changed_.notify_all();
  return 0;
}

std::vector<std::string> StandInTray::registrations() {
  std::scoped_lock hold(lock_);
  return registrations_;
}

std::vector<std::chrono::steady_clock::time_point> StandInTray::registrationTimes() {
  std::scoped_lock hold(lock_);
  return registrationTimes_;
}

// Counts from the object's construction, not from this call: after two registrations, waiting for
// 2 returns at once and the next one needs 3. False means 20 seconds passed without reaching the
// count.
bool StandInTray::waitForRegistrations(std::size_t count) {
  std::unique_lock hold(lock_);
  return changed_.wait_for(hold, std::chrono::seconds(20),
                           [&] { return registrations_.size() >= count; });
}

std::vector<StandInTray::Held> StandInTray::held() {
  std::scoped_lock hold(lock_);
  return heldCalls_;
}

bool StandInTray::waitForHeld(std::size_t count, std::chrono::milliseconds cap) {
  std::unique_lock hold(lock_);
  return changed_.wait_for(hold, cap, [&] { return heldCalls_.size() >= count; });
}

// Replaces the number of refusals still due rather than adding to it; 0 accepts again from the
// next registration on.
void StandInTray::refuseRegistrations(std::size_t count) {
  std::scoped_lock hold(lock_);
  refusals_ = count;
}

std::size_t StandInTray::newIcons() {
  std::scoped_lock hold(lock_);
  return newIcons_;
}

bool StandInTray::waitForNewIcons(std::size_t count) {
  std::unique_lock hold(lock_);
  return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return newIcons_ >= count; });
}

// Blocks until the answer or the limit, holding hostLock_ all the while. The watcher works under
// lock_ on its own connection, so an item that calls the watcher before answering still gets
// served.
StandInTray::Reply StandInTray::call(const std::string& service, const char* path,
                                     const char* interface, const char* member,
                                     const Append& append) {
  std::scoped_lock hold(hostLock_);
  sd_bus_message* message = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  Reply read;
  if (sd_bus_message_new_method_call(host_, &message, service.c_str(), path, interface, member) <
          0 ||
      (append && append(message) < 0)) {
    read.error = "not sent";
  } else {
    // The return value isn't needed, since a failure, a timeout included, is set in `error` and
    // read from there. The limit is in microseconds: 20 seconds.
    sd_bus_call(host_, message, callLimit, &error, &reply);
    read = replyOf(reply, &error);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(message);
  return read;
}

// Sends without waiting and returns the number under which answered() and waitForAnswer() find the
// reply. A call that couldn't be sent uses up a number too, and its reply is there at once with
// the error "not sent".
std::size_t StandInTray::send(const std::string& service, const char* path, const char* interface,
                              const char* member, const Append& append) {
  std::scoped_lock hold(hostLock_);
  const std::size_t number = ++sent_;
  sd_bus_message* message = nullptr;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_message_new_method_call(host_, &message, service.c_str(), path, interface, member) <
          0 ||
      (append && append(message) < 0) ||
      sd_bus_call_async(host_, &slot, message, &StandInTrayCallbacks::onAnswer, this, callLimit) <
          0) {
    replies_[number] = {.error = "not sent", .text = {}};
  } else {
    // Noted after the call was queued, yet in time: its answer is handled only under hostLock_,
    // which is held here. The slot is owned from now on and released in the destructor.
    sentCalls_[slot] = number;
    // Out now: nothing else writes the host's connection until it is next asked.
    sd_bus_flush(host_);
  }
  sd_bus_message_unref(message);
  return number;
}

std::optional<StandInTray::Reply> StandInTray::answered(std::size_t call) {
  std::scoped_lock hold(hostLock_);
  // What came in behind another call's answer waits in the connection's queue: taken now,
  // without waiting for more.
  while (sd_bus_process(host_, nullptr) > 0) {
  }
  // The reply stays in the map, so asking again for the same call gives the same answer.
  const auto found = replies_.find(call);
  if (found == replies_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> StandInTray::hostHeard() {
  std::scoped_lock hold(hostLock_);
  return hostHeard_;
}

// Alternates between taking in what has arrived and sleeping until more does. Any message ends the
// sleep, so the time left is worked out anew from one fixed end each round, and unrelated signals
// can't stretch the 20 seconds.
std::optional<StandInTray::Reply> StandInTray::waitForAnswer(std::size_t call) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (std::optional<Reply> reply = answered(call)) return reply;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // hostLock_ is held during the sleep, so other calls on the host's connection wait for it; it
    // was released by answered() before, and taking it around that call too would deadlock.
    std::scoped_lock hold(hostLock_);
    sd_bus_wait(host_, static_cast<std::uint64_t>(left.count()));
  }
}

std::vector<std::uint32_t> StandInTray::layoutUpdates() {
  std::scoped_lock hold(lock_);
  return layoutUpdates_;
}

bool StandInTray::waitForLayoutUpdates(std::size_t count) {
  std::unique_lock hold(lock_);
  return changed_.wait_for(hold, std::chrono::seconds(20),
                           [&] { return layoutUpdates_.size() >= count; });
}

// Asks for the whole menu and returns its revision and first-level rows. A failed call and a reply
// of another shape both give nullopt, never a half-read layout.
std::optional<StandInTray::Layout> StandInTray::layout(const std::string& service) {
  std::scoped_lock hold(hostLock_);
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::optional<Layout> layout;
  if (sd_bus_message_new_method_call(host_, &call, service.c_str(), menuPath, menuInterface,
                                     "GetLayout") >= 0 &&
      sd_bus_message_append(call, "iias", 0, -1, 0) >= 0 &&
      sd_bus_call(host_, call, callLimit, &error, &reply) >= 0) {
    Layout read;
    Row root;
    if (sd_bus_message_read(reply, "u", &read.revision) > 0 && readNode(reply, &read.rows, &root))
      layout = std::move(read);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  return layout;
}

// Fetches the layout afresh each time, as ids may change with it; the first row wins when two
// share a label.
std::optional<std::int32_t> StandInTray::rowLabelled(const std::string& service,
                                                     const std::string& label) {
  const std::optional<Layout> read = layout(service);
  if (!read) return std::nullopt;
  for (const Row& row : read->rows)
    if (row.label == label) return row.id;
  return std::nullopt;
}

std::string StandInTray::event(const std::string& service, std::int32_t id,
                               const std::string& kind) {
  std::scoped_lock hold(hostLock_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // The event's data is a variant holding a string, which takes two arguments here, its signature
  // and its value; the timestamp is 0. The 0u matters, as variadic arguments are read by the
  // signature's types.
  const int r = sd_bus_call_method(host_, service.c_str(), menuPath, menuInterface, "Event", &error,
                                   nullptr, "isvu", id, kind.c_str(), "s", "", 0u);
  // The name is copied before the error is freed; "failed" covers a negative result that carries
  // no error name.
  std::string name = r < 0 ? (error.name ? error.name : "failed") : "";
  sd_bus_error_free(&error);
  return name;
}

std::string StandInTray::activate(const std::string& service) {
  std::scoped_lock hold(hostLock_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(host_, service.c_str(), itemPath, itemInterface, "Activate",
                                   &error, nullptr, "ii", 10, 10);
  std::string name = r < 0 ? (error.name ? error.name : "failed") : "";
  sd_bus_error_free(&error);
  return name;
}

std::string StandInTray::aboutToShow(const std::string& service) {
  std::scoped_lock hold(hostLock_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(host_, service.c_str(), menuPath, menuInterface, "AboutToShow",
                                   &error, &reply, "i", 0);
  std::string name = r < 0 ? (error.name ? error.name : "failed") : "";
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return name;
}

// Reads any property of the service and gives it as text: strings and object paths as they are,
// booleans as true or false. Other types give nullopt, just as a failed read does.
std::optional<std::string> StandInTray::text(const std::string& service, const char* path,
                                             const char* interface, const char* name) {
  std::scoped_lock hold(hostLock_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::optional<std::string> found;
  if (sd_bus_call_method(host_, service.c_str(), path, "org.freedesktop.DBus.Properties", "Get",
                         &error, &reply, "ss", interface, name) >= 0) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(reply, &type, &contents) > 0 && contents &&
        sd_bus_message_enter_container(reply, 'v', contents) > 0) {
      // The reply holds one variant, and what it contains decides how it is read. The single
      // letter of the signature then serves as the type to read.
      const std::string inside = contents;
      const char* value = nullptr;
      int flag = 0;
      if ((inside == "s" || inside == "o") &&
          sd_bus_message_read_basic(reply, inside[0], &value) > 0) {
        found = orEmpty(value);
      } else if (inside == "b" && sd_bus_message_read_basic(reply, 'b', &flag) > 0) {
        found = flag ? "true" : "false";
      }
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return found;
}

bool StandInTray::owned(const std::string& name) {
  std::scoped_lock hold(hostLock_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Set back to 0 on any failure, so a bus that can't be asked counts as the name having no owner.
  int has = 0;
  if (sd_bus_call_method(host_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                         name.c_str()) < 0 ||
      sd_bus_message_read(reply, "b", &has) <= 0)
    has = 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return has != 0;
}

// Reads the sizes of the item's icons and checks their data without keeping it. An entry that
// can't be read ends the list, and those before it are still returned.
std::vector<StandInTray::Picture> StandInTray::pictures(const std::string& service) {
  std::scoped_lock hold(hostLock_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::vector<Picture> found;
  if (sd_bus_get_property(host_, service.c_str(), itemPath, itemInterface, "IconPixmap", &error,
                          &reply, "a(iiay)") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0) {
    while (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
      Picture picture;
      const void* bytes = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_read(reply, "ii", &picture.width, &picture.height) <= 0 ||
          sd_bus_message_read_array(reply, 'y', &bytes, &size) < 0)
        break;
      // Four bytes to a pixel: a 24 by 24 picture is whole with exactly 2304 bytes.
      picture.whole = size == static_cast<std::size_t>(picture.width) *
                                  static_cast<std::size_t>(picture.height) * 4;
      found.push_back(picture);
      sd_bus_message_exit_container(reply);
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return found;
}

// Works without a StandInTray, on a connection that lives for this one read, and keeps the pixels
// themselves.
std::vector<ItemPicture> itemPictures(const std::string& address, const std::string& service) {
  std::vector<ItemPicture> found;
  sd_bus* bus = connect(address);
  if (!bus) return found;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_get_property(bus, service.c_str(), itemPath, itemInterface, "IconPixmap", &error,
                          &reply, "a(iiay)") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0) {
    while (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
      ItemPicture picture;
      const void* bytes = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_read(reply, "ii", &picture.width, &picture.height) <= 0 ||
          sd_bus_message_read_array(reply, 'y', &bytes, &size) < 0)
        break;
      const auto* begin = static_cast<const std::uint8_t*>(bytes);
      // Copied here because the bytes belong to the reply, which is released below.
      picture.bytes.assign(begin, begin + size);
      found.push_back(std::move(picture));
      sd_bus_message_exit_container(reply);
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return found;
}

// ---- Debian's trayer.

namespace {

// The tray's wait for its selection; a hang guard, as trayer takes it as it starts.
constexpr auto trayLimit = std::chrono::seconds(30);

// Lower case and without padding, the form in which xwininfo prints window ids; placed() compares
// its lines with this text.
std::string hex(unsigned long window) {
  std::ostringstream out;
  out << "0x" << std::hex << window;
  return out.str();
}

}  // namespace

}  // namespace ombrel::testing

// Last: its macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel::testing {

namespace {

// Each screen has its own tray selection: on screen 0 it is _NET_SYSTEM_TRAY_S0. False makes the
// server create the atom if need be, so the owner can be asked for before any tray has run.
Atom traySelection(Display* display) {
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  return XInternAtom(display, name.c_str(), False);
}

}  // namespace

XTray::XTray(std::string display, Starts starts) : display_(std::move(display)) {
  if (!std::filesystem::exists("/usr/bin/trayer")) {
    why_ = "trayer (Debian's XEmbed system tray) is not installed";
    return;
  }
  Display* x = XOpenDisplay(display_.c_str());
  if (!x) {
    why_ = "the display " + display_ + " can't be opened";
    return;
  }
  x_ = x;
  // A tray tells the root window's listeners as it takes the selection.
  XSelectInput(x, DefaultRootWindow(x), StructureNotifyMask);
  // The round trip makes sure the server has the event selection before trayer is started;
  // otherwise its announcement could be sent before anyone here listens.
  XSync(x, False);
  if (starts == Starts::now) up_ = start();
}

XTray::~XTray() {
  if (process_) endsOnRequest(*process_, "trayer");
  if (x_) XCloseDisplay(static_cast<Display*>(x_));
}

// Starts trayer and returns once the tray selection has an owner. The caller must have opened the
// X connection. After a failure why_ holds the reason with trayer's error output, and process_
// stays set for end() or the destructor to finish.
bool XTray::start() {
  auto* x = static_cast<Display*>(x_);
  errors_.emplace("trayer");
  process_.emplace(
      Process::start({.executable = "/usr/bin/trayer",
                      .arguments = {"--display=" + display_, "--edge", "top", "--widthtype",
                                    "pixel", "--width", "200", "--height", "24", "--SetDockType",
                                    "false", "--SetPartialStrut", "false"},
                      .standardError = errors_->fd(),
                      .lifetime = ChildLifetime::endsWithApp}));
  const Atom selection = traySelection(x);
  const auto until = std::chrono::steady_clock::now() + trayLimit;
  // The owner is asked for first and again after each event, so it doesn't matter which event
  // came, and an announcement that was already overtaken by the answer costs nothing.
  while (XGetSelectionOwner(x, selection) == None) {
    if (!process_->isRunning()) {
      why_ = "trayer ended before it took the tray's selection; " + errors_->shown();
      return false;
    }
    // Its announcement, or a hang guard's end.
    while (XPending(x) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        why_ = "trayer didn't take the tray's selection; " + errors_->shown();
        return false;
      }
      // Polled only when XPending() found nothing: events Xlib has already read from the socket
      // wouldn't wake the poll. One wait lasts at most a second, and the time left is checked
      // again after each.
      pollfd wait{ConnectionNumber(x), POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
    // Whatever came (the tray's MANAGER message among it): the owner is asked again.
    XEvent event;
    XNextEvent(x, &event);
  }
  return true;
}

bool XTray::restart() {
  end();
  return begin();
}

bool XTray::begin() {
  if (!x_) return false;
  up_ = start();
  return up_;
}

// Leaves the X connection and its event selection in place, so that begin() can watch for the next
// trayer's announcement on it.
void XTray::end() {
  if (process_) endsOnRequest(*process_, "trayer");
  process_.reset();
  up_ = false;
  // Its windows are gone with it, the selection's too.
  if (x_) XSync(static_cast<Display*>(x_), False);
}

// Writes the colours on the window that owns the tray selection, where tray icons look for them,
// or removes them when given none. False means there is no display or no tray at the moment.
bool XTray::setForeground(std::optional<std::uint32_t> rgb) {
  auto* x = static_cast<Display*>(x_);
  if (!x) return false;
  const Window owner = XGetSelectionOwner(x, traySelection(x));
  if (owner == None) return false;
  const Atom colors = XInternAtom(x, "_NET_SYSTEM_TRAY_COLORS", False);
  if (!rgb) {
    XDeleteProperty(x, owner, colors);
  } else {
    // The foreground, then error, warning and success, each as three 16-bit channels.
    auto channel = [](std::uint32_t value, int shift) {
      // Multiplying by 0x101 spreads 8 bits over 16 so that both ends match: 0xFF becomes 0xFFFF
      // and 0x80 becomes 0x8080. For 0xFF8000 the channels are 65535, 32896 and 0.
      return static_cast<long>(((value >> shift) & 0xFF) * 0x101);
    };
    // Xlib takes 32-bit property data as an array of long, also where a long has 64 bits; an array
    // of 32-bit integers would be misread there.
    long values[12];
    // All four colours get the same value, so 4 times 3 channels fill the 12 entries.
    for (int i = 0; i < 4; ++i) {
      values[i * 3] = channel(*rgb, 16);
      values[i * 3 + 1] = channel(*rgb, 8);
      values[i * 3 + 2] = channel(*rgb, 0);
    }
    XChangeProperty(x, owner, colors, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 12);
  }
  XSync(x, False);
  return true;
}

// Runs xwininfo twice: once on the window for its position, size and map state, then on the whole
// tree for its ancestors. A window that is unknown, or gone by the second run, gives nullopt.
std::optional<XTray::Placed> XTray::placed(unsigned long window) const {
  const RunOutcome one = runAndRead(
      {.executable = "/usr/bin/xwininfo", .arguments = {"-display", display_, "-id", hex(window)}},
      std::chrono::seconds(60));
  if (!one.status || *one.status != ExitStatus::exited(0)) return std::nullopt;
  Placed placed;
  std::istringstream lines(one.output);
  for (std::string line; std::getline(lines, line);) {
    auto number = [&](const std::string& label, int& into) {
      // The search minds case, so "Width:" doesn't match the line "Border width:". The number's
      // leading spaces are skipped by std::stoi.
      const std::size_t at = line.find(label);
      if (at != std::string::npos) into = std::stoi(line.substr(at + label.size()));
    };
    number("Absolute upper-left X:", placed.x);
    number("Absolute upper-left Y:", placed.y);
    number("Width:", placed.width);
    number("Height:", placed.height);
    if (line.find("Map State: IsViewable") != std::string::npos) placed.viewable = true;
  }
  const RunOutcome tree = runAndRead(
      {.executable = "/usr/bin/xwininfo", .arguments = {"-display", display_, "-root", "-tree"}},
      std::chrono::seconds(60));
  if (!tree.status || *tree.status != ExitStatus::exited(0)) return std::nullopt;
  // Each window's line is indented by its depth: the lines above it with less indent are its
  // ancestors.
  std::vector<std::pair<std::size_t, std::string>> open;
  // The root's children stand at the least indent; the root has no line of its own.
  const std::string id = hex(window) + " ";
  std::istringstream rows(tree.output);
  for (std::string row; std::getline(rows, row);) {
    // Lines that don't begin with a window id, the headings among them, are passed over. With
    // indents 5 (A), 8 (B), 5 (C) and 8 (the window), C's line drops both B and A from `open`, so
    // the window's only ancestor is C.
    const std::size_t indent = row.find_first_not_of(' ');
    if (indent == std::string::npos || row.compare(indent, 2, "0x") != 0) continue;
    while (!open.empty() && open.back().first >= indent) open.pop_back();
    if (row.compare(indent, id.size(), id) == 0) {
      // The outermost ancestor comes first, and the window itself isn't among them, as its line is
      // never added to `open`.
      for (auto& [depth, text] : open) placed.ancestors.push_back(text);
      return placed;
    }
    open.emplace_back(indent, row.substr(indent));
  }
  return std::nullopt;
}

// Looks for trayer among the window's ancestors at any depth. The quotation marks belong to what
// is searched for, so a longer title that merely contains the word doesn't match.
bool XTray::holds(unsigned long window) const {
  const std::optional<Placed> where = placed(window);
  if (!where) return false;
  for (const std::string& ancestor : where->ancestors)
    if (ancestor.find("\"trayer\"") != std::string::npos) return true;
  return false;
}

// xdotool takes the name as a regular expression, anchored here to the whole title, so special
// characters in it keep their meaning. It prints decimal ids, which the loop reads until none is
// left; a match counts only if it is viewable and inside trayer.
bool XTray::holdsAWindowNamed(const std::string& name) const {
  const XdotoolRun found = xdotool(display_, {"search", "--name", "^" + name + "$"});
  std::istringstream ids(found.output);
  for (unsigned long id = 0; ids >> id;) {
    const std::optional<Placed> where = placed(id);
    if (where && where->viewable && holds(id)) return true;
  }
  return false;
}

// Asks whichever watcher owns the name on that bus. An empty list means it answered and has no
// items, nullopt that the connection or the question failed.
std::optional<std::vector<std::string>> registeredItems(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return std::nullopt;
  std::optional<std::vector<std::string>> found;
  char** items = nullptr;
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_start(bus) >= 0 &&
      sd_bus_get_property_strv(bus, StatusNotifierItem::watcherName,
                               StatusNotifierItem::watcherPath, StatusNotifierItem::watcherName,
                               "RegisteredStatusNotifierItems", nullptr, &items) >= 0) {
    found.emplace();
    for (char** item = items; item && *item; ++item) {
      found->emplace_back(*item);
      // sd-bus hands over both the array and each string in it, so every string is freed once
      // copied, and the array after the loop.
      std::free(*item);
    }
    std::free(static_cast<void*>(items));
  }
  sd_bus_flush_close_unref(bus);
  return found;
}

}  // namespace ombrel::testing
