#include "app/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/brand.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/paths.h"
#include "base/unicode.h"

namespace ombrel::InstanceChannel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view activateLine = "activate";
constexpr std::string_view urlPrefix = "url ";
constexpr std::string_view endLine = "end";
constexpr std::string_view reply = "ok\n";
// How long one peer may take to send its whole message.
constexpr int peerDeadlineMilliseconds = 2000;
// Peers beyond this many at once are turned away rather than queued.
constexpr int mostPeers = 16;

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

}  // namespace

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

std::optional<fs::path> socketPath() {
  std::optional<fs::path> folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && isPrivateFolder(runtime)) {
    folder = fs::path(runtime);
  } else if (fs::path root = Paths::dataRoot(); isPrivateFolder(root)) {
    folder = root;
  }
  if (!folder) return std::nullopt;
  // Copies on one data root meet at one name, whichever way its path was written.
  const std::string root = canonicalPath(Paths::dataRoot());
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(root), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return *folder / (lowered(Brand::folderName) + "-" + digest.toStdString() + ".channel");
}

Listener::Listener(fs::path socket, QLocalServer* server,
                   std::function<void(const Message&)> onMessage)
    : socket_(std::move(socket)), server_(server), onMessage_(std::move(onMessage)) {
  server_->setParent(this);
  connect(server_, &QLocalServer::newConnection, this, [this] { admit(); });
}

std::unique_ptr<Listener> Listener::start(const fs::path& socket,
                                          std::function<void(const Message&)> onMessage) {
  // A socket a copy that ended left behind: this copy holds the lock now. Anything else at
  // the path stays, and the channel with it.
  struct stat existing {};
  if (::lstat(socket.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
      Log::error("instance", "channel.unavailable", {{"reason", "something else at the path"}});
      return nullptr;
    }
    ::unlink(socket.c_str());
  }
  auto* server = new QLocalServer();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(mostPeers);
  if (!server->listen(QString::fromStdString(socket.string()))) {
    Log::error("instance", "channel.unavailable",
               {{"reason", server->errorString().toStdString()}});
    delete server;
    return nullptr;
  }
  Log::info("instance", "channel.listening");
  return std::unique_ptr<Listener>(new Listener(socket, server, std::move(onMessage)));
}

Listener::~Listener() {
  server_->close();
  // close() removes the file it made; a leftover of a failed close must not stay either.
  struct stat facts {};
  if (::lstat(socket_.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode)) ::unlink(socket_.c_str());
}

void Listener::admit() {
  while (server_->hasPendingConnections()) {
    QLocalSocket* peer = server_->nextPendingConnection();
    if (peer == nullptr) return;
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    const auto credentials = peerOf(peer->socketDescriptor());
    if (!credentials || credentials->uid != ::geteuid()) {
      Log::info("instance", "channel.refused", {{"reason", "another user"}});
      peer->abort();
      peer->deleteLater();
      continue;
    }
    if (server_->findChildren<QLocalSocket*>().size() > mostPeers) {
      Log::info("instance", "channel.refused", {{"reason", "busy"}});
      peer->abort();
      peer->deleteLater();
      continue;
    }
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
  peer->setProperty("answered", true);
  peer->write(reply.data(), static_cast<qint64>(reply.size()));
  peer->flush();
  peer->disconnectFromServer();
  Log::info("instance", "channel.received",
            {{"activate", message->activate},
             {"links", static_cast<std::int64_t>(message->urls.size())}});
  // After the answer, so the other copy isn't kept waiting on what the message starts.
  QTimer::singleShot(0, this, [this, received = std::move(*message)] { onMessage_(received); });
}

bool forward(const fs::path& socket, const Message& message, std::chrono::milliseconds wait) {
  const std::string text = encode(message);
  if (text.size() > mostBytes) return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto left = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
               .count()));
  };
  while (true) {
    if (isOurSocket(socket)) {
      QLocalSocket channel;
      channel.connectToServer(QString::fromStdString(socket.string()));
      if (channel.waitForConnected(std::max(left(), 1))) {
        const auto peer = peerOf(channel.socketDescriptor());
        if (!peer || peer->uid != ::geteuid() || peer->pid == ::getpid()) {
          Log::info("instance", "channel.skipped", {{"reason", "not our copy"}});
          return false;
        }
        channel.write(text.data(), static_cast<qint64>(text.size()));
        if (!channel.waitForBytesWritten(std::max(left(), 1))) return false;
        QByteArray answer;
        while (answer.size() < static_cast<qsizetype>(reply.size()) && left() > 0 &&
               (channel.bytesAvailable() > 0 || channel.waitForReadyRead(left()))) {
          answer += channel.read(static_cast<qint64>(reply.size()) - answer.size());
        }
        return answer.toStdString() == reply;
      }
    }
    if (left() <= 0) return false;
    // The running copy may not listen yet: it takes the lock first.
    QThread::msleep(50);
  }
}

}  // namespace ombrel::InstanceChannel
