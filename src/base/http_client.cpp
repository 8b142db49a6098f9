/*
 * Carries out one HTTPS exchange as a loop of single libcurl transfers, one for each redirect hop
 * or repeated request. send() builds a fresh Hop for each round; the callbacks work on it during
 * curl_easy_perform and report back through its members, since exceptions must not cross libcurl's
 * C frames. After the transfer send() reads those members in a fixed order and goes round again,
 * throws or returns. The HttpParse readers answer unreadable text with nullopt instead of
 * throwing.
 */
#include "base/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>

#include "base/error.h"
#include "base/http_client_setup.h"

namespace ombrel {

namespace {

using Clock = std::chrono::steady_clock;

using Setup = HttpClientSetup;

// Folds A to Z only ('A' is 65, plus 32 is 'a', 97), so the process locale has no say.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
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
  // Owner, request, answerer and token are held by reference, so they must outlive the Hop; send()
  // keeps them alive for its whole loop.
  Hop(const HttpClient& owner, const HttpRequest& sent, const HttpClient::Answer& answerer,
      const std::stop_token& token, std::string address, int redirects,
      std::optional<std::string> entityTag, bool askedAgain)
      : client(owner),
        request(sent),
        answer(answerer),
        stop(token),
        timeout(sent.timeout),
        url(std::move(address)),
        redirectsLeft(redirects),
        resumedTag(std::move(entityTag)),
        restarted(askedAgain) {}

  const HttpClient& client;
  const HttpRequest& request;
  const HttpClient::Answer& answer;
  const std::stop_token& stop;
  std::chrono::milliseconds timeout;
  std::string url;
  int redirectsLeft;
  // The entity tag a resumed request named in If-Range.
  std::optional<std::string> resumedTag;
  // This hop asks for the whole file after a 206 of another version.
  bool restarted;

  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> next;
  // A 206 of another version of the file arrived: ask again for all of it.
  bool restartWhole = false;
  std::size_t received = 0;
  bool delivered = false;
  HttpClient::Body body;
  std::vector<std::uint8_t> buffer;
  std::exception_ptr failure;
  bool cancelled = false;
  bool stalled = false;
  // Starts at construction, so time spent connecting counts towards the timeout.
  Clock::time_point lastActivity = Clock::now();

  // At least 1: with a size of 0, the copy loop in onBody would take 0 bytes each round and never
  // end.
  std::size_t chunkBytes() const { return std::max<std::size_t>(client.policy().chunkBytes, 1); }

  static HttpError tooLarge() {
    return HttpError(HttpError::Code::dataLengthExceedsMaximum, "The answer is too large.");
  }

  // End of one header block: follow, or hand the answer over. False aborts the transfer.
  bool headEnded() {
    // No valid status, or a length that can't be read: a broken answer, not status 0 or an
    // answer of unknown length.
    if (std::exception_ptr broken = Setup::brokenHead(status, headers)) {
      failure = std::move(broken);
      return false;
    }
    // A 1xx head is interim: the transfer goes on, and answer waits for a later head.
    if (status < 200) return true;
    HttpResponse response{status, url, headers};
    // The client asked again for the whole file: a part now can't be joined to anything.
    if (status == 206 && restarted) {
      // Failing here instead of asking once more also keeps send() from looping for ever on such a
      // server.
      failure = std::make_exception_ptr(HttpError(
          HttpError::Code::badServerResponse, "The server sent part of a file asked for whole."));
      return false;
    }
    if (status == 206 && resumedTag) {
      std::optional<std::string> tag = response.header("ETag");
      // A changed tag means the file is no longer the one the caller holds a part of, and joining
      // the two would mix versions. False stops the transfer before its body; send() sees
      // restartWhole and asks again.
      if (tag && *tag != *resumedTag) {
        restartWhole = true;
        return false;
      }
    }
    if (request.maxBodyBytes) {
      std::optional<std::int64_t> length = response.contentLength();
      // With a cap of 1000 a length of 1000 passes and 1001 fails. contentLength() gives no
      // negative number, so the cast keeps the value.
      if (length && static_cast<std::uint64_t>(*length) > *request.maxBodyBytes) {
        failure = std::make_exception_ptr(tooLarge());
        return false;
      }
    }
    if (request.method == HttpRequest::Method::get && Setup::redirected(*this, response)) {
      return false;
    }
    delivered = true;
    try {
      // The caller's code runs inside libcurl's call here, so whatever it throws is caught and
      // stored; send() rethrows it once curl_easy_perform has returned.
      body = answer(response);
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
    return true;
  }

  // Passes the buffered bytes on and empties the buffer, keeping its capacity for the next chunk.
  // True also when there is nothing to pass or nowhere to pass it; false only when body threw,
  // with the exception in failure.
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

  // libcurl's write callback: returning a count other than the one given aborts the transfer.
  // Hence 0 for a refusal, and 1 when the given count is itself 0, because 0 would then mean
  // success.
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = Clock::now();
    if (!hop.delivered || hop.failure) return length == 0 ? 1 : 0;
    hop.received += length;
    // Tested before buffering, so no byte of the block that crosses the cap is handed on; full
    // chunks from earlier blocks may already have been.
    if (hop.request.maxBodyBytes && hop.received > *hop.request.maxBodyBytes) {
      hop.failure = std::make_exception_ptr(tooLarge());
      return length == 0 ? 1 : 0;
    }
    // An answer that wants no body gets none.
    if (!hop.body) return length;
    if (hop.stop.stop_requested()) {
      hop.cancelled = true;
      return length == 0 ? 1 : 0;
    }
    const std::size_t chunk = hop.chunkBytes();
    std::size_t offset = 0;
    while (offset < length) {
      // The buffer holds fewer than chunk bytes whenever a round starts, so take is at least 1.
      // With chunk 4 and 3 bytes waiting, a block of 6 is split into 1, 4 and 1: two full chunks
      // go out and 1 byte waits for the next block or send()'s last flush.
      const std::size_t take = std::min(chunk - hop.buffer.size(), length - offset);
      hop.buffer.insert(hop.buffer.end(), data + offset, data + offset + take);
      offset += take;
      if (hop.buffer.size() == chunk && !hop.flush()) return length == 0 ? 1 : 0;
    }
    return length;
  }

  // libcurl's progress callback, called also while no bytes move, which is how a stop request or a
  // silent server gets noticed; a result of 1 aborts the transfer.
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

// Eighteen digits at most: such a number is below the signed 64-bit limit, which has 19, so
// from_chars can't overflow and its result needs no check. Signs and blanks give nullopt; leading
// zeros pass.
std::optional<std::int64_t> plainDecimal(std::string_view text) {
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool isTokenCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F && c != ':' && c != '(' && c != ')' && c != ',' && c != '/' &&
         c != ';' && c != '<' && c != '=' && c != '>' && c != '?' && c != '@' && c != '[' &&
         c != '\\' && c != ']' && c != '{' && c != '}' && c != '"';
}

// The entity tag a resumed GET names in If-Range: only a tag (strong or weak form) names a
// version a 206 can be held to.
std::optional<std::string> resumedEntityTag(const HttpRequest& request) {
  std::optional<std::string> tag;
  if (request.method != HttpRequest::Method::get) return tag;
  for (const auto& [name, value] : request.headers) {
    // A date in If-Range passes neither test and yields no tag, so headEnded() then compares
    // nothing.
    if (equalIgnoringASCIICase(name, "If-Range") &&
        (value.starts_with('"') || value.starts_with("W/\""))) {
      tag = value;
    }
  }
  return tag;
}

// Header lines as libcurl takes them: "Name;" sends a header with an empty value, and "Name:"
// removes one libcurl would add.
std::vector<std::string> headerLines(const HttpRequest& request) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : request.headers) {
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  if (request.method != HttpRequest::Method::get) {
    // libcurl would otherwise hold a large body back for a 100 Continue.
    lines.emplace_back("Expect:");
    // Never libcurl's form-encoding default for a body the caller didn't label.
    if (std::none_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
          return equalIgnoringASCIICase(header.first, "Content-Type");
        })) {
      lines.emplace_back("Content-Type: application/octet-stream");
    }
  }
  return lines;
}

// The name of one of headerLines()'s lines.
std::string_view headerName(std::string_view line) {
  // Takes both forms: "Range: bytes=500-" gives "Range" and "Accept;" gives "Accept"; a line with
  // neither sign comes back whole.
  return line.substr(0, line.find_first_of(":;"));
}

// The body stays the request's own, so it outlives the transfer.
void setMethod(CURL* handle, const HttpRequest& request) {
  if (request.method == HttpRequest::Method::get) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    return;
  }
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // The size is stated because a body may hold zero bytes, where libcurl would otherwise end it
  // like a C string.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(request.body.size()));
  // libcurl keeps this pointer without copying the bytes. An empty body gets "" since data() of an
  // empty vector may be null, and a null here makes libcurl ask a read callback for the body.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                   request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
  if (request.method == HttpRequest::Method::put) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
  }
}

}  // namespace

namespace HttpParse {

std::optional<int> statusLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  const std::size_t space = line.find(' ');
  // In "HTTP/1.1 206 Partial Content" the space is at 8, the code at 9 to 11, and the character at
  // 12 must be a space; "HTTP/2 200" may simply end after its code.
  if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
  const std::string_view code = line.substr(space + 1, 3);
  if (line.size() > space + 4 && line[space + 4] != ' ') return std::nullopt;
  std::optional<std::int64_t> value = plainDecimal(code);
  if (!value || code.size() != 3 || *value < 100 || *value > 599) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<std::pair<std::string_view, std::string_view>> headerLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view name = line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), isTokenCharacter)) return std::nullopt;
  return std::pair{name, trimmed(line.substr(colon + 1))};
}

std::optional<ContentRange> contentRange(std::string_view value) {
  value = trimmed(value);
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  // Refusing a slash before the dash also keeps the unsigned slash - dash - 1 below from wrapping
  // round.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  std::optional<std::int64_t> first = plainDecimal(value.substr(0, dash));
  // For "100-199/1000" dash is 3 and slash is 7: first is 100, last takes 3 characters from 4 on,
  // 199, and the total is 1000.
  std::optional<std::int64_t> last = plainDecimal(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *first > *last) return std::nullopt;
  const std::string_view totalText = value.substr(slash + 1);
  ContentRange range{*first, *last, std::nullopt};
  if (totalText != "*") {
    range.total = plainDecimal(totalText);
    // Positions count from 0, so a file of 1000 bytes ends at 999 and a last of 1000 is refused.
    if (!range.total || *last >= *range.total) return std::nullopt;
  }
  return range;
}

}  // namespace HttpParse

std::optional<URLParts> urlParts(std::string_view url) {
  Setup::URL handle = Setup::parsed(std::string(url));
  if (!handle) return std::nullopt;
  std::optional<std::string> scheme = Setup::part(handle.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = Setup::part(handle.get(), CURLUPART_HOST);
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
  // from_chars accepts a minus sign, hence the test for negatives. "12 kB" stops early at the
  // blank and a number too large for 64 bits sets error, so both give nullopt.
  if (error != std::errc() || end != text->data() + text->size() || length < 0) {
    return std::nullopt;
  }
  return length;
}

std::optional<HttpParse::ContentRange> HttpResponse::contentRange() const {
  std::optional<std::string> text = header("Content-Range");
  if (!text) return std::nullopt;
  return HttpParse::contentRange(*text);
}

std::map<std::string, std::string> HttpResponse::headerMap() const {
  std::map<std::string, std::string> map;
  for (const auto& [name, value] : headers) {
    std::string lowered = name;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    // try_emplace leaves an existing entry untouched and reports it, so the later value is
    // appended: "Vary: a" and "vary: b" give "a, b" under "vary".
    auto [entry, added] = map.try_emplace(std::move(lowered), value);
    if (!added) entry->second += ", " + value;
  }
  return map;
}

HttpClient::HttpClient(Policy policy) : policy_(std::move(policy)) {}

bool HttpClient::allows(std::string_view url) const {
  if (!url.starts_with("https://")) return false;
  std::optional<URLParts> parts = urlParts(url);
  // Whole names are compared: with "example.org" on the list, "cdn.example.org" is refused.
  return parts && parts->scheme == "https" && policy_.hosts.contains(parts->host);
}

bool HttpClient::isOffline() {
  const char* value = std::getenv("OMBREL_OFFLINE");
  return value != nullptr && std::string_view(value) == "1";
}

void HttpClient::send(const HttpRequest& request, const Answer& answer,
                      std::stop_token stop) const {
  using Code = HttpError::Code;
  Setup::check(*this, request);

  std::optional<std::string> resumedTag = resumedEntityTag(request);
  std::vector<std::string> lines = headerLines(request);

  // Fixed once, outside the loop, so all hops draw on the same time: of a 10 second limit, a first
  // hop of 3 seconds leaves 7 for the next.
  const auto deadline =
      request.totalLimit ? std::optional(Clock::now() + *request.totalLimit) : std::nullopt;
  std::string url = request.url;
  int redirectsLeft = policy_.maxRedirects;
  bool restarted = false;
  const Setup::CloseNotice notice = std::make_shared<std::atomic<bool>>(false);
  for (;;) {
    if (stop.stop_requested()) throw CancellationError();
    long remainingMilliseconds = 0;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      // libcurl reads a timeout of 0 as no limit, so a remainder that rounds down to 0, such as
      // 0.4 ms, has to end the exchange here.
      if (left.count() <= 0) throw HttpError(Code::timedOut, "The server took too long.");
      remainingMilliseconds = static_cast<long>(left.count());
    }
    Setup::URL target = Setup::parsed(url);
    Setup::Easy easy(curl_easy_init());
    if (!target || !easy) throw HttpError(Code::unknown, "The download could not be started.");

    // libcurl stores pointers to these lists, not copies, so they have to live until the transfer
    // has ended.
    Setup::List headers;
    for (const std::string& line : lines) Setup::append(headers, line);
    Setup::List resolve = Setup::resolveList(*this);

    Hop hop(*this, request, answer, stop, url, redirectsLeft, resumedTag, restarted);
    hop.buffer.reserve(hop.chunkBytes());
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    Setup::configure(handle, *this, request, target.get(), headers.get(), resolve.get(), errorText,
                     hop);
    setMethod(handle, request);
    // One notice serves all rounds, so what an earlier transfer left in it is cleared before the
    // next begins.
    notice->store(false);
    Setup::watchCloseNotice(handle, notice);
    if (deadline) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, remainingMilliseconds);

    const CURLcode result = curl_easy_perform(handle);

    // The order of these tests matters. A callback that stops the transfer makes curl_easy_perform
    // fail as well, so the Hop's own reasons are read before result; otherwise a redirect or a
    // restart would be reported as a broken transfer.
    if (hop.failure) std::rethrow_exception(hop.failure);
    // A transfer that fails while a stop is requested counts as cancelled; one that has already
    // finished well still succeeds.
    if (hop.cancelled || (result != CURLE_OK && stop.stop_requested())) throw CancellationError();
    if (hop.next) {
      url = *hop.next;
      --redirectsLeft;
      continue;
    }
    if (hop.restartWhole) {
      // Both lines go together: a Range left behind would bring another part, and If-Range has no
      // meaning without it. url stays as it is, so redirects already followed aren't repeated.
      std::erase_if(lines, [](const std::string& line) {
        return equalIgnoringASCIICase(headerName(line), "Range") ||
               equalIgnoringASCIICase(headerName(line), "If-Range");
      });
      resumedTag.reset();
      restarted = true;
      continue;
    }
    const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    if (hop.stalled || result != CURLE_OK) {
      // What arrived before the break is good: hand it over so a resumed download keeps it.
      if (hop.delivered && !hop.flush()) std::rethrow_exception(hop.failure);
      if (hop.stalled) throw HttpError(Code::timedOut, "The server stopped sending.");
      throw HttpError::transfer(codeFor(result), detail);
    }
    if (!hop.delivered) throw HttpError(Code::badServerResponse, "The server sent no answer.");
    if (!hop.flush()) std::rethrow_exception(hop.failure);
    // Comes after the flush, so the caller has the last partial chunk even when this throws.
    if (Setup::endedUnconfirmed(handle, hop.status, hop.headers, notice)) {
      throw HttpError(Code::networkConnectionLost,
                      "The connection ended before the whole answer arrived.");
    }
    return;
  }
}

HttpError HttpError::transfer(Code code, std::string detail) {
  // The player reads these; the library's own text ("Could not resolve host: …") is detail.
  const char* message = [code] {
    // Codes without a sentence of their own, such as tooManyRedirects, take the default.
    switch (code) {
      case Code::cannotFindHost:
        return "Couldn’t find the server. Check your internet connection.";
      case Code::cannotConnectToHost:
        return "Couldn’t connect to the server. Check your internet connection.";
      case Code::notConnectedToInternet:
        return "This computer isn’t connected to the internet.";
      case Code::timedOut:
        return "The server took too long to answer. Check your internet connection.";
      case Code::networkConnectionLost:
        return "The connection to the server was lost. Check your internet connection.";
      case Code::secureConnectionFailed:
        return "Couldn’t make a secure connection to the server.";
      case Code::serverCertificateUntrusted:
        return "The server’s certificate isn’t trusted.";
      case Code::badServerResponse:
        return "The server’s answer couldn’t be read.";
      default:
        return "The download failed.";
    }
  }();
  return HttpError(code, message, std::move(detail));
}

// Takes an int so that http_client.h needs no libcurl header.
HttpError::Code httpErrorCode(int curlCode) { return codeFor(static_cast<CURLcode>(curlCode)); }

}  // namespace ombrel
