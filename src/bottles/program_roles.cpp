/*
 * Answers which program names belong to store clients and launchers, from fixed lists and each
 * store's client name. Callers go through shared(), which returns what the holder has at that
 * moment, KnownProgramRoles by default.
 */
#include "bottles/program_roles.h"

#include <algorithm>
#include <initializer_list>

#include "base/unicode.h"
#include "core/store.h"

namespace ombrel {

namespace {

// Both sides are lower-cased, so the lists can keep the programs' usual spelling.
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> programs) {
  const std::string lowered = Unicode::lowercased(name);
  return std::any_of(programs.begin(), programs.end(), [&](std::string_view program) {
    return lowered == Unicode::lowercased(program);
  });
}

}  // namespace

Shared<ProgramRoles>& ProgramRoles::sharedHolder() {
  static Shared<ProgramRoles> roles([] { return std::make_shared<KnownProgramRoles>(); });
  return roles;
}

std::shared_ptr<ProgramRoles> ProgramRoles::shared() { return sharedHolder().get(); }

bool KnownProgramRoles::isStoreClientProgram(std::string_view name) const {
  return isOneOf(name, {"steam.exe", "steamwebhelper.exe", "Battle.net.exe", "Agent.exe"});
}

// The bottle plays no part here: the answer is the same for each one.
bool KnownProgramRoles::isLauncherProgram(std::string_view name, const BottleID&) const {
  return isOneOf(name, {"EpicGamesLauncher.exe", "EADesktop.exe", "UbisoftConnect.exe", "upc.exe",
                        "GalaxyClient.exe", "itch.exe"});
}

bool KnownProgramRoles::isHelperProgram(std::string_view) const { return false; }

std::set<std::string> KnownProgramRoles::clientNames(Store store) const {
  return {Unicode::lowercased(store::clientExeName(store))};
}

}  // namespace ombrel
