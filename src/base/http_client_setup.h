#pragma once

// Private to the HTTP client and its piece stream: the libcurl set-up both modes share, so a
// transfer is checked and configured the same way whichever mode drives it.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http_client.h"

namespace ombrel {

struct HttpClientSetup {
  struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  struct URLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  using Easy = std::unique_ptr<CURL, EasyDeleter>;
  using List = std::unique_ptr<curl_slist, ListDeleter>;
  using URL = std::unique_ptr<CURLU, URLDeleter>;

  // Everything an address or header must pass before any connection, and libcurl's one-time
  // start. Throws HttpError (notConnectedToInternet).
  static void check(const HttpClient& client, const HttpRequest& request);

  static URL parsed(const std::string& text);
  static std::optional<std::string> part(CURLU* url, CURLUPart which);
  static bool hasControlBytes(std::string_view text);
  static bool isRedirect(int status);
  static void append(List& list, const std::string& line);
  // The test trust's pinned host names, for CURLOPT_RESOLVE.
  static List resolveList(const HttpClient& client);

  // Where a redirect answer from `url` points, when its Location resolves to an address the
  // client may fetch; the caller decides whether it follows.
  static std::optional<std::string> redirectTarget(const HttpClient& client, const std::string& url,
                                                   const HttpResponse& response);

  // For a redirect answer to a place the client may fetch: notes it as the hop's next address
  // (or, with no redirects left, the failure) and says the hop ends here.
  template <class Hop>
  static bool redirected(Hop& hop, const HttpResponse& response) {
    if (!isRedirect(hop.status)) return false;
    std::optional<std::string> target = redirectTarget(hop.client, hop.url, response);
    if (!target) return false;
    if (hop.redirectsLeft <= 0) {
      hop.failure = std::make_exception_ptr(
          HttpError(HttpError::Code::tooManyRedirects, "Too many redirects."));
    } else {
      hop.next = std::move(target);
    }
    return true;
  }

  // Set when the server ends TLS with its close notice; shared with the TLS context of each
  // connection made, which may outlive the hop.
  using CloseNotice = std::shared_ptr<std::atomic<bool>>;
  // Marks the connections that libcurl makes so that their close notice sets `notice`.
  static void watchCloseNotice(CURL* handle, const CloseNotice& notice);
  // Whether an answer's body ran until the connection ended (HTTP/1 without a length or
  // chunks) and the server never said it had sent all of it: for such a body TLS's close
  // notice is the only sign that it is whole, and libcurl takes a cut connection for its end.
  // A head that is no answer: a status outside 100-599 (or no status line that reads), or a
  // Content-Length that can't be read. None for a sound head.
  static std::exception_ptr brokenHead(int status,
                                       const std::vector<std::pair<std::string, std::string>>& headers);

  static bool endedUnconfirmed(CURL* handle, int status,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               const CloseNotice& notice);

  // The options every hop sets: HTTPS only, no automatic redirects, verified peers, the
  // policy's rate floor, and `hop`'s callbacks (onHeader below, Hop::onBody, Hop::onProgress).
  // The method and any total deadline are the caller's.
  template <class Hop>
  static void configure(CURL* handle, const HttpClient& client, const HttpRequest& request,
                        CURLU* target, curl_slist* headers, curl_slist* resolve,
                        char* errorText, Hop& hop) {
    curl_easy_setopt(handle, CURLOPT_CURLU, target);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    const HttpClient::Policy& policy = client.policy_;
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, std::max(policy.minimumBytesPerSecond, 1L));
    curl_easy_setopt(
        handle, CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::max<std::int64_t>(policy.minimumRateWindow.count(), 1)));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader<Hop>);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Hop::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Hop::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
    if (client.testTrust_) {
      curl_easy_setopt(handle, CURLOPT_CAINFO, client.testTrust_->authorityFile.c_str());
      curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve);
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }
  }

  // One header line of a hop: a status line starts a new head, the empty line ends it (and
  // Hop::headEnded() says whether the transfer goes on).
  template <class Hop>
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = std::chrono::steady_clock::now();
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      hop.headers.clear();
      hop.status = HttpParse::statusLine(line).value_or(0);
      return length;
    }
    if (line.empty()) return hop.headEnded() ? length : 0;
    if (auto header = HttpParse::headerLine(line)) {
      hop.headers.emplace_back(std::string(header->first), std::string(header->second));
    }
    return length;
  }
};

}  // namespace ombrel
