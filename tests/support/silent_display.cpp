#include "support/silent_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace ombrel::testing {

SilentDisplay::SilentDisplay() {
  // Abstract, so no file is left behind; Xlib tries that name first. Tests beside each other
  // start at numbers of their own and step past taken names.
  for (int number = 4000 + ::getpid() % 4000; number < 12000 && !listener_; number += 7) {
    FileHandle made(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(made.fd(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(made.fd(), 16) != 0)
      continue;
    listener_ = std::move(made);
    display_ = ":" + std::to_string(number);
  }
}

}  // namespace ombrel::testing
