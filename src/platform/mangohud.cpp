/*
 * Finds the overlay's libraries, builds the environment values that load and configure it, and
 * talks to its control socket. The name connect looks for and the pattern placed in the
 * configuration must agree, or the socket is never found. A Control owns its descriptor: a failed
 * read or write closes it, and from then on sending and waiting answer false. The root and peer
 * user overrides are process-wide and share one lock.
 */
#include "platform/mangohud.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

namespace ombrel::MangoHud {

namespace fs = std::filesystem;

namespace {

std::mutex rootLock;
std::optional<fs::path> rootOverride;
std::optional<uid_t> peerUserOverride;

uid_t peerUser(const ucred& peer) {
  std::lock_guard hold(rootLock);
  return peerUserOverride.value_or(peer.uid);
}

bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Reads what has arrived within `timeout` into `into`; false when the peer closed or the
// socket failed.
bool readSome(int fd, std::string& into, std::chrono::milliseconds timeout) {
  pollfd watch{fd, POLLIN, 0};
  const int ready = ::poll(&watch, 1, static_cast<int>(timeout.count()));
  if (ready < 0) return errno == EINTR;
  // A time-out isn't a failure: true comes back with nothing appended, so callers must look at the
  // text, not the result, for new data.
  if (ready == 0) return true;
  char buffer[1024];
  // MSG_DONTWAIT keeps recv from blocking should poll's answer no longer hold; one call takes at
  // most 1024 bytes.
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (got == 0) return false;
  into.append(buffer, static_cast<std::size_t>(got));
  // A talkative peer can't grow this without bound.
  if (into.size() > 64 * 1024) into.erase(0, into.size() - 4096);
  return true;
}

}  // namespace

fs::path root() {
  std::lock_guard hold(rootLock);
  return rootOverride.value_or("/usr");
}

void setRoot(std::optional<fs::path> folder) {
  std::lock_guard hold(rootLock);
  rootOverride = std::move(folder);
}

bool installed() {
  const fs::path folder = root() / "lib/x86_64-linux-gnu/mangohud";
  return isFile(folder / "libMangoHud_dlsym.so") && isFile(folder / "libMangoHud.so");
}

bool installed32() {
  const fs::path folder = root() / "lib/i386-linux-gnu/mangohud";
  return isFile(folder / "libMangoHud_dlsym.so") && isFile(folder / "libMangoHud.so");
}

std::optional<bool> is32Bit(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  unsigned char head[5] = {};
  // Five bytes reach just past the ELF magic to the class byte; a shorter file gives none.
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof head) || head[0] != 0x7f || head[1] != 'E' ||
      head[2] != 'L' || head[3] != 'F')
    return std::nullopt;
  // EI_CLASS: 1 is ELFCLASS32, 2 is ELFCLASS64.
  if (head[4] == 1) return true;
  if (head[4] == 2) return false;
  return std::nullopt;
}

std::optional<bool> processIs32Bit(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  return is32Bit(fs::path("/proc") / std::to_string(pid) / "exe");
}

std::string preload() {
  // With the default root the whole value is
  // "/usr/$LIB/mangohud/libMangoHud_dlsym.so:/usr/$LIB/mangohud/libMangoHud.so".
  const std::string folder = (root() / "$LIB/mangohud/").string();
  return folder + "libMangoHud_dlsym.so:" + folder + "libMangoHud.so";
}

void setPeerUserForTests(std::optional<uid_t> uid) {
  std::lock_guard hold(rootLock);
  peerUserOverride = uid;
}

std::string controlName(pid_t pid) { return "ombrel-" + std::to_string(pid); }

std::optional<std::string> config(bool drawn, const fs::path& logFolder) {
  const std::string folder = logFolder.string();
  if (folder.empty() || folder.find_first_of(",=\n") != std::string::npos) return std::nullopt;
  // For the folder /tmp/logs and `drawn` false the result is
  // "no_display,log_interval=0,output_folder=/tmp/logs,control=ombrel-%p".
  std::string text = drawn ? "" : "no_display,";
  text += "log_interval=0,output_folder=" + folder + ",control=" + std::string(controlPattern);
  return text;
}

Control Control::connect(pid_t pid, std::chrono::milliseconds timeout) {
  Control made;
  if (pid <= 0) return made;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return made;
  const std::string name = controlName(pid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name: a zero byte first, no file behind it.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length is part of an abstract name: for pid 4321 it covers the zero byte and the 11
  // characters of "ombrel-4321". Passing the size of the whole structure would add trailing zeros
  // to the name, which is then a different one.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return made;
  }
  // Abstract names are open to every user of the machine: only the game process itself,
  // running as this user, is spoken to.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
      peerUser(peer) != ::getuid() || peer.pid != pid) {
    ::close(fd);
    return made;
  }
  made.fd_ = fd;
  made.pid_ = pid;
  // The overlay introduces itself at once; a short wait takes in all of it.
  if (!readSome(fd, made.greeting_, timeout)) {
    made.close();
    return made;
  }
  // The body runs at most once: a greeting that doesn't end in ';' gets one more read of up to 50
  // ms, and what is there after that is accepted. An empty greeting leaves the connection open.
  while (made.connected() && !made.greeting_.empty() && made.greeting_.back() != ';') {
    if (!readSome(fd, made.greeting_, std::chrono::milliseconds(50))) made.close();
    else break;
  }
  return made;
}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
Control::Control(Control&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pid_(other.pid_),
      greeting_(std::move(other.greeting_)),
      pending_(std::move(other.pending_)) {}

Control& Control::operator=(Control&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    pid_ = other.pid_;
    greeting_ = std::move(other.greeting_);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

Control::~Control() { close(); }

bool Control::send(std::string_view commands) {
  if (fd_ < 0) return false;
  std::size_t written = 0;
  while (written < commands.size()) {
    const ssize_t sent =
        ::send(fd_, commands.data() + written, commands.size() - written, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      close();
      return false;
    }
    written += static_cast<std::size_t>(sent);
  }
  return true;
}

bool Control::await(std::string_view word, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (fd_ >= 0) {
    if (const std::size_t at = pending_.find(word); at != std::string::npos) {
      // Text up to and including the word is dropped, so a second wait for the same word needs a
      // later occurrence, while what follows it stays for the next call.
      pending_.erase(0, at + word.size());
      return true;
    }
    // Counted from a fixed deadline, so unrelated messages can't prolong the wait; a remainder
    // under 1 ms truncates to zero and ends it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!readSome(fd_, pending_, left)) close();
  }
  return false;
}

bool Control::closedByPeer() {
  if (fd_ < 0) return true;
  // Bytes found while checking are kept in pending_, where a later await can still find them.
  if (!readSome(fd_, pending_, std::chrono::milliseconds(0))) close();
  return fd_ < 0;
}

void Control::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 lets close run again, as when the destructor follows a failed send, without
  // closing a number the system has since given to another file.
  fd_ = -1;
}

}  // namespace ombrel::MangoHud
