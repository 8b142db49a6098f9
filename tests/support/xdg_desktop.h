// The machine's real xdg-open on a desktop of the test's own for the value's life: the user's
// and the system's XDG folders in a scratch folder, the desktop's name as given, no session bus
// and no X server for it to ask, and one stand-in program set up for mail addresses, web
// addresses and folders. The stand-in notes what it was given, says on a FIFO that it started,
// and stays running, as a mail app, browser or file manager in the foreground does. A stand-in
// for a desktop's own opener (exo-open, gio) can be put first on PATH, which holds the target
// and starts nothing. Every stand-in started is killed with the value.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_handle.h"
#include "support/test_support.h"

namespace ombrel::testing {

class XdgDesktop {
 public:
  // The real xdg-open; nullopt when xdg-utils isn't installed.
  static std::optional<std::filesystem::path> realOpener();

  // `desktop` is XDG_CURRENT_DESKTOP's value.
  explicit XdgDesktop(const std::string& desktop);
  ~XdgDesktop();
  XdgDesktop(const XdgDesktop&) = delete;
  XdgDesktop& operator=(const XdgDesktop&) = delete;

  // Puts a stand-in `program` (exo-open, gio…) first on PATH: it answers xdg-open's check that
  // it works ("--help", "help open"), then says it started and holds the target, starting
  // nothing.
  void holdingOpener(const std::string& program);

  // The name of the first stand-in that said it started (the handler's is "handler"), waited
  // for at most `cap`; nullopt when none did.
  std::optional<std::string> waitForStart(std::chrono::milliseconds cap);
  // Makes the clock of an opener's wait reach the opener's patience at the wait's first look,
  // once a stand-in has started (within a cap only a hang reaches); started() then names it.
  void patienceOnceStarted(FakeClock& clock);
  const std::optional<std::string>& started() const { return started_; }
  // What the handler was given, once it started.
  std::vector<std::string> handlerArguments() const;

  // A folder of the desktop's to open.
  std::filesystem::path folder() const { return folder_ / "shown"; }

 private:
  void writeScript(const std::filesystem::path& path, const std::string& body);

  TempDir folder_;
  FileHandle startedFifo_;
  std::optional<std::string> started_;
  std::vector<std::unique_ptr<ScopedEnv>> environment_;
};

}  // namespace ombrel::testing
