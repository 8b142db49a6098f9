// Programs that tests start as processes of their own. A test program started with
// "--ombrel-child=<name>" runs the entry registered under that name instead of its tests and
// exits with what the entry returns (1 after an exception, whose text goes to standard
// error). An entry is no test, so it never shows up in the test list.
//
//   OMBREL_CHILD_PROCESS(installWhatTheEnvironmentNames) { ...; return 0; }
//   Process::start({.executable = testing::thisProgram(),
//                   .arguments = testing::childArguments("installWhatTheEnvironmentNames")});
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::testing {

using ChildEntry = int (*)();

// Registers the entry under the name; returns true so it can initialise a static.
bool registerChildEntry(std::string_view name, ChildEntry entry);

// The running test program.
std::filesystem::path thisProgram();

// The arguments that start the test program as the child `name`.
std::vector<std::string> childArguments(std::string_view name);

// Runs the entry the arguments name and gives its exit status; nullopt when they name none.
std::optional<int> runChildEntry(int argc, char** argv);

}  // namespace ombrel::testing

#define OMBREL_CHILD_PROCESS(name)                                     \
  static int name##ChildEntry();                                       \
  [[maybe_unused]] static const bool name##ChildRegistered =           \
      ::ombrel::testing::registerChildEntry(#name, &name##ChildEntry); \
  static int name##ChildEntry()
