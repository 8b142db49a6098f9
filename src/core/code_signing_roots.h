// The roots an installer's Authenticode signature may chain to: the distribution's CA bundle
// and the code-signing roots the app carries (Microsoft's, which the bundle lacks).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "formats/authenticode_trust.h"

namespace ombrel::CodeSigningRoots {

// In the app's resources folder.
inline constexpr std::string_view resourceName = "trust/microsoft-code-signing-roots.pem";

// The carried roots' file; nullopt without a resources folder.
std::optional<std::filesystem::path> file();

// The system bundle's certificates followed by the carried roots, read once on first use.
// Either part may be missing; nullopt only when both are.
const std::optional<Authenticode::Anchors>& anchors();

// What a check run by hand (the developer tool's --verify) trusts: the given bundle alone,
// else the app's own anchors above, as the installers use them.
std::optional<Authenticode::Anchors> anchors(const std::optional<std::filesystem::path>& bundle);

// The same from the given parts.
std::optional<Authenticode::Anchors> combined(const std::optional<Authenticode::Anchors>& system,
                                              const std::optional<std::filesystem::path>& roots);

}  // namespace ombrel::CodeSigningRoots
