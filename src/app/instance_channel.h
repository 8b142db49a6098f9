// How a second copy of the app reaches the copy that holds the data folder's lock: a local
// socket private to the user, named after the data root's identity (its device and inode, so
// copies that reach one folder through a link or a bind mount meet), in the user's runtime
// folder and in a short per-user folder under /tmp (so copies whose runtime folders differ, or
// whose runtime folder is missing or too deep for a socket's path, meet there). The second
// copy asks the running one to come forward and hands over the links it was started with (a
// desktop entry starts a new process for every "ombrel:" link), then quits. A running copy
// whose quit has gone ahead takes nothing and answers that it is going.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace ombrel::InstanceChannel {

// What one copy hands the other.
struct Message {
  bool activate = true;
  std::vector<std::string> urls;
  bool operator==(const Message&) const = default;
};

// A message takes at most this many bytes and carries at most this many links.
inline constexpr std::size_t mostBytes = 64 * 1024;
inline constexpr std::size_t mostURLs = 32;

// The message cut to what a running copy accepts: the first links, as many as `mostURLs` and
// `mostBytes` allow, and how many were left out.
struct Fitted {
  Message message;
  std::size_t dropped = 0;
};
Fitted fit(Message message);

// "activate", one "url <text>" line per link, then "end", each line ending in "\n".
std::string encode(const Message& message);
// The message, or none when the text is anything but a whole, well-formed message: links
// with control characters, too many links or bytes, unknown lines.
std::optional<Message> decode(std::string_view text);

// The longest socket path the system takes.
std::size_t longestSocketPath();

// The channel's file name for a data root: its device and inode; none when it can't be
// looked at.
std::optional<std::string> channelName(const std::filesystem::path& dataRoot);

// Where copies of one data root meet.
struct Places {
  std::filesystem::path dataRoot;
  // $XDG_RUNTIME_DIR; none when unset.
  std::optional<std::filesystem::path> runtime;
  // The short per-user folder; none when it can't be had.
  std::optional<std::filesystem::path> fallback;
};
// The sockets to listen on and to try, in order: in the runtime folder (judged by its
// resolved path) when it is private and the path fits, then in the fallback folder when it
// is private. Empty when the data root can't be looked at or neither folder serves.
std::vector<std::filesystem::path> socketPaths(const Places& places);
// The same for the current data root and environment.
std::vector<std::filesystem::path> socketPaths();

// "ombrel-<uid>" in `base`, made 0700 when missing; none when what is there is not a private
// folder of this user.
std::optional<std::filesystem::path> fallbackFolder(
    const std::filesystem::path& base = "/tmp");

// A folder the user owns and no one else may write to, itself and not a link.
bool isPrivateFolder(const std::filesystem::path& folder);

// The running copy's end. Each well-formed message from a peer of the same user is handed
// to the callback on the main thread and answered "ok"; once this copy's quit has gone ahead
// (InstanceLock::thisCopyQuits()), or where the copy declines it (takeWhen), it is answered
// "going" and handed to no one. Peers of other users, overlong or slow messages are turned
// away. Past `mostPeers` peers at once, the one
// that has waited longest without saying anything is dropped, so idle connections never keep
// a second copy out.
class Listener final : public QObject {
 public:
  static constexpr std::size_t mostPeers = 16;

  // nullptr when no socket can be made (logged); the app then runs without it.
  static std::unique_ptr<Listener> start(const std::filesystem::path& socket,
                                         std::function<void(const Message&)> onMessage);
  // Listens on every socket that can be made.
  static std::unique_ptr<Listener> start(const std::vector<std::filesystem::path>& sockets,
                                         std::function<void(const Message&)> onMessage);
  // Stops listening and removes the socket files.
  ~Listener() override;

  const std::vector<std::filesystem::path>& sockets() const { return sockets_; }
  // Asked on the main thread as each message comes, before it is answered: whether this copy
  // takes it. What a copy takes it must carry out, so the answer and what follows from it are
  // decided in one step, with nothing of the event loop's in between.
  void takeWhen(std::function<bool(const Message&)> take) { take_ = std::move(take); }

 private:
  explicit Listener(std::function<void(const Message&)> onMessage);
  bool add(const std::filesystem::path& socket);
  void admit(QLocalServer* server);
  void read(QLocalSocket* peer);

  std::vector<std::filesystem::path> sockets_;
  std::vector<QLocalServer*> servers_;
  // The peers that have said nothing whole yet, oldest first.
  std::vector<QPointer<QLocalSocket>> waiting_;
  std::function<void(const Message&)> onMessage_;
  std::function<bool(const Message&)> take_;
};

// What the running copy answered. An older copy only ever answers "ok"; an older sender
// takes "going" for no answer.
enum class Reply {
  // It took the message.
  taken,
  // Its quit has gone ahead: it took nothing, and its lock says it is quitting.
  going,
  // No copy answered.
  none,
};

// The second copy's end: sends the message and waits for the running copy's answer, trying
// each socket in turn and all of them again until `wait` has passed (the running copy may be
// starting, or may have dropped this connection among idle ones); each socket is tried at
// least once. Only a socket of this user, in a private folder, served by a process of this
// user other than this one, is told anything.
// `once`: each socket is tried once, and `wait` bounds only the wait for an answer from one
// that took the connection (for a start that has no reason to think another copy runs).
enum class Patience { retry, once };
Reply forward(const std::vector<std::filesystem::path>& sockets, const Message& message,
              std::chrono::milliseconds wait = std::chrono::seconds(3),
              Patience patience = Patience::retry);
Reply forward(const std::filesystem::path& socket, const Message& message,
              std::chrono::milliseconds wait = std::chrono::seconds(3));

}  // namespace ombrel::InstanceChannel
