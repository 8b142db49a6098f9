/*
 * Finds out whether x86_64 programs run by starting a small one and watching how it ends, and
 * opens the helper that brings up the system's offer. rosettaInstalled() answers at once on a
 * machine that runs such programs itself and otherwise leaves it to runProbe(). The Readiness
 * methods at the end open the prompt and repeat the probe until it says yes, the time is up or a
 * stop is requested. A yes sets the same flag that check() reads.
 */
#include "engine/rosetta.h"

#include <system_error>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "core/app_bundle.h"
#include "engine/readiness.h"
#include "platform/process.h"
#include "platform/system_facts.h"

namespace fs = std::filesystem;

namespace ombrel {

namespace Rosetta {

ProbeCommand systemProbe() {
  return {"/usr/bin/arch",
          {"-x86_64", "/usr/bin/true"},
          fs::path(ReadinessRosetta::rosettaRuntimePath)};
}

bool runProbe(const ProbeCommand& command, Clock::Duration timeout, std::stop_token stop,
              Clock& clock) {
  std::optional<Process> process;
  try {
    Process::Options options;
    options.executable = command.program;
    options.arguments = command.arguments;
    options.directory = "/";
    process.emplace(Process::start(options));
  } catch (const std::system_error&) {
    std::error_code error;
    // The error_code form answers false where the lookup fails, which keeps this path from
    // throwing.
    return fs::exists(command.runtimeFile, error);
  }
  const Clock::Duration deadline = clock.now() + timeout;
  while (process->isRunning() && !stop.stop_requested() && clock.now() < deadline) {
    clock.sleep(pollInterval, stop);
  }
  // Asked again because the program may have ended during the last sleep; it is then judged by its
  // exit status even if the limit has passed.
  if (process->isRunning()) {
    process->terminate();
    // Sleeps without the stop token, so the program gets its full grace even when a stop is what
    // ended the wait.
    clock.sleep(terminateGrace);
    if (process->isRunning()) process->kill();
    return false;
  }
  const std::optional<ExitStatus> status = process->exitStatus();
  // An end by signal is ruled out first, since number is then no proof of a clean exit.
  return status && !status->wasSignalled() && status->number == 0;
}

void openPrompt() {
  if (SystemFacts::runsX86_64Natively()) return;
  const auto helper = ReadinessRosetta::helperAppURL();
  // An unknown app folder becomes an empty path, which openRosettaHelper() refuses with the same
  // error as a missing helper.
  ReadinessRosetta::openRosettaHelper(helper.value_or(fs::path()));
}

}  // namespace Rosetta

std::string ReadinessRosetta::helperName() { return std::string(Brand::name) + " Game Support"; }

std::optional<fs::path> ReadinessRosetta::helperAppURL() {
  const auto contents = AppBundle::contentsFolder();
  if (!contents) return std::nullopt;
  return *contents / "Helpers" / (helperName() + ".app");
}

bool ReadinessRosetta::rosettaInstalled(Clock::Duration timeout, std::stop_token stop,
                                        Clock& clock) {
  // The engine's loader is an x86_64 program; an x86_64 machine runs it without Rosetta.
  if (SystemFacts::runsX86_64Natively()) return true;
  return Rosetta::runProbe(Rosetta::systemProbe(), timeout, stop, clock);
}

void ReadinessRosetta::openRosettaHelper(const fs::path& helper) {
  const fs::path program = helper / "Contents" / "MacOS" / std::string(helperExecutable);
  std::error_code error;
  if (helper.empty() || !fs::exists(program, error)) {
    const std::string product = Brand::name;
    throw OmbrelError("This copy of " + product + " is missing its Rosetta helper. Download " +
                          product + " again.",
                      IssueCode::engineMissing);
  }
  // Opening the helper is what makes the system offer Rosetta; its own life is its own.
  try {
    Process::Options options;
    options.executable = program;
    options.directory = "/";
    Process::start(options);
  } catch (const std::system_error& e) {
    // Logged and not thrown, so waitForRosetta() goes on probing and still notices Rosetta if it
    // gets installed another way.
    Log::info("readiness", "rosetta check didn't open", {{"error", e.code().value()}});
  }
}

bool Readiness::waitForRosetta(Clock::Duration every, Clock::Duration upTo, std::stop_token stop,
                               Clock& clock) {
  if (rosettaSeen()) return true;
  // An error from the prompt leaves here, before any waiting.
  if (probe_.openRosettaCheck) probe_.openRosettaCheck();
  Log::info("readiness", "rosetta prompt opened");
  const Clock::Duration deadline = clock.now() + upTo;
  while (true) {
    // Sleeping comes before the probe and the deadline after it, so even an upTo of zero gets one
    // probe. With every at 2 s and upTo at 10 s, and probes that take no time, the fifth probe at
    // 10 s is the last.
    clock.sleep(every, stop);
    if (stop.stop_requested()) throw CancellationError();
    if (probe_.rosetta && probe_.rosetta(stop)) {
      markRosettaSeen();
      Log::info("readiness", "rosetta installed");
      return true;
    }
    // A stop during the probe makes it answer false; this second test reports that as a
    // cancellation and not as time running out.
    if (stop.stop_requested()) throw CancellationError();
    if (clock.now() >= deadline) return false;
  }
}

void Readiness::reopenRosettaPrompt() {
  if (rosettaSeen()) return;
  if (probe_.openRosettaCheck) probe_.openRosettaCheck();
  Log::info("readiness", "rosetta prompt opened again");
}

}  // namespace ombrel
