/*
 * Connecting hands back a descriptor the caller must close, and only after the kernel has reported
 * who listens; writing and counting then work on that blocking descriptor. A failed connection
 * closes it before answering -1.
 */
#include "platform/local_socket.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ombrel::LocalSocket {

int connectOwned(const std::string& path, std::chrono::milliseconds timeout) {
  if (path.size() > longestPath || path.find('\0') != std::string::npos) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{};
  // Whole seconds, then the rest in microseconds: 1500 ms becomes 1 s and 500000 µs. Both limits
  // are set before connect, which the send time-out bounds too.
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length check above leaves room in sun_path for the zero byte that ends the path.
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
      peer.uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // A short send isn't a failure: the loop goes on from the first unsent byte.
    written += static_cast<std::size_t>(sent);
  }
  return true;
}

std::size_t available(int fd) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

}  // namespace ombrel::LocalSocket
