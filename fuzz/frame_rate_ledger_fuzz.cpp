// community/frame-rates.json: any document read leniently (never a throw past a document
// that is no object), and a ledger that reads is written back to one that reads the same.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/json_read.h"
#include "community/frame_rate_ledger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto document = ombrel::JSONRead::object(bytes);
  if (!document) return 0;
  const ombrel::FrameRateLedger ledger = ombrel::FrameRateLedger::fromJSON(*document);
  const ombrel::FrameRateLedger again = ombrel::FrameRateLedger::fromJSON(ledger.toJSON());
  if (!(again == ledger)) __builtin_trap();
  return 0;
}
