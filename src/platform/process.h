// Child processes: starting a program with its arguments, environment, working folder,
// output and scheduling class, then polling, waiting for and signalling it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

// How eagerly the system should run a program. On Linux:
// userInteractive and userInitiated keep the default (raising priority needs privileges),
// utility runs at nice 10, and background runs under SCHED_IDLE at nice 19 with the idle
// I/O class. A niceness already above the class's is never lowered.
enum class QualityOfService { userInteractive, userInitiated, utility, background };

// Puts the calling thread, for the rest of its life, into the class, as a program started
// with it would run; best effort. Meant for a thread that exists only for that work.
void runThisThreadAs(QualityOfService qos);

// Whether a program may go on running once the app has ended.
enum class ChildLifetime {
  // It runs until it ends by itself, in a session and process group of its own: Windows
  // programs, the helpers the app opens.
  independent,
  // The system kills it when the app ends, however the app ends (a crash or SIGKILL
  // included): work of the app's own, such as unpacking an engine. A watcher process started
  // with it outlives the app to see to that, and everything the program starts stays in the
  // watcher's care, in the program's process group or not (one that calls setsid or takes a
  // group of its own too). The program's group is signalled with it; everything ends once the
  // program has ended, once its handle goes while it still runs, or once the app has ended,
  // and wait() returns once all of it is gone.
  endsWithApp,
};

// How a program ended. A program killed by a signal stays distinguishable from one that
// exited with that number, though callers that follow the platform's convention get the
// bare number from rawValue().
struct ExitStatus {
  enum class Kind { exited, signalled };

  Kind kind = Kind::exited;
  int number = 0;  // the exit code, or the signal's number

  static ExitStatus exited(int code) { return {Kind::exited, code}; }
  static ExitStatus signalled(int signal) { return {Kind::signalled, signal}; }

  bool wasSignalled() const { return kind == Kind::signalled; }
  std::int32_t rawValue() const { return number; }

  bool operator==(const ExitStatus&) const = default;
};

class Process {
 public:
  struct Options {
    std::filesystem::path executable{};  // made absolute against the current folder
    std::vector<std::string> arguments{};
    // The whole environment when given; the app's own when absent.
    std::optional<std::map<std::string, std::string>> environment{};
    // The working folder; the app's own when absent.
    std::optional<std::filesystem::path> directory{};
    // A held folder's descriptor the program starts in instead (entered with fchdir), so
    // whatever has taken the folder's name since it was opened is never the program's.
    int directoryFolder = -1;
    // Descriptors the program writes to; -1 sends that stream to the null device.
    // Standard input is always the null device, and no other descriptor is inherited.
    int standardOutput = -1;
    int standardError = -1;
    std::optional<QualityOfService> qos{};
    ChildLifetime lifetime = ChildLifetime::independent;
  };

  // Starts the program; throws std::system_error when it can't be started (missing or
  // non-executable file, unusable working folder).
  static Process start(const Options& options);

  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // An independent program still running when its handle goes is left running and reaped
  // once it ends; one that ends with the app is killed with its group.
  ~Process();

  pid_t pid() const;

  // Whether the program still runs; collects its status once it has ended.
  bool isRunning();
  // The status once the program has ended, without waiting.
  std::optional<ExitStatus> exitStatus();
  // Blocks until the program ends.
  ExitStatus wait();

  // Ask to end (SIGTERM) and force the end (SIGKILL); nothing once the program has ended.
  void terminate();
  void kill();

 private:
  struct State;
  explicit Process(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ombrel
