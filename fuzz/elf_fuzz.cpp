// ELF images: nothing may crash or read outside the input, a build id lies inside the
// input, and replacing it changes only its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/elf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto image = ombrel::ElfImage::from(ombrel::SharedBytes(bytes));
  if (!image || !image->buildID) return 0;
  const auto [start, end] = *image->buildID;
  if (start < 0 || end <= start || end > static_cast<std::int64_t>(size)) std::abort();
  const std::vector<std::uint8_t> replacement(static_cast<std::size_t>(end - start), 0x5A);
  const auto copy = image->replacingBuildID(replacement);
  if (!copy || copy->size() != size) std::abort();
  for (std::size_t i = 0; i < size; ++i) {
    const bool inID = static_cast<std::int64_t>(i) >= start && static_cast<std::int64_t>(i) < end;
    if ((*copy)[i] != (inID ? 0x5A : bytes[i])) std::abort();
  }
  return 0;
}
