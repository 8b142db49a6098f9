/*
 * Turns each service call into HTTP requests and hands the answer back unjudged. Signed calls give
 * signedPost a builder for the JSON body; it makes nonce, body and proof and goes through send,
 * which parses the reply, to exchange, which sets the time left and calls the transport. Boards,
 * log uploads and text fetches are unsigned and go to exchange directly. A failed exchange becomes
 * an empty value, not an exception. An epoch text in a signed call's reply reaches receivedEpoch_
 * before signedPost looks at the status.
 */
#include "service/service_client.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/brand.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "service/device_label.h"
#include "service/request_proof.h"

namespace ombrel {

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Sorted keys (nlohmann's objects are ordered), slashes unescaped; nullopt for text that is
// not UTF-8, which a JSON body can't carry.
std::optional<std::vector<std::uint8_t>> serialised(const nlohmann::json& object) {
  try {
    return bytesOf(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool isBase64URLCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

// No JSON object, no such member and a member that is not a text all give nullopt, so a caller
// can't tell them apart.
std::optional<std::string> ServiceClient::Reply::string(std::string_view name) const {
  if (!json) return std::nullopt;
  auto found = json->find(name);
  if (found == json->end() || found->second.stringValue() == nullptr) return std::nullopt;
  return *found->second.stringValue();
}

// Slashes at the end of the base are dropped because address() puts in its own: "host/" and
// "v1/vote" join as "host/v1/vote", not "host//v1/vote".
ServiceClient::ServiceClient(std::string base, std::shared_ptr<ServiceTransport> transport,
                             std::string userAgent, std::function<std::int64_t()> epochNumber,
                             std::function<void(const std::string&)> receivedEpoch,
                             std::function<std::chrono::system_clock::time_point()> now,
                             std::function<std::string()> makeNonce)
    : base_(std::move(base)),
      transport_(std::move(transport)),
      userAgent_(std::move(userAgent)),
      epochNumber_(std::move(epochNumber)),
      receivedEpoch_(std::move(receivedEpoch)),
      now_(std::move(now)),
      makeNonce_(std::move(makeNonce)) {
  while (base_.ends_with('/')) base_.pop_back();
}

ServiceClient ServiceClient::live(std::function<std::int64_t()> epochNumber,
                                  std::function<void(const std::string&)> receivedEpoch) {
  std::string base = Brand::service;
  // The service itself, and the download host that serves the key-epoch document.
  std::set<std::string> hosts;
  // An address that doesn't parse or has no host adds nothing, and two addresses on one host give
  // a single entry. The transport reaches no host outside this set.
  for (const char* address : {Brand::service, Brand::downloads}) {
    std::optional<URLParts> parts = urlParts(address);
    if (parts && !parts->host.empty()) hosts.insert(parts->host);
  }
  return ServiceClient(
      std::move(base), std::make_shared<URLSessionTransport>(std::move(hosts)),
      std::string(Brand::name) + "/" + appVersionText(mainBundleInfo()), std::move(epochNumber),
      std::move(receivedEpoch), [] { return std::chrono::system_clock::now(); },
      &ServiceClient::randomNonce);
}

std::string ServiceClient::randomNonce() {
  std::array<std::uint8_t, 16> bytes{};
  // RAND_bytes returns 1 on success only. Without the test a failure would send a nonce that isn't
  // random; the exception makes signedPost answer Unreachable instead.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("The system's random source failed.");
  }
  return base64URLEncoded(bytes);
}

namespace {
bool reachableAddress(const std::string& base) {
  std::optional<URLParts> parts = urlParts(base);
  return base.starts_with("https://") && parts && parts->scheme == "https" && !parts->host.empty();
}
}  // namespace

bool ServiceClient::reachable() const { return reachableAddress(base_); }

// Trims the base as the constructor does, so the answer matches reachable() on a live client
// without building one.
bool ServiceClient::inBuild() {
  std::string base = Brand::service;
  while (base.ends_with('/')) base.pop_back();
  return reachableAddress(base);
}

// Expects no slash at the start of the relative part; signedPost cuts off the one its paths carry.
std::string ServiceClient::address(std::string_view relative) const {
  return base_ + "/" + std::string(relative);
}

std::optional<ServiceResponse> ServiceClient::exchange(ServiceRequest request,
                                                       Deadline deadline) const {
  if (HttpClient::isOffline() || !transport_) return std::nullopt;
  // The cast drops fractions of a millisecond, so with 0.6 ms left the count is 0 and nothing is
  // sent.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  // Replaces whatever limit the request held. Retries share one deadline: if the first request
  // took 12 of the 30 seconds, the next gets 18.
  request.totalLimit = left;
  request.headers.emplace_back("User-Agent", userAgent_);
  try {
    return transport_->send(request);
  } catch (...) {
    // A time limit, an oversized reply and a lost connection all end here as the same nullopt.
    return std::nullopt;
  }
}

std::optional<ServiceClient::Reply> ServiceClient::send(ServiceRequest request,
                                                        const std::string& nonce,
                                                        Deadline deadline) const {
  std::optional<ServiceResponse> response = exchange(std::move(request), deadline);
  if (!response) return std::nullopt;
  // The body moves into the reply first; the parser below then reads it there, since
  // response->body no longer holds it.
  Reply reply{response->status, std::nullopt, nonce, std::move(response->body)};
  std::optional<StrictJSON> parsed = StrictJSON::parse(
      std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()),
      StrictJSON::defaultMaxDepth);
  // A body that is no JSON object still makes a reply, with its status and raw bytes but no json.
  if (parsed && parsed->objectValue() != nullptr) reply.json = *parsed->objectValue();
  // Runs for every status, so an error reply can deliver an epoch too, including one that
  // signedPost answers with a retry.
  if (std::optional<std::string> epoch = reply.string("epoch"); epoch && receivedEpoch_) {
    receivedEpoch_(*epoch);
  }
  return reply;
}

ServiceClient::Outcome ServiceClient::signedPost(std::string_view path, const DeviceKey& key,
                                                 const BodyBuilder& build) const {
  if (!reachable() || !path.starts_with('/')) return Unreachable{};
  // The deadline uses the steady clock, which a change of the system time can't move; the signed
  // time below comes from now_.
  const Deadline deadline = std::chrono::steady_clock::now() + callLimit;
  std::string nonce;
  std::optional<std::vector<std::uint8_t>> body;
  // A new nonce and the body it goes into; nothing when either can't be made.
  auto remake = [&]() -> bool {
    try {
      nonce = makeNonce_();
      body = serialised(build(nonce));
    } catch (const std::exception&) {
      return false;
    }
    return body.has_value();
  };
  if (!remake()) return Unreachable{};
  // Read once for the whole call. After a clock repair the server's time stays in use, also for a
  // later replay retry.
  std::int64_t time =
      std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
  bool clockRetried = false;
  bool replayRetried = false;
  // Each repair sets its own flag, which bounds the loop: 401 "clock", then 409 "replay", then a
  // third reply that is returned whatever it says.
  for (;;) {
    std::string proof;
    try {
      // Signs the path with its leading slash and the same body bytes that go into the request, so
      // both must stay unchanged until it is sent.
      proof = requestProof("POST", path, time, *body, key);
    } catch (const std::exception&) {
      return Unreachable{};
    }
    ServiceRequest request{
        .url = address(path.substr(1)),
        .method = HttpRequest::Method::post,
        .headers = {{"Content-Type", "application/json"}, {proofHeaderName(), proof}},
        .body = *body,
        .maxReplyBytes = maxReplyBytes};
    std::optional<Reply> reply = send(std::move(request), nonce, deadline);
    if (!reply) return Unreachable{};
    const bool hasMembers = reply->json && !reply->json->empty();
    if (reply->status == 401 && hasMembers && reply->error() == "clock" && !clockRetried) {
      auto serverTime = reply->json->find("serverTime");
      if (serverTime != reply->json->end()) {
        // Without an integer serverTime there is nothing to repair with, and the 401 goes back to
        // the caller as it is.
        if (std::optional<std::int64_t> told = serverTime->second.intValue()) {
          // Only the time changes here; nonce and body are kept, and the next round signs them
          // anew.
          time = *told;
          clockRetried = true;
          continue;
        }
      }
    }
    if (reply->status == 409 && hasMembers && reply->error() == "replay" && !replayRetried) {
      // Runs the builder again, as the nonce sits inside the body. The builder also asks for the
      // epoch number again, so an epoch that the 409 itself delivered can already show in "ep".
      if (!remake()) return Unreachable{};
      replayRetried = true;
      continue;
    }
    return std::move(*reply);
  }
}

ServiceClient::Outcome ServiceClient::downloads(const std::vector<std::string>& files,
                                                const DeviceKey& key) const {
  return signedPost("/v1/downloads", key, [&](const std::string& nonce) {
    // Each inner list is a pair that starts with a text, which makes nlohmann build an object, not
    // an array. Without an epoch hook "ep" is 0.
    return nlohmann::json{
        {"nonce", nonce}, {"ep", epochNumber_ ? epochNumber_() : 0}, {"files", files}};
  });
}

ServiceClient::Outcome ServiceClient::vote(const std::optional<std::vector<std::int64_t>>& votes,
                                           const DeviceKey& key) const {
  return signedPost("/v1/vote", key, [&](const std::string& nonce) {
    nlohmann::json body{{"nonce", nonce}, {"ep", epochNumber_ ? epochNumber_() : 0}};
    // No votes leaves the member out, while an empty list is sent as [], so the service can tell
    // the two apart.
    if (votes) body["votes"] = *votes;
    return body;
  });
}

ServiceClient::Outcome ServiceClient::report(const nlohmann::json& report,
                                             const std::optional<LogFacts>& logs,
                                             const DeviceKey& key) const {
  return signedPost("/v1/report", key, [&](const std::string& nonce) {
    nlohmann::json body{
        {"nonce", nonce}, {"ep", epochNumber_ ? epochNumber_() : 0}, {"report", report}};
    // Only the size and hash travel in the signed report; the archive itself goes up separately
    // through uploadLogs.
    if (logs) body["logs"] = {{"bytes", logs->bytes}, {"sha256", logs->sha256}};
    return body;
  });
}

ServiceClient::Outcome ServiceClient::shareFrameRates(const nlohmann::json& session,
                                                      const DeviceKey& key) const {
  return signedPost("/v1/frame-rates", key, [&](const std::string& nonce) {
    return nlohmann::json{
        {"nonce", nonce}, {"ep", epochNumber_ ? epochNumber_() : 0}, {"session", session}};
  });
}

ServiceClient::Outcome ServiceClient::forgetFrameRates(const DeviceKey& key) const {
  return signedPost("/v1/frame-rates/forget", key, [&](const std::string& nonce) {
    return nlohmann::json{{"nonce", nonce}, {"ep", epochNumber_ ? epochNumber_() : 0}};
  });
}

// Takes a path without a leading slash, unlike signedPost. Any status but 200 gives the same
// nullopt as a failed exchange.
std::optional<std::vector<std::uint8_t>> ServiceClient::board(std::string_view path) const {
  if (!reachable()) return std::nullopt;
  std::optional<ServiceResponse> response =
      exchange({.url = address(path), .maxReplyBytes = maxReplyBytes},
               std::chrono::steady_clock::now() + callLimit);
  if (!response || response->status != 200) return std::nullopt;
  return std::move(response->body);
}

std::optional<std::vector<std::uint8_t>> ServiceClient::voteBoard() const {
  return board("v1/vote/board");
}

std::optional<std::vector<std::uint8_t>> ServiceClient::reportsBoard() const {
  return board("v1/reports/board");
}

std::optional<std::int64_t> ServiceClient::uploadLogs(std::string_view id,
                                                      const std::vector<std::uint8_t>& zip) const {
  // Checked before the id joins the address, so a "/", "?" or "%" in it can't change which address
  // is reached.
  if (id.size() != 43 || !std::all_of(id.begin(), id.end(), isBase64URLCharacter)) {
    return std::nullopt;
  }
  if (!reachable()) return std::nullopt;
  std::optional<ServiceResponse> response =
      exchange({.url = address("v1/report/logs/" + std::string(id)),
                .method = HttpRequest::Method::put,
                .headers = {{"Content-Type", "application/zip"}},
                .body = zip,
                .maxReplyBytes = maxReplyBytes},
               std::chrono::steady_clock::now() + callLimit);
  // An error status such as 404 is returned as a value; nullopt means there was no reply.
  if (!response) return std::nullopt;
  return response->status;
}

// The address is used as given, not joined to the base, yet a client without a reachable base
// still fetches nothing.
std::optional<std::string> ServiceClient::fetchText(const std::string& url) const {
  if (!reachable()) return std::nullopt;
  std::optional<ServiceResponse> response = exchange({.url = url, .maxReplyBytes = maxTextBytes},
                                                     std::chrono::steady_clock::now() + callLimit);
  if (!response || response->status != 200) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(response->body.data()),
                              response->body.size());
  // One malformed sequence refuses the whole text; nothing is replaced or cut out.
  if (!isValidUTF8(text)) return std::nullopt;
  return Unicode::trimmedWhitespace(text);
}

}  // namespace ombrel
