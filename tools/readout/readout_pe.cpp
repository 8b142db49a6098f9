// ombrel-inspect for PE images: machine, sections, imports, exports, version strings and
// whether an icon can be built.
#include <fmt/format.h>

#include "formats/pe_file.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

// The same limit the compatibility scan uses.
constexpr std::int64_t kExportLimit = 16384;

std::optional<nlohmann::json> readPE(const std::filesystem::path& path, const Options&) {
  auto pe = PEFile::fromFile(path);
  if (!pe) return std::nullopt;

  nlohmann::json sections = nlohmann::json::array();
  // Addresses and file offsets are printed as eight-digit hex and sizes as decimal numbers: an
  // address of 4096 reads "0x00001000", a size of 4096 stays 4096.
  for (const PEFile::Section& section : pe->sections) {
    sections.push_back({{"name", section.name},
                        {"virtualAddress", fmt::format("0x{:08X}", section.virtualAddress)},
                        {"virtualSize", section.virtualSize},
                        {"rawOffset", fmt::format("0x{:08X}", section.rawOffset)},
                        {"rawSize", section.rawSize}});
  }
  nlohmann::json directories = nlohmann::json::array();
  for (std::size_t i = 0; i < pe->directories.size(); ++i) {
    const PEFile::Directory& directory = pe->directories[i];
    // Empty slots are left out, so a directory's place in the output is not its place in the
    // image. The "index" field carries the real slot number: if slot 0 is empty and slot 1 is
    // filled, the first entry printed has index 1.
    if (directory.rva == 0) continue;
    directories.push_back(
        {{"index", i}, {"rva", fmt::format("0x{:08X}", directory.rva)}, {"size", directory.size}});
  }
  // Built once and used twice: its presence gives "hasIcon", its length gives "iconBytes".
  auto icon = pe->iconData();
  nlohmann::json out = {
      {"machine", PEFile::machineName(pe->machine)},
      {"is64Bit", pe->is64Bit},
      {"isDLL", pe->isDLL},
      {"subsystem", pe->subsystem},
      {"imageBase", fmt::format("0x{:X}", pe->imageBase)},
      {"fileSize", pe->fileSize},
      {"sections", sections},
      {"directories", directories},
      {"imports", pe->importedDLLs()},
      {"exports", pe->exportNames(kExportLimit)},
      {"versionStrings", pe->versionStrings()},
      {"hasIcon", icon.has_value()},
  };
  // The key is added only when there is an icon; without one it is missing, not null or zero.
  if (icon) out["iconBytes"] = icon->size();
  return out;
}

// At 10 this reader is asked after those registered with 20 and before the text-based ones with
// lower numbers.
const bool registered = registerFormat({"pe", 10, readPE});

}  // namespace

}  // namespace ombrel::readout
