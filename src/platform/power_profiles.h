// power-profiles-daemon's names on the system bus and the profile that saves power: what the
// power facts and the updates' low-power watch both ask it by.
#pragma once

#include <array>
#include <string_view>

namespace ombrel::PowerProfiles {

struct Name {
  const char* service;
  const char* object;
};
// The daemon's newer name first, then the one older releases (Debian 12's) use.
inline constexpr std::array<Name, 2> names{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
}};
inline constexpr std::string_view powerSaver = "power-saver";

}  // namespace ombrel::PowerProfiles
