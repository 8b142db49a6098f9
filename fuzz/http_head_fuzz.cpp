// Whatever a server sends as its head, the client's readers must not crash, and what they
// accept must hold together: a status in range, a header name without blanks or colons, a
// range whose ends are in order and inside its total.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each line is tried as every kind of head line, as the client meets them.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (auto status = ombrel::HttpParse::statusLine(line)) {
      if (*status < 100 || *status > 599) std::abort();
    }
    if (auto header = ombrel::HttpParse::headerLine(line)) {
      if (header->first.empty() || header->first.find_first_of(" \t:") != std::string_view::npos)
        std::abort();
      if (header->second.data() < line.data() ||
          header->second.data() + header->second.size() > line.data() + line.size())
        std::abort();
      if (auto range = ombrel::HttpParse::contentRange(header->second)) {
        if (range->first < 0 || range->first > range->last) std::abort();
        if (range->total && range->last >= *range->total) std::abort();
      }
    }
    if (auto range = ombrel::HttpParse::contentRange(line)) {
      if (range->first < 0 || range->first > range->last) std::abort();
    }
  }
  return 0;
}
