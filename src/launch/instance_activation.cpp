#include "launch/instance_activation.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/paths.h"

namespace ombrel::InstanceActivation {

namespace fs = std::filesystem;

namespace {

// How long one peer may take to send its message; others are served meanwhile.
constexpr auto kPeerDeadline = std::chrono::milliseconds(500);
// Peers beyond this many at once are turned away rather than queued.
constexpr std::size_t kMostPeers = 32;

// A socket path that fits sockaddr_un. A data root can be deeper than the 108 bytes the
// address holds, so a long path goes through the folder's descriptor in /proc, which the
// kernel resolves like the folder itself.
class SocketAddress {
 public:
  explicit SocketAddress(const fs::path& socket) {
    std::string path = socket.string();
    if (path.size() >= sizeof(address_.sun_path)) {
      folder_ = ::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      path = "/proc/self/fd/" + std::to_string(folder_) + "/" + socket.filename().string();
      if (path.size() >= sizeof(address_.sun_path)) return;
    }
    address_.sun_family = AF_UNIX;
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    path_ = path;
    valid_ = true;
  }
  ~SocketAddress() {
    if (folder_ >= 0) ::close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool valid() const { return valid_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof(address_); }
  // The path to use in file operations on the socket.
  const std::string& path() const { return path_; }

 private:
  sockaddr_un address_{};
  int folder_ = -1;
  std::string path_;
  bool valid_ = false;
};

std::optional<ucred> peerOf(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials;
}

// Reads until `expected` bytes arrived, the peer stopped, or the time ran out.
std::string readUpTo(int fd, std::size_t expected, int milliseconds) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (text.size() < expected) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, expected - text.size()));
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t count = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (count <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

fs::path defaultSocket() { return Paths::file(".instance.socket"); }

struct Listener::State {
  fs::path socket;
  std::shared_ptr<MainQueue> queue;
  std::function<void()> onActivate;
  int listening = -1;
  int wake = -1;
  std::thread thread;

  struct Peer {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string text;
  };

  // One more byte than the message, so a longer one is told apart.
  static constexpr std::size_t enough = message.size() + 1;

  void answer(const Peer& peer) const {
    if (peer.text != message) {
      Log::info("instance", "activation refused", {{"reason", "unknown message"}});
      return;
    }
    queue->post(onActivate);
    (void)writeAll(peer.fd, reply);
  }

  void admit(std::vector<Peer>& peers) const {
    int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) return;
    auto credentials = peerOf(connection);
    if (!credentials || credentials->uid != ::geteuid()) {
      Log::info("instance", "activation refused", {{"reason", "another user"}});
      ::close(connection);
      return;
    }
    if (peers.size() >= kMostPeers) {
      Log::info("instance", "activation refused", {{"reason", "busy"}});
      ::close(connection);
      return;
    }
    peers.push_back({connection, std::chrono::steady_clock::now() + kPeerDeadline, {}});
  }

  // Reads what the peer has sent; true once it is complete (enough bytes, or the peer
  // stopped writing).
  static bool take(Peer& peer) {
    char buffer[64];
    while (peer.text.size() < enough) {
      ssize_t count = ::read(peer.fd, buffer, std::min(sizeof buffer, enough - peer.text.size()));
      if (count > 0) {
        peer.text.append(buffer, static_cast<std::size_t>(count));
        continue;
      }
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) return false;
      return true;
    }
    return true;
  }

  void run() const {
    std::vector<Peer> peers;
    while (true) {
      std::vector<pollfd> waits{{listening, POLLIN, 0}, {wake, POLLIN, 0}};
      int timeout = -1;
      const auto now = std::chrono::steady_clock::now();
      for (const Peer& peer : peers) {
        waits.push_back({peer.fd, POLLIN, 0});
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now).count();
        left = std::max<decltype(left)>(left, 0);
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
      }
      if (::poll(waits.data(), waits.size(), timeout) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (waits[1].revents != 0) break;
      const auto after = std::chrono::steady_clock::now();
      std::vector<Peer> waiting;
      for (std::size_t index = 0; index < peers.size(); ++index) {
        Peer& peer = peers[index];
        const bool ready = waits[index + 2].revents != 0 && take(peer);
        if (ready || after >= peer.deadline) {
          answer(peer);
          ::close(peer.fd);
        } else {
          waiting.push_back(std::move(peer));
        }
      }
      peers = std::move(waiting);
      if ((waits[0].revents & POLLIN) != 0) admit(peers);
    }
    for (const Peer& peer : peers) ::close(peer.fd);
  }
};

std::unique_ptr<Listener> Listener::start(const fs::path& socket, std::shared_ptr<MainQueue> queue,
                                          std::function<void()> onActivate) {
  auto fail = [&](const char* step, int error) -> std::unique_ptr<Listener> {
    Log::error("instance", "activation unavailable",
               {{"step", step}, {"error", std::string(std::strerror(error))}});
    return nullptr;
  };
  SocketAddress address(socket);
  if (!address.valid()) return fail("address", ENAMETOOLONG);
  // A socket a copy that ended left behind; anything else at the path stays.
  struct stat existing {};
  if (::lstat(address.path().c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
    ::unlink(address.path().c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket", errno);
  if (::bind(fd, address.get(), address.size()) != 0) {
    int error = errno;
    ::close(fd);
    return fail("bind", error);
  }
  if (::chmod(address.path().c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    int error = errno;
    ::close(fd);
    ::unlink(address.path().c_str());
    return fail("listen", error);
  }
  auto state = std::make_shared<State>();
  state->socket = socket;
  state->queue = std::move(queue);
  state->onActivate = std::move(onActivate);
  state->listening = fd;
  state->wake = ::eventfd(0, EFD_CLOEXEC);
  const State* raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<Listener>(new Listener(std::move(state)));
}

Listener::~Listener() {
  std::uint64_t one = 1;
  (void)::write(state_->wake, &one, sizeof one);
  state_->thread.join();
  ::close(state_->listening);
  ::close(state_->wake);
  SocketAddress address(state_->socket);
  if (address.valid()) ::unlink(address.path().c_str());
}

namespace {

// The path names a socket of this user itself, not a link to one, in a folder only this user
// can change, so no one else can put another listener in its place.
bool isOurSocket(const std::string& path) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0 || !S_ISSOCK(facts.st_mode) ||
      facts.st_uid != ::geteuid()) {
    Log::info("instance", "activation skipped", {{"reason", "not our socket"}});
    return false;
  }
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  struct stat around {};
  if (::lstat(folder.c_str(), &around) != 0 || !S_ISDIR(around.st_mode) ||
      around.st_uid != ::geteuid() || (around.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    Log::info("instance", "activation skipped", {{"reason", "folder open to others"}});
    return false;
  }
  return true;
}

}  // namespace

bool activate(const fs::path& socket, std::chrono::milliseconds wait) {
  SocketAddress address(socket);
  if (!address.valid()) return false;
  if (!isOurSocket(address.path())) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool accepted = false;
  if (::connect(fd, address.get(), address.size()) == 0) {
    // Only a copy of our own user, and never this process itself.
    auto peer = peerOf(fd);
    if (peer && peer->uid == ::geteuid() && peer->pid != ::getpid() && writeAll(fd, message)) {
      ::shutdown(fd, SHUT_WR);
      accepted = readUpTo(fd, reply.size(), static_cast<int>(wait.count())) == reply;
    }
  }
  ::close(fd);
  return accepted;
}

}  // namespace ombrel::InstanceActivation
