/*
 * Asks the Steam store's item service for the picture addresses of an app, and for which of
 * several apps have type 0, and keeps the answers as JSON files. assets and gameIDs take the same
 * path: a cache file young enough is returned, else a request goes out through fetch, the reply is
 * parsed, stamped with the time and written back. An empty optional means that no usable answer
 * came, while an empty list is an answer and is cached like one. The web client and the options,
 * with their clock, origin and cache folder, are shared by both lookups.
 */
#include "art/steam_store_assets.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/app_removing.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/uri_component.h"
#include "base/whole_file.h"
#include "core/paths.h"

namespace ombrel {

namespace {

// Reads a JSON number as a signed 64-bit integer, dropping a fraction: 440.0 and 440.9 both give
// 440. Strings, null and other kinds give none.
std::optional<std::int64_t> integerOf(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // Values above INT64_MAX would turn negative in the conversion below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Casting a double outside the integer's range is undefined behaviour, so the bound lies a
    // little below 2^63, about 9.22e18.
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

// An address on the asset host with nothing in the path that could move it to another host.
bool validAssetURL(std::string_view path) {
  for (unsigned char c : path)
    if (c <= 0x20 || c == 0x7f || c == '\\' || c == '@' || c == '#') return false;
  // The caller puts its own slash before the path. Two dots in a row are refused anywhere, even
  // inside a name such as a..b.
  return !path.starts_with("/") && path.find("..") == std::string_view::npos;
}

}  // namespace

SteamStoreAssets::SteamStoreAssets(HttpClient client, Options options)
    : options_(std::move(options)) {
  // Reads options_, since the parameter has been moved from by now. The web client gets no cache
  // folder: the files written by this class are the cache.
  web_ = std::make_shared<SteamStoreWebClient>(
      std::move(client), options_.origin,
      SteamStoreWebClient::Options{.cacheFolder = std::nullopt,
                                   .minimumInterval = options_.minimumInterval,
                                   .offline = options_.offline,
                                   .now = options_.now,
                                   .clock = options_.clock});
}

// The given client keeps its own settings; of these options, the interval is not passed on to it.
SteamStoreAssets::SteamStoreAssets(std::shared_ptr<SteamStoreWebClient> web, Options options)
    : web_(std::move(web)), options_(std::move(options)) {}

std::shared_ptr<SteamStoreAssets> SteamStoreAssets::shared() {
  // Built once, on the first call, so the offline setting is read at that moment and kept.
  static const std::shared_ptr<SteamStoreAssets> assets = std::make_shared<SteamStoreAssets>(
      SteamStoreWebClient::shared(),
      Options{.cacheFolder = Paths::metadata(), .offline = HttpClient::isOffline()});
  return assets;
}

std::string SteamStoreAssets::cacheName(std::int64_t appID) {
  return "steam-" + std::to_string(appID) + "-assets.json";
}

std::string SteamStoreAssets::stamp(const Date& date) { return SteamStoreWebClient::stamp(date); }

std::optional<Date> SteamStoreAssets::readStamp(std::string_view text) {
  return SteamStoreWebClient::readStamp(text);
}

std::optional<SteamStoreAssets::Assets> SteamStoreAssets::parseAssets(std::string_view body,
                                                                      std::int64_t appID, Date now) {
  // Parsing without exceptions gives a discarded value for broken text, which is not an object and
  // so ends here.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto response = reply.find("response");
  if (response == reply.end() || !response->is_object()) return std::nullopt;
  Assets record{.appID = appID, .urls = {}, .fetchedAt = now};
  const auto items = response->find("store_items");
  // From here on a reply that lacks something gives a record without addresses, not a failure. The
  // caller caches it, so an app without assets is not asked for again until the record is too old.
  if (items == response->end() || !items->is_array()) return record;
  const nlohmann::json* item = nullptr;
  for (const auto& element : *items) {
    if (!element.is_object()) continue;
    std::optional<std::int64_t> id;
    if (const auto found = element.find("id"); found != element.end()) id = integerOf(*found);
    // The appid field counts only when id is absent or not a number; parseGameIDs prefers them the
    // other way round.
    if (!id)
      if (const auto found = element.find("appid"); found != element.end()) id = integerOf(*found);
    if (id && *id == appID) {
      item = &element;
      break;
    }
  }
  if (!item) return record;
  const auto assets = item->find("assets");
  if (assets == item->end() || !assets->is_object()) return record;
  const auto format = assets->find("asset_url_format");
  if (format == assets->end() || !format->is_string()) return record;
  const std::string pattern = format->get<std::string>();
  constexpr std::string_view slot = "${FILENAME}";
  if (pattern.find(slot) == std::string::npos) return record;
  for (const auto& [name, value] : assets->items()) {
    if (name == "asset_url_format" || !value.is_string()) continue;
    const std::string file = value.get<std::string>();
    if (file.empty()) continue;
    // The address's length is known before it is built, so a long name in many slots is
    // dropped without making it.
    std::size_t slots = 0;
    for (std::size_t at = pattern.find(slot); at != std::string::npos; at = pattern.find(slot, at + slot.size()))
      ++slots;
    const std::size_t prefix = std::string_view("https://").size() + assetHost.size() +
                               std::string_view("/store_item_assets/").size();
    // The first test bounds the name, which keeps the product in the second one small. For the
    // pattern a/${FILENAME}, 13 bytes with an 11 byte slot, and the name b.jpg, 13 - 11 + 5 gives
    // the 7 bytes of a/b.jpg, to which the prefix is added.
    if (file.size() > maxURLBytes ||
        pattern.size() - slots * slot.size() + slots * file.size() + prefix > maxURLBytes)
      continue;
    std::string path = pattern;
    // The search goes on behind the inserted name, so a name that itself contains the slot is not
    // expanded again and the loop ends.
    for (std::size_t at = path.find(slot); at != std::string::npos;
         at = path.find(slot, at + file.size()))
      path.replace(at, slot.size(), file);
    if (!validAssetURL(path)) continue;
    // The key is the store's own asset name, such as header, by which the addresses are looked up
    // later.
    record.urls[name] = "https://" + std::string(assetHost) + "/store_item_assets/" + path;
  }
  return record;
}

std::string SteamStoreAssets::encode(const Assets& assets) {
  nlohmann::json document = {{"appID", assets.appID},
                             {"urls", assets.urls},
                             {"fetchedAt", stamp(assets.fetchedAt)}};
  return document.dump();
}

// Reads what encode writes, and strictly: one missing field, wrong type or unreadable stamp
// rejects the whole record, which assets then treats as not cached.
std::optional<SteamStoreAssets::Assets> SteamStoreAssets::decode(std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto id = document.find("appID");
  const auto urls = document.find("urls");
  const auto fetched = document.find("fetchedAt");
  if (id == document.end() || !id->is_number_integer() || urls == document.end() ||
      !urls->is_object() || fetched == document.end() || !fetched->is_string())
    return std::nullopt;
  const auto date = readStamp(fetched->get<std::string>());
  if (!date) return std::nullopt;
  Assets assets{.appID = id->get<std::int64_t>(), .urls = {}, .fetchedAt = *date};
  for (const auto& [name, value] : urls->items()) {
    if (!value.is_string()) return std::nullopt;
    assets.urls[name] = value.get<std::string>();
  }
  return assets;
}

std::optional<std::string> SteamStoreAssets::fetch(const std::string& url, std::stop_token stop) {
  // Checked here as well, because a web client handed in from outside may have been set up
  // differently. Cached answers don't pass through here and still work offline.
  if (options_.offline) return std::nullopt;
  return web_->fetch(url, stop);
}

std::optional<SteamStoreAssets::Assets> SteamStoreAssets::assets(std::int64_t appID,
                                                                 std::stop_token stop) {
  const std::filesystem::path file = options_.cacheFolder / cacheName(appID);
  if (const auto text = readWholeFileText(file, 1024 * 1024)) {
    if (const auto cached = decode(*text)) {
      const double age = options_.now().secondsSince(cached->fetchedAt);
      // A record past maxAge is not used as a fallback: if the request below fails, the caller
      // gets nothing.
      if (age <= maxAge) return cached;
    }
  }
  // The ids are plain integers, so the JSON can be joined as text with nothing to escape.
  // uriComponent encodes the whole of it for the query.
  const std::string input = R"({"ids":[{"appid":)" + std::to_string(appID) +
                            R"(}],"context":{"language":"english","country_code":"US"},)"
                            R"("data_request":{"include_assets":true}})";
  const auto body =
      fetch(options_.origin + "/IStoreBrowseService/GetItems/v1?input_json=" + uriComponent(input),
            stop);
  if (!body) return std::nullopt;
  auto record = parseAssets(*body, appID, options_.now());
  if (!record) return std::nullopt;
  record->fetchedAt = options_.now();
  // The cache folder would make the data root again behind the removal.
  if (AppRemoving::underway()) return record;
  try {
    DataFolders::writeOwnerOnly(options_.cacheFolder, file.filename().string(), encode(*record));
  } catch (const std::exception&) {
    // Unwritten, the next lookup asks again.
  }
  return record;
}

std::string SteamStoreAssets::typesCacheName(const std::set<std::int64_t>& appIDs) {
  std::string joined;
  // A set is sorted and free of repeats, so the same apps share one file however they were asked
  // for: 30, 10, 10 becomes 10,30.
  for (std::int64_t id : appIDs) {
    if (!joined.empty()) joined += ',';
    joined += std::to_string(id);
  }
  return "steam-types-" + SteamStoreWebClient::cacheKey(joined) + ".json";
}

std::optional<std::set<std::int64_t>> SteamStoreAssets::parseGameIDs(std::string_view body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto response = reply.find("response");
  if (response == reply.end() || !response->is_object()) return std::nullopt;
  std::set<std::int64_t> games;
  const auto items = response->find("store_items");
  if (items == response->end() || !items->is_array()) return games;
  for (const auto& element : *items) {
    if (!element.is_object()) continue;
    const auto type = element.find("type");
    // An empty optional is unequal to 0, so an item whose type is not a number is skipped too.
    if (type == element.end() || integerOf(*type) != 0) continue;
    std::optional<std::int64_t> id;
    if (const auto found = element.find("appid"); found != element.end()) id = integerOf(*found);
    if (!id)
      if (const auto found = element.find("id"); found != element.end()) id = integerOf(*found);
    if (id) games.insert(*id);
  }
  return games;
}

std::optional<std::set<std::int64_t>> SteamStoreAssets::gameIDs(
    const std::vector<std::int64_t>& appIDs, std::stop_token stop) {
  const std::set<std::int64_t> asked(appIDs.begin(), appIDs.end());
  // No apps need no request. The empty set is returned as an answer, distinct from the empty
  // optional of a failure.
  if (asked.empty()) return asked;
  const std::filesystem::path file = options_.cacheFolder / typesCacheName(asked);
  if (const auto text = readWholeFileText(file, 1024 * 1024)) {
    const nlohmann::json cached = nlohmann::json::parse(*text, nullptr, false);
    // For anything but an object both iterators are the end, and the test below checks for an
    // object again before using them.
    const auto games = cached.is_object() ? cached.find("games") : cached.end();
    const auto fetched = cached.is_object() ? cached.find("fetchedAt") : cached.end();
    if (cached.is_object() && games != cached.end() && games->is_array() &&
        fetched != cached.end() && fetched->is_string()) {
      const auto date = readStamp(fetched->get<std::string>());
      std::set<std::int64_t> found;
      // One entry that is not an integer, or an unreadable stamp, voids the whole file, so a
      // partial list is not taken for the full one. The date is read further down only when this
      // still holds.
      bool whole = date.has_value();
      for (const auto& id : *games) {
        if (!id.is_number_integer()) whole = false;
        else found.insert(id.get<std::int64_t>());
      }
      if (whole && options_.now().secondsSince(*date) <= maxAge) return found;
    }
  }
  // Apps 10 and 30 give {"ids":[{"appid":10},{"appid":30}], and the data request stays empty
  // because only the type is read from the reply.
  std::string input = R"({"ids":[)";
  bool first = true;
  for (std::int64_t id : asked) {
    if (!first) input += ',';
    first = false;
    input += R"({"appid":)" + std::to_string(id) + "}";
  }
  input += R"(],"context":{"language":"english","country_code":"US"},"data_request":{}})";
  const auto body =
      fetch(options_.origin + "/IStoreBrowseService/GetItems/v1?input_json=" + uriComponent(input),
            stop);
  if (!body) return std::nullopt;
  auto games = parseGameIDs(*body);
  if (!games) return std::nullopt;
  // As in assets, the answer is still returned during a removal, only not written.
  if (AppRemoving::underway()) return games;
  const nlohmann::json document = {{"games", std::vector<std::int64_t>(games->begin(), games->end())},
                                   {"fetchedAt", stamp(options_.now())}};
  try {
    DataFolders::writeOwnerOnly(options_.cacheFolder, file.filename().string(), document.dump());
  } catch (const std::exception&) {
    // Unwritten, the next lookup asks again.
  }
  return games;
}

}  // namespace ombrel
