// The system check: this computer's facts, published for onboarding.
#include "model/system_check.h"

#include "core/paths.h"
#include "model/app_model.h"
#include "platform/disk_space.h"

namespace ombrel {

SystemCheckProbe SystemCheckProbe::live(const std::filesystem::path& root) {
  SystemCheckProbe probe;
  probe.facts = GameCheck::MacFacts::Probe::live(root);
  probe.freeBytes = [](const std::filesystem::path& folder) {
    return DiskSpace::Probe::live().available(folder);
  };
  probe.rosetta = [] { return std::optional<bool>(true); };
  return probe;
}

MacCheck SystemCheckProbe::check(const std::filesystem::path& dataRoot) const {
  MacCheck check;
  check.chip = facts.chip ? facts.chip() : std::string();
  check.memoryGB = facts.memoryBytes ? MacCheckProbe::gigabytes(facts.memoryBytes()) : 0;
  check.macOS = facts.system ? facts.system() : std::string();
  check.macOSSupported = true;
  check.macOSBeta = false;
  check.rosetta = rosetta ? rosetta() : std::nullopt;
  check.freeBytes = freeBytes ? freeBytes(dataRoot) : std::nullopt;
  return check;
}

void AppModel::checkMac() {
  assertMain();
  if (isDemo) return;
  const SystemCheckProbe probe = systemCheck;
  const std::filesystem::path root = Paths::dataRoot();
  // The worker never holds the model, so the model never ends on its own worker.
  spawn([weak = weak_from_this(), main = setup_.main, probe, root](std::stop_token stop) {
    MacCheck result = probe.check(root);
    if (stop.stop_requested()) return;
    main->post([weak, result] {
      if (auto model = weak.lock()) model->mac.set(result);
    });
  });
}

}  // namespace ombrel
