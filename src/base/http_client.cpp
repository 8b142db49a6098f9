#include "base/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "base/error.h"

namespace ombrel {

namespace {

using Clock = std::chrono::steady_clock;

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

URL parsed(const std::string& text) {
  URL url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

bool hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpError::Code codeFor(CURLcode code) {
  using Code = HttpError::Code;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Code::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Code::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return Code::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return Code::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
      return Code::secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return Code::serverCertificateUntrusted;
    case CURLE_WEIRD_SERVER_REPLY:
      return Code::badServerResponse;
    default:
      return Code::unknown;
  }
}

// What one hop of an exchange collects; the callbacks below run inside curl_easy_perform.
struct Hop {
  Hop(const HttpClient& owner, const HttpClient::Answer& answerer, const std::stop_token& token,
      std::chrono::milliseconds limit, std::string address, int redirects)
      : client(owner),
        answer(answerer),
        stop(token),
        timeout(limit),
        url(std::move(address)),
        redirectsLeft(redirects) {}

  const HttpClient& client;
  const HttpClient::Answer& answer;
  const std::stop_token& stop;
  std::chrono::milliseconds timeout;
  std::string url;
  int redirectsLeft;

  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> next;
  bool delivered = false;
  HttpClient::Body body;
  std::vector<std::uint8_t> buffer;
  std::exception_ptr failure;
  bool cancelled = false;
  bool stalled = false;
  Clock::time_point lastActivity = Clock::now();

  std::size_t chunkBytes() const { return std::max<std::size_t>(client.policy().chunkBytes, 1); }

  // End of one header block: follow, or hand the answer over. False aborts the transfer.
  bool headEnded() {
    if (status >= 100 && status < 200) return true;
    HttpResponse response{status, url, headers};
    if (isRedirect(status)) {
      if (std::optional<std::string> location = response.header("Location")) {
        URL resolved = parsed(url);
        if (resolved &&
            curl_url_set(resolved.get(), CURLUPART_URL, location->c_str(), 0) == CURLUE_OK) {
          std::optional<std::string> target = part(resolved.get(), CURLUPART_URL);
          if (target && client.allows(*target)) {
            if (redirectsLeft <= 0) {
              failure = std::make_exception_ptr(
                  HttpError(HttpError::Code::tooManyRedirects, "Too many redirects."));
              return false;
            }
            next = *target;
            return false;
          }
        }
      }
    }
    delivered = true;
    try {
      body = answer(response);
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
    return true;
  }

  bool flush() {
    if (buffer.empty() || !body) return true;
    try {
      body(std::span<const std::uint8_t>(buffer));
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
    buffer.clear();
    return true;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = Clock::now();
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      hop.headers.clear();
      hop.status = 0;
      const std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        std::string_view code = line.substr(space + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), hop.status);
      }
      return length;
    }
    if (line.empty()) return hop.headEnded() ? length : 0;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      hop.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                               std::string(trimmed(line.substr(colon + 1))));
    }
    return length;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = Clock::now();
    if (!hop.delivered || hop.failure) return length == 0 ? 1 : 0;
    // An answer that wants no body gets none.
    if (!hop.body) return length;
    if (hop.stop.stop_requested()) {
      hop.cancelled = true;
      return length == 0 ? 1 : 0;
    }
    const std::size_t chunk = hop.chunkBytes();
    std::size_t offset = 0;
    while (offset < length) {
      const std::size_t take = std::min(chunk - hop.buffer.size(), length - offset);
      hop.buffer.insert(hop.buffer.end(), data + offset, data + offset + take);
      offset += take;
      if (hop.buffer.size() == chunk && !hop.flush()) return length == 0 ? 1 : 0;
    }
    return length;
  }

  static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Hop*>(context);
    if (hop.stop.stop_requested()) {
      hop.cancelled = true;
      return 1;
    }
    if (Clock::now() - hop.lastActivity > hop.timeout) {
      hop.stalled = true;
      return 1;
    }
    return 0;
  }
};

}  // namespace

std::optional<URLParts> urlParts(std::string_view url) {
  URL handle = parsed(std::string(url));
  if (!handle) return std::nullopt;
  std::optional<std::string> scheme = part(handle.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = part(handle.get(), CURLUPART_HOST);
  if (!scheme) return std::nullopt;
  return URLParts{*scheme, host.value_or("")};
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalIgnoringASCIICase(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::int64_t> HttpResponse::contentLength() const {
  std::optional<std::string> text = header("Content-Length");
  if (!text || text->empty()) return std::nullopt;
  std::int64_t length = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (error != std::errc() || end != text->data() + text->size() || length < 0) {
    return std::nullopt;
  }
  return length;
}

HttpClient::HttpClient(Policy policy) : policy_(std::move(policy)) {}

bool HttpClient::allows(std::string_view url) const {
  if (!url.starts_with("https://")) return false;
  std::optional<URLParts> parts = urlParts(url);
  return parts && parts->scheme == "https" && policy_.hosts.contains(parts->host);
}

bool HttpClient::isOffline() {
  const char* value = std::getenv("OMBREL_OFFLINE");
  return value != nullptr && std::string_view(value) == "1";
}

void HttpClient::get(const HttpRequest& request, const Answer& answer, std::stop_token stop) const {
  using Code = HttpError::Code;
  if (isOffline()) throw HttpError(Code::notConnectedToInternet, "Downloads are switched off.");
  if (!allows(request.url)) {
    throw HttpError(Code::notConnectedToInternet, "The address is not one the app may fetch.");
  }
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || name.find(':') != std::string::npos || hasControlBytes(name) ||
        hasControlBytes(value)) {
      throw HttpError(Code::notConnectedToInternet, "A request header is malformed.");
    }
  }
  initialiseOnce();

  std::string url = request.url;
  int redirectsLeft = policy_.maxRedirects;
  for (;;) {
    if (stop.stop_requested()) throw CancellationError();
    URL target = parsed(url);
    Easy easy(curl_easy_init());
    if (!target || !easy) throw HttpError(Code::unknown, "The download could not be started.");

    List headers;
    for (const auto& [name, value] : request.headers) {
      std::string line = name + ": " + value;
      curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
      if (grown == nullptr) throw HttpError(Code::unknown, "The download could not be started.");
      static_cast<void>(headers.release());
      headers.reset(grown);
    }
    List resolve;
    if (testTrust_) {
      for (const std::string& entry : testTrust_->resolve) {
        curl_slist* grown = curl_slist_append(resolve.get(), entry.c_str());
        if (grown == nullptr) throw HttpError(Code::unknown, "The download could not be started.");
        static_cast<void>(resolve.release());
        resolve.reset(grown);
      }
    }

    Hop hop(*this, answer, stop, request.timeout, url, redirectsLeft);
    hop.buffer.reserve(hop.chunkBytes());
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, target.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Hop::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Hop::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Hop::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
    if (testTrust_) {
      curl_easy_setopt(handle, CURLOPT_CAINFO, testTrust_->authorityFile.c_str());
      curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }

    const CURLcode result = curl_easy_perform(handle);

    if (hop.failure) std::rethrow_exception(hop.failure);
    if (hop.cancelled || (result != CURLE_OK && stop.stop_requested())) throw CancellationError();
    if (hop.next) {
      url = *hop.next;
      --redirectsLeft;
      continue;
    }
    const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    if (hop.stalled || result != CURLE_OK) {
      // What arrived before the break is good: hand it over so a resumed download keeps it.
      if (hop.delivered && !hop.flush()) std::rethrow_exception(hop.failure);
      if (hop.stalled) throw HttpError(Code::timedOut, "The server stopped sending.");
      throw HttpError(codeFor(result), detail);
    }
    if (!hop.delivered) throw HttpError(Code::badServerResponse, "The server sent no answer.");
    if (!hop.flush()) std::rethrow_exception(hop.failure);
    return;
  }
}

}  // namespace ombrel
