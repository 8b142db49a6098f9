#include "app/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <cerrno>
#include <cstdlib>

#include "base/own_folders.h"
#include "base/brand.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "launch/instance_lock.h"

namespace ombrel::InstanceChannel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view activateLine = "activate";
constexpr std::string_view urlPrefix = "url ";
constexpr std::string_view endLine = "end";
constexpr std::string_view takenReply = "ok\n";
constexpr std::string_view goingReply = "going\n";
// How long one peer may take to send its whole message.
constexpr int peerDeadlineMilliseconds = 2000;

struct Peer {
  uid_t uid;
  pid_t pid;
};

std::optional<Peer> peerOf(qintptr descriptor) {
  if (descriptor < 0) return std::nullopt;
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
          0 ||
      size != sizeof credentials) {
    return std::nullopt;
  }
  return Peer{credentials.uid, credentials.pid};
}

// A socket of this user itself, not a link to one, in a private folder: no one else can
// have put a listener of theirs in its place.
bool isOurSocket(const fs::path& socket) {
  struct stat facts {};
  if (::lstat(socket.c_str(), &facts) != 0 || !S_ISSOCK(facts.st_mode) ||
      facts.st_uid != ::geteuid()) {
    return false;
  }
  return isPrivateFolder(socket.parent_path());
}

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string hex(unsigned long long value) {
  char digits[20];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value, 16);
  return std::string(digits, result.ptr);
}

}  // namespace

Fitted fit(Message message) {
  Fitted fitted{.message = {.activate = message.activate, .urls = {}}, .dropped = 0};
  std::size_t size = encode(fitted.message).size();
  for (std::string& url : message.urls) {
    // A link the running copy would refuse would lose it the whole message.
    const std::size_t line = urlPrefix.size() + url.size() + 1;
    if (url.empty() || Unicode::hasControlCharacters(url) ||
        fitted.message.urls.size() == mostURLs || size + line > mostBytes) {
      ++fitted.dropped;
      continue;
    }
    size += line;
    fitted.message.urls.push_back(std::move(url));
  }
  return fitted;
}

std::string encode(const Message& message) {
  std::string text;
  if (message.activate) text.append(activateLine).push_back('\n');
  for (const std::string& url : message.urls) text.append(urlPrefix).append(url).push_back('\n');
  text.append(endLine).push_back('\n');
  return text;
}

std::optional<Message> decode(std::string_view text) {
  if (text.size() > mostBytes || text.empty() || text.back() != '\n') return std::nullopt;
  Message message{.activate = false, .urls = {}};
  bool ended = false;
  bool first = true;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = text.find('\n', start);
    const std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    if (ended) return std::nullopt;
    if (line == endLine) {
      ended = true;
    } else if (first && line == activateLine) {
      message.activate = true;
    } else if (line.starts_with(urlPrefix)) {
      const std::string_view url = line.substr(urlPrefix.size());
      if (url.empty() || Unicode::hasControlCharacters(url)) return std::nullopt;
      if (message.urls.size() == mostURLs) return std::nullopt;
      message.urls.emplace_back(url);
    } else {
      return std::nullopt;
    }
    first = false;
  }
  if (!ended) return std::nullopt;
  return message;
}

bool isPrivateFolder(const fs::path& folder) {
  struct stat facts {};
  return !folder.empty() && ::lstat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
         facts.st_uid == ::geteuid() && (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::size_t longestSocketPath() { return sizeof(sockaddr_un{}.sun_path) - 1; }

std::optional<std::string> channelName(const fs::path& dataRoot) {
  // The folder's identity, not its path: a link or a bind mount reaches the same one.
  struct stat facts {};
  if (dataRoot.empty() || ::stat(dataRoot.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
    return std::nullopt;
  return lowered(Brand::folderName) + "-" + hex(facts.st_dev) + "-" + hex(facts.st_ino) +
         ".channel";
}

std::vector<fs::path> socketPaths(const Places& places) {
  std::vector<fs::path> paths;
  const std::optional<std::string> name = channelName(places.dataRoot);
  if (!name) return paths;
  auto add = [&](const fs::path& folder) {
    const fs::path path = folder / *name;
    if (path.native().size() > longestSocketPath()) return;
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return;
    paths.push_back(path);
  };
  if (places.runtime && places.runtime->is_absolute()) {
    // The runtime folder is often reached through a link (/run/user/N from elsewhere): what
    // counts is the folder it leads to.
    std::error_code error;
    const fs::path resolved = fs::canonical(*places.runtime, error);
    if (!error && isPrivateFolder(resolved)) add(resolved);
  }
  if (places.fallback && isPrivateFolder(*places.fallback)) add(*places.fallback);
  return paths;
}

std::vector<fs::path> socketPaths() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return socketPaths({
      .dataRoot = Paths::dataRoot(),
      .runtime = runtime != nullptr && runtime[0] != '\0' ? std::optional<fs::path>(runtime)
                                                           : std::nullopt,
      .fallback = fallbackFolder(),
  });
}

std::optional<fs::path> fallbackFolder(const fs::path& base) {
  const fs::path folder =
      base / (lowered(Brand::folderName) + "-" + std::to_string(::geteuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)  // by-path: the system's folders
    return std::nullopt;
  // Whoever made it first: only a folder of ours that no one else may write to serves.
  if (!isPrivateFolder(folder)) return std::nullopt;
  return folder;
}

Listener::Listener(std::function<void(const Message&)> onMessage)
    : onMessage_(std::move(onMessage)) {}

std::unique_ptr<Listener> Listener::start(const fs::path& socket,
                                          std::function<void(const Message&)> onMessage) {
  return start(std::vector<fs::path>{socket}, std::move(onMessage));
}

std::unique_ptr<Listener> Listener::start(const std::vector<fs::path>& sockets,
                                          std::function<void(const Message&)> onMessage) {
  std::unique_ptr<Listener> listener(new Listener(std::move(onMessage)));
  for (const fs::path& socket : sockets) listener->add(socket);
  if (listener->sockets_.empty()) return nullptr;
  Log::info("instance", "channel.listening",
            {{"sockets", static_cast<std::int64_t>(listener->sockets_.size())}});
  return listener;
}

bool Listener::add(const fs::path& socket) {
  // A socket a copy that ended left behind: this copy holds the lock now. Anything else at
  // the path (a link, a file) stays, and this place with it.
  struct stat existing {};
  if (::lstat(socket.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
      Log::error("instance", "channel.unavailable", {{"reason", "something else at the path"}});
      return false;
    }
    std::error_code ignored;
    Paths::removeFileAt(socket, ignored);
  }
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(static_cast<int>(mostPeers));
  if (!server->listen(QString::fromStdString(socket.string()))) {
    Log::error("instance", "channel.unavailable",
               {{"reason", server->errorString().toStdString()}});
    delete server;
    return false;
  }
  connect(server, &QLocalServer::newConnection, this, [this, server] { admit(server); });
  sockets_.push_back(socket);
  servers_.push_back(server);
  return true;
}

Listener::~Listener() {
  for (QLocalServer* server : servers_) server->close();
  // close() removes the file it made; a leftover of a failed close must not stay either.
  for (const fs::path& socket : sockets_) {
    struct stat facts {};
    std::error_code ignored;
    if (::lstat(socket.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode))
      Paths::removeFileAt(socket, ignored);
  }
}

void Listener::admit(QLocalServer* server) {
  while (server->hasPendingConnections()) {
    QLocalSocket* peer = server->nextPendingConnection();
    if (peer == nullptr) return;
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    const auto credentials = peerOf(peer->socketDescriptor());
    if (!credentials || credentials->uid != ::geteuid()) {
      Log::info("instance", "channel.refused", {{"reason", "another user"}});
      peer->abort();
      peer->deleteLater();
      continue;
    }
    // The newest peer is the one most likely a copy starting now; the oldest silent one
    // makes room for it.
    std::erase_if(waiting_, [](const QPointer<QLocalSocket>& held) {
      return !held || held->property("answered").toBool() ||
             held->state() != QLocalSocket::ConnectedState;
    });
    while (waiting_.size() >= mostPeers) {
      QPointer<QLocalSocket> oldest = waiting_.front();
      waiting_.erase(waiting_.begin());
      Log::info("instance", "channel.dropped", {{"reason", "idle"}});
      oldest->abort();
      oldest->deleteLater();
    }
    waiting_.emplace_back(peer);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read(peer); });
    QTimer::singleShot(peerDeadlineMilliseconds, peer, [peer] {
      if (peer->property("answered").toBool()) return;
      Log::info("instance", "channel.refused", {{"reason", "too slow"}});
      peer->abort();
      peer->deleteLater();
    });
  }
}

void Listener::read(QLocalSocket* peer) {
  const qint64 available = peer->bytesAvailable();
  if (available > static_cast<qint64>(mostBytes)) {
    Log::info("instance", "channel.refused", {{"reason", "too long"}});
    peer->abort();
    peer->deleteLater();
    return;
  }
  // Links hold no line breaks, so a line "end" after one can only be the last.
  const QByteArray text = peer->peek(available);
  if (!text.startsWith("end\n") && !text.endsWith("\nend\n")) return;
  peer->readAll();
  std::optional<Message> message = decode(std::string_view(text.constData(), text.size()));
  if (!message) {
    Log::info("instance", "channel.refused", {{"reason", "unknown message"}});
    peer->abort();
    peer->deleteLater();
    return;
  }
  // A copy that is going would take the links with it: the other copy waits for its end
  // instead, and opens them itself.
  const bool going = InstanceLock::thisCopyQuits() || (take_ && !take_(*message));
  const std::string_view answer = going ? goingReply : takenReply;
  peer->setProperty("answered", true);
  peer->write(answer.data(), static_cast<qint64>(answer.size()));
  peer->flush();
  peer->disconnectFromServer();
  Log::info("instance", going ? "channel.going" : "channel.received",
            {{"activate", message->activate},
             {"links", static_cast<std::int64_t>(message->urls.size())}});
  if (going) return;
  // After the answer, so the other copy isn't kept waiting on what the message starts.
  QTimer::singleShot(0, this, [this, received = std::move(*message)] { onMessage_(received); });
}

namespace {

enum class Attempt { taken, going, notOurs, missed };

// One try at one socket, within what is left of the wait.
template <class Left>
Attempt tell(const fs::path& socket, const std::string& text, const Left& left) {
  if (!isOurSocket(socket)) return Attempt::missed;
  QLocalSocket channel;
  channel.connectToServer(QString::fromStdString(socket.string()));
  if (!channel.waitForConnected(std::max(left(), 1))) return Attempt::missed;
  const auto peer = peerOf(channel.socketDescriptor());
  if (!peer || peer->uid != ::geteuid() || peer->pid == ::getpid()) {
    Log::info("instance", "channel.skipped", {{"reason", "not our copy"}});
    return Attempt::notOurs;
  }
  channel.write(text.data(), static_cast<qint64>(text.size()));
  if (!channel.waitForBytesWritten(std::max(left(), 1))) return Attempt::missed;
  // One line, as long as the longest answer at most.
  const auto longest = static_cast<qsizetype>(std::max(takenReply.size(), goingReply.size()));
  QByteArray answer;
  while (!answer.endsWith('\n') && answer.size() < longest && left() > 0 &&
         (channel.bytesAvailable() > 0 || channel.waitForReadyRead(left()))) {
    answer += channel.read(1);
  }
  const std::string said = answer.toStdString();
  if (said == takenReply) return Attempt::taken;
  if (said == goingReply) return Attempt::going;
  return Attempt::missed;
}

}  // namespace

Reply forward(const std::vector<fs::path>& sockets, const Message& message,
              std::chrono::milliseconds wait, Patience patience) {
  const std::string text = encode(message);
  if (text.size() > mostBytes || sockets.empty()) return Reply::none;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto left = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
               .count()));
  };
  std::vector<bool> skipped(sockets.size(), false);
  while (true) {
    for (std::size_t index = 0; index < sockets.size(); ++index) {
      if (skipped[index]) continue;
      switch (tell(sockets[index], text, left)) {
        case Attempt::taken:
          return Reply::taken;
        case Attempt::going:
          return Reply::going;
        case Attempt::notOurs:
          skipped[index] = true;
          break;
        case Attempt::missed:
          break;
      }
    }
    if (patience == Patience::once || left() <= 0 ||
        std::all_of(skipped.begin(), skipped.end(), [](bool s) { return s; }))
      return Reply::none;
    // The running copy may not listen yet (it takes the lock first), or it dropped this
    // connection to make room.
    QThread::msleep(50);
  }
}

Reply forward(const fs::path& socket, const Message& message, std::chrono::milliseconds wait) {
  return forward(std::vector<fs::path>{socket}, message, wait);
}

}  // namespace ombrel::InstanceChannel
