#include "app/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "app/quit_watch.h"
#include "base/log.h"
#include "model/app_location.h"

namespace ombrel {
namespace {

constexpr std::array<int, 3> caught = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no QuitSignals is alive.
std::atomic<int> writeEnd{-1};

extern "C" void onQuitSignal(int number) {
  const int saved = errno;
  const int fd = writeEnd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a quit; dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  // The interface thread may be held where it can't read the pipe: the watch bounds the quit.
  QuitWatch::signalled();
  errno = saved;
}

extern "C" void onQuitSignalInTeardown(int) { QuitWatch::signalled(); }

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> heard) : heard_(std::move(heard)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    Log::error("app", "quit-signals.unavailable", {{"errno", errno}});
    return;
  }
  readEnd_ = ends[0];
  writeEnd.store(ends[1]);
  QuitWatch::arm();
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { drain(); });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : caught) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  // Gone with the loop: what is left of a quit is the teardown, which the watch still bounds.
  QuitWatch::reached(QuitWatch::Stage::teardown);
  // Where a relaunch is owed, a signal in the teardown only wakes the watch, which ends the
  // process within its bound and starts the new copy: the signal's own end would leave the
  // player with no app.
  struct sigaction action {};
  action.sa_handler = AppLocation::requestedRelaunch() ? onQuitSignalInTeardown : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : caught) ::sigaction(number, &action, nullptr);
  notifier_.reset();
  ::close(writeEnd.exchange(-1));
  ::close(readEnd_);
}

void QuitSignals::drain() {
  unsigned char byte = 0;
  while (::read(readEnd_, &byte, 1) == 1) {
    Log::info("app", "quit-signal.received", {{"signal", int(byte)}});
    QuitWatch::reached(QuitWatch::Stage::heard);
    if (heard_) heard_(byte);
  }
}

}  // namespace ombrel
