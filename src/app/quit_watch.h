// Once a quit signal came, the process ends within a bound whatever the interface thread is
// doing. The toolkit's own bus calls there (a global menu's registration and unregistration,
// a tray item's, the accessibility bridge's) wait 25 s or without end, and the app can't bound
// them; it bounds its quit instead. A thread that sleeps until the signal gives the orderly
// quit `bound`; past it, the thread saves what can be saved beside a busy interface thread,
// says in the log what it cuts short and what was not saved, and ends the process, starting
// in its place the copy a relaunch asked for. Every file of the app is written whole or not at
// all, so nothing cut short leaves half a file.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ombrel {

class QuitWatch {
 public:
  static constexpr std::chrono::milliseconds bound{5000};
  // How long the saves and the log line may take once the bound has passed; the saves are
  // given up a quarter of it before the end, which leaves that quarter to the log line.
  static constexpr std::chrono::milliseconds savesBound{2000};

  // Where the orderly quit stands.
  enum class Stage {
    // The interface thread has not taken the quit up.
    running,
    // It did: play is being finished and the library flushed.
    heard,
    // Play was finished and the library flushed; the loop is ending.
    flushed,
    // The loop ended: the windows, the services and the toolkit are going.
    teardown,
    // The app's main has returned: what is left is the process's own end.
    finished,
  };

  struct Save {
    // For the log: "the library".
    std::string what;
    // Safe to run off the interface thread, beside it.
    std::function<void()> run;
  };

  struct Setup {
    std::chrono::milliseconds bound = QuitWatch::bound;
    std::chrono::milliseconds savesBound = QuitWatch::savesBound;
    // Run side by side once the bound has passed.
    std::vector<Save> saves;
    // What only the interface thread's quit records (the end of play still running): lost
    // when the quit is cut short before it was flushed.
    std::vector<std::string> heldByTheQuit;
    // Ends the process with the status; _exit when empty, with a timer that ends it by
    // SIGALRM where the saves or the log hold the watch past `savesBound`.
    std::function<void(int status)> end;
    // Replaces the process with the copy a relaunch asked for (after an installed update or
    // a move) and returns only where none was asked or it couldn't start. Run wherever the
    // watch ends the process, once the saves are done or given up and the line written, and
    // by the timer's SIGALRM: so it must be safe inside a signal handler.
    void (*restart)() noexcept = nullptr;
    // Seams for a test: the cut has taken the process from main's return and is about to
    // save; main's return found a cut underway and waits for it to end the process.
    std::function<void()> cutting;
    std::function<void()> returnWaits;
  };

  // Starts the thread, asleep until woken; it wakes nothing else and stays to the process's
  // end unless the watch is destroyed first.
  explicit QuitWatch(Setup setup);
  // Ends the thread without acting; a watch cutting a quit short finishes first.
  ~QuitWatch();
  QuitWatch(const QuitWatch&) = delete;
  QuitWatch& operator=(const QuitWatch&) = delete;

  // The bound starts now, unless it already runs. Safe inside a signal handler.
  void wake() noexcept;
  void reach(Stage stage) noexcept;
  // Main returns with the status. Where a cut already runs its saves, this waits until the
  // cut has ended the process (with a test's `end`, until it returned).
  void finish(int status) noexcept;

  // The setup of the process's watch, the one the quit signals wake; it starts once they are
  // caught (arm()). Later calls change nothing. Without it the signals wake no watch.
  static void install(Setup setup);
  // Starts the process's watch from the installed setup; once, and never destroyed.
  static void arm();
  // A save made once the part that holds it exists (the run reports' queued writes); run
  // after the installed ones. Nothing when no setup was installed.
  static void addSave(Save save);
  // Wake the process's watch; nothing when none is installed. Signal-safe.
  static void signalled() noexcept;
  // A quit began on the interface thread: the same wake.
  static void begun() noexcept { signalled(); }
  static void reached(Stage stage) noexcept;
  static void finished(int status) noexcept;

 private:
  struct State;
  void watch();
  void cutShort(std::chrono::steady_clock::time_point woken);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace ombrel
