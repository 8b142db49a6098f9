// How the service client's requests travel: a replaceable transport, and the live one over the
// app's HTTP client (HTTPS only, certificates checked, no cookies, no cache, reply bodies
// capped while they arrive, a total time limit on every exchange).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/http_client.h"

namespace ombrel {

struct ServiceRequest {
  std::string url;
  HttpRequest::Method method = HttpRequest::Method::get;
  std::vector<std::pair<std::string, std::string>> headers{};
  std::vector<std::uint8_t> body{};
  // A longer reply body fails the exchange.
  std::size_t maxReplyBytes = 1 << 20;
  // The whole exchange ends after this long.
  std::chrono::milliseconds totalLimit{std::chrono::seconds(30)};
};

struct ServiceResponse {
  std::int64_t status = 0;
  // Header names lower-cased.
  std::map<std::string, std::string> headers;
  std::vector<std::uint8_t> body;
};

class ServiceTransport {
 public:
  virtual ~ServiceTransport() = default;
  // Throws on any failure: no connection, a time limit, an oversized reply, the offline switch.
  virtual ServiceResponse send(const ServiceRequest& request) = 0;
};

struct ServiceTransportLimits {
  // Nothing arriving for this long ends the exchange.
  std::chrono::milliseconds idle{std::chrono::seconds(15)};
  // No exchange lasts longer, whatever the request asks.
  std::chrono::milliseconds total{std::chrono::seconds(30)};
};

class URLSessionTransport final : public ServiceTransport {
 public:
  using Limits = ServiceTransportLimits;

  // Reaches exactly these hosts.
  explicit URLSessionTransport(std::set<std::string> hosts, Limits limits = {});
  // Over a client of the caller's (tests give one that trusts their own authority).
  explicit URLSessionTransport(HttpClient client, Limits limits = {});

  ServiceResponse send(const ServiceRequest& request) override;

 private:
  HttpClient client_;
  Limits limits_;
};

}  // namespace ombrel
