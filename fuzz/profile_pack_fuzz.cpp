// Catalog files come from the feed: any bytes must end in a pack or in Invalid, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/profile_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)ProfilePack::fromData(text, "de");
  } catch (const ProfilePack::Invalid&) {
  }
  return 0;
}
