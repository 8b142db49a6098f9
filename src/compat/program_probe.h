// Looks at one Windows program of a game without running it: which graphics interfaces it
// imports, whether it is 32-bit, whether it carries the DirectX 12 Agility SDK, and whether
// it belongs to a Unity or Unreal Engine game, in which case the file that really draws the
// game (the renderer) is judged. Only PE headers and tables are read. Given a fence, every
// file and folder is opened below its root with no link on the way; what it refuses counts
// as missing.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_text.h"
#include "base/scan_fence.h"
#include "core/compat_report.h"

namespace ombrel {
struct PEFile;
}

namespace ombrel::CompatScanner {

// The program's PE image, opened only when the path leads to a regular file: a FIFO or a
// device named like a program could block the reader or never end.
std::optional<PEFile> openProgramImage(const std::filesystem::path& path,
                                       const std::optional<ScanFence>& fence = std::nullopt);

enum class GameEngine { unity, unreal };

struct ExeProbe {
  std::filesystem::path exe;
  // exe itself, or the Unreal Engine shipping program found for it.
  std::filesystem::path renderer;
  bool is32Bit = false;
  std::set<GraphicsAPI> apis;
  // The renderer or the program exports "D3D12SDKVersion".
  bool exportsD3D12SDK = false;
  std::optional<GameEngine> engine;
  std::vector<std::string> evidence;

  bool operator==(const ExeProbe&) const = default;
};

// The imported libraries the probe reports, in this order.
inline constexpr std::array<std::string_view, 11> rendererDLLs = {
    "d3d12.dll", "d3d11.dll", "d3d10.dll", "d3d10_1.dll",  "d3d10core.dll", "dxgi.dll",
    "d3d9.dll",  "d3d8.dll",  "ddraw.dll", "vulkan-1.dll", "opengl32.dll"};

// The most export names read from one image.
inline constexpr std::int64_t exportLimit = 16384;

// The interfaces of a set of lower-case library names; DXGI alone counts as Direct3D 11.
std::set<GraphicsAPI> apis(const std::set<std::string>& imports);

// A "…-win64-shipping.exe" in <subfolder>/Binaries/Win64 of the folder, subfolders in
// code-point order and "Engine" passed over.
std::optional<std::filesystem::path> unrealShippingProgram(
    const std::filesystem::path& folder, const std::optional<ScanFence>& fence = std::nullopt);

// nullopt when the file can't be read as a PE image.
std::optional<ExeProbe> probe(const std::filesystem::path& program,
                              const std::optional<ScanFence>& fence = std::nullopt);

// The launch argument that keeps a Unity or Unreal Engine game on Direct3D 11 ("-force-d3d11"
// or "-dx11"), when `apply` is set and the game can take it; otherwise none.
std::vector<std::string> directX11Arguments(const std::filesystem::path& exe, bool apply);

}  // namespace ombrel::CompatScanner

namespace ombrel {
template <>
struct EnumText<CompatScanner::GameEngine> {
  static constexpr std::array cases{std::pair{CompatScanner::GameEngine::unity, "unity"},
                                    std::pair{CompatScanner::GameEngine::unreal, "unreal"}};
};
}  // namespace ombrel
