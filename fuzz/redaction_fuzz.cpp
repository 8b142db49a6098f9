// Masking any text must not crash, and searching only the lines that can match must give
// what searching every line gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/redaction.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ombrel::Redaction record{"/home/juniper", {"juniper", "Juniper Vale"}, {"studio"}};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string filtered = record.scrub(text);
  std::string everyLine = ombrel::detail::scrub(record, text, ombrel::detail::LineFilter::off);
  if (filtered != everyLine) std::abort();
  return 0;
}
