// How the community reaches the maker's web service: the app's one service client and this
// device's signing key. The key is read on workers only (the keychain may block); the main
// thread sees the last key read, and nothing here ever makes one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "service/device_key.h"
#include "service/service_client.h"

namespace ombrel {

class CommunityLink {
 public:
  // The client may come later than the link (the app makes it on a worker at start-up);
  // until it has come every call answers as unreachable.
  using ClientSource = std::function<std::shared_ptr<const ServiceClient>()>;
  // Reads the stored key without making one; blocking.
  using KeyReader = std::function<std::optional<DeviceKey>()>;

  CommunityLink(ClientSource client, KeyReader readKey);

  // Blocking: reads the key again. Workers call it before they send.
  std::optional<DeviceKey> readKey();
  // The key last read, without reading; what the main thread asks.
  std::optional<DeviceKey> key() const;
  std::shared_ptr<const ServiceClient> client() const;

 private:
  ClientSource client_{};
  KeyReader reader_{};
  // Guards key_.
  mutable std::mutex lock_;
  std::optional<DeviceKey> key_{};
};

}  // namespace ombrel
