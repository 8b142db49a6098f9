/*
 * Stands between clients and a bus: listens on one Unix socket, opens a connection to the bus for
 * each client, and copies bytes and passed descriptors both ways. The accepting thread adds an
 * entry to carried_ and starts two threads for it, each running carry() in one direction. They
 * note what the client said first and when the bus sent its first message. lock_ guards these
 * notes, and changed_ wakes waitForAnswer(). The destructor ends the sockets first, then joins the
 * threads blocked on them.
 */
#include "support/bus_proxy.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ombrel::testing {

namespace {

bool fillAddress(sockaddr_un& address, const std::filesystem::path& path) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // Leaves room for the terminating zero: a path as long as sun_path is refused, not cut short.
  if (name.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return true;
}

// Room for as many passed descriptors as a D-Bus message may carry at once.
constexpr std::size_t maxPassed = 64;

// How much of what a client says first is kept.
constexpr std::size_t openingLength = 32;

}  // namespace

BusProxy::BusProxy(std::filesystem::path socket, std::filesystem::path bus)
    : socket_(std::move(socket)),
      bus_(std::move(bus)),
      listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  if (!listener_ || !fillAddress(address, socket_)) return;
  if (::bind(listener_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.fd(), 64) != 0) {
    return;
  }
  listening_ = true;
  accepter_ = std::thread([this] { accept(); });
}

BusProxy::~BusProxy() {
  {
    // Set under lock_ so that an accept already holding a client sees it and adds no further
    // entry.
    std::scoped_lock guard(lock_);
    stopping_ = true;
  }
  // Wakes the accept with an error, and every carrier's read or write with an end.
  if (listening_) ::shutdown(listener_.fd(), SHUT_RDWR);
  // After this join nothing adds to carried_, so it is walked without lock_; holding that while
  // joining would block carriers that need it to finish.
  if (accepter_.joinable()) accepter_.join();
  for (Carried& carried : carried_) {
    ::shutdown(carried.client.fd(), SHUT_RDWR);
    ::shutdown(carried.bus.fd(), SHUT_RDWR);
  }
  for (Carried& carried : carried_) {
    if (carried.up.joinable()) carried.up.join();
    if (carried.down.joinable()) carried.down.join();
  }
}

void BusProxy::accept() {
  for (;;) {
    FileHandle client(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) {
      if (errno == EINTR) continue;
      return;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel reports the process that connected; 0 is kept when it can't say.
    if (::getsockopt(client.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
      credentials.pid = 0;
    FileHandle bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    // A bus that can't be reached: the client sees its connection end, as it would there.
    if (!bus || !fillAddress(address, bus_) ||
        ::connect(bus.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      continue;
    }
    std::scoped_lock guard(lock_);
    if (stopping_) return;
    // Both threads keep a reference to this entry, so carried_ must not move its entries as it
    // grows.
    Carried& carried = carried_.emplace_back();
    carried.client = std::move(client);
    carried.bus = std::move(bus);
    carried.seen.peer = credentials.pid;
    carried.up = std::thread([this, &carried] { carry(carried, true); });
    carried.down = std::thread([this, &carried] { carry(carried, false); });
    changed_.notify_all();
  }
}

void BusProxy::carry(Carried& carried, bool towardBus) {
  const int from = towardBus ? carried.client.fd() : carried.bus.fd();
  const int to = towardBus ? carried.bus.fd() : carried.client.fd();
  // The bus's side opens with the greeting's text lines; its first message starts a line with
  // the byte order mark, 'l' or 'B', which no line of the greeting starts with.
  bool greeting = !towardBus;
  // Kept across reads, since a newline may end one read and the mark begin the next.
  bool lineStart = true;
  char bytes[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxPassed)];
  for (;;) {
    iovec part{bytes, sizeof bytes};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::vector<int> passed;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      // The length counts the header too: two descriptors on a 64-bit system give (24 - 16) / 4 =
      // 2.
      const std::size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(header));
      passed.insert(passed.end(), fds, fds + n);
    }
    if (towardBus) {
      std::scoped_lock guard(lock_);
      std::string& opening = carried.seen.opening;
      // Stops at 32 bytes across reads: after a read of 20, one of 50 adds 12.
      if (opening.size() < openingLength)
        opening.append(bytes,
                       std::min(static_cast<std::size_t>(count), openingLength - opening.size()));
    }
    if (greeting) {
      for (ssize_t at = 0; at < count; ++at) {
        const char byte = bytes[at];
        if (lineStart && (byte == 'l' || byte == 'B')) {
          greeting = false;
          std::scoped_lock guard(lock_);
          carried.seen.answered = std::chrono::steady_clock::now();
          changed_.notify_all();
          break;
        }
        // An 'l' in the middle of a line follows some other byte, so it isn't taken for the mark.
        lineStart = byte == '\n';
      }
    }
    bool sent = true;
    std::size_t done = 0;
    // A send may take only part: of 100 bytes, 60 sent leaves 40 for the next round.
    while (sent && done < static_cast<std::size_t>(count)) {
      iovec out{bytes + done, static_cast<std::size_t>(count) - done};
      msghdr forward{};
      forward.msg_iov = &out;
      forward.msg_iovlen = 1;
      alignas(cmsghdr) char outControl[CMSG_SPACE(sizeof(int) * maxPassed)];
      // Descriptors go with the first piece only; repeated, the receiver would get them twice.
      if (done == 0 && !passed.empty()) {
        forward.msg_control = outControl;
        forward.msg_controllen = CMSG_SPACE(sizeof(int) * passed.size());
        cmsghdr* header = CMSG_FIRSTHDR(&forward);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * passed.size());
        std::memcpy(CMSG_DATA(header), passed.data(), sizeof(int) * passed.size());
      }
      // MSG_NOSIGNAL turns a closed receiver into an error here instead of a SIGPIPE, which by
      // default ends the process.
      const ssize_t wrote = ::sendmsg(to, &forward, MSG_NOSIGNAL);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        sent = false;
        break;
      }
      done += static_cast<std::size_t>(wrote);
    }
    // Receiving made these descriptors this process's own, and sending duplicates them; left
    // unclosed, they would leak and hold their files or sockets open.
    for (const int fd : passed) ::close(fd);
    if (!sent) break;
  }
  // The other side hears the end as it would from the bus or the client itself.
  ::shutdown(to, SHUT_WR);
  ::shutdown(from, SHUT_RD);
}

// Copies in the order accepted, with ended connections still included, since carry() leaves its
// entry in place.
std::vector<BusProxy::Seen> BusProxy::connections() {
  std::scoped_lock guard(lock_);
  std::vector<Seen> all;
  for (const Carried& carried : carried_) all.push_back(carried.seen);
  return all;
}

std::size_t BusProxy::connectionsFrom(pid_t pid) {
  std::scoped_lock guard(lock_);
  return static_cast<std::size_t>(
      std::count_if(carried_.begin(), carried_.end(),
                    [pid](const Carried& carried) { return carried.seen.peer == pid; }));
}

// Gives the answer time of the first accepted connection from `pid` that has one, or nothing once
// `limit` passes. An answer noted before the call is returned at once.
std::optional<std::chrono::steady_clock::time_point> BusProxy::waitForAnswer(
    pid_t pid, std::chrono::milliseconds limit) {
  std::unique_lock guard(lock_);
  std::optional<std::chrono::steady_clock::time_point> first;
  changed_.wait_for(guard, limit, [&] {
    for (const Carried& carried : carried_) {
      if (carried.seen.peer == pid && carried.seen.answered) {
        first = carried.seen.answered;
        return true;
      }
    }
    return false;
  });
  return first;
}

}  // namespace ombrel::testing
