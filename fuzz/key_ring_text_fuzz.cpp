// Key-ring text: any text gives all its keys or none, and what it gives writes out as text
// that reads back to the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/key_ring_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  KeyRingKeys keys = parseKeyRing(text);
  for (const auto& [kid, key] : keys) {
    if (kid < 1 || kid > 254 || key.size() != 32) std::abort();
  }
  if (parseKeyRing(keyRingText(keys)) != keys) std::abort();
  return 0;
}
