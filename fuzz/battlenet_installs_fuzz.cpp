// Battle.net's product database read without a schema: any bytes give install records that
// keep the field rules, never a crash.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "stores/battlenet_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel::BattlenetDiscovery;
  for (const Install& install : installs(std::span<const std::uint8_t>(data, size))) {
    const std::string& path = install.windowsPath;
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) std::abort();
    for (const auto& name : {install.uid, install.code}) {
      if (name && (name->empty() || name->size() > 32)) std::abort();
    }
    if (install.playRegion) {
      if (install.playRegion->size() != 2) std::abort();
      for (char c : *install.playRegion) {
        if (c < 'a' || c > 'z') std::abort();
      }
    }
  }
  return 0;
}
