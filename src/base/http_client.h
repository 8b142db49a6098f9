// The app's one HTTP client (libcurl): HTTPS only, the peer's certificate and host name
// always checked, no cookie engine, no cache. Redirects of a GET are followed here, hop by
// hop, and only to https addresses whose host is on the client's list; a redirect elsewhere,
// or any redirect of a POST or PUT, is handed back as the answer itself. Bodies stream to the
// caller in chunks of a fixed size, so a download is never held in memory whole; a request
// may cap its body, counted while it arrives. Every transfer that stays under the policy's
// minimum rate for its window is ended, so a trickling server can't hold it for ever.
// OMBREL_OFFLINE=1 stops every request before it connects.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
    // The answer's body is larger than the request allows.
    dataLengthExceedsMaximum = -1103,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
  };

  HttpError(Code code, const std::string& message, std::string detail = {})
      : std::runtime_error(message.empty() ? std::string("The download failed.") : message),
        code_(code),
        detail_(std::move(detail)) {}

  // The failure of a transfer in the app's words, with the transfer library's own text kept
  // for the log.
  static HttpError transfer(Code code, std::string detail);

  Code code() const { return code_; }
  int number() const { return static_cast<int>(code_); }
  // The transfer library's text, for the log; empty for the app's own failures.
  const std::string& detail() const { return detail_; }

 private:
  Code code_;
  std::string detail_;
};

// The scheme and host of an address as the client reads it; nullopt for text that is no
// absolute address.
struct URLParts {
  std::string scheme;
  std::string host;
  bool operator==(const URLParts&) const = default;
};
std::optional<URLParts> urlParts(std::string_view url);

// The smallest readers of what a server sends, kept apart so they can be tested and fuzzed on
// their own.
namespace HttpParse {

// The status code of a status line ("HTTP/1.1 206 Partial Content"): three digits from 100 to
// 599 after the version and one space; nullopt for anything else.
std::optional<int> statusLine(std::string_view line);

// One header line ("Name: value", the line break already removed) split at its first colon,
// blanks trimmed from the value; nullopt without a colon or with an empty or blank-holding
// name. The views point into `line`.
std::optional<std::pair<std::string_view, std::string_view>> headerLine(std::string_view line);

// A Content-Range value of a 206: "bytes FIRST-LAST/TOTAL" or "bytes FIRST-LAST/*".
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  // Absent for "*".
  std::optional<std::int64_t> total;
  bool operator==(const ContentRange&) const = default;
};
// Plain decimal numbers only, FIRST <= LAST, and LAST < TOTAL when it is given.
std::optional<ContentRange> contentRange(std::string_view value);

}  // namespace HttpParse

struct HttpRequest {
  enum class Method { get, post, put };

  std::string url;
  // Sent as given; a name or value holding a control character is refused.
  std::vector<std::pair<std::string, std::string>> headers{};
  // The exchange is given up when nothing arrives for this long, connecting included.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  Method method = Method::get;
  // Sent with a POST or PUT (an empty body is sent as such); a GET sends none.
  std::vector<std::uint8_t> body{};
  // The whole exchange, connecting and every redirect hop included, ends after this long.
  std::optional<std::chrono::milliseconds> totalLimit{};
  // An answer whose body grows past this many bytes ends the exchange with
  // dataLengthExceedsMaximum; a Content-Length above it is refused before any byte of it.
  std::optional<std::size_t> maxBodyBytes{};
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
  // Content-Range when it reads (HttpParse::contentRange).
  std::optional<HttpParse::ContentRange> contentRange() const;
  // Every header under its lower-cased name; values of names that differ only in case are
  // joined with ", " in arrival order.
  std::map<std::string, std::string> headerMap() const;
};

class HttpClient {
 public:
  struct Policy {
    // Exact host names that requests and redirects may reach; nothing else is allowed.
    std::set<std::string> hosts;
    std::size_t chunkBytes = 65'536;
    int maxRedirects = 10;
    // A transfer that moves fewer than minimumBytesPerSecond over any stretch of
    // minimumRateWindow ends with timedOut.
    long minimumBytesPerSecond = 1'024;
    std::chrono::seconds minimumRateWindow{60};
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

  // One exchange. Calls `answer` exactly once when the final head has arrived, then
  // streams the body into what it returned, and returns when the body has ended.
  //
  // A resumed GET (If-Range carrying an entity tag) answered 206 with a different ETag is not
  // joined to what the caller holds: the client asks once more for the whole file, without
  // Range and If-Range, and the caller gets that answer. Throws
  // HttpError (notConnectedToInternet before any connection when offline or for an address
  // the policy refuses), CancellationError once stop is requested, and passes on whatever
  // `answer` or the body throws, unchanged; nothing more is delivered after such a throw.
  void send(const HttpRequest& request, const Answer& answer, std::stop_token stop = {}) const;
  // send() under the name that reads right for a GET.
  void get(const HttpRequest& request, const Answer& answer, std::stop_token stop = {}) const {
    send(request, answer, stop);
  }

 private:
  // Widened only by tests (tests/support/http_testing.h): a certificate authority of their
  // own and host names pinned to the loopback address.
  friend struct HttpClientTesting;
  // The set-up both modes share (base/http_client_setup.h): the send above and the streaming
  // mode (base/http_piece_stream.h) configure their transfers under this policy through it.
  friend struct HttpClientSetup;
  struct TestTrust {
    std::filesystem::path authorityFile;
    // "host:port:address" entries for libcurl's resolver.
    std::vector<std::string> resolve;
  };

  Policy policy_;
  std::optional<TestTrust> testTrust_;
};

// The HttpError code of a libcurl result, shared by the client's modes.
HttpError::Code httpErrorCode(int curlCode);

}  // namespace ombrel
