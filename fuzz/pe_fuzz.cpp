// Opens an image from memory and reads everything the app asks of one.
#include <cstddef>
#include <cstdint>

#include "formats/pe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  auto pe = PEFile::fromData(SharedBytes::copy({data, size}));
  if (!pe) return 0;
  (void)pe->importedDLLs();
  (void)pe->exportNames(16384);
  (void)pe->resources(PEFile::versionResource);
  (void)pe->versionStrings();
  (void)pe->iconData();
  (void)pe->directory(PEFile::securityDirectory);
  for (const auto& section : pe->sections) {
    (void)pe->offsetOfRVA(section.virtualAddress);
    (void)pe->stringAtRVA(section.virtualAddress + section.virtualSize / 2);
  }
  return 0;
}
