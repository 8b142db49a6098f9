// Outside JSON goes through the strict reader: any bytes must give a value or nothing, and a
// value it gives must survive being written out and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<StrictJSON> value = StrictJSON::parse(text);
  if (!value) return 0;
  (void)value->intValue();
  // Every string it accepted is valid UTF-8, or the writer would throw here.
  std::string written = value->anyValue().dump();
  if (!StrictJSON::parse(written)) std::abort();
  return 0;
}
