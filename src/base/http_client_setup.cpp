/*
 * Holds the steps a transfer shares around libcurl: refusing a bad request, preparing addresses
 * and lists, and judging the answer's head and end. check() comes first, since it also starts
 * libcurl. A TLS callback and endedUnconfirmed() work together through one shared flag, which
 * watchCloseNotice() plants in the contexts of new connections. That flag is read after the
 * transfer, when the body's framing gives no other sign that it is whole.
 */
#include "base/http_client_setup.h"

#include <openssl/ssl.h>

#include <mutex>

#include "base/error.h"

namespace ombrel {

void HttpClientSetup::check(const HttpClient& client, const HttpRequest& request) {
  using Code = HttpError::Code;
  if (HttpClient::isOffline()) {
    throw HttpError(Code::notConnectedToInternet, "Downloads are switched off.");
  }
  if (!client.allows(request.url)) {
    throw HttpError(Code::notConnectedToInternet, "The address is not one the app may fetch.");
  }
  for (const auto& [name, value] : request.headers) {
    // A name and value are later joined into one text line, so a colon in the name would shift
    // where the value starts, and a line break in either would begin another header. A tab is
    // refused too.
    if (name.empty() || name.find(':') != std::string::npos || hasControlBytes(name) ||
        hasControlBytes(value)) {
      throw HttpError(Code::notConnectedToInternet, "A request header is malformed.");
    }
  }
  static std::once_flag once;
  // Requests may start on several threads at once; call_once makes the others wait until the first
  // has finished the start.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClientSetup::URL HttpClientSetup::parsed(const std::string& text) {
  URL url(curl_url());
  // With no flags libcurl guesses no scheme, so text without one gives null, as a failed
  // allocation does.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

std::optional<std::string> HttpClientSetup::part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  // The text belongs to libcurl's allocator, so it is copied before curl_free().
  std::string value(text);
  curl_free(text);
  return value;
}

bool HttpClientSetup::hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would count as below 0x20 without
    // the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool HttpClientSetup::isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void HttpClientSetup::append(List& list, const std::string& line) {
  // On failure libcurl leaves the old list as it was, and `list` still owns it.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) {
    throw HttpError(HttpError::Code::unknown, "The download could not be started.");
  }
  // Appending to a non-empty list returns the same head, so reset() without this release would
  // free the list just grown.
  static_cast<void>(list.release());
  list.reset(grown);
}

HttpClientSetup::List HttpClientSetup::resolveList(const HttpClient& client) {
  List resolve;
  if (client.testTrust_) {
    for (const std::string& entry : client.testTrust_->resolve) append(resolve, entry);
  }
  return resolve;
}

std::optional<std::string> HttpClientSetup::redirectTarget(const HttpClient& client,
                                                           const std::string& url,
                                                           const HttpResponse& response) {
  std::optional<std::string> location = response.header("Location");
  if (!location) return std::nullopt;
  URL resolved = parsed(url);
  // Setting a relative address on a handle that already holds one resolves it: from /x/y, "z"
  // gives /x/z.
  if (!resolved ||
      curl_url_set(resolved.get(), CURLUPART_URL, location->c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> target = part(resolved.get(), CURLUPART_URL);
  // A refused target looks like no redirect to redirected(), so the 3xx answer is then delivered
  // as the final one.
  if (!target || !client.allows(*target)) return std::nullopt;
  return target;
}

namespace {

using Notice = HttpClientSetup::CloseNotice;

// The slot of a TLS context that holds its connection's notice; freed with the context.
int noticeSlot() {
  static const int slot = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* held, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Notice*>(held); });
  return slot;
}

void onTlsInfo(const SSL* tls, int where, int value) {
  // The whole mask is compared because a written alert shares one of its bits. The low byte of
  // `value` is the alert's description and the byte above it the level, so 0x0100 is a close
  // notice at warning level.
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL_AD_CLOSE_NOTIFY) {
    return;
  }
  if (auto* notice = static_cast<Notice*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(tls), noticeSlot()))) {
    (*notice)->store(true);
  }
}

CURLcode onTlsContext(CURL*, void* context, void* user) {
  auto* tls = static_cast<SSL_CTX*>(context);
  delete static_cast<Notice*>(SSL_CTX_get_ex_data(tls, noticeSlot()));
  // The context owns a shared_ptr copy of its own, so the flag outlives the hop; a notice already
  // in the slot is deleted first.
  auto* held = new Notice(*static_cast<const Notice*>(user));
  if (SSL_CTX_set_ex_data(tls, noticeSlot(), held) != 1) {
    delete held;
    return CURLE_OUT_OF_MEMORY;
  }
  SSL_CTX_set_info_callback(tls, &onTlsInfo);
  return CURLE_OK;
}

}  // namespace

// libcurl keeps the address of `notice`, so the caller's pointer must stay in place while
// connections are made. Clear the flag before this call, as the fallback sets it.
void HttpClientSetup::watchCloseNotice(CURL* handle, const CloseNotice& notice) {
  // A libcurl on another TLS library can't be watched: its own reading of the end stands.
  if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &onTlsContext) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &notice) != CURLE_OK) {
    notice->store(true);
  }
}

bool HttpClientSetup::endedUnconfirmed(
    CURL* handle, int status, const std::vector<std::pair<std::string, std::string>>& headers,
    const CloseNotice& notice) {
  if (notice->load()) return false;
  // Answers that never carry a body.
  if (status < 200 || status == 204 || status == 304) return false;
  long version = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
  // HTTP/2 and later end every body with a frame of their own.
  if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) return false;
  const HttpResponse response{status, {}, headers};
  // With a length, or with chunks below, libcurl itself reports a body that was cut short.
  if (response.contentLength()) return false;
  if (std::optional<std::string> coding = response.header("Transfer-Encoding")) {
    std::string lowered = *coding;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    if (lowered.find("chunked") != std::string::npos) return false;
  }
  return true;
}

// The error is returned, not thrown, because headEnded() runs inside a libcurl callback and an
// exception must not unwind through C code. Status 0 is what onHeader() stores for an unreadable
// status line.
std::exception_ptr HttpClientSetup::brokenHead(
    int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  if (status < 100 || status > 599)
    return std::make_exception_ptr(
        HttpError(HttpError::Code::badServerResponse, "The server's answer has no valid status."));
  const HttpResponse response{status, {}, headers};
  // This must run before endedUnconfirmed(), which would take an unreadable length for a missing
  // one.
  if (response.header("Content-Length") && !response.contentLength())
    return std::make_exception_ptr(
        HttpError(HttpError::Code::badServerResponse, "The server's answer has a broken length."));
  return nullptr;
}

}  // namespace ombrel
