// Schema-less protobuf: splitting and the text walk must never crash; a message either
// splits whole or not at all.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/protobuf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel::ProtobufScan;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto split = fields(bytes)) {
    for (const Field& field : *split) {
      if (field.number < 1 || field.number > (1 << 29) - 1) std::abort();
      (void)field.value.varintValue();
      (void)field.value.textValue();
      (void)field.value.messageFields();
    }
  }
  (void)text(bytes);
  for (const std::int64_t depth : {std::int64_t{8}, std::int64_t{1} << 40}) {
    for (const Text& found : texts(bytes, depth)) {
      if (found.path.empty() || static_cast<std::int64_t>(found.path.size()) > depth) std::abort();
    }
  }
  return 0;
}
