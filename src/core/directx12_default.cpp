/*
 * Combines three conditions: no profile, a qualifying report and a fitting launch kind. The
 * Battle.net case depends on a process-wide lookup that another module sets; a mutex guards it.
 */
#include "core/directx12_default.h"

#include <mutex>
#include <variant>

#include "core/compat_evidence.h"

namespace ombrel::DirectX12Default {

namespace {

struct LookupSlot {
  // Guards lookup.
  std::mutex mutex;
  BattlenetProgramLookup lookup;
};

LookupSlot& slot() {
  static LookupSlot instance;
  return instance;
}

// A report without a program key counts as not naming one.
bool namesOneProgram(const CompatReport& compat) {
  return compat.programKey && *compat.programKey != CompatReport::installedProgramKey;
}

}  // namespace

void setBattlenetProgramLookup(BattlenetProgramLookup lookup) {
  std::scoped_lock lock(slot().mutex);
  slot().lookup = std::move(lookup);
}

bool launchAllows(const std::optional<LaunchMethod>& launch,
                  const std::optional<std::string>& mainExe, const CompatReport& compat) {
  if (!launch) return false;
  if (std::holds_alternative<DirectLaunch>(launch->value)) return true;
  if (std::holds_alternative<StoreApp>(launch->value)) return false;
  if (std::holds_alternative<LaunchMethod::Steam>(launch->value)) return namesOneProgram(compat);
  // Battle.net is the kind left over; std::get throws for any other, so a new launch kind needs
  // its own test above.
  const auto& battlenet = std::get<LaunchMethod::Battlenet>(launch->value);
  if (!namesOneProgram(compat) || !mainExe) return false;
  BattlenetProgramLookup lookup;
  {
    // Copied under the lock and called outside it, so a slow lookup blocks nobody and one that
    // sets a new lookup can't deadlock.
    std::scoped_lock lock(slot().mutex);
    lookup = slot().lookup;
  }
  // An empty function gives false instead of throwing.
  return lookup && lookup(battlenet.code, *mainExe);
}

bool holds(const std::optional<TuningProfile>& profile, const std::optional<CompatReport>& compat,
           std::optional<std::int64_t> steamAppID, const std::optional<LaunchMethod>& launch,
           const std::optional<std::string>& mainExe) {
  if (profile || !compat) return false;
  return compat_report::triesDirectX12ByDefault(*compat, steamAppID) &&
         launchAllows(launch, mainExe, *compat);
}

}  // namespace ombrel::DirectX12Default
