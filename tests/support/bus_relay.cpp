/*
 * One worker thread polls every socket and copies bytes between each client and that client's own
 * connection to the bus. What the bus sends goes straight back, while what a client sends gathers
 * in its Link until a line or message is whole, so the callback runs before any byte of that
 * message reaches the bus. The links belong to the worker alone; the two counts are shared with
 * the test's threads under lock_. The destructor wakes the worker through an eventfd and joins it.
 */
#include "support/bus_relay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

namespace ombrel::testing {

namespace {

FileHandle unixSocket() { return FileHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// False when the path and its ending zero don't fit sun_path, which holds 108 bytes on Linux: 107
// characters pass, 108 don't.
bool fill(sockaddr_un& address, const std::filesystem::path& path) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return true;
}

// A stream socket may take only part of the data, so each round goes on where the last send
// stopped. MSG_NOSIGNAL turns a closed peer into a false return; SIGPIPE would end the test
// program.
bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Rounds up to a multiple of `to`: 27 to 8 gives 34 / 8 * 8 = 32, and 32 stays 32.
std::size_t aligned(std::size_t offset, std::size_t to) { return (offset + to - 1) / to * to; }

// One client's way to the bus and back. What the client sends is held until it is whole: the
// authentication line by line, then each message.
struct Link {
  FileHandle client;
  FileHandle bus;
  int number = 0;
  bool authenticated = false;
  bool firstLine = true;
  bool glib = false;
  std::string pending;
};

// The caller makes sure four bytes exist at `at`. Going through unsigned char keeps a byte such as
// 0x80 from widening to 0xffffff80.
std::uint32_t word(const std::string& bytes, std::size_t at, bool little) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return little ? byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24
                : byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24;
}

// The header fields of one whole message.
BusRelay::Sent readHeader(const std::string& message) {
  BusRelay::Sent sent;
  const bool little = message[0] == 'l';
  sent.type = static_cast<std::uint8_t>(message[1]);
  const std::size_t end = 16 + word(message, 12, little);
  std::size_t at = 16;
  while (at < end) {
    // Each field starts on a multiple of 8. A path "/a" at 16 has its length at 20, its text at 24
    // and its zero at 26, so the scan goes on from 27, rounded up to 32.
    at = aligned(at, 8);
    if (at + 2 > end) break;
    const int code = static_cast<unsigned char>(message[at]);
    const std::size_t signatureLength = static_cast<unsigned char>(message[at + 1]);
    if (at + 3 + signatureLength > end) break;
    const char type = message[at + 2];
    at += 2 + signatureLength + 1;
    if (type == 's' || type == 'o') {
      at = aligned(at, 4);
      if (at + 4 > end) break;
      const std::size_t length = word(message, at, little);
      if (at + 4 + length + 1 > end) break;
      const std::string text = message.substr(at + 4, length);
      at += 4 + length + 1;
      if (code == 1) sent.path = text;
      if (code == 2) sent.interface = text;
      if (code == 3) sent.member = text;
      if (code == 6) sent.destination = text;
    } else if (type == 'g') {
      if (at + 1 > end) break;
      at += 1 + static_cast<unsigned char>(message[at]) + 1;
    } else if (type == 'u') {
      at = aligned(at, 4) + 4;
    } else {
      // How far a value of another type reaches isn't worked out here, so the scan stops and keeps
      // the fields found so far.
      break;
    }
  }
  return sent;
}

}  // namespace

BusRelay::BusRelay(const std::filesystem::path& socket, std::filesystem::path bus, Seen seen)
    : socket_(socket), bus_(std::move(bus)), seen_(std::move(seen)) {
  FileHandle listener = unixSocket();
  sockaddr_un address{};
  if (!listener || !fill(address, socket_) ||
      ::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd(), 64) != 0) {
    return;
  }
  wake_ = FileHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_) return;
  // Set only once the steps before it worked, so listening() stays false after a failure. The
  // thread starts last because it uses both handles.
  listener_ = std::move(listener);
  worker_ = std::thread([this] { serve(); });
}

BusRelay::~BusRelay() {
  if (worker_.joinable()) {
    const std::uint64_t word = 1;
    (void)!::write(wake_.fd(), &word, sizeof word);
    worker_.join();
  }
}

int BusRelay::connections() const {
  std::scoped_lock lock(lock_);
  return connections_;
}

int BusRelay::glibConnections() const {
  std::scoped_lock lock(lock_);
  return glibConnections_;
}

bool BusRelay::waitForGlib(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  return counted_.wait_for(lock, limit, [&] { return glibConnections_ > 0; });
}

void BusRelay::serve() {
  std::list<Link> links;
  for (;;) {
    // Rebuilt each round: 0 is the wake, 1 the listener, then the client and bus of each link. The
    // pointers in `owners` stay good when a link is added below, because a list doesn't move its
    // elements.
    std::vector<pollfd> waits{{wake_.fd(), POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
    std::vector<Link*> owners{nullptr, nullptr};
    for (Link& link : links) {
      waits.push_back({link.client.fd(), POLLIN, 0});
      owners.push_back(&link);
      waits.push_back({link.bus.fd(), POLLIN, 0});
      owners.push_back(&link);
    }
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[0].revents != 0) return;
    if (waits[1].revents & POLLIN) {
      FileHandle client(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
      FileHandle bus = unixSocket();
      sockaddr_un address{};
      if (client && bus && fill(address, bus_) &&
          ::connect(bus.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::scoped_lock lock(lock_);
        Link& link = links.emplace_back();
        link.client = std::move(client);
        link.bus = std::move(bus);
        link.number = ++connections_;
      }
    }
    std::vector<Link*> closed;
    for (std::size_t i = 2; i < waits.size(); ++i) {
      if (waits[i].revents == 0) continue;
      Link& link = *owners[i];
      const bool fromClient = waits[i].fd == link.client.fd();
      char buffer[65536];
      const ssize_t got = ::recv(waits[i].fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        closed.push_back(&link);
        continue;
      }
      if (!fromClient) {
        if (!sendAll(link.client.fd(), buffer, static_cast<std::size_t>(got)))
          closed.push_back(&link);
        continue;
      }
      link.pending.append(buffer, static_cast<std::size_t>(got));
      bool broken = false;
      while (!broken) {
        if (!link.authenticated) {
          const std::size_t line = link.pending.find("\r\n");
          if (line == std::string::npos) break;
          std::string text = link.pending.substr(0, line);
          // The client's stream opens with a zero byte before its first command. It is cut from
          // the compared copy only; the bus still gets it from `pending`.
          if (!text.empty() && text.front() == '\0') text.erase(0, 1);
          if (link.firstLine) {
            link.firstLine = false;
            link.glib = text == "AUTH";
            if (link.glib) {
              std::scoped_lock lock(lock_);
              ++glibConnections_;
              counted_.notify_all();
            }
          }
          if (text == "BEGIN") link.authenticated = true;
          broken = !sendAll(link.bus.fd(), link.pending.data(), line + 2);
          link.pending.erase(0, line + 2);
          continue;
        }
        if (link.pending.size() < 16) break;
        const bool little = link.pending[0] == 'l';
        const std::size_t fields = word(link.pending, 12, little);
        // Fields of 109 bytes end at 125, the body starts at 128, and a body of 4 makes 132 bytes
        // in all.
        const std::size_t whole = aligned(16 + fields, 8) + word(link.pending, 4, little);
        if (link.pending.size() < whole) break;
        const std::string message = link.pending.substr(0, whole);
        link.pending.erase(0, whole);
        Sent sent = readHeader(message);
        sent.connection = link.number;
        sent.glib = link.glib;
        // Called without lock_ held, so it may ask for the counts. No connection moves until it
        // returns.
        if (seen_) seen_(sent);
        broken = !sendAll(link.bus.fd(), message.data(), message.size());
      }
      if (broken) closed.push_back(&link);
    }
    for (Link* gone : closed) {
      // A link can be listed twice, as when both its ends close in one round. The second pass only
      // compares addresses, so the removed link isn't read.
      links.remove_if([gone](const Link& link) { return &link == gone; });
    }
  }
}

}  // namespace ombrel::testing
