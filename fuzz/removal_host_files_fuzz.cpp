// What the removal guards read about this computer: /proc/self/mountinfo and the XDG
// user-dirs.dirs file. Any bytes give a list of absolute paths, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/removal_guards.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ombrel::Removal::mountPointsIn(text);
  for (const auto& folder : ombrel::Removal::userFoldersIn(text, "/home/player")) {
    if (!folder.is_absolute()) std::abort();
  }
  return 0;
}
