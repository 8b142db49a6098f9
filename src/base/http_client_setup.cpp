#include "base/http_client_setup.h"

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
    if (name.empty() || name.find(':') != std::string::npos || hasControlBytes(name) ||
        hasControlBytes(value)) {
      throw HttpError(Code::notConnectedToInternet, "A request header is malformed.");
    }
  }
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClientSetup::URL HttpClientSetup::parsed(const std::string& text) {
  URL url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

std::optional<std::string> HttpClientSetup::part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

bool HttpClientSetup::hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool HttpClientSetup::isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void HttpClientSetup::append(List& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) {
    throw HttpError(HttpError::Code::unknown, "The download could not be started.");
  }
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
  if (!resolved ||
      curl_url_set(resolved.get(), CURLUPART_URL, location->c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> target = part(resolved.get(), CURLUPART_URL);
  if (!target || !client.allows(*target)) return std::nullopt;
  return target;
}

}  // namespace ombrel
