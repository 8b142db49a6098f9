// The live fetch of the redistributable installer: Microsoft's hosts only, over HTTPS.
#include <charconv>

#include "base/unicode.h"

#include "bottles/bottle_environment.h"
#include "bottles/windows_component_installer.h"

namespace ombrel {

namespace {

// Accepts the text only when all of it is one base-ten number that fits 64 bits. from_chars stops
// at the first foreign character, so the end check refuses "12x"; "*" and an empty text fail
// outright.
std::optional<std::int64_t> decimal(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>
WindowsComponentInstaller::parseContentRange(std::string_view header) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the last character so that the final piece is closed too.
  for (std::size_t i = 0; i <= header.size(); ++i) {
    if (i == header.size() || header[i] == ' ' || header[i] == '-' || header[i] == '/') {
      if (i > start) pieces.push_back(header.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() != 4 || pieces[0] != "bytes") return {std::nullopt, std::nullopt};
  return {decimal(pieces[1]), decimal(pieces[3])};
}

const HttpClient& WindowsComponentInstaller::session() {
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe.
  static const HttpClient client({.hosts = WindowsComponents::microsoftHosts()});
  return client;
}

void WindowsComponentInstaller::fetchFromMicrosoft(const HttpRequest& request, const Answer& answer,
                                                   std::stop_token stop) {
  fetchThrough(session(), request, answer, stop);
}

void WindowsComponentInstaller::fetchThrough(const HttpClient& client, const HttpRequest& request,
                                             const Answer& answer, std::stop_token stop) {
  using Code = HttpError::Code;
  if (HttpClient::isOffline()) throw HttpError(Code::notConnectedToInternet, "Offline.");
  if (!client.allows(request.url)) {
    throw HttpError(Code::notConnectedToInternet, "Not a Microsoft download address.");
  }
  client.get(
      request,
      [&](const HttpResponse& head) -> Body {
        // The address is checked again on the answer, since a redirect can lead away from the one
        // checked before the request.
        if (!client.allows(head.url)) {
          throw HttpError(Code::badServerResponse, "The answer came from elsewhere.");
        }
        Response response;
        response.status = head.status;
        response.validator = head.header("ETag");
        if (!response.validator) response.validator = head.header("Last-Modified");
        // A validator with control characters is dropped, and the transfer goes on without one.
        if (response.validator && Unicode::hasControlCharacters(*response.validator)) {
          response.validator.reset();
        }
        std::optional<std::string> range = head.header("Content-Range");
        // A partial answer's Content-Length counts only the part sent, so the total is taken from
        // Content-Range.
        if (head.status == 206 && range) {
          std::tie(response.rangeStart, response.total) = parseContentRange(*range);
        } else {
          std::optional<std::int64_t> length = head.contentLength();
          if (length && *length >= 1) response.total = length;
        }
        return answer(response);
      },
      stop);
}

}  // namespace ombrel
