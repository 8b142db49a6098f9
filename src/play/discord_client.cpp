/*
 * Brings what the chat app shows in line with the activity last asked for. Callers hand work to
 * the queue, where reconcile compares desired_ with shown_ and decides whether to connect, send,
 * clear or close. Each connection has a reader thread that only polls and posts readAvailable to
 * the queue; that fills buffer_, from which processBuffer takes whole frames. Failed attempts and
 * lost connections lead to scheduleRetry, whose timer comes back to reconcile through retryDue.
 */
#include "play/discord_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "platform/local_socket.h"
#include "platform/monotonic_clocks.h"

namespace ombrel {

namespace {

constexpr std::size_t handshakeRead = 4096;
constexpr std::size_t largestRead = 65536;
constexpr auto socketTimeout = std::chrono::seconds(2);

// A reply without a code is logged as -1.
std::int64_t codeOrNone(const DiscordIPC::Reply& reply) { return reply.code.value_or(-1); }

}  // namespace

// One open socket and the thread that tells the queue when it has bytes to read. The thread
// waits for each report to be read before it looks again, so it never spins.
struct DiscordClient::Connection {
  int fd = -1;
  // An eventfd that ends the reader's poll, which a notify on the condition variable can't
  // interrupt.
  int wake = -1;
  std::thread reader;
  // Guards consumed and stopping.
  std::mutex lock;
  std::condition_variable changed;
  // Starts true so that the reader's first wait passes before anything has been read.
  bool consumed = true;
  bool stopping = false;

  // Gives the reader its next turn. Each outcome of a report that keeps the connection open must
  // come here, or the reader waits on and later bytes go unnoticed.
  void consume() {
    {
      std::scoped_lock guard(lock);
      consumed = true;
    }
    changed.notify_all();
  }

  // Ends the reader wherever it waits: the flag and notify reach the condition variable, the
  // eventfd reaches poll. The descriptors are closed only after the join, so the reader can't poll
  // a number that has been closed or reused. It must not run on the reader thread, which can't
  // join itself.
  void close() {
    {
      std::scoped_lock guard(lock);
      stopping = true;
    }
    changed.notify_all();
    const std::uint64_t one = 1;
    if (wake >= 0) [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    if (reader.joinable()) reader.join();
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
    fd = wake = -1;
  }
};

std::shared_ptr<DiscordClient> DiscordClient::make(Setup setup) {
  return std::shared_ptr<DiscordClient>(new DiscordClient(std::move(setup)));
}

DiscordClient::DiscordClient(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.socketPaths) setup_.socketPaths = DiscordIPC::defaultSocketPaths;
  if (setup_.pid == 0) setup_.pid = static_cast<std::int32_t>(::getpid());
  if (!setup_.now) setup_.now = [] { return ContinuousClock::now().time_since_epoch(); };
}

DiscordClient::~DiscordClient() {
  // On the queue, so it can't overlap a task that uses the connection. It also ends the reader,
  // which posts to queue_, before queue_ is destroyed.
  queue_.sync([this] {
    if (connection_) connection_->close();
    connection_.reset();
  });
}

void DiscordClient::set(std::optional<DiscordIPC::Activity> activity, bool newSession) {
  queue_.async([this, activity = std::move(activity), newSession] {
    if (newSession) {
      // A new play doesn't wait out the interval left by an earlier miss, and its own first miss
      // is logged again.
      lastAttempt_.reset();
      missLogged_ = false;
    }
    desired_ = activity;
    reconcile();
  });
}

void DiscordClient::stop() {
  // Set before the sync, which has to wait behind a connect already running; that connect checks
  // the flag between sockets and between handshake reads. Cleared afterwards so that a later set
  // can connect again.
  stopping_ = true;
  queue_.sync([this] {
    desired_.reset();
    reconcile();
  });
  stopping_ = false;
}

void DiscordClient::settle() {
  queue_.sync([] {});
}

void DiscordClient::tell(const char* event) {
  if (setup_.observe) setup_.observe(event);
}

void DiscordClient::reconcile() {
  if (!desired_) {
    // Disowns a timer still running: its serial no longer matches when retryDue is called.
    retry_.reset();
    if (!connection_) return;
    if (shown_ &&
        send(DiscordIPC::Opcode::frame,
             DiscordIPC::setActivity(std::nullopt, setup_.pid, DiscordIPC::nonce()))) {
      Log::info("discord", "activity.cleared");
      tell("cleared");
    }
    // Closes even when the clearing message could not be written.
    disconnect("done", false);
    return;
  }
  if (!connection_) {
    if (lastAttempt_ && setup_.now() - *lastAttempt_ < setup_.retryInterval) {
      scheduleRetry();
      return;
    }
    if (!connect()) {
      if (!missLogged_) {
        Log::info("discord", "unavailable",
                  {{"retry_s", static_cast<std::int64_t>(
                                   std::chrono::duration_cast<std::chrono::seconds>(
                                       setup_.retryInterval)
                                       .count())}});
        missLogged_ = true;
      }
      scheduleRetry();
      return;
    }
  }
  // disconnect empties shown_, so after a reconnect the two differ and the activity is sent again;
  // an unchanged activity on an open connection costs no write.
  if (shown_ == desired_) return;
  // Frames left over from the handshake may already have closed the connection inside connect.
  // Then send returns false, the disconnect below does nothing, and the retry has been scheduled
  // by the earlier one.
  if (send(DiscordIPC::Opcode::frame,
           DiscordIPC::setActivity(desired_, setup_.pid, DiscordIPC::nonce()))) {
    shown_ = desired_;
    Log::info("discord", "activity.set");
    tell("activity");
  } else {
    disconnect("write-failed", true);
  }
}

bool DiscordClient::connect() {
  // Noted before the sockets are tried, so the interval runs from the start of an attempt and
  // failed attempts count too.
  lastAttempt_ = setup_.now();
  for (const std::string& path : setup_.socketPaths()) {
    if (stopping_) return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) continue;
    const int fd = LocalSocket::connectOwned(path, socketTimeout);
    if (fd < 0) continue;
    if (handshake(fd)) {
      startReading(fd);
      missLogged_ = false;
      Log::info("discord", "connected",
                {{"socket", std::filesystem::path(path).filename().string()}});
      tell("connected");
      return true;
    }
    ::close(fd);
  }
  return false;
}

// Greets the chat app and reads until its READY event. Bytes gather in a local buffer, so a socket
// that fails leaves nothing behind in buffer_. The deadline is checked between reads and doesn't
// cut short one in progress.
bool DiscordClient::handshake(int fd) {
  if (!LocalSocket::writeAll(
          fd, DiscordIPC::Frame::encode(DiscordIPC::Opcode::handshake,
                                        DiscordIPC::handshake(setup_.clientID))))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + setup_.handshakeTimeout;
  DiscordIPC::Bytes local;
  while (std::chrono::steady_clock::now() < deadline && !stopping_) {
    std::uint8_t chunk[handshakeRead];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    local.insert(local.end(), chunk, chunk + got);
    while (local.size() >= 8) {
      DiscordIPC::Frame::Decoded decoded = DiscordIPC::Frame::decode(local);
      if (decoded.error) return false;
      // The frame is not whole yet, so the outer loop receives more.
      if (!decoded.frame) break;
      const DiscordIPC::Frame& frame = *decoded.frame;
      switch (frame.opcode) {
        case DiscordIPC::Opcode::frame:
          if (DiscordIPC::parseReply(frame.payload).event == "READY") {
            // Whatever arrived behind READY in the same read is kept for processBuffer.
            buffer_ = std::move(local);
            return true;
          }
          break;
        case DiscordIPC::Opcode::ping:
          LocalSocket::writeAll(fd,
                                DiscordIPC::Frame::encode(DiscordIPC::Opcode::pong, frame.payload));
          break;
        case DiscordIPC::Opcode::close:
          Log::info("discord", "refused",
                    {{"code", codeOrNone(DiscordIPC::parseReply(frame.payload))}});
          return false;
        case DiscordIPC::Opcode::handshake:
        case DiscordIPC::Opcode::pong:
          break;
      }
    }
  }
  return false;
}

void DiscordClient::startReading(int fd) {
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  connection->wake = ::eventfd(0, EFD_CLOEXEC);
  connection_ = connection;
  // The thread may use a plain pointer because close joins it before the Connection is freed.
  // Tasks it posts can run later than that, so they get the weak one.
  Connection* held = connection.get();
  std::weak_ptr<Connection> weak = connection;
  connection->reader = std::thread([this, held, weak] {
    while (true) {
      {
        std::unique_lock guard(held->lock);
        held->changed.wait(guard, [held] { return held->consumed || held->stopping; });
        if (held->stopping) return;
        // Taken before polling, so the next round waits for consume. Poll returns at once while
        // bytes are unread, and would otherwise post the same report over and over.
        held->consumed = false;
      }
      pollfd watched[2] = {{.fd = held->fd, .events = POLLIN, .revents = 0},
                           {.fd = held->wake, .events = POLLIN, .revents = 0}};
      const int count = ::poll(watched, held->wake >= 0 ? 2 : 1, -1);
      if (count < 0 && errno == EINTR) {
        // Nothing was posted, so no task will give the turn back.
        held->consume();
        continue;
      }
      // A hang-up or error on the socket isn't sorted out here: it is posted too, and recv in
      // readAvailable finds out which it is.
      if (count < 0 || (watched[1].revents & POLLIN)) return;
      // The queue outlives the reader: disconnecting joins it on the queue.
      queue_.async([this, weak] {
        if (auto open = weak.lock()) readAvailable(open);
      });
    }
  });
  // These bytes have already left the socket, so poll would not report them.
  processBuffer();
}

void DiscordClient::readAvailable(const std::shared_ptr<Connection>& connection) {
  // A report may still be queued when its connection has been closed or replaced.
  if (connection != connection_ || connection->fd < 0) return;
  // Asks for at least one byte, because a recv into an empty buffer returns 0 and would pass for a
  // closed connection. Bytes beyond the limit stay in the socket and make the next poll return.
  const std::size_t wanted =
      std::clamp<std::size_t>(LocalSocket::available(connection->fd), 1, largestRead);
  std::vector<std::uint8_t> chunk(wanted);
  const ssize_t got = ::recv(connection->fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
  if (got > 0) {
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + got);
    connection->consume();
    processBuffer();
  } else if (got == 0) {
    disconnect("closed", true);
  } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    connection->consume();
  } else {
    disconnect("closed", true);
  }
}

void DiscordClient::processBuffer() {
  // Checked each round because handling a frame can disconnect. With one and a half frames
  // buffered, the first is handled and the half stays for the next read.
  while (connection_) {
    DiscordIPC::Frame::Decoded decoded = DiscordIPC::Frame::decode(buffer_);
    if (decoded.error) {
      disconnect("bad-frame", true);
      return;
    }
    if (!decoded.frame) return;
    const DiscordIPC::Frame& frame = *decoded.frame;
    switch (frame.opcode) {
      case DiscordIPC::Opcode::frame: {
        const DiscordIPC::Reply reply = DiscordIPC::parseReply(frame.payload);
        if (reply.event == "ERROR") Log::info("discord", "error", {{"code", codeOrNone(reply)}});
        break;
      }
      case DiscordIPC::Opcode::close:
        Log::info("discord", "closed-by-discord",
                  {{"code", codeOrNone(DiscordIPC::parseReply(frame.payload))}});
        disconnect("closed", true);
        return;
      case DiscordIPC::Opcode::ping:
        if (send(DiscordIPC::Opcode::pong, frame.payload)) tell("pong");
        break;
      case DiscordIPC::Opcode::handshake:
      case DiscordIPC::Opcode::pong:
        break;
    }
  }
}

bool DiscordClient::send(DiscordIPC::Opcode opcode, const DiscordIPC::Bytes& payload) {
  if (!connection_) return false;
  return LocalSocket::writeAll(connection_->fd, DiscordIPC::Frame::encode(opcode, payload));
}

void DiscordClient::disconnect(const char* reason, bool retry) {
  if (!connection_) return;
  connection_->close();
  connection_.reset();
  // Half a frame must not end up in front of the next connection's bytes, and that connection has
  // been told nothing yet, so shown_ goes as well.
  buffer_.clear();
  shown_.reset();
  Log::info("discord", "disconnected", {{"reason", std::string(reason)}});
  tell("closed");
  if (retry) scheduleRetry();
}

void DiscordClient::scheduleRetry() {
  // One pending timer is enough: if it comes due too soon after a newer attempt, reconcile
  // schedules the remainder.
  if (retry_ || !desired_) return;
  Duration delay = setup_.retryInterval;
  // With a 30-second interval and the last attempt 12 seconds ago the delay is 18 seconds; after
  // 29.5 seconds it is 1 second, the floor.
  if (lastAttempt_)
    delay = std::max<Duration>(setup_.retryInterval - (setup_.now() - *lastAttempt_),
                               std::chrono::seconds(1));
  const std::uint64_t serial = ++retrySerial_;
  retry_ = serial;
  if (!setup_.after) {
    // Rounded up, since a timer that fires a fraction early would find the interval unfinished and
    // have to wait again.
    queue_.asyncAfter(std::chrono::ceil<std::chrono::milliseconds>(delay),
                      [this, serial] { retryDue(serial); });
    return;
  }
  // The timer belongs to the caller and may fire after the client is gone.
  std::weak_ptr<DiscordClient> weak = weak_from_this();
  setup_.after(delay, [weak, serial] {
    if (auto self = weak.lock()) self->queue_.async([raw = self.get(), serial] {
        raw->retryDue(serial);
      });
  });
}

void DiscordClient::retryDue(std::uint64_t serial) {
  if (retry_ != serial) return;
  // Emptied first, so that reconcile can schedule the next retry if this attempt fails too.
  retry_.reset();
  reconcile();
}

}  // namespace ombrel
