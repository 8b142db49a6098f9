/*
 * Stands between X clients and a real X server, passing bytes both ways and counting them by
 * direction. The constructor claims a free display number through a DisplayLock, opens its sockets
 * and then starts a thread in run(), which accepts clients, pairs each with its own connection to
 * the server and moves the data. The thread and unreadByClients share pairs_ under lock_. The
 * destructor wakes and joins the thread before it closes what the thread was using, and gives the
 * display number back last.
 */
#include "support/x_counting_relay.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace ombrel::testing {

namespace {

// The owner's pid as X servers write it: ten columns and a line feed.
std::string ownerText() {
  const std::string pid = std::to_string(::getpid());
  // Pads on the left: pid 1234 becomes six spaces, "1234" and a line feed, 11 bytes in all.
  return std::string(10 - std::min<std::size_t>(10, pid.size()), ' ') + pid + "\n";
}

// The pid a lock file names; none for one that is empty (its taker is still writing it) or
// holds anything else.
std::optional<pid_t> ownerIn(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return std::nullopt;
  std::string_view said(text, static_cast<std::size_t>(got));
  while (!said.empty() && said.front() == ' ') said.remove_prefix(1);
  if (said.ends_with('\n')) said.remove_suffix(1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(said.data(), said.data() + said.size(), pid);
  // The whole remaining text must be a number, so "12x" names nobody. Zero and negative values are
  // refused because kill would take them for process groups.
  if (error != std::errc() || end != said.data() + said.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Signal 0 sends nothing and just tests for the process. ESRCH alone means it ended; EPERM means
// it lives under another user.
bool hasEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Tells whether the open file is still the one at the path, by device and inode. lstat keeps a
// symbolic link at the path from passing for the file it points to.
bool isAt(int fd, const std::filesystem::path& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A listening socket at `path`, in the abstract namespace when `abstract`; -1 when taken.
int listenAt(const std::string& path, bool abstract) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte, which address{} already supplied, so the text goes
  // in one place later.
  const std::size_t offset = abstract ? 1 : 0;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // An abstract name is exactly as long as the length says, while a file path counts its closing
  // zero. For the 19 characters of /tmp/.X11-unix/X700 both forms add 20 bytes to the offset.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Connects while the socket still blocks, so the connection is complete or refused on return. It
// becomes non-blocking afterwards because the relay's single thread must not hang on one peer.
int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

std::string socketFor(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

}  // namespace

// One client with its own connection to the server, and the bytes read from either side but not
// yet sent on. It owns both descriptors. Once done is set, the relay neither watches nor copies
// for the pair.
struct XCountingRelay::Pair {
  int client = -1;
  int server = -1;
  std::string toServer;
  std::string toClient;
  bool done = false;
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

// A lock is written whole under a name of its own and only then put at its path, so a lock
// that is there always names its owner. Whoever puts a new lock in place of one whose owner
// ended, or removes their own, holds the old file's flock meanwhile and finds it still at the
// path, so two takers never both hold one number.
DisplayLock::DisplayLock(std::filesystem::path path) : path_(std::move(path)) {
  // With the pid, the counter gives each lock its own temporary name, even for several locks made
  // in one process.
  static std::atomic<int> taken{0};
  const std::filesystem::path written =
      path_.string() + "." + std::to_string(::getpid()) + "." + std::to_string(++taken);
  ::unlink(written.c_str());
  FileHandle mine(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
  if (!mine) return;
  const std::string text = ownerText();
  struct stat own {};
  // A short write or a failed fstat skips the loop, so an incomplete lock never reaches the path.
  const bool whole =
      ::write(mine.fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
      ::fstat(mine.fd(), &own) == 0;
  // A few rounds: each taker that beats this one to the number changes what is there.
  for (int round = 0; whole && !held_ && round < 3; ++round) {
    // link fails if the path exists, so claiming a free number is one atomic step.
    if (::link(written.c_str(), path_.c_str()) == 0) {
      held_ = true;
      break;
    }
    if (errno != EEXIST) break;
    FileHandle there(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // The lock may have gone since link found it, so the next round tries again.
    if (!there) continue;
    if (::flock(there.fd(), LOCK_EX) != 0) break;
    // Another taker may have replaced the file while this one waited for the flock. The flock then
    // guards an old file, so the round starts over.
    if (!isAt(there.fd(), path_)) continue;
    const std::optional<pid_t> owner = ownerIn(there.fd());
    // A lock whose owner can't be read is treated like one in use and left alone.
    if (!owner || !hasEnded(*owner)) break;
    // rename swaps the file in one step, so the path is never free for another taker in between.
    held_ = ::rename(written.c_str(), path_.c_str()) == 0;
    break;
  }
  ::unlink(written.c_str());
  if (held_) {
    device_ = own.st_dev;
    inode_ = own.st_ino;
  }
}

// Removes the lock if the file at the path is still the very one this object put there, by device
// and inode; anything else there belongs to someone else.
DisplayLock::~DisplayLock() {
  if (!held_) return;
  FileHandle there(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat found {};
  if (!there || ::flock(there.fd(), LOCK_EX) != 0 || ::fstat(there.fd(), &found) != 0) return;
  if (found.st_dev == device_ && found.st_ino == inode_ && isAt(there.fd(), path_))
    ::unlink(path_.c_str());
}

XCountingRelay::XCountingRelay(const std::string& serverDisplay) {
  if (serverDisplay.size() < 2 || serverDisplay[0] != ':') return;
  // ":12" leads to /tmp/.X11-unix/X12. stoi stops at the first character that isn't a digit, so
  // ":12.0" leads there too.
  upstream_ = socketFor(std::stoi(serverDisplay.substr(1)));
  // Takes the first number from 700 to 799 whose lock and both sockets can be had. If none can,
  // display_ stays empty and no thread starts.
  for (int number = 700; number < 800 && display_.empty(); ++number) {
    // The lock file keeps a server started meanwhile off this display, as it keeps it off
    // another server's.
    displayLock_.emplace("/tmp/.X" + std::to_string(number) + "-lock");
    if (!displayLock_->held()) {
      displayLock_.reset();
      continue;
    }
    // The display is this relay's now: a socket file left by an owner that ended is stale.
    ::unlink(socketFor(number).c_str());
    // X clients on Linux may try the abstract name as well as the file, so the relay needs both.
    // If either is taken, the other socket and the lock are given up before the next number.
    const int abstract = listenAt(socketFor(number), true);
    const int named = abstract >= 0 ? listenAt(socketFor(number), false) : -1;
    if (named < 0) {
      if (abstract >= 0) ::close(abstract);
      displayLock_.reset();
      continue;
    }
    listeners_ = {abstract, named};
    socketPath_ = socketFor(number);
    display_ = ":" + std::to_string(number);
  }
  if (display_.empty()) return;
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

XCountingRelay::~XCountingRelay() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // Makes wake_ readable, which ends poll in run(). A write interrupted by a signal is repeated,
    // since join would otherwise wait for a thread nobody woke.
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  pairs_.clear();
  for (const int fd : listeners_) ::close(fd);
  if (wake_ >= 0) ::close(wake_);
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
  // The lock goes after the socket file: released earlier, the number could have a new owner whose
  // socket file would then be removed.
  displayLock_.reset();
}

std::uint64_t XCountingRelay::unreadByClients() const {
  std::scoped_lock guard(lock_);
  std::uint64_t unread = 0;
  for (const auto& pair : pairs_) {
    if (pair->done) continue;
    int waiting = 0;
    // Adds the kernel's figure for data sent to this client and not yet read to what still waits
    // in toClient. Data the relay hasn't read from the server isn't included.
    if (::ioctl(pair->client, SIOCOUTQ, &waiting) == 0 && waiting > 0)
      unread += static_cast<std::uint64_t>(waiting);
    unread += pair->toClient.size();
  }
  return unread;
}

void XCountingRelay::run() {
  std::vector<pollfd> watched;
  for (;;) {
    watched.clear();
    watched.push_back({wake_, POLLIN, 0});
    for (const int listener : listeners_) watched.push_back({listener, POLLIN, 0});
    {
      std::scoped_lock guard(lock_);
      for (const auto& pair : pairs_) {
        // Room to write is asked for just when bytes are waiting. An idle socket is nearly always
        // writable, so poll would otherwise return at once and the loop would spin.
        const short toClient = pair->toClient.empty() ? 0 : POLLOUT;
        const short toServer = pair->toServer.empty() ? 0 : POLLOUT;
        // poll skips a negative descriptor but its entry stays, so pair p keeps its place in the
        // list.
        watched.push_back(
            {pair->done ? -1 : pair->client, static_cast<short>(POLLIN | toClient), 0});
        watched.push_back(
            {pair->done ? -1 : pair->server, static_cast<short>(POLLIN | toServer), 0});
      }
    }
    // lock_ is not held during the wait, so unreadByClients can run while there is no traffic.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    std::scoped_lock guard(lock_);
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      if (watched[1 + i].revents == 0) continue;
      const int client = ::accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) continue;
      auto pair = std::make_unique<Pair>();
      pair->client = client;
      pair->server = connectTo(upstream_);
      // Dropping the pair closes the client, which sees its connection end.
      if (pair->server < 0) continue;
      pairs_.push_back(std::move(pair));
    }
    const std::size_t first = 1 + listeners_.size();
    char buffer[65536];
    // Pairs accepted just above have no entry in watched yet and wait for the next round. With two
    // listeners first is 3, so pair 0 has entries 3 and 4; if the list ends there, pair 1 would
    // need entry 6 and the loop stops.
    for (std::size_t p = 0; p < pairs_.size() && first + 2 * p + 1 < watched.size(); ++p) {
      Pair& pair = *pairs_[p];
      if (pair.done) continue;
      const pollfd& client = watched[first + 2 * p];
      const pollfd& server = watched[first + 2 * p + 1];
      const auto pass = [&](const pollfd& from, std::string& into,
                            std::atomic<std::uint64_t>& count) {
        // A hang-up or error leads to a read as well, whose result then shows the end or the
        // failure.
        if ((from.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        const ssize_t got = ::read(from.fd, buffer, sizeof buffer);
        if (got > 0) {
          into.append(buffer, static_cast<std::size_t>(got));
          count += static_cast<std::uint64_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          pair.done = true;
        }
      };
      const auto flush = [&](int to, std::string& from) {
        if (from.empty() || pair.done) return;
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // test program. After a partial send the rest stays at the front for a later round.
        const ssize_t put = ::send(to, from.data(), from.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
          from.erase(0, static_cast<std::size_t>(put));
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
          pair.done = true;
        }
      };
      // Both reads come before the sends, so fresh bytes can go out in the same round without
      // waiting for POLLOUT.
      pass(client, pair.toServer, fromClients_);
      pass(server, pair.toClient, fromServer_);
      flush(pair.server, pair.toServer);
      flush(pair.client, pair.toClient);
    }
  }
}

}  // namespace ombrel::testing
