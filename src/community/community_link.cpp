/*
 * Fetches the service client on request and remembers the device key last read.
 */
#include "community/community_link.h"

namespace ombrel {

CommunityLink::CommunityLink(ClientSource client, KeyReader readKey)
    : client_(std::move(client)), reader_(std::move(readKey)) {}

std::optional<DeviceKey> CommunityLink::readKey() {
  // Read before taking the lock, so a slow keychain never holds up key() on the main thread.
  std::optional<DeviceKey> read = reader_ ? reader_() : std::nullopt;
  std::scoped_lock lock(lock_);
  // A failed read clears the remembered key.
  key_ = read;
  return read;
}

std::optional<DeviceKey> CommunityLink::key() const {
  std::scoped_lock lock(lock_);
  return key_;
}

std::shared_ptr<const ServiceClient> CommunityLink::client() const {
  return client_ ? client_() : nullptr;
}

}  // namespace ombrel
