// Wine registry text from a bottle: parsing any bytes, with a parent every key can match,
// must never crash, and each value line and escape is read within the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "bottles/wine_registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      ombrel::lossyUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)ombrel::WineRegistryText::parse(text, {"Software\\Maker\\Games", "Software"});
  (void)ombrel::WineRegistryText::valueLine(text);
  (void)ombrel::WineRegistryText::unescape(text);
  return 0;
}
