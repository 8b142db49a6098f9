/*
 * Carries a ServiceRequest over an HttpClient and gathers the reply's chunks into one
 * ServiceResponse, leaving exceptions to the caller.
 */
#include "service/service_transport.h"

#include <algorithm>

namespace ombrel {

URLSessionTransport::URLSessionTransport(std::set<std::string> hosts, Limits limits)
    : client_(HttpClient::Policy{.hosts = std::move(hosts)}), limits_(limits) {}

URLSessionTransport::URLSessionTransport(HttpClient client, Limits limits)
    : client_(std::move(client)), limits_(limits) {}

ServiceResponse URLSessionTransport::send(const ServiceRequest& request) {
  ServiceResponse response;
  // The shorter total limit wins: with a limit of 30 seconds, a request for 18 gets 18 and one for
  // 45 gets 30.
  client_.send({.url = request.url,
                .headers = request.headers,
                .timeout = limits_.idle,
                .method = request.method,
                .body = request.body,
                .totalLimit = std::min(request.totalLimit, limits_.total),
                .maxBodyBytes = request.maxReplyBytes},
               [&](const HttpResponse& head) -> HttpClient::Body {
                 // Both callbacks write into the local response by reference, so they must not run
                 // after this send returns.
                 response.status = head.status;
                 response.headers = head.headerMap();
                 return [&](std::span<const std::uint8_t> chunk) {
                   response.body.insert(response.body.end(), chunk.begin(), chunk.end());
                 };
               });
  return response;
}

}  // namespace ombrel
