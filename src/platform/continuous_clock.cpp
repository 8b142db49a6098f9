/*
 * Waits by polling a boot-time timer beside an eventfd, so that either the timer's expiry or a
 * stop request ends the sleep.
 */
#include "platform/continuous_clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/monotonic_clocks.h"

namespace ombrel {

Clock::Duration ContinuousTimerClock::now() const { return ContinuousClock::now().time_since_epoch(); }

void ContinuousTimerClock::sleep(Duration duration, std::stop_token stop) {
  // A zero length must not go further: a zero it_value disarms the timer, and the poll would then
  // end only on a stop.
  if (duration <= Duration::zero() || stop.stop_requested()) return;
  const int timer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (timer < 0 || wake < 0) {
    if (timer >= 0) close(timer);
    if (wake >= 0) close(wake);
    // No timer to be had: a plain sleep still honours the length, if not the stop.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec pause{static_cast<time_t>(seconds.count()),
                   static_cast<long>((duration - seconds).count())};
    clock_nanosleep(CLOCK_BOOTTIME, 0, &pause, nullptr);
    return;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(seconds.count());
  when.it_value.tv_nsec = static_cast<long>((duration - seconds).count());
  timerfd_settime(timer, 0, &when, nullptr);
  {
    // A stop requested since the first check runs this at once, so none is missed. The block ends
    // before the closes because the callback's destructor waits out a call running on another
    // thread, which still writes to wake.
    std::stop_callback wakeUp(stop, [wake] {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t written = write(wake, &one, sizeof one);
    });
    pollfd fds[2] = {{timer, POLLIN, 0}, {wake, POLLIN, 0}};
    // The timer runs on through a signal, so polling again doesn't lengthen the wait.
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
  }
  close(timer);
  close(wake);
}

ContinuousTimerClock& ContinuousTimerClock::live() {
  static ContinuousTimerClock clock;
  return clock;
}

}  // namespace ombrel
