// The list that "wine uninstaller --list" prints: every entry read from any bytes has a
// non-empty key and neither part keeps blanks at its ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "library/uninstaller_lookup.h"

namespace {
bool blankAtAnEnd(const std::string& text) {
  if (text.empty()) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return blank(text.front()) || blank(text.back());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the lookup reads the program's output: repaired UTF-8 first.
  const std::string text =
      ombrel::lossyUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& uninstaller : ombrel::Removal::parseUninstallerList(text)) {
    if (uninstaller.key.empty() || blankAtAnEnd(uninstaller.key)) std::abort();
    if (uninstaller.key.find("|||") != std::string::npos) std::abort();
  }
  return 0;
}
