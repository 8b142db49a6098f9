// The one client of the web service: JSON over HTTPS. Votes, reports, frame rates and
// download requests are POSTs signed with the device key; a rejected clock or a replayed
// nonce is repaired once each, so one call sends at most three requests. Replies come back as
// values; nothing here decides what a status means. With no service address every call
// answers "unreachable" without a connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/strict_json.h"
#include "service/device_key.h"
#include "service/service_transport.h"

namespace ombrel {

class ServiceClient {
 public:
  struct Reply {
    std::int64_t status = 0;
    // The body's members when it is exactly one JSON object.
    std::optional<StrictJSON::Object> json;
    // The nonce the answered request carried.
    std::string nonce;
    std::vector<std::uint8_t> body;

    // The member "error" when it is a text.
    std::optional<std::string> error() const { return string("error"); }
    std::optional<std::string> string(std::string_view name) const;
  };
  struct Unreachable {
    bool operator==(const Unreachable&) const = default;
  };
  using Outcome = std::variant<Reply, Unreachable>;

  // The log archive a report mentions.
  struct LogFacts {
    std::int64_t bytes = 0;
    std::string sha256;
  };

  // Gives the JSON object of a body for a nonce.
  using BodyBuilder = std::function<nlohmann::json(const std::string& nonce)>;

  // The largest reply a JSON endpoint or board may send, and the epoch text.
  static constexpr std::size_t maxReplyBytes = 1 << 20;
  static constexpr std::size_t maxTextBytes = 16 << 10;
  // One call, its retries included, ends after this long.
  static constexpr std::chrono::seconds callLimit{30};

  ServiceClient(std::string base, std::shared_ptr<ServiceTransport> transport,
                std::string userAgent, std::function<std::int64_t()> epochNumber,
                std::function<void(const std::string&)> receivedEpoch,
                std::function<std::chrono::system_clock::time_point()> now,
                std::function<std::string()> makeNonce);

  // The app's client: the service address of the build settings, the live transport to its
  // host and the download host (the key-epoch document), the product's user agent. The
  // trusted keys give the epoch hooks.
  static ServiceClient live(std::function<std::int64_t()> epochNumber,
                            std::function<void(const std::string&)> receivedEpoch);

  // 16 random bytes as unpadded Base64URL (22 characters). Throws std::runtime_error when the
  // system's random source fails.
  static std::string randomNonce();

  // P begins with "/"; the URL is the base address followed by P.
  Outcome signedPost(std::string_view path, const DeviceKey& key, const BodyBuilder& body) const;

  Outcome downloads(const std::vector<std::string>& files, const DeviceKey& key) const;
  Outcome vote(const std::optional<std::vector<std::int64_t>>& votes, const DeviceKey& key) const;
  Outcome report(const nlohmann::json& report, const std::optional<LogFacts>& logs,
                 const DeviceKey& key) const;
  Outcome shareFrameRates(const nlohmann::json& session, const DeviceKey& key) const;
  Outcome forgetFrameRates(const DeviceKey& key) const;

  // The body of a 200, else nullopt.
  std::optional<std::vector<std::uint8_t>> voteBoard() const;
  std::optional<std::vector<std::uint8_t>> reportsBoard() const;
  // The status of the PUT, or nullopt when the id is not 43 Base64URL characters (nothing is
  // sent) or the exchange failed.
  std::optional<std::int64_t> uploadLogs(std::string_view id,
                                         const std::vector<std::uint8_t>& zip) const;
  // The UTF-8 text of a 200 for an absolute address, white space trimmed at both ends.
  std::optional<std::string> fetchText(const std::string& url) const;

  const std::string& base() const { return base_; }
  // Whether the build gave it an https address to reach at all.
  bool reachable() const;
  // Whether this build names a service address a live client would reach.
  static bool inBuild();

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  std::optional<Reply> send(ServiceRequest request, const std::string& nonce,
                            Deadline deadline) const;
  std::optional<ServiceResponse> exchange(ServiceRequest request, Deadline deadline) const;
  std::optional<std::vector<std::uint8_t>> board(std::string_view path) const;
  std::string address(std::string_view relative) const;

  std::string base_;
  std::shared_ptr<ServiceTransport> transport_;
  std::string userAgent_;
  std::function<std::int64_t()> epochNumber_;
  std::function<void(const std::string&)> receivedEpoch_;
  std::function<std::chrono::system_clock::time_point()> now_;
  std::function<std::string()> makeNonce_;
};

}  // namespace ombrel
