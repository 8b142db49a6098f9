// Window property replies as another program could set them: the first byte picks the
// format and the item size, the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/x11_window_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel::X11WindowProperties;
  if (size < 2) return 0;
  const int formats[] = {8, 16, 32, 0};
  Reply reply;
  reply.format = formats[data[0] & 3];
  reply.itemSize = (data[0] & 4) ? 4 : 8;
  reply.bytes = std::span<const std::uint8_t>(data + 2, size - 2);
  reply.count = data[1];
  (void)cardinals(reply);
  (void)pid(reply);
  (void)windowClass(reply);
  reply.count = reply.bytes.size() / (reply.format == 8 ? 1 : reply.itemSize);
  (void)cardinals(reply);
  (void)windowClass(reply);
  return 0;
}
