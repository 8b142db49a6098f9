// Every JSON text the app reads goes through JSONRead::parse: any bytes must give a document
// or DecodingError, the two forms must agree, and what comes out must be what a plain parse
// of the same text gives, within the nesting limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/decoding_error.h"
#include "base/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A small limit as well, so that the fuzzer reaches it without long inputs.
  for (int limit : {4, JSONRead::maximumDepth}) {
    std::vector<std::string> repeated;
    nlohmann::json document;
    try {
      document = JSONRead::parse(text, repeated, limit);
    } catch (const DecodingError&) {
      // Refused text: the strict form refuses it too.
      try {
        JSONRead::parse(text, limit);
      } catch (const DecodingError&) {
        continue;
      }
      std::abort();
    }
    // Accepted text is JSON to the plain parser, which reads the same document.
    if (!nlohmann::json::accept(text)) std::abort();
    if (nlohmann::json::parse(text) != document) std::abort();
    // The strict form refuses exactly the texts with repeated keys.
    bool strictRefused = false;
    try {
      if (JSONRead::parse(text, limit) != document) std::abort();
    } catch (const DecodingError&) {
      strictRefused = true;
    }
    if (strictRefused != !repeated.empty()) std::abort();
    // Written back, the document reads again unchanged and without repetitions.
    std::vector<std::string> again;
    if (JSONRead::parse(document.dump(), again, limit) != document || !again.empty()) std::abort();
  }
  return 0;
}
