// Battle.net's client configuration: any bytes are read or refused, and an edit always
// gives a file that reads back with hardware acceleration off.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "stores/battlenet_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace Config = ombrel::BattlenetConfig;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)Config::parse(text);
  const bool off = Config::isAccelerationOff(text);
  if (auto edited = Config::edited(text)) {
    if (off) std::abort();
    if (!Config::isAccelerationOff(std::string_view(*edited))) std::abort();
  }
  return 0;
}
