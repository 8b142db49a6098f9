/*
 * Puts a copied sleep program under an engine folder and runs it as a child through bash, holding
 * the constructor until the process table shows that program in place of the shell.
 */
#include "engine_child.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/running_programs.h"
#include "support/process_end.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

fs::path installSleeper(const fs::path& engine) {
  fs::path program = engine / "lib/wine/wine64";
  fs::create_directories(program.parent_path());
  // A copy, since a symbolic link would show up in the process table as /bin/sleep's own path.
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  return program;
}

EngineChild::EngineChild(const fs::path& program, const std::string& firstArgument,
                         const std::map<std::string, std::string>& environment, int seconds) {
  // A child of the test itself, as the tests of the process table want it, that ends with the
  // test.
  process_.emplace(Process::start(testing::diesWithThisThread(
      {.executable = "/bin/bash",
       .arguments = {"-c", "exec -a \"$1\" \"$2\" \"$3\"", "bash", firstArgument,
                     program.string(), std::to_string(seconds)},
       .environment = environment})));
  // Both execs keep the process number, so bash's pid is already the program's.
  pid_ = process_->pid();
  fs::path expected = fs::canonical(program);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (RunningPrograms::executable(pid_) != expected) {
    // A failed exec ends bash, which stops the wait before the ten seconds are up.
    if (std::chrono::steady_clock::now() > deadline || !process_->isRunning()) {
      throw std::runtime_error("the child did not start " + program.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

EngineChild::~EngineChild() { kill(); }

void EngineChild::kill() {
  if (!process_) return;
  process_->kill();
  process_->wait();
  // Emptying it makes a second call, such as the destructor's after an explicit kill, do nothing;
  // pid() still gives the old number.
  process_.reset();
}

}  // namespace ombrel::testing
