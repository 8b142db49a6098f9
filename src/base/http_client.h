// The app's one HTTP client (libcurl): HTTPS only, the peer's certificate and host name
// always checked, no cookie engine, no cache. Redirects are followed here, hop by hop, and
// only to https addresses whose host is on the client's list; a redirect elsewhere is handed
// back as the answer itself. Bodies stream to the caller in chunks of a fixed size, so a
// download is never held in memory whole. OMBREL_OFFLINE=1 stops every request before it
// connects.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel {

// A failed exchange. The codes are the URL-loading numbers the event log records.
class HttpError : public std::runtime_error {
 public:
  enum class Code : int {
    unknown = -1,
    timedOut = -1001,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    tooManyRedirects = -1007,
    // Also the answer to the offline switch and to an address outside the rules.
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
  };

  HttpError(Code code, const std::string& detail)
      : std::runtime_error(detail.empty() ? std::string("The download failed.") : detail),
        code_(code) {}

  Code code() const { return code_; }
  int number() const { return static_cast<int>(code_); }

 private:
  Code code_;
};

// The scheme and host of an address as the client reads it; nullopt for text that is no
// absolute address.
struct URLParts {
  std::string scheme;
  std::string host;
  bool operator==(const URLParts&) const = default;
};
std::optional<URLParts> urlParts(std::string_view url);

struct HttpRequest {
  std::string url;
  // Sent as given; a name or value holding a control character is refused.
  std::vector<std::pair<std::string, std::string>> headers{};
  // The exchange is given up when nothing arrives for this long, connecting included.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

// The head of the final answer.
struct HttpResponse {
  int status = 0;
  // The address that gave this answer.
  std::string url;
  // In arrival order, names as the server wrote them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (compared without regard to ASCII case).
  std::optional<std::string> header(std::string_view name) const;
  // Content-Length when it is a plain decimal number.
  std::optional<std::int64_t> contentLength() const;
};

class HttpClient {
 public:
  struct Policy {
    // Exact host names that requests and redirects may reach; nothing else is allowed.
    std::set<std::string> hosts;
    std::size_t chunkBytes = 65'536;
    int maxRedirects = 10;
  };

  // Receives the body's chunks in order; each is chunkBytes long but the last.
  using Body = std::function<void(std::span<const std::uint8_t>)>;
  // Receives the final answer's head and returns where its body goes (nothing: the body is
  // dropped).
  using Answer = std::function<Body(const HttpResponse&)>;

  explicit HttpClient(Policy policy);

  const Policy& policy() const { return policy_; }

  // An https address (scheme written exactly so) whose host is on the list.
  bool allows(std::string_view url) const;

  // OMBREL_OFFLINE is exactly "1".
  static bool isOffline();

  // One GET exchange. Calls `answer` exactly once when the final head has arrived, then
  // streams the body into what it returned, and returns when the body has ended. Throws
  // HttpError (notConnectedToInternet before any connection when offline or for an address
  // the policy refuses), CancellationError once stop is requested, and passes on whatever
  // `answer` or the body throws, unchanged; nothing more is delivered after such a throw.
  void get(const HttpRequest& request, const Answer& answer, std::stop_token stop = {}) const;

 private:
  // Widened only by tests (tests/support/http_testing.h): a certificate authority of their
  // own and host names pinned to the loopback address.
  friend struct HttpClientTesting;
  struct TestTrust {
    std::filesystem::path authorityFile;
    // "host:port:address" entries for libcurl's resolver.
    std::vector<std::string> resolve;
  };

  Policy policy_;
  std::optional<TestTrust> testTrust_;
};

}  // namespace ombrel
