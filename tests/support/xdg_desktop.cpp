#include "support/xdg_desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>

#include "platform/desktop_opener.h"
#include "support/stand_in_opener.h"

namespace ombrel::testing {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> found;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

}  // namespace

std::optional<fs::path> XdgDesktop::realOpener() {
  const fs::path opener = "/usr/bin/xdg-open";
  if (::access(opener.c_str(), X_OK) != 0) return std::nullopt;
  return opener;
}

XdgDesktop::XdgDesktop(const std::string& desktop) {
  const fs::path root = folder_.path();
  for (const char* made : {"data/applications", "config", "system-data", "system-config", "bin",
                           "runtime", "shown"})
    fs::create_directories(root / made);
  for (const char* fifo : {"started", "go"})
    if (::mkfifo((root / fifo).c_str(), 0600) != 0) ADD_FAILURE() << "no FIFO " << fifo;
  // Open before any stand-in can write, so none waits for a reader; it never sees the end of
  // the writers before one came.
  startedFifo_ = FileHandle(::open((root / "started").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!startedFifo_) ADD_FAILURE() << "the FIFO can't be read";

  // The arguments are written whole before the start is told.
  writeScript(root / "handler",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (root / "arguments.part").string() +
                  "' && mv '" + (root / "arguments.part").string() + "' '" +
                  (root / "arguments").string() + "'\necho $$ >> '" + (root / "pids").string() +
                  "'\necho handler > '" + (root / "started").string() + "'\nread line < '" +
                  (root / "go").string() + "'\n");
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + (root / "handler").string() +
      " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/https;inode/directory;\n";
  writeFile(root / "data/applications/ombrel-stand-in.desktop", entry);
  writeFile(root / "config/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/mailto=ombrel-stand-in.desktop\n"
            "x-scheme-handler/https=ombrel-stand-in.desktop\n"
            "inode/directory=ombrel-stand-in.desktop\n");

  const std::vector<std::pair<std::string, std::optional<std::string>>> variables{
      {"XDG_CURRENT_DESKTOP", desktop},
      {"XDG_DATA_HOME", (root / "data").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_DATA_DIRS", (root / "system-data").string()},
      {"XDG_CONFIG_DIRS", (root / "system-config").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()},
      // A display to open programs on, which nothing connects to: xdg-open's look at an X
      // server's properties finds none at once.
      {"WAYLAND_DISPLAY", "ombrel-test-none"},
      {"DISPLAY", std::nullopt},
      // Its look for GNOME's session manager fails at once.
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string()},
      // A browser that fails keeps the machine's own browsers out of the generic way.
      {"BROWSER", "/bin/false"},
      {"PATH", (root / "bin").string() + ":/usr/bin:/bin"},
      {"KDE_FULL_SESSION", std::nullopt},
      {"KDE_SESSION_VERSION", std::nullopt},
      {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
      {"MATE_DESKTOP_SESSION_ID", std::nullopt},
      {"LXQT_SESSION_CONFIG", std::nullopt},
      {"DESKTOP_SESSION", std::nullopt},
      {"DESKTOP", std::nullopt},
      {"XDG_MENU_PREFIX", std::nullopt},
  };
  for (const auto& [name, value] : variables)
    environment_.push_back(std::make_unique<ScopedEnv>(name, value));
}

XdgDesktop::~XdgDesktop() {
  // The FIFOs go first: a stand-in that comes after finds neither and ends, where it would
  // wait for good on a FIFO nobody opens; one that came before noted its id and is ended.
  std::error_code error;
  fs::remove(folder_ / "go", error);
  fs::remove(folder_ / "started", error);
  for (const std::string& line : lines(folder_ / "pids")) {
    pid_t pid = 0;
    if (std::from_chars(line.data(), line.data() + line.size(), pid).ec == std::errc() &&
        pid > 1 && StandInOpener::runs(pid))
      ::kill(pid, SIGKILL);
  }
  environment_.clear();
}

void XdgDesktop::holdingOpener(const std::string& program) {
  const fs::path root = folder_.path();
  writeScript(root / "bin" / program,
              "#!/bin/sh\ncase \"$1\" in --help|help|--version|-version) exit 0;; esac\necho $$ >> '" +
                  (root / "pids").string() + "'\necho " + program + " > '" +
                  (root / "started").string() + "'\nread line < '" + (root / "go").string() +
                  "'\n");
}

std::optional<std::string> XdgDesktop::waitForStart(std::chrono::milliseconds cap) {
  pollfd ready{.fd = startedFifo_.fd(), .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, static_cast<int>(cap.count())) != 1 || !(ready.revents & POLLIN))
    return std::nullopt;
  char buffer[256];
  const ssize_t got = ::read(startedFifo_.fd(), buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  std::string said(buffer, static_cast<std::size_t>(got));
  return said.substr(0, said.find('\n'));
}

void XdgDesktop::patienceOnceStarted(FakeClock& clock) {
  clock.onSleep = [this, &clock, asked = false](Clock::Duration) mutable {
    if (asked) return;
    asked = true;
    started_ = waitForStart(std::chrono::seconds(60));
    clock.advance(DesktopOpener::patience);
  };
}

std::vector<std::string> XdgDesktop::handlerArguments() const {
  return lines(folder_ / "arguments");
}

void XdgDesktop::writeScript(const fs::path& path, const std::string& body) {
  writeFile(path, body);
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace ombrel::testing
