// Windows paths as a bottle's drives read them: a parsed path names a drive letter and holds
// no empty or "." part, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bottles/dos_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = ombrel::DosDevices::parse(text)) {
    if (parsed->letter < 'a' || parsed->letter > 'z') std::abort();
    for (const auto& component : parsed->components) {
      if (component.empty() || component == ".") std::abort();
    }
  }
  return 0;
}
