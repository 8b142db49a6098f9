// How hot the computer runs, from the kernel's thermal zones (/sys/class/thermal): each
// zone's temperature against the trip points its driver sets. Linux has no system-wide
// thermal pressure level, so the hottest zone stands for the whole machine.
#pragma once

#include <filesystem>

#include "platform/power_state.h"

namespace ombrel::ThermalZones {

// The hottest zone's level: at or above a "critical" trip point critical, a "hot" one
// serious, a "passive" one fair, else nominal. Zones without a readable temperature are
// left out; no zone at all (a virtual machine, a container) reads as nominal.
PowerState::Thermal read(const std::filesystem::path& zones);

}  // namespace ombrel::ThermalZones
