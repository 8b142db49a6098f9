/*
 * Turns a game record into the arguments that make a store's client start that game. Each store
 * has a request function with the same signature, which StoreDescription keeps as its request
 * member. Epic, EA and Amazon get a single URI with the ids percent-encoded, while GOG gets two
 * command-line switches. A request to install gives none for all four.
 */
#include "core/store_requests.h"

#include "base/uri_component.h"
#include "core/store_description.h"

namespace ombrel {

// The size test refuses a digit of another script, which takes several bytes in UTF-8.
bool isASCIIDigit(std::string_view character) {
  return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

bool isASCIIDigits(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isASCIIDigit(text.substr(i, 1))) return false;
  }
  return true;
}

// The long form needs both namespace and item, neither of them empty. "ns", "it" and "App" give
// "ns%3Ait%3AApp"; otherwise the id stands alone. The colons are written already encoded.
std::string EpicStore::launchURI(const StoreApp& app) {
  std::string target = uriComponent(app.id);
  if (app.namespace_ && !app.namespace_->empty() && app.item && !app.item->empty()) {
    target = uriComponent(*app.namespace_) + "%3A" + uriComponent(*app.item) + "%3A" + target;
  }
  return "com.epicgames.launcher://apps/" + target + "?action=launch&silent=true";
}

std::optional<std::vector<std::string>> EpicStore::request(const StoreApp& app, bool install) {
  if (install) return std::nullopt;
  return std::vector<std::string>{launchURI(app)};
}

std::optional<std::vector<std::string>> GOGStore::launchArguments(const StoreApp& app) {
  // The id goes into the switch unencoded, so anything but digits is refused: "42" gives
  // "/gameId=42", "4a" gives none.
  if (!isASCIIDigits(app.id)) return std::nullopt;
  return std::vector<std::string>{"/command=runGame", "/gameId=" + app.id};
}

std::optional<std::vector<std::string>> GOGStore::request(const StoreApp& app, bool install) {
  if (install) return std::nullopt;
  return launchArguments(app);
}

std::string EAStore::launchURI(const StoreApp& app) {
  std::vector<std::string> ids;
  if (app.item) {
    std::size_t start = 0;
    // Splits at commas and skips empty pieces: "12,,34" gives "12" and "34". The test is <= so
    // that an empty item still ends normally, with no ids, and falls back to the record's own id.
    while (start <= app.item->size()) {
      std::size_t end = app.item->find(',', start);
      if (end == std::string::npos) end = app.item->size();
      if (end > start) ids.push_back(app.item->substr(start, end - start));
      start = end + 1;
    }
  }
  if (ids.empty()) ids.push_back(app.id);
  std::string joined;
  for (const std::string& id : ids) {
    if (!joined.empty()) joined += ",";
    // Each id is encoded by itself, so the commas between them stay plain separators.
    joined += uriComponent(id);
  }
  return "origin2://game/launch?offerIds=" + joined;
}

std::optional<std::vector<std::string>> EAStore::request(const StoreApp& app, bool install) {
  if (install) return std::nullopt;
  return std::vector<std::string>{launchURI(app)};
}

std::string AmazonStore::launchURI(const StoreApp& app) {
  return "amazon-games://play/" + uriComponent(app.id);
}

std::optional<std::vector<std::string>> AmazonStore::request(const StoreApp& app, bool install) {
  if (install) return std::nullopt;
  return std::vector<std::string>{launchURI(app)};
}

}  // namespace ombrel
