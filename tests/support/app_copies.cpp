#include "support/app_copies.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "launch/instance_lock.h"
#include "platform/file_handle.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string threadStacks(pid_t pid) {
  const fs::path gdb = "/usr/bin/gdb";
  std::error_code missing;
  if (!fs::exists(gdb, missing)) return {};
  TempDir folder;
  const fs::path out = folder / "stacks";
  const FileHandle written(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!written) return {};
  try {
    Process looking = Process::start(
        {.executable = gdb,
         .arguments = {"-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt 25"},
         .standardOutput = written.fd(),
         .standardError = written.fd()});
    // gdb on a busy machine: a bound only a hang reaches.
    if (!eventually([&] { return !looking.isRunning(); }, std::chrono::seconds(90))) {
      looking.kill();
      looking.wait();
    }
  } catch (const std::exception&) {
    return {};
  }
  return contents(out);
}

AppCopies::AppCopies(fs::path program) : program_(std::move(program)) {
  std::error_code ignored;
  fs::permissions(runtime_.path(), fs::perms::owner_all, ignored);
}

AppCopies::~AppCopies() {
  if (first_) {
    first_->kill();
    first_->wait();
  }
}

std::map<std::string, std::string> AppCopies::environment(const Start& start) const {
  std::map<std::string, std::string> values{
      {"PATH", "/usr/bin:/bin"},
      {"HOME", root_.path().string()},
      {"OMBREL_DATA_ROOT", root_.path().string()},
      {"XDG_RUNTIME_DIR", runtime_.path().string()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"OMBREL_OFFLINE", "1"},
      {"TZ", "UTC"},
      {"LC_ALL", "C.UTF-8"},
      // A copy that hands over ends through exit() with its application object alive.
      {"ASAN_OPTIONS", "detect_leaks=0"},
      // A desktop session has its bus. Without one, libdbus would fork to autolaunch a bus
      // from inside Qt's accessibility start-up, which can hang a copy in a sanitizer build.
      {"DBUS_SESSION_BUS_ADDRESS",
       bus_.unavailable() ? "unix:path=" + (runtime_ / "bus").string() : bus_.address()},
  };
  if (start.scene) values["OMBREL_SCENE"] = *start.scene;
  if (start.display) {
    values["QT_QPA_PLATFORM"] = "xcb";
    values["DISPLAY"] = *start.display;
  }
  for (const auto& [name, value] : start.changes) {
    if (value) {
      values[name] = *value;
    } else {
      values.erase(name);
    }
  }
  return values;
}

Process AppCopies::start(const Start& start) const {
  Process::Options options;
  options.executable = program_;
  options.arguments = start.arguments;
  options.environment = environment(start);
  options.standardError = start.standardError;
  options.lifetime = ChildLifetime::endsWithApp;
  return Process::start(options);
}

void AppCopies::startFirst(std::optional<std::string> display) {
  first_.emplace(start({.arguments = {}, .scene = {}, .standardError = -1, .display = display}));
  ASSERT_TRUE(eventually([&] {
    return InstanceLock::isHeldByAnotherCopy(root_ / ".instance.lock");
  })) << "the first copy never took the lock";
  ASSERT_TRUE(eventually([&] { return log().find("channel.listening") != std::string::npos; }))
      << log();
}

std::optional<ExitStatus> AppCopies::finish(Process& copy) {
  if (!eventually([&] { return !copy.isRunning(); })) {
    copy.kill();
    copy.wait();
    return std::nullopt;
  }
  return copy.wait();
}

fs::path AppCopies::logFile() const { return root_ / "logs" / std::string(Log::fileName); }

}  // namespace ombrel::testing
