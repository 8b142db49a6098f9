/*
 * Tells whether system settings find a proxy automatically, and builds the registry value that
 * gives a bottle a direct connection. The two halves meet only in the caller, which passes its
 * decision as autoDetect.
 */
#include "bottles/network_proxy.h"

#include <string>
#include <variant>

namespace ombrel::NetworkProxy {

namespace {

// The number may be held as an integer or a double; an absent entry or another type counts as no.
bool isOne(const ProxySettings& settings, std::string_view name) {
  auto found = settings.find(std::string(name));
  if (found == settings.end()) return false;
  if (const auto* number = std::get_if<std::int64_t>(&found->second)) return *number == 1;
  if (const auto* number = std::get_if<double>(&found->second)) return *number == 1.0;
  return false;
}

}  // namespace

bool findsProxy(const ProxySettings& settings) {
  return isOne(settings, SystemProxy::autoDiscoveryEnable) ||
         isOne(settings, SystemProxy::autoConfigEnable);
}

bool macFindsProxy(const SystemProxy& proxy) {
  std::optional<ProxySettings> current = proxy.current();
  return current && findsProxy(*current);
}

bool macFindsProxy() { return macFindsProxy(*SystemProxy::shared()); }

std::vector<std::uint8_t> settings(bool autoDetect) {
  std::vector<std::uint8_t> bytes(64, 0);
  // Bytes 0 and 8 are the low bytes of the first and third little-endian numbers.
  bytes[0] = 0x46;
  bytes[8] = autoDetect ? 9 : 1;
  return bytes;
}

RegistryFile registryFile(bool autoDetect) {
  RegistryFile file;
  if (!autoDetect) {
    file.set(std::string(key), std::string(valueName),
             RegistryFile::Value::binary(settings(false)));
  }
  return file;
}

}  // namespace ombrel::NetworkProxy
