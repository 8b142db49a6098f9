/*
 * Asks the service for the addresses of feed files and passes them on only when a signed manifest
 * vouches for them. manifest() needs a device key, sends the request and turns the reply's status
 * into a kind of Failure or, for 200, hands it to checkedFiles(), which joins the unsigned address
 * list to the signed claims by path. Each resulting File carries the manifest token as its
 * receipt, which receiptClaims() can later put through the same token checks. rangeRequest()
 * builds the request for a File, and File::matches() compares received bytes with the signed size
 * and digest.
 */
#include "service/gated_downloads.h"

#include <map>
#include <set>

#include "service/request_proof.h"

namespace ombrel {

namespace {

std::int64_t secondsOf(std::chrono::system_clock::time_point at) {
  return std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
}

bool isHttpsAddress(const std::string& text) {
  if (!text.starts_with("https://")) return false;
  std::optional<URLParts> parts = urlParts(text);
  return parts && parts->scheme == "https" && !parts->host.empty();
}

// Checks 2 to 4 of a manifest: the token checks with the ring, its key is accepted, and it
// has not expired.
std::optional<Verified<FeedClaims>> acceptedManifest(std::string_view text, const KeyRing& ring,
                                                     std::chrono::system_clock::time_point now) {
  std::optional<Verified<FeedClaims>> verified = SignedToken::feed(text, ring);
  // KeyRing::publicKey ignores statuses, so having a key for the id is not enough; accepts() turns
  // down a retired or compromised one.
  if (!verified || !ring.accepts(verified->kid)) return std::nullopt;
  // With an expiry of 1000, a time of 999.9 floors to 999 and passes, while 1000 is refused.
  if (secondsOf(now) >= verified->claims.expires) return std::nullopt;
  return verified;
}

}  // namespace

// The base class is initialised first and copies the message, so the later move into message_
// can't empty it too early. message() stays empty where what() shows the general text.
GatedDownloads::Failure::Failure(Kind kind, std::string message, std::int64_t status)
    : std::runtime_error(message.empty() ? "The gated download failed." : message),
      kind_(kind),
      message_(std::move(message)),
      status_(status) {}

bool GatedDownloads::File::matches(std::span<const std::uint8_t> bytes) const {
  if (static_cast<std::int64_t>(bytes.size()) != size) return false;
  return SHA256Digest::hex(SHA256Digest::of(bytes)) == sha256;
}

bool GatedDownloads::File::expiresSoon(std::chrono::system_clock::time_point at) const {
  return at >= expires - std::chrono::seconds(15);
}

GatedDownloads::GatedDownloads(ServiceClient server, std::function<KeyRing()> serverRing,
                               std::shared_ptr<DeviceIdentity> device)
    : server_(std::move(server)), serverRing_(std::move(serverRing)), device_(std::move(device)) {}

std::vector<GatedDownloads::File> GatedDownloads::manifest(
    const std::vector<std::string>& files, std::chrono::system_clock::time_point now) const {
  if (!device_) throw Failure::noDeviceKey();
  DeviceIdentity::KeyRead read = device_->key(false);
  if (read.key() == nullptr) throw Failure::noDeviceKey();

  ServiceClient::Outcome outcome = server_.downloads(files, *read.key());
  const auto* reply = std::get_if<ServiceClient::Reply>(&outcome);
  if (reply == nullptr) throw Failure::unreachable();

  const std::int64_t status = reply->status;
  if (status == 200) return checkedFiles(*reply, files, now);
  if (status == 401) {
    if (reply->error() == "resign") throw Failure::resign();
    throw Failure::unexpected(401);
  }
  // A refusal carries the service's own error text, or the status as text, such as "404", when the
  // reply has none.
  if (status == 403 || status == 404) {
    throw Failure::refused(reply->error().value_or(std::to_string(status)));
  }
  if (status == 429) throw Failure::refused("paused");
  if (status >= 500 && status <= 599) throw Failure::unreachable();
  throw Failure::unexpected(status);
}

std::vector<GatedDownloads::File> GatedDownloads::checkedFiles(
    const ServiceClient::Reply& reply, const std::vector<std::string>& requested,
    std::chrono::system_clock::time_point now) const {
  const Failure unfit = Failure::unexpected(200);
  const std::optional<std::string> token = reply.string("manifest");
  if (!token) throw unfit;
  // Asked for again with each reply, so the check uses the ring as it is now. Without a ring
  // function the empty ring accepts nothing.
  const KeyRing ring = serverRing_ ? serverRing_() : KeyRing{};
  std::optional<Verified<FeedClaims>> manifest = acceptedManifest(*token, ring, now);
  if (!manifest) throw unfit;

  auto list = reply.json->find("files");
  if (list == reply.json->end() || list->second.arrayValue() == nullptr) throw unfit;
  std::vector<File> made;
  for (const StrictJSON& element : *list->second.arrayValue()) {
    if (element.objectValue() == nullptr) throw unfit;
    const StrictJSON* path = element.member("path");
    const StrictJSON* url = element.member("url");
    const StrictJSON* expires = element.member("expires");
    if (path == nullptr || path->stringValue() == nullptr) throw unfit;
    if (url == nullptr || url->stringValue() == nullptr || !isHttpsAddress(*url->stringValue())) {
      throw unfit;
    }
    std::optional<std::int64_t> until = expires ? expires->intValue() : std::nullopt;
    if (!until) throw unfit;
    const FeedClaims::File* listed = nullptr;
    for (const FeedClaims::File& entry : manifest->claims.files) {
      if (entry.path == *path->stringValue()) {
        listed = &entry;
        break;
      }
    }
    // An address for a path the signed claims don't name has no digest to check against, so it
    // voids the whole reply.
    if (listed == nullptr) throw unfit;
    made.push_back(File{*path->stringValue(), *url->stringValue(),
                        std::chrono::sys_seconds(std::chrono::seconds(*until)), listed->sha256,
                        listed->size, *token});
  }

  std::set<std::string> madePaths;
  for (const File& file : made) madePaths.insert(file.path);
  const std::set<std::string> requestedPaths(requested.begin(), requested.end());
  // Comparing the sets finds missing and unrequested paths but hides repeats, which the count
  // reveals: for a request of a and b, a reply of a, a, b has equal sets but 3 files against 2.
  if (madePaths != requestedPaths || made.size() != requested.size()) throw unfit;
  return made;
}

std::optional<FeedClaims> GatedDownloads::receiptClaims(std::string_view receipt,
                                                        const KeyRing& ring,
                                                        std::chrono::system_clock::time_point now) {
  std::optional<Verified<FeedClaims>> accepted = acceptedManifest(receipt, ring, now);
  if (!accepted) return std::nullopt;
  return std::move(accepted->claims);
}

HttpRequest GatedDownloads::rangeRequest(const File& file, std::int64_t from,
                                         const std::optional<std::string>& validator) {
  HttpRequest request{.url = file.url, .timeout = std::chrono::seconds(60)};
  // From 0 the whole file is asked for and the validator goes unused. From 1000 the header is
  // "bytes=1000-", everything after the first 1000 bytes. When the If-Range validator no longer
  // matches, a server answers with the whole file and status 200 instead of 206, so the status
  // must be looked at before appending.
  if (from >= 1) {
    request.headers.emplace_back("Range", "bytes=" + std::to_string(from) + "-");
    if (validator) request.headers.emplace_back("If-Range", *validator);
  }
  return request;
}

}  // namespace ombrel
