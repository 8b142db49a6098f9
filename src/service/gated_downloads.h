// Feed files whose short-lived https addresses the web service hands out with a signed
// download manifest. A manifest is accepted only when its signature, key, expiry, addresses
// and file list all check out: digests and sizes come only from the signed claims, addresses
// and their expiry only from the unsigned list, and only for paths the claims name.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_client.h"
#include "service/claims.h"
#include "service/device_identity.h"
#include "service/key_ring.h"
#include "service/service_client.h"

namespace ombrel {

class GatedDownloads {
 public:
  struct File {
    // The feed path as the caller asked for it.
    std::string path;
    // https.
    std::string url;
    // When the address stops working.
    std::chrono::sys_seconds expires;
    // Lower-case hexadecimal SHA-256 of the whole file.
    std::string sha256;
    std::int64_t size = 0;
    // The manifest token the file came from; none for files made without one.
    std::optional<std::string> receipt;

    // The byte count is `size` and the lower-case SHA-256 is `sha256` exactly.
    bool matches(std::span<const std::uint8_t> bytes) const;
    // At or after 15 seconds before `expires`.
    bool expiresSoon(std::chrono::system_clock::time_point at) const;

    bool operator==(const File&) const = default;
  };

  class Failure : public std::runtime_error {
   public:
    enum class Kind { refused, unexpected, noDeviceKey, unreachable, resign };

    static Failure refused(std::string message) {
      return Failure(Kind::refused, std::move(message), 0);
    }
    static Failure unexpected(std::int64_t status) { return Failure(Kind::unexpected, {}, status); }
    static Failure noDeviceKey() { return Failure(Kind::noDeviceKey, {}, 0); }
    static Failure unreachable() { return Failure(Kind::unreachable, {}, 0); }
    static Failure resign() { return Failure(Kind::resign, {}, 0); }

    Kind kind() const { return kind_; }
    // The service's text of a refusal.
    const std::string& message() const { return message_; }
    // The HTTP status of an unexpected reply (200 when a 200 failed the manifest checks).
    std::int64_t status() const { return status_; }

    bool operator==(const Failure& other) const {
      return kind_ == other.kind_ && message_ == other.message_ && status_ == other.status_;
    }

   private:
    Failure(Kind kind, std::string message, std::int64_t status);
    Kind kind_;
    std::string message_;
    std::int64_t status_;
  };

  // `serverRing` gives the trusted keys' current ring of the server family.
  GatedDownloads(ServiceClient server, std::function<KeyRing()> serverRing,
                 std::shared_ptr<DeviceIdentity> device);

  // The files of a signed manifest for the requested paths, in the reply's order. Throws
  // Failure; without a device key nothing is sent.
  std::vector<File> manifest(const std::vector<std::string>& files,
                             std::chrono::system_clock::time_point now) const;

  // The claims of a stored receipt that still checks with the ring, is signed by a key the
  // ring accepts and has not expired; none otherwise.
  static std::optional<FeedClaims> receiptClaims(std::string_view receipt, const KeyRing& ring,
                                                 std::chrono::system_clock::time_point now);

  // The GET of a file, resumed from `from` (with If-Range when a validator is given) when it
  // is 1 or more.
  static HttpRequest rangeRequest(const File& file, std::int64_t from,
                                  const std::optional<std::string>& validator = std::nullopt);

 private:
  std::vector<File> checkedFiles(const ServiceClient::Reply& reply,
                                 const std::vector<std::string>& requested,
                                 std::chrono::system_clock::time_point now) const;

  ServiceClient server_;
  std::function<KeyRing()> serverRing_;
  std::shared_ptr<DeviceIdentity> device_;
};

}  // namespace ombrel
