// The add-on stores' own files (Epic manifests, GOG info files, Amazon's fuel.json, EA's
// installer manifests): any bytes give a value or none, never a crash.
#include <cstdint>
#include <string_view>
#include <vector>

#include "stores/amazon_discovery.h"
#include "stores/ea_discovery.h"
#include "stores/epic_discovery.h"
#include "stores/gog_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  if (auto manifest = ombrel::EpicDiscovery::Manifest::parse(bytes)) (void)manifest->isAddOn();
  if (auto info = ombrel::GOGDiscovery::Info::parse(bytes)) (void)info->isDLC();
  (void)ombrel::AmazonDiscovery::program(bytes);
  (void)ombrel::EADiscovery::Manifest::parse(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
