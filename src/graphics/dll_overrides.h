// What the games of one bottle compile into for Wine's DLL loading and the registry: the
// WINEDLLOVERRIDES value, the per-program values under AppDefaults (the DirectX 12 path,
// the Mac keyboard and mouse options, large address awareness, the MetalFX DLLs, mod
// loaders), the bottle-wide values its facts call for, and the values that may be applied
// while its session runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/bottle_environment.h"
#include "bottles/bottle_facts.h"
#include "bottles/registry_file.h"
#include "core/store.h"
#include "engine/engine_features.h"

namespace ombrel {

struct Game;

namespace EngineSettingsCompiler {

// baseDLLOverrides is bottles/bottle_environment.h's.
inline constexpr std::string_view directX12DLLOverrides =
    "d3d11,dxgi,d3d10core,winemetal=b;d3d12=b";
inline constexpr std::uint32_t storeWindowLogPixels = 192;

std::string dllOverrides(const std::vector<Game>& games, const EngineFeatures& features);
// DirectX 12 came on only by default for some of a store bottle's games while the player
// hid it for another.
bool keepsDirectX12Hidden(const std::vector<Game>& games, const EngineFeatures& features);
// The applied entries hold the bottle-wide "d3d12" override with the empty text.
bool hasHiddenDirectX12Entry(const std::vector<RegistryFile::Entry>& applied);
// Keeps DirectX 12 hidden for programs started before the bottle-wide value is in place.
std::map<std::string, std::string> withD3D12Override(
    std::map<std::string, std::string> environment, const std::vector<Game>& games,
    const EngineFeatures& features, const std::vector<RegistryFile::Entry>& applied);

// The per-program values of the games (mod loaders among them).
RegistryFile programRegistryFile(const std::vector<Game>& games, const EngineFeatures& features);
// The proxy, store window scaling, CJK font replacements and the PlayStation switch.
RegistryFile bottleRegistryFile(const BottleFacts& facts);
// The sign-in certificate, the voice input device and the sign-in browser: the values that
// may be applied while the bottle's session runs.
RegistryFile liveRegistryFile(const BottleFacts& facts);
// The per-program values, then the bottle-wide ones.
RegistryFile registryFile(const std::vector<Game>& games, const EngineFeatures& features,
                          const BottleFacts& facts);

// A key that may be applied to a running bottle.
bool isLiveKey(std::string_view key);

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
