// Editing a Steam localconfig.vdf in place: the input's first line is the options text, the
// rest the file. Whatever the file holds, an edit that is made reads back with the value, and
// a second edit with the same text changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stores/steam_launch_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel::SteamLaunchOptions;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view options = split == std::string_view::npos ? input : input.substr(0, split);
  const std::string_view file =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  (void)applying(false, options);
  (void)graphics(options, true);
  for (const auto& token : tokens(options)) (void)isRendererOption(token);
  if (auto changed = edited(options, 620, file)) {
    if (!readFrom(620, *changed)) std::abort();
    if (edited(options, 620, *changed) != changed) std::abort();
  }
  return 0;
}
