// How bottle work runs the engine's programs: one call per program, with its whole
// environment, its program log and its time limit. The live runner is Shell::run; tests
// put a recording runner in its place to see the exact sequence and limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/shell.h"

namespace ombrel {

struct ProgramRun {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // Complete: the program gets this and nothing of the app's own environment.
  Shell::Environment environment;
  // The program log's name in the logs folder.
  std::string log;
  std::chrono::milliseconds timeout{0};
  // The step's title, used for the " took too long." error.
  std::string label;

  bool operator==(const ProgramRun&) const = default;
};

// Runs the program to its end and returns its exit status; throws the runner's errors
// (OmbrelError::tookTooLong, CancellationError, std::system_error when it can't start).
using ProgramRunner = std::function<std::int32_t(const ProgramRun&, std::stop_token)>;

// Shell::run in the runner's default working folder.
const ProgramRunner& shellRunner();

}  // namespace ombrel
