// How a second copy of the app reaches the copy that holds the data folder's lock: a local
// socket private to the user (in $XDG_RUNTIME_DIR, else in the data root), named after the
// data root. The second copy asks the running one to come forward and hands over the
// links it was started with (a desktop entry starts a new process for every "ombrel:"
// link), then quits.
#pragma once

#include <QObject>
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

// "activate", one "url <text>" line per link, then "end", each line ending in "\n".
std::string encode(const Message& message);
// The message, or none when the text is anything but a whole, well-formed message: links
// with control characters, too many links or bytes, unknown lines.
std::optional<Message> decode(std::string_view text);

// The socket of the current data root; none when neither folder is private to the user.
std::optional<std::filesystem::path> socketPath();
// A folder the user owns and no one else may write to.
bool isPrivateFolder(const std::filesystem::path& folder);

// The running copy's end. Each well-formed message from a peer of the same user is handed
// to the callback on the main thread; peers of other users, overlong or slow messages are
// turned away.
class Listener final : public QObject {
 public:
  // nullptr when the socket can't be made (logged); the app then runs without it.
  static std::unique_ptr<Listener> start(const std::filesystem::path& socket,
                                         std::function<void(const Message&)> onMessage);
  // Stops listening and removes the socket file.
  ~Listener() override;

 private:
  Listener(std::filesystem::path socket, QLocalServer* server,
           std::function<void(const Message&)> onMessage);
  void admit();
  void read(QLocalSocket* peer);

  std::filesystem::path socket_;
  QLocalServer* server_;
  std::function<void(const Message&)> onMessage_;
};

// The second copy's end: sends the message and waits for the running copy's answer, trying
// to connect again until `wait` has passed (the running copy may be starting). Only a socket
// of this user, in a private folder, served by a process of this user other than this one,
// is told anything. True when the running copy answered.
bool forward(const std::filesystem::path& socket, const Message& message,
             std::chrono::milliseconds wait = std::chrono::seconds(3));

}  // namespace ombrel::InstanceChannel
