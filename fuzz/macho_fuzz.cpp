// Mach-O images and their property lists: nothing may crash or read outside the input, and
// a UUID replacement changes only the UUID's bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/macho.h"
#include "formats/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  // The property-list reader sees far more shapes on its own than inside an image.
  (void)ombrel::PropertyList::parse(bytes);

  const auto image = ombrel::MachOImage::from(ombrel::SharedBytes(bytes));
  if (!image) return 0;
  (void)image->infoPlist();
  (void)image->sectionRange("__DATA", "__data");
  if (const auto offset = image->uuidOffset()) {
    ombrel::UUID replacement;
    replacement.bytes.fill(0x5A);
    const auto copy = image->replacingUUID(replacement);
    if (!copy || copy->size() != bytes.size()) std::abort();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool inUUID =
          i >= static_cast<std::size_t>(*offset) && i < static_cast<std::size_t>(*offset) + 16;
      if ((*copy)[i] != (inUUID ? 0x5A : bytes[i])) std::abort();
    }
  }
  return 0;
}
