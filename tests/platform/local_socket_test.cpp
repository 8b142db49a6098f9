/*
 * Checks LocalSocket::connectOwned against real listeners in a temporary folder: one owned by the
 * same user is connected to, while a missing path, an overlong path and another user's listener
 * give -1. The last case needs two users, so it runs only as root, with the connecting side inside
 * asUnprivilegedUser.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/test_support.h"
#include "support/unprivileged.h"

namespace ombrel::testing {
namespace {

// A listening socket at `path` that anyone may connect to; -1 when it can't be made.
int listenAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // `path` has to be shorter than sun_path: its whole length is copied, and the zeroed struct
  // supplies the closing NUL.
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  ::chmod(path.c_str(), 0777);
  return fd;
}

TEST(LocalSocketTest, ConnectsOnlyToThisUsersListenerAtAShortEnoughPath) {
  TempDir dir;
  const std::string own = (dir / "own").string();
  const int listener = listenAt(own);
  ASSERT_GE(listener, 0);
  const int fd = LocalSocket::connectOwned(own, std::chrono::seconds(2));
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(LocalSocket::connectOwned((dir / "none").string(), std::chrono::seconds(2)), -1);
  // With the slash this is longestPath + 1 characters, one past the limit.
  const std::string tooLong = "/" + std::string(LocalSocket::longestPath, 'a');
  EXPECT_EQ(LocalSocket::connectOwned(tooLong, std::chrono::seconds(2)), -1);

  if (::geteuid() != 0) {
    ::close(listener);
    GTEST_SKIP() << "another user's listener needs a second user";
  }
  // The superuser listens here; a player's process must not take it for its chat app.
  const std::string answer = asUnprivilegedUser(dir.path(), [&] {
    // listenAt opened the socket's mode to everyone, so a refusal has to come from the check of
    // its owner.
    const int theirs = LocalSocket::connectOwned(own, std::chrono::seconds(2));
    if (theirs >= 0) {
      ::close(theirs);
      return std::string("connected to another user's socket");
    }
    // Shows that the refusal above is not a refusal of everything.
    const std::string mine = (dir / "mine").string();
    const int listening = listenAt(mine);
    const int connected = LocalSocket::connectOwned(mine, std::chrono::seconds(2));
    if (connected < 0) return std::string("refused its own user's socket");
    ::close(connected);
    ::close(listening);
    return std::string();
  });
  EXPECT_EQ(answer, "");
  ::close(listener);
}

}  // namespace
}  // namespace ombrel::testing
