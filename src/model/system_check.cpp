// The system check: this computer's facts, published for onboarding.
#include "model/system_check.h"

#include "core/paths.h"
#include "engine/readiness_version.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/disk_space.h"

namespace ombrel {

// Sets up functions and mostly reads nothing yet; the values are fetched when check calls them.
// `root` reaches both the hardware facts and the 32-bit lookup, so another folder tree can stand
// in for the system's.
SystemCheckProbe SystemCheckProbe::live(const std::filesystem::path& root) {
  SystemCheckProbe probe;
  probe.facts = GameCheck::MacFacts::Probe::live(root);
  probe.freeBytes = [](const std::filesystem::path& folder) {
    return DiskSpace::Probe::live().available(folder);
  };
  probe.rosetta = [] { return std::optional<bool>(true); };
  probe.thirtyTwoBit = [root] {
    return std::optional<SystemFacts::ThirtyTwoBitSupport>(SystemFacts::thirtyTwoBitSupport(root));
  };
  probe.macOSVersion = [] { return ReadinessVersion::currentMacOS(); };
  probe.appMinimum = std::string(ReadinessVersion::appMinimumMacOS);
  return probe;
}

// Each function may be empty, so each is tested before the call and its field falls back to an
// empty or zero value.
MacCheck SystemCheckProbe::check(const std::filesystem::path& dataRoot,
                                 const std::optional<std::string>& engineMinimumMacOS) const {
  MacCheck check;
  check.chip = facts.chip ? facts.chip() : std::string();
  check.memoryGB = facts.memoryBytes ? MacCheckProbe::gigabytes(facts.memoryBytes()) : 0;
  check.macOSSupported = true;
  check.macOSBeta = false;
  // The version rules run only when a version was told. Otherwise the values set just above stand
  // and the name comes from the system facts.
  if (const std::optional<SystemVersion> running = macOSVersion ? macOSVersion() : std::nullopt) {
    check.macOS = "macOS " + ReadinessVersion::versionText(*running);
    // An unreadable minimum counts as met.
    const std::optional<SystemVersion> required = ReadinessVersion::parseVersion(
        ReadinessVersion::requiredMacOS(appMinimum, engineMinimumMacOS));
    // Running 14.2 against a required 15.0 gives false; against 14.0 it gives true.
    check.macOSSupported = !required || ReadinessVersion::isAtLeast(*running, *required);
    check.macOSBeta = running->major > ReadinessVersion::newestKnownMacOS;
  } else {
    check.macOS = facts.system ? facts.system() : std::string();
  }
  check.rosetta = rosetta ? rosetta() : std::nullopt;
  if (const auto support = thirtyTwoBit ? thirtyTwoBit() : std::nullopt) {
    check.wine32 = support->wine;
    check.graphics32 = support->graphics;
  }
  check.freeBytes = freeBytes ? freeBytes(dataRoot) : std::nullopt;
  return check;
}

// Copies the probe and the data root on the main thread, then reads the facts on a worker.
void AppModel::checkMac() {
  assertMain();
  if (isDemo) return;
  const SystemCheckProbe probe = systemCheck;
  const std::filesystem::path root = Paths::dataRoot();
  // The worker never holds the model, so the model never ends on its own worker.
  // The minimum of the engine release the app will use.
  const std::function<Readiness::Engine()> engine = runner().engineFacts;
  spawn([weak = weak_from_this(), main = setup_.main, probe, root,
         engine](std::stop_token stop) {
    MacCheck result = probe.check(root, engine ? engine().minimumMacOS : std::nullopt);
    // A stop asked for during the reading drops the result instead of publishing it.
    if (stop.stop_requested()) return;
    // The value is set on the main thread, and only if the model still exists by then.
    main->post([weak, result] {
      if (auto model = weak.lock()) model->mac.set(result);
    });
  });
}

}  // namespace ombrel
