// The start's display check on an X server that takes the connection and never answers it:
// Xlib would wait for good, the check gives up at its bound.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/display_probe.h"
#include "platform/file_handle.h"

namespace ombrel {
namespace {

using Clock = std::chrono::steady_clock;

TEST(DisplayCheckTest, AServerThatNeverAnswersCountsAsNoneAtTheBound) {
  // Abstract, so no file is left behind; Xlib tries that name first.
  FileHandle listener;
  std::string display;
  for (int number = 6000 + ::getpid() % 1000; number < 8000 && !listener; number += 7) {
    FileHandle made(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(made.fd(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(made.fd(), 16) != 0)
      continue;
    listener = std::move(made);
    display = ":" + std::to_string(number);
  }
  ASSERT_FALSE(display.empty());
  const Clock::time_point asked = Clock::now();
  EXPECT_FALSE(DisplayProbe::opensWithin(display, std::chrono::milliseconds(500)));
  // Given up at its own bound, with room for a loaded machine; Xlib alone never returns.
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10));
  DisplayProbe::letGo();
}

}  // namespace
}  // namespace ombrel
