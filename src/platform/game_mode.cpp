#include "platform/game_mode.h"

namespace ombrel::GameMode {

std::optional<std::string> preloadLibrary(const std::filesystem::path& root) {
  static constexpr const char* name = "libgamemodeauto.so.0";
  static constexpr const char* folders[] = {"usr/lib/x86_64-linux-gnu", "usr/lib64", "usr/lib",
                                            "usr/local/lib"};
  std::error_code error;
  for (const char* folder : folders)
    if (std::filesystem::exists(root / folder / name, error)) return std::string(name);
  return std::nullopt;
}

}  // namespace ombrel::GameMode
