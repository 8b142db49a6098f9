// MangoHud, this platform's performance overlay and frame logger: where its libraries are,
// the environment that loads it into a game, and its control socket, through which the app
// starts and stops a game's frame log.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::MangoHud {

// The folder the libraries are looked for under, "/usr" unless a test points elsewhere.
std::filesystem::path root();
// For tests that hide MangoHud or bring their own; nullopt restores "/usr".
void setRoot(std::optional<std::filesystem::path> folder);

// Both 64-bit libraries are there (the dlsym hook and the overlay).
bool installed();
// Both 32-bit libraries are there (Debian's mangohud:i386): a 32-bit game process loads
// those, and without them it runs with no overlay and logs nothing.
bool installed32();
// Whether the executable at `path` is a 32-bit ELF program; none when it isn't an ELF file
// or can't be read. processIs32Bit reads a running process's own executable.
std::optional<bool> is32Bit(const std::filesystem::path& path);
std::optional<bool> processIs32Bit(pid_t pid);
// Said on a 32-bit game's capture when installed32() is false.
inline constexpr std::string_view missing32BitSentence =
    "This game is a 32-bit program and the 32-bit MangoHud isn't installed, so its frames "
    "aren't recorded. Install the mangohud:i386 package to record them.";

// LD_PRELOAD's value: the dlsym hook first, since Wine's X11 driver reaches OpenGL through
// dlopen and dlsym. "$LIB" stays literal for the loader to expand, so one value serves
// 64-bit and 32-bit processes.
std::string preload();

// The name of the game process's control socket, "ombrel-" and its pid in decimal;
// controlPattern is what MANGOHUD_CONFIG carries for it.
inline constexpr std::string_view controlPattern = "ombrel-%p";
std::string controlName(pid_t pid);

// MANGOHUD_CONFIG's value: one CSV row a frame into `logFolder` once logging is started,
// the control socket named above, and the overlay drawn only when `drawn`. Set always, so
// a player's own MangoHud configuration file changes nothing. None when the folder can't be
// written in that list (a comma or an equals sign in its path).
std::optional<std::string> config(bool drawn, const std::filesystem::path& logFolder);

// For tests: the user id taken as the listener's (SO_PEERCRED's uid) in place of the one the
// kernel reports; nullopt restores the kernel's.
void setPeerUserForTests(std::optional<uid_t> uid);

// One connection to a game process's control socket (abstract, "@ombrel-<pid>").
class Control {
 public:
  // Connected when that process, as this user, listens there; else an unconnected one.
  static Control connect(pid_t pid, std::chrono::milliseconds timeout);
  Control() = default;
  Control(Control&& other) noexcept;
  Control& operator=(Control&& other) noexcept;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control();

  bool connected() const { return fd_ >= 0; }
  pid_t pid() const { return pid_; }
  // What the overlay said on connect (":MangoHudControlVersion=1;…"), read until it paused.
  const std::string& greeting() const { return greeting_; }

  // Writes the commands; false (and closed) when the process has gone.
  bool send(std::string_view commands);
  // Waits up to `timeout` for a message holding `word`; false on time-out or when the
  // process has gone (then closed).
  bool await(std::string_view word, std::chrono::milliseconds timeout);
  // Whether the other end has closed, without waiting.
  bool closedByPeer();
  void close();

 private:
  int fd_ = -1;
  pid_t pid_ = 0;
  std::string greeting_;
  std::string pending_;
};

}  // namespace ombrel::MangoHud
