// The app's own D-Bus client, over sd-bus (libsecret, for the keyring, opens a second
// connection of its own through GLib): property reads, method calls and signal
// subscriptions on the system or session bus. Every subscription names the service it
// listens to, and a signal counts only when it comes from the connection that owns that name
// now, so no other program on the bus can speak for the service. No wait on a bus has sd-bus's
// own 25 s: a greeting waits 2 s at most, a call 5 s (or its own shorter limit), a new watch
// one round trip within the same 5 s, and a connection's end does not wait on the bus at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ombrel {

// A basic value as D-Bus carries it; monostate for any other type.
using DBusValue = std::variant<std::monostate, bool, std::int32_t, std::uint32_t, std::int64_t,
                               std::uint64_t, double, std::string>;

// An argument sent in a call or a signal: a basic value, a list of texts ("as") or a
// dictionary of variants ("a{sv}").
using DBusArgument = std::variant<bool, std::int32_t, std::uint32_t, double, std::string,
                                  std::vector<std::string>, std::map<std::string, DBusValue>>;

// Any value D-Bus carries, for what the app's own objects are asked and answer: a basic value,
// or a container of values, with its one complete type.
struct DBusData {
  // "i", "s", "as", "(ia{sv}av)", "v", ...
  std::string signature;
  // A basic value, an object path as its text; monostate for a container.
  DBusValue value;
  // An array's elements, a structure's fields, a dictionary entry's key and value, or a
  // variant's one value.
  std::vector<DBusData> items;
  // An "ay" holds its bytes here rather than one item each.
  std::vector<std::uint8_t> bytes;

  static DBusData of(bool value);
  static DBusData of(std::int32_t value);
  static DBusData of(std::uint32_t value);
  static DBusData text(std::string value);
  static DBusData objectPath(std::string path);
  static DBusData byteArray(std::vector<std::uint8_t> bytes);
  // An array of `element`s; its signature holds even when it is empty.
  static DBusData array(const std::string& element, std::vector<DBusData> elements);
  static DBusData structure(std::vector<DBusData> fields);
  static DBusData variant(DBusData inner);
  // An "a{sv}", each value in a variant of its own.
  static DBusData properties(std::vector<std::pair<std::string, DBusData>> entries);
  // The texts of an "as", or nothing for anything else.
  std::vector<std::string> texts() const;
  bool operator==(const DBusData&) const = default;
};

class DBusConnection {
 public:
  enum class Bus { system, session };

  // Properties that changed, by name, as org.freedesktop.DBus.Properties announces them.
  using PropertiesHandler = std::function<void(const std::map<std::string, DBusValue>&)>;
  // A signal's arguments in order, a variant as the basic value it holds; monostate for an
  // argument that is neither.
  using SignalHandler = std::function<void(const std::vector<DBusValue>&)>;

  // A live subscription; dropping it ends the subscription.
  class Subscription {
   public:
    virtual ~Subscription() = default;
  };

  virtual ~DBusConnection() = default;

  // nullptr when the bus can't be reached (no socket, as in containers) or doesn't answer
  // its greeting within 2 s (then it is left out), and at once for a bus left out.
  static std::shared_ptr<DBusConnection> open(Bus bus);

  // A bound the waits of one thread on any bus share while the value lives: each greeting,
  // call and watch waits at most what is left of it, and what it waited comes out of it. A
  // service that leaves a call under it unanswered fails that call alone. The bus itself (its
  // greeting, its own questions) is left out when it leaves a wait unanswered, or when it alone
  // spent the bound; once services have taken part of the bound, the bus's own answers get up to
  // `grace` more in all, so a slow service never makes the bus look silent. The start holds one
  // on the interface thread until its window and services are up, so all its questions together
  // wait at most that long (and the grace). One at a time per thread.
  class SharedBound {
   public:
    static constexpr std::chrono::milliseconds grace{1000};
    explicit SharedBound(std::chrono::milliseconds total);
    ~SharedBound();
    SharedBound(const SharedBound&) = delete;
    SharedBound& operator=(const SharedBound&) = delete;

    // Lets go early: the thread's later waits have their own bounds again.
    void end();
    std::chrono::microseconds left() const { return left_; }
    std::chrono::milliseconds total() const { return total_; }

   private:
    friend class BoundedWait;
    std::chrono::milliseconds total_;
    std::chrono::microseconds left_;
    // What is left of the grace for the bus's own answers.
    std::chrono::microseconds graceLeft_;
    // Whether a service's call has taken from the bound.
    bool servicesTook_ = false;
    bool held_ = false;
  };

  // Whether the bus is left out for the rest of the process: one that didn't answer a
  // greeting in time, one the start found silent, or one whose bus daemon left a question of
  // the app's unanswered. Every client of it (the keyring's too) leaves it alone.
  static bool isLeftOut(Bus bus);
  // Leaves a bus out; `address` is the one it was reached at, when known (the app also reaches
  // it by address: the session a game is handed). The first time for a bus, the handler given
  // to onLeftOut hears why.
  static void leaveOut(Bus bus, const std::string& address, const std::string& reason);
  // Told once per bus, on the thread that left it out, as it is left out.
  using LeftOutHandler = std::function<void(Bus bus, const std::string& reason)>;
  static void onLeftOut(LeftOutHandler handler);
  // Takes every bus back in, as a new process starts: for tests, which leave buses out many
  // times in one process.
  static void takeBackInForTests();
  // A bus at an address ("unix:path=…"), as the tests' private bus daemon prints it.
  static std::shared_ptr<DBusConnection> openAddress(const std::string& address);

  // The property's value; nullopt when the service, object or property is missing or the
  // call fails.
  virtual std::optional<DBusValue> property(const std::string& service, const std::string& path,
                                            const std::string& interface,
                                            const std::string& name) = 0;

  // Calls the handler, on the connection's own thread, whenever the service's object announces
  // changed properties of the interface. The watch is in place once it returns.
  virtual std::unique_ptr<Subscription> watchProperties(const std::string& service,
                                                        const std::string& path,
                                                        const std::string& interface,
                                                        PropertiesHandler handler) = 0;

  // Calls the handler, on the connection's own thread, whenever the service's object emits
  // the signal.
  virtual std::unique_ptr<Subscription> watchSignal(const std::string& service,
                                                    const std::string& path,
                                                    const std::string& interface,
                                                    const std::string& member,
                                                    SignalHandler handler) = 0;

  // Whether some connection owns the name now.
  virtual bool hasOwner(const std::string& service) = 0;

  // Whether the bus itself can start the service on demand: a service file for it lies in
  // one of this bus's own service folders (its ListActivatableNames).
  virtual bool canStart(const std::string& service) {
    (void)service;
    return false;
  }

  // Calls a method that takes strings and answers with one file descriptor (logind's
  // Inhibit); the descriptor, a copy the caller owns and closes. nullopt when the call fails.
  virtual std::optional<int> callForDescriptor(const std::string& service, const std::string& path,
                                               const std::string& interface,
                                               const std::string& member,
                                               const std::vector<std::string>& arguments) {
    (void)service, (void)path, (void)interface, (void)member, (void)arguments;
    return std::nullopt;
  }

  // An argument of a method call: a text, or a list of texts.
  using CallArgument = std::variant<std::string, std::vector<std::string>>;
  // Calls the method and waits for its answer; false when the call could not be made or
  // the service answered with an error.
  virtual bool call(const std::string& service, const std::string& path,
                    const std::string& interface, const std::string& member,
                    const std::vector<CallArgument>& arguments) {
    (void)service, (void)path, (void)interface, (void)member, (void)arguments;
    return false;
  }

  // Calls the method with typed arguments and waits; the answer's basic values in order (a
  // variant as the basic value it holds),
  // nullopt when the call could not be made or the service answered with an error.
  virtual std::optional<std::vector<DBusValue>> callTyped(
      const std::string& service, const std::string& path, const std::string& interface,
      const std::string& member, const std::vector<DBusArgument>& arguments) {
    (void)service, (void)path, (void)interface, (void)member, (void)arguments;
    return std::nullopt;
  }

  // What a call ended with: the answer's basic values, or the error instead. `error` is the
  // D-Bus error's name, empty when none came (the connection itself failed).
  struct Reply {
    std::optional<std::vector<DBusValue>> values;
    std::string error;
    std::string message;
  };
  // As callTyped, waiting at most `limit` for the answer; a call that gets none in time ends
  // with "org.freedesktop.DBus.Error.NoReply".
  virtual Reply callWithin(const std::string& service, const std::string& path,
                           const std::string& interface, const std::string& member,
                           const std::vector<DBusArgument>& arguments,
                           std::chrono::microseconds limit) {
    (void)limit;
    Reply reply;
    reply.values = callTyped(service, path, interface, member, arguments);
    if (!reply.values) reply.error = "org.freedesktop.DBus.Error.Failed";
    return reply;
  }

  // Sends the call and waits for nothing: the handler hears, on the connection's own thread,
  // what it ended with (the error "org.freedesktop.DBus.Error.NoReply" when no answer came within
  // `limit`). No shared bound takes from it, and no silence of it leaves the bus out. Dropping
  // the handle forgets the call; nullptr when it could not be sent (a bus left out).
  using ReplyHandler = std::function<void(const Reply&)>;
  virtual std::unique_ptr<Subscription> callAsync(
      const std::string& service, const std::string& path, const std::string& interface,
      const std::string& member, const std::vector<DBusArgument>& arguments,
      std::chrono::microseconds limit, ReplyHandler handler) {
    (void)service, (void)path, (void)interface, (void)member, (void)arguments, (void)limit,
        (void)handler;
    return nullptr;
  }

  // Calls the handler, on the connection's own thread, whenever the name gets an owner or
  // loses it (the bus's NameOwnerChanged): the new owner's unique name, empty for none.
  using OwnerHandler = std::function<void(const std::string& owner)>;
  virtual std::unique_ptr<Subscription> watchOwner(const std::string& service,
                                                   OwnerHandler handler) {
    (void)service, (void)handler;
    return nullptr;
  }

  // What a served call answers: its values, or an error's name and message instead.
  struct Answer {
    std::vector<DBusData> values;
    std::string error;
    std::string message;
  };
  // A served call's answer sent later, from a thread of the caller's choosing but the
  // connection's own, which it never waits on. Sent once at most; one dropped unsent answers
  // the call as failed, so no caller waits out its own limit. Nothing once the connection ended.
  class LaterAnswer {
   public:
    virtual ~LaterAnswer() = default;
    virtual void send(const Answer& answer) = 0;
  };
  // A call to an object this connection serves.
  struct IncomingCall {
    std::string sender;
    std::string interface;
    std::string member;
    std::vector<DBusData> arguments;
    // Called by the handler before it returns, it keeps the call to answer later: what the
    // handler returns then is not sent. Null for a call that asked for no answer, and once the
    // handler returned; empty where the connection can't keep one.
    std::function<std::unique_ptr<LaterAnswer>()> answerLater;
  };
  // Nothing for a method the object doesn't have, which the bus's own error then says.
  using ObjectHandler = std::function<std::optional<Answer>(const IncomingCall&)>;
  // Serves an object at `path`: the handler answers each call to it on the connection's own
  // thread, so it answers from what it holds and never waits. Dropping the handle ends it;
  // nullptr where the object can't be served (a bus left out).
  virtual std::unique_ptr<Subscription> serve(const std::string& path, ObjectHandler handler) {
    (void)path, (void)handler;
    return nullptr;
  }
  // Broadcasts a signal of any values from this connection; false when it could not be sent.
  virtual bool emitValues(const std::string& path, const std::string& interface,
                          const std::string& member, const std::vector<DBusData>& arguments) {
    (void)path, (void)interface, (void)member, (void)arguments;
    return false;
  }
  // The connection's own name on the bus (":1.42"); empty where it has none.
  virtual std::string uniqueName() { return {}; }

  // Broadcasts a signal from this connection; false when it could not be sent.
  virtual bool emitSignal(const std::string& path, const std::string& interface,
                          const std::string& member, const std::vector<DBusArgument>& arguments) {
    (void)path, (void)interface, (void)member, (void)arguments;
    return false;
  }
};

// An unsigned number out of a value, when it holds one.
std::optional<std::uint64_t> dbusUnsigned(const DBusValue& value);
std::optional<std::string> dbusText(const DBusValue& value);

}  // namespace ombrel
