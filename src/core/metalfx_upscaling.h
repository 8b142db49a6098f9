// MetalFX upscaling facts that game settings need before the graphics configuration exists.
#pragma once

#include <cstdint>

namespace ombrel::MetalFXUpscaling {

// The version of the MetalFX-in-place-of-DLSS confirmation a player must have given for
// that setting to take effect; raising it asks every player again.
inline constexpr std::int64_t confirmationVersion = 1;

}  // namespace ombrel::MetalFXUpscaling
