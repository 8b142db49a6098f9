// Telling the system about an engine's Game Mode apps after the engine was installed or
// adopted. The launch subsystem owns the apps' registration and sets its own registrar at
// start-up; until then the default below does what it would.
#pragma once

#include <filesystem>
#include <functional>

namespace ombrel::GameModeRegistration {

using Registrar = std::function<void(const std::filesystem::path& engine)>;

// Registers every working Game Mode app of the engine's Game Mode folder with the system,
// updating older registrations. Never fails towards the caller.
void registerApps(const std::filesystem::path& engine);

// Replaces what registerApps() does; nullptr restores the default: nothing while
// OMBREL_DATA_ROOT is set (tests and demo runs), else each working app is registered and a
// refusal is logged ("gamemode" "launchservices.refused" with "app" and "osstatus").
void setRegistrar(Registrar registrar);

}  // namespace ombrel::GameModeRegistration
