/*
 * Adapts Shell::run to the ProgramRunner signature: the fields of a ProgramRun become its options
 * and arguments, through one function object built on first use.
 */
#include "bottles/program_runner.h"

namespace ombrel {

const ProgramRunner& shellRunner() {
  static const ProgramRunner runner = [](const ProgramRun& run, std::stop_token stop) {
    Shell::Options options{.arguments = run.arguments, .environment = run.environment};
    return Shell::run(run.program, options, run.log, run.timeout, run.label, std::move(stop));
  };
  return runner;
}

}  // namespace ombrel
