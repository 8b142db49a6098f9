// A synthetic Wine loader for the tests of Game Mode apps: a thin 64-bit Mach-O with an
// LC_UUID and a "__TEXT,__info_plist" section, each part optional so the loader checks can
// be tried one by one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "formats/macho.h"

namespace ombrel::testing {

struct LoaderImage {
  std::uint32_t magic = MachOImage::magic64;
  std::int32_t cpuType = MachOImage::cpuTypeX86_64;
  bool withUUID = true;
  bool withPlist = true;
  std::uint8_t uuidFill = 0x42;

  std::vector<std::uint8_t> build() const;
  // Writes the image as the engine's loader (lib/wine/x86_64-unix/wine).
  void writeAsLoader(const std::filesystem::path& engine) const;
};

}  // namespace ombrel::testing
