/*
 * Splits a "mailto:" address into recipient, subject and body, and writes them out as plain text.
 * The address is cut at "?", "&" and "=" first and each piece decoded afterwards, so an escaped
 * separator stays text: "subject=a%26b" gives the subject "a&b".
 */
#include "model/mail_draft.h"

#include <cctype>

namespace ombrel {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded (a broken one kept as it is), "\r\n" made "\n".
std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes 4 * 16 + 1 = 65, the letter "A", while
    // "%4" at the end is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // A second pass, because either half of a line end may have come from an escape, as in "%0D%0A".
  // A "\r" without "\n" after it is kept.
  std::string lines;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    lines += out[i];
  }
  return lines;
}

// Ignores the case of the address; the cast keeps std::tolower defined for bytes above 127.
bool startsWithScheme(std::string_view url) {
  constexpr std::string_view scheme = "mailto:";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

}  // namespace

std::optional<MailDraft> MailDraft::of(std::string_view url) {
  if (!startsWithScheme(url)) return std::nullopt;
  url.remove_prefix(7);
  MailDraft draft;
  const std::size_t query = url.find('?');
  // Without a "?" the count is npos, and substr takes everything that is left.
  draft.address = decoded(url.substr(0, query));
  if (query == std::string_view::npos) return draft;
  std::string_view rest = url.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('&');
    const std::string_view field = rest.substr(0, end);
    const std::size_t equals = field.find('=');
    const std::string_view key = field.substr(0, equals);
    const std::string value =
        equals == std::string_view::npos ? std::string() : decoded(field.substr(equals + 1));
    // Keys are compared as written, undecoded and with their case. Other fields are ignored, and a
    // repeated key replaces the earlier value.
    if (key == "subject") draft.subject = value;
    if (key == "body") draft.body = value;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return draft;
}

std::string MailDraft::text() const {
  return "To: " + address + "\nSubject: " + subject + "\n\n" + body;
}

}  // namespace ombrel
