/*
 * Inspects a Windows program and the files around it to learn which graphics APIs it uses, which
 * engine built it and which program does the drawing. probe opens the image, looks for signs of
 * Unreal and then Unity, and works out the APIs from the imports gathered on the way, noting its
 * evidence as it goes. A given fence is passed on to each folder listing and file opening.
 * directX11Arguments turns the findings into launch arguments.
 */
#include "compat/program_probe.h"

#include <sys/stat.h>

#include <algorithm>

#include "compat/folder_entries.h"
#include "core/compat_evidence.h"
#include "formats/pe_file.h"
#include "platform/file_handle.h"

namespace ombrel::CompatScanner {

namespace {

// Lower case because it is compared with folded names.
constexpr std::string_view kShippingSuffix = "-win64-shipping.exe";

// The names are later looked up exactly, against lower-case ones such as "d3d12.dll".
std::set<std::string> importsOf(const PEFile& image) {
  std::vector<std::string> names = image.importedDLLs();
  return {names.begin(), names.end()};
}

bool exportsSDK(const PEFile& image) {
  std::vector<std::string> names = image.exportNames(exportLimit);
  return std::find(names.begin(), names.end(), "D3D12SDKVersion") != names.end();
}

// The folder alone is not enough; D3D12Core.dll has to be inside it.
bool hasD3D12Folder(const std::filesystem::path& folder, const std::optional<ScanFence>& fence) {
  std::optional<std::filesystem::path> d3d12 = FolderEntries::subfolder(folder, {"D3D12"}, fence);
  return d3d12 && FolderEntries::child(*d3d12, "D3D12Core.dll", fence);
}

}  // namespace

std::optional<PEFile> openProgramImage(const std::filesystem::path& path,
                                       const std::optional<ScanFence>& fence) {
  if (!fence) {
    if (!FolderEntries::isRegularFile(path)) return std::nullopt;
    return PEFile::fromFile(path);
  }
  // Checked on the descriptor that is read, so nothing can be put in its place in between.
  FileHandle file = fence->openNoLinks(path);
  // A failed opening, a failed fstat and anything but a regular file all give nullopt. On success
  // the handle moves into the source, so the descriptor that was checked is the one read.
  struct stat facts {};
  if (!file || ::fstat(file.fd(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  return PEFile::fromSource(PEFile::Source::open(std::move(file)));
}

// One program can yield several APIs. The DXGI rule runs before the older libraries are looked at,
// so only Direct3D 10 to 12 can switch it off: dxgi.dll with d3d9.dll gives both d3d11 and d3d9.
std::set<GraphicsAPI> apis(const std::set<std::string>& imports) {
  std::set<GraphicsAPI> found;
  if (imports.contains("d3d12.dll")) found.insert(GraphicsAPI::d3d12);
  if (imports.contains("d3d11.dll")) found.insert(GraphicsAPI::d3d11);
  if (imports.contains("d3d10.dll") || imports.contains("d3d10_1.dll") ||
      imports.contains("d3d10core.dll")) {
    found.insert(GraphicsAPI::d3d10);
  }
  // A program that imports DXGI and no Direct3D library is taken for a Direct3D 11 one.
  if (found.empty() && imports.contains("dxgi.dll")) found.insert(GraphicsAPI::d3d11);
  if (imports.contains("d3d9.dll")) found.insert(GraphicsAPI::d3d9);
  if (imports.contains("d3d8.dll")) found.insert(GraphicsAPI::d3d8);
  if (imports.contains("ddraw.dll")) found.insert(GraphicsAPI::ddraw);
  if (imports.contains("vulkan-1.dll")) found.insert(GraphicsAPI::vulkan);
  if (imports.contains("opengl32.dll")) found.insert(GraphicsAPI::opengl);
  return found;
}

// Finds a program laid out like Game/Binaries/Win64/Game-Win64-Shipping.exe below the folder.
// Sorting at both levels makes the choice independent of the order the file system lists entries
// in. A project folder that lacks the path or can't be listed is skipped; only an unlistable top
// folder ends the search early.
std::optional<std::filesystem::path> unrealShippingProgram(const std::filesystem::path& folder,
                                                           const std::optional<ScanFence>& fence) {
  std::optional<std::vector<FolderEntries::Entry>> entries =
      FolderEntries::list(folder, FolderEntries::FollowLink::no, fence);
  if (!entries) return std::nullopt;
  FolderEntries::sortByName(*entries);
  for (const FolderEntries::Entry& entry : *entries) {
    // The engine's own programs are no game.
    if (entry.name == "Engine" || entry.kind != FolderEntries::Entry::Kind::folder) continue;
    std::optional<std::filesystem::path> binaries =
        FolderEntries::subfolder(folder / entry.name, {"Binaries", "Win64"}, fence);
    if (!binaries) continue;
    std::optional<std::vector<FolderEntries::Entry>> programs =
        FolderEntries::list(*binaries, FolderEntries::FollowLink::no, fence);
    if (!programs) continue;
    FolderEntries::sortByName(*programs);
    for (const FolderEntries::Entry& program : *programs) {
      if (FolderEntries::folded(program.name).ends_with(kShippingSuffix)) {
        return *binaries / program.name;
      }
    }
  }
  return std::nullopt;
}

std::optional<ExeProbe> probe(const std::filesystem::path& program,
                              const std::optional<ScanFence>& fence) {
  std::optional<PEFile> image = openProgramImage(program, fence);
  if (!image) return std::nullopt;
  const std::filesystem::path folder = program.parent_path();
  // A folder that can't be listed counts as empty, so the probe goes on with what the program
  // itself shows.
  std::vector<FolderEntries::Entry> neighbours =
      FolderEntries::list(folder, FolderEntries::FollowLink::no, fence)
          .value_or(std::vector<FolderEntries::Entry>());
  FolderEntries::sortByName(neighbours);

  ExeProbe result;
  result.exe = program;
  result.renderer = program;
  std::set<std::string> imports = importsOf(*image);
  std::optional<PEFile> rendererImage;

  const std::string name = program.filename().string();
  // The engine checks exclude one another: the program's own name, then a shipping program below
  // its folder, then a Unity player beside it.
  if (FolderEntries::folded(name).ends_with(kShippingSuffix)) {
    result.evidence.push_back(Evidence::unreal(name));
    result.engine = GameEngine::unreal;
  } else if (std::optional<std::filesystem::path> shipping = unrealShippingProgram(folder, fence)) {
    result.evidence.push_back(Evidence::unreal(shipping->filename().string()));
    result.engine = GameEngine::unreal;
    // A launcher that draws nothing itself hands over to the shipping program.
    if (apis(imports).empty()) {
      // Renderer and imports change together, and only once the shipping image has opened.
      // Otherwise the result keeps describing the launcher, though the engine is still reported as
      // Unreal.
      if ((rendererImage = openProgramImage(*shipping, fence))) {
        result.renderer = *shipping;
        imports = importsOf(*rendererImage);
      }
    }
  } else {
    auto player = std::find_if(neighbours.begin(), neighbours.end(), [](const auto& entry) {
      return FolderEntries::folded(entry.name) == "unityplayer.dll";
    });
    if (player != neighbours.end()) {
      if (std::optional<PEFile> unity = openProgramImage(folder / player->name, fence)) {
        // The player library's imports are added to the program's own, so an API that only the
        // library uses is found too. The renderer stays the program.
        imports.merge(importsOf(*unity));
      }
      result.evidence.emplace_back(Evidence::unity);
      result.engine = GameEngine::unity;
    }
  }

  result.apis = apis(imports);
  for (std::string_view dll : rendererDLLs) {
    if (imports.contains(std::string(dll)))
      result.evidence.push_back("imports " + std::string(dll));
  }
  // d3d11 without its own import can only have come from the DXGI rule in apis().
  if (result.apis.contains(GraphicsAPI::d3d11) && !imports.contains("d3d11.dll")) {
    result.evidence.emplace_back("imports dxgi.dll only");
  }

  // From here on the facts describe the image that draws, which is the shipping program after a
  // handover and the probed one otherwise. For the SDK export either of the two is enough.
  const PEFile& drawing = rendererImage ? *rendererImage : *image;
  result.exportsD3D12SDK = exportsSDK(drawing) || (rendererImage && exportsSDK(*image));
  if (result.exportsD3D12SDK) result.evidence.emplace_back(Evidence::exportsD3D12SDK);
  if (hasD3D12Folder(folder, fence)) result.evidence.emplace_back("has a D3D12 folder");
  if (!drawing.is64Bit) {
    result.is32Bit = true;
    result.evidence.push_back(result.renderer.filename().string() + " is a 32-bit program");
  }
  return result;
}

std::vector<std::string> directX11Arguments(const std::filesystem::path& exe, bool apply) {
  if (!apply) return {};
  std::optional<ExeProbe> found = probe(exe);
  // No arguments are given unless the engine is known, nor for a program that exports the Direct3D
  // 12 SDK version.
  if (!found || !found->engine || found->exportsD3D12SDK) return {};
  const bool d11 = found->apis.contains(GraphicsAPI::d3d11);
  const bool d12 = found->apis.contains(GraphicsAPI::d3d12);
  if (*found->engine == GameEngine::unity) {
    // Only a Unity game that shows Direct3D 12 without 11 is left alone; one that shows neither
    // still gets the argument.
    if (d12 && !d11) return {};
    return {"-force-d3d11"};
  }
  // True when both APIs were found or neither was. With just one of them, an Unreal game gets no
  // argument.
  if (d11 == d12) return {"-dx11"};
  return {};
}

}  // namespace ombrel::CompatScanner
