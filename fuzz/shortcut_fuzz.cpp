// The same bytes as a .lnk and as a .url file.
#include <cstddef>
#include <cstdint>

#include "formats/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  (void)ShellLink::fromData({data, size});
  (void)ShellLink::InternetShortcut::fromData({data, size});
  return 0;
}
