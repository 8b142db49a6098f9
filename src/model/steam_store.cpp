/*
 * Answers app lookups and name searches from saved files where it can, and from Steam's store
 * otherwise. details() and search() take the same path: they build a file name, let freshEntry()
 * judge the saved text through a decoder, and failing that call fetch(), parse the reply, date it
 * and pass it to keep(). The reply parsers tolerate missing or odd optional members, while the
 * cache decoders refuse a whole file over one bad member, which leads to a new request. fetch()
 * turns a failure into none; details() hands that on, and search() turns it into an exception.
 * Calls share nextSlot_, which spaces the requests and is guarded by lock_.
 */
#include "model/steam_store.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <system_error>

#include "base/app_removing.h"
#include "base/data_folders.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "core/paths.h"
#include "service/request_proof.h"

namespace ombrel {

namespace {

// 4 MiB, or 4,194,304 bytes, given to HttpClient as the body limit of each request so that a reply
// can't grow without bound in memory.
constexpr std::size_t maxAnswerBytes = 4 * 1024 * 1024;

// Percent-encodes byte by byte, so a UTF-8 character becomes one escape per byte: "é" turns into
// %C3%A9. A space becomes %20, not a plus sign.
std::string queryValue(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes have to be unsigned: std::isalnum is undefined for negative values other than EOF,
  // and a negative c >> 4 would index before the start of hex.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits pick the first digit and the low four the second: ':' is 0x3A, so 3 and
      // 10 give "3A".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// For "  portal " first is 2 and last is 7, so six characters from position 2 are kept.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  // Empty or all-blank text ends here. Past this line a non-blank character exists, so last is
  // valid and not before first.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// A missing member or one that isn't a boolean counts as false. The kind is checked before
// get<bool>(), which would throw on another kind.
bool flag(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Reads the major version out of the store's HTML requirements: "<strong>DirectX:</strong> Version
// 11" gives 11, and "Version 9.0c" after the same label gives 9 because the digits stop at the
// point.
std::optional<std::int64_t> directXVersion(const std::string& text) {
  // Static, so the pattern is compiled once, on first use. The closing tag and the mix of &nbsp;
  // and white space are optional, which lets the same pattern read plain text too.
  static const Regex pattern(R"(DirectX:\s*(?:</strong>)?\s*(?:&nbsp;|\s)*Version\s*(\d+))",
                             RegexCase::insensitive);
  const std::vector<Regex::Match> matches = pattern.findAll(text);
  if (matches.empty() || matches.front().groups.size() < 2) return std::nullopt;
  const std::optional<std::string>& digits = matches.front().groups[1];
  if (!digits || digits->empty()) return std::nullopt;
  try {
    // std::stoll throws when the digits don't fit in 64 bits; such a text counts as having no
    // version.
    return std::stoll(*digits);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A number's integer value; none for anything else or a value beyond 64 bits.
std::optional<std::int64_t> integerValue(const nlohmann::json& value) {
  // Must come before the is_number_integer() test, which is true for unsigned values as well.
  // nlohmann keeps a parsed non-negative integer as unsigned, and reading one above INT64_MAX as
  // signed would turn it negative.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() > INT64_MAX ? std::nullopt
                                                  : std::optional(value.get<std::int64_t>());
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Casting a double outside the 64-bit range is undefined. The bound of 9.0e18 lies a little
    // below 2^63, about 9.22e18, so whatever passes can be cast; a fraction is cut off, 620.9
    // becoming 620.
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

}  // namespace

// One message for the live and the offline client. It is returned, not thrown, so the throw stands
// at the caller.
OmbrelError SteamStoreClient::storeUnreachable() {
  return OmbrelError("Couldn’t reach Steam. Check your connection and try again.");
}

SteamStoreWebClient::SteamStoreWebClient(HttpClient client, std::string origin, Options options)
    : client_(std::move(client)), origin_(std::move(origin)), options_(std::move(options)) {
  // fetch() dereferences the clock without a check and relies on this default. The pointer is not
  // owned, so a clock passed in has to outlive the client.
  if (!options_.clock) options_.clock = &Clock::system();
}

SteamStoreWebClient::SteamStoreWebClient(HttpClient client, std::string origin)
    : SteamStoreWebClient(std::move(client), std::move(origin), Options{}) {}

std::shared_ptr<SteamStoreWebClient> SteamStoreWebClient::shared() {
  // Built on the first call and shared from then on; C++ makes that safe across threads. The
  // offline switch is read at that moment and copied into the options, so a later change to it
  // doesn't reach this client.
  static const std::shared_ptr<SteamStoreWebClient> client = std::make_shared<SteamStoreWebClient>(
      HttpClient({.hosts = {storeHost, apiHost}}), std::string("https://") + storeHost,
      Options{.cacheFolder = Paths::metadata(),
              .minimumInterval = std::chrono::milliseconds(1000),
              .offline = HttpClient::isOffline()});
  return client;
}

// Reserves a start time, sleeps until it comes, then sends. A stop, an exception from the client
// and any status but 200 all come back as none, so a caller that must tell a stop from a failure
// has to look at its own token.
std::optional<std::string> SteamStoreWebClient::fetch(const std::string& url,
                                                      std::stop_token stop) {
  if (options_.offline) return std::nullopt;
  Clock& clock = *options_.clock;
  Clock::Duration start;
  {
    // Held just long enough to reserve the slot, not during the sleep or the request, so other
    // callers can line up meanwhile.
    std::scoped_lock guard(lock_);
    const Clock::Duration present = clock.now();
    // A slot already past is lifted to the present, so idle time saves up no burst. With a
    // one-second interval, three calls at 10.0 s start at 10, 11 and 12 s.
    start = std::max(nextSlot_.value_or(present), present);
    nextSlot_ = start + std::chrono::duration_cast<Clock::Duration>(options_.minimumInterval);
  }
  // The clock is read again because waiting for the lock may have used up part of the delay.
  if (const Clock::Duration wait = start - clock.now(); wait > Clock::Duration::zero())
    clock.sleep(wait, stop);
  // The sleep takes the stop token, so the stop is checked before anything is sent. The reserved
  // slot is not given back; later requests keep their places.
  if (stop.stop_requested()) return std::nullopt;
  std::string body;
  int status = 0;
  try {
    // The response handler notes the status and returns the sink that gathers the body. Both write
    // to locals of this call, and the status is judged after the transfer has ended.
    client_.get({.url = url,
                 .headers = {{"Accept", "application/json"}},
                 .timeout = std::chrono::seconds(15),
                 .maxBodyBytes = maxAnswerBytes},
                [&](const HttpResponse& response) -> HttpClient::Body {
                  status = response.status;
                  return [&](std::span<const std::uint8_t> chunk) {
                    body.append(chunk.begin(), chunk.end());
                  };
                },
                stop);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (status != 200) return std::nullopt;
  return body;
}

std::string SteamStoreWebClient::stamp(const Date& date) {
  // floor rounds toward the past on both sides of 1970: -0.5 becomes -1, where a plain cast would
  // give 0. The dropped fraction makes an entry seem up to a second older than it is.
  const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(seconds));
}

std::optional<Date> SteamStoreWebClient::readStamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  // Reads a field of fixed width. from_chars stops at the first character that isn't a digit
  // without calling it an error, so the end is compared too: "1x" is refused instead of read as 1.
  const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error != std::errc() || end != first + length) return std::nullopt;
    return value;
  };
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // A second of 60 is let through for leap seconds and simply counts into the next minute. Days
  // are held to 31 here, and the month's real length is checked by date.ok() below.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Refuses days the month doesn't have, such as 2023-02-29. sys_days would otherwise carry them
  // over into the following month.
  if (!date.ok()) return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch();
  // 1970-01-02T01:01:01Z is one day, 86400, plus 3600, 60 and 1, which makes 90061.
  const double unix = std::chrono::duration<double>(days).count() + *hour * 3600.0 +
                      *minute * 60.0 + *second;
  return Date::fromUnixSeconds(unix);
}

// Hashing gives any search term a short name of fixed length without characters that a file name
// can't hold. 24 hexadecimal digits stand for 12 bytes.
std::string SteamStoreWebClient::cacheKey(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return SHA256Digest::hex(SHA256Digest::of(std::span(bytes, text.size()))).substr(0, 24);
}

std::string SteamStoreWebClient::detailsCacheName(std::int64_t appID) {
  return "steam-" + std::to_string(appID) + ".json";
}

std::string SteamStoreWebClient::encodeDetails(const SteamStoreAPI::AppDetails& details) {
  nlohmann::json document = {{"appID", details.appID},
                             {"found", details.found},
                             {"linux", details.linuxVersion},
                             {"fetchedAt", stamp(details.fetchedAt)}};
  // Absent values are left out, not written as null: decodeDetails() takes a null here for a
  // member of the wrong kind and refuses the file.
  if (details.name) document["name"] = *details.name;
  if (details.directX) document["directX"] = *details.directX;
  if (details.drmNotice) document["drmNotice"] = *details.drmNotice;
  // Without the replace handler, dump() throws on text that isn't valid UTF-8; with it, the bad
  // bytes become U+FFFD. The -1 keeps the document on one line.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SteamStoreAPI::AppDetails> SteamStoreWebClient::decodeDetails(std::string_view text) {
  // The false turns exceptions off: damaged text gives a discarded value, which is not an object
  // and so fails the next check.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto id = document.find("appID");
  const auto found = document.find("found");
  // Records written before the Linux flag was kept have none, and are fetched again.
  const auto linuxVersion = document.find("linux");
  const auto fetched = document.find("fetchedAt");
  if (id == document.end() || !id->is_number_integer() || found == document.end() ||
      !found->is_boolean() || linuxVersion == document.end() || !linuxVersion->is_boolean() ||
      fetched == document.end() || !fetched->is_string())
    return std::nullopt;
  const std::optional<Date> date = readStamp(fetched->get_ref<const std::string&>());
  if (!date) return std::nullopt;
  SteamStoreAPI::AppDetails details{.appID = id->get<std::int64_t>(),
                                    .found = found->get<bool>(),
                                    .name = std::nullopt,
                                    .linuxVersion = linuxVersion->get<bool>(),
                                    .directX = std::nullopt,
                                    .drmNotice = std::nullopt,
                                    .fetchedAt = *date};
  // An optional member of the wrong kind is a damaged file, not an absent value.
  if (const auto name = document.find("name"); name != document.end()) {
    if (!name->is_string()) return std::nullopt;
    details.name = name->get<std::string>();
  }
  if (const auto directX = document.find("directX"); directX != document.end()) {
    if (!directX->is_number_integer()) return std::nullopt;
    details.directX = directX->get<std::int64_t>();
  }
  if (const auto drm = document.find("drmNotice"); drm != document.end()) {
    // encodeDetails() is given no empty notice by parseDetails(), so an empty one here is treated
    // as damage like a wrong kind.
    if (!drm->is_string() || drm->get_ref<const std::string&>().empty()) return std::nullopt;
    details.drmNotice = drm->get<std::string>();
  }
  return details;
}

std::string SteamStoreWebClient::encodeSearch(const std::vector<SearchItem>& items,
                                              const Date& fetchedAt) {
  nlohmann::json list = nlohmann::json::array();
  for (const SearchItem& item : items)
    list.push_back({{"appID", item.appID},
                    {"name", item.name},
                    {"windows", item.windows},
                    {"linux", item.linuxVersion}});
  return nlohmann::json{{"items", list}, {"fetchedAt", stamp(fetchedAt)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SteamStoreWebClient::CachedSearch> SteamStoreWebClient::decodeSearch(
    std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto items = document.find("items");
  const auto fetched = document.find("fetchedAt");
  if (items == document.end() || !items->is_array() || fetched == document.end() ||
      !fetched->is_string())
    return std::nullopt;
  const std::optional<Date> date = readStamp(fetched->get_ref<const std::string&>());
  if (!date) return std::nullopt;
  CachedSearch cached{.items = {}, .fetchedAt = *date};
  for (const nlohmann::json& element : *items) {
    // One bad element refuses the whole list. Skipping it, as parseSearch() does with a reply,
    // would pass off a shortened list as the full answer for the rest of its 30 days.
    if (!element.is_object()) return std::nullopt;
    const auto id = element.find("appID");
    const auto name = element.find("name");
    const auto windows = element.find("windows");
    const auto linuxVersion = element.find("linux");
    if (id == element.end() || !id->is_number_integer() || name == element.end() ||
        !name->is_string() || windows == element.end() || !windows->is_boolean() ||
        linuxVersion == element.end() || !linuxVersion->is_boolean())
      return std::nullopt;
    cached.items.push_back(SearchItem{.appID = id->get<std::int64_t>(),
                                      .name = name->get<std::string>(),
                                      .windows = windows->get<bool>(),
                                      .linuxVersion = linuxVersion->get<bool>()});
  }
  return cached;
}

// The caller passes the reader of the date, so one age check serves both kinds of file. That
// reader decodes the whole entry, so a damaged file yields no date and counts as stale. The caller
// then decodes the returned text again to get at the record.
std::optional<std::string> SteamStoreWebClient::freshEntry(
    const std::string& name,
    const std::function<std::optional<Date>(std::string_view)>& fetchedAt) const {
  if (!options_.cacheFolder) return std::nullopt;
  const auto text = readWholeFileText(*options_.cacheFolder / name, 1024 * 1024);
  if (!text) return std::nullopt;
  const std::optional<Date> date = fetchedAt(*text);
  // An entry from the future counts as fresh; one exactly 30 days old still does.
  if (!date || options_.now().secondsSince(*date) > maxAge) return std::nullopt;
  return text;
}

void SteamStoreWebClient::keep(const std::string& name, const std::string& text) const {
  if (!options_.cacheFolder) return;
  // The cache folder would make the data root again behind the removal.
  if (AppRemoving::underway()) return;
  try {
    // Through the held folder: a link in place of the cache folder is refused, not written into.
    DataFolders::writeOwnerOnly(*options_.cacheFolder, name, text);
  } catch (const std::exception&) {
    // Unwritten, the next lookup asks again.
  }
}

std::optional<SteamStoreAPI::AppDetails> SteamStoreWebClient::parseDetails(const std::string& body,
                                                                           std::int64_t appID) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  // The reply is an object keyed by the app's number in text: for 620 the record sits under "620"
  // and holds "success" and "data".
  auto member = reply.find(std::to_string(appID));
  if (member == reply.end() || !member->is_object()) return std::nullopt;
  auto success = member->find("success");
  if (success == member->end() || !success->is_boolean()) return std::nullopt;
  // Starts as a not-found record, which is what a refused lookup returns. None is kept for replies
  // that can't be read, so details() caches the first and not the second.
  SteamStoreAPI::AppDetails details{.appID = appID,
                                    .found = false,
                                    .name = std::nullopt,
                                    .linuxVersion = false,
                                    .directX = std::nullopt,
                                    .drmNotice = std::nullopt,
                                    .fetchedAt = Date::now()};
  auto data = member->find("data");
  if (!success->get<bool>() || data == member->end() || !data->is_object()) return details;
  details.found = true;
  if (auto name = data->find("name"); name != data->end() && name->is_string())
    details.name = name->get<std::string>();
  if (auto platforms = data->find("platforms"); platforms != data->end() && platforms->is_object())
    details.linuxVersion = flag(*platforms, "linux");
  // Anything but an object, such as an empty array, is passed over and leaves the version absent.
  if (auto needs = data->find("pc_requirements"); needs != data->end() && needs->is_object()) {
    // The minimum requirements win; the recommended ones are read when the minimum has no text or
    // names no DirectX version.
    for (const char* level : {"minimum", "recommended"}) {
      auto text = needs->find(level);
      if (text == needs->end() || !text->is_string()) continue;
      details.directX = directXVersion(text->get<std::string>());
      if (details.directX) break;
    }
  }
  if (auto drm = data->find("drm_notice");
      drm != data->end() && drm->is_string() && !drm->get<std::string>().empty())
    details.drmNotice = drm->get<std::string>();
  return details;
}

std::optional<std::vector<SteamStoreClient::SearchItem>> SteamStoreWebClient::parseSearch(
    const std::string& body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  std::vector<SearchItem> items;
  auto list = reply.find("items");
  // An object without a list counts as a search with no hits. None is returned when the reply
  // isn't a JSON object at all.
  if (list == reply.end() || !list->is_array()) return items;
  for (const nlohmann::json& element : *list) {
    if (!element.is_object()) continue;
    // An entry that names a type other than "app" is dropped, while one without a type is kept.
    if (auto type = element.find("type");
        type != element.end() && type->is_string() && type->get<std::string>() != "app")
      continue;
    auto id = element.find("id");
    auto name = element.find("name");
    if (id == element.end() || name == element.end() || !name->is_string()) continue;
    const std::optional<std::int64_t> appID = integerValue(*id);
    if (!appID) continue;
    SearchItem item{.appID = *appID, .name = name->get<std::string>()};
    if (auto platforms = element.find("platforms");
        platforms != element.end() && platforms->is_object()) {
      item.windows = flag(*platforms, "windows");
      item.linuxVersion = flag(*platforms, "linux");
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<SteamStoreAPI::AppDetails> SteamStoreWebClient::details(std::int64_t appID,
                                                                      std::stop_token stop) {
  const std::string name = detailsCacheName(appID);
  // The record's own number is compared as well, so a file that holds another app's record under
  // this name leads to a new request.
  if (const auto text = freshEntry(name, [](std::string_view body) -> std::optional<Date> {
        const auto cached = decodeDetails(body);
        return cached ? std::optional(cached->fetchedAt) : std::nullopt;
      }))
    if (auto cached = decodeDetails(*text); cached && cached->appID == appID) return cached;
  const auto body = fetch(
      origin_ + "/api/appdetails?appids=" + std::to_string(appID) + "&l=english&cc=US", stop);
  if (!body) return std::nullopt;
  auto record = parseDetails(*body, appID);
  if (!record) return std::nullopt;
  // Replaces the system time set by parseDetails() with the client's own time source, the one
  // freshEntry() measures the age against.
  record->fetchedAt = options_.now();
  keep(name, encodeDetails(*record));
  return record;
}

std::vector<SteamStoreClient::SearchItem> SteamStoreWebClient::search(const std::string& term,
                                                                      std::stop_token stop) {
  // The trimmed text serves both the cache name and the request, so " portal" and "portal" share
  // one file.
  const std::string text = trimmed(term);
  if (text.empty()) return {};
  // One file for the term whatever its case.
  const std::string name = "steam-search-" + cacheKey(Unicode::lowercased(text)) + ".json";
  if (const auto entry = freshEntry(name, [](std::string_view cached) -> std::optional<Date> {
        const auto read = decodeSearch(cached);
        return read ? std::optional(read->fetchedAt) : std::nullopt;
      }))
    if (auto cached = decodeSearch(*entry)) return cached->items;
  const auto body =
      fetch(origin_ + "/api/storesearch/?term=" + queryValue(text) + "&l=english&cc=US", stop);
  // A body that can't be read as a reply falls through to the error below and is not kept, so the
  // next search asks again.
  if (body) {
    if (auto items = parseSearch(*body)) {
      keep(name, encodeSearch(*items, options_.now()));
      return *items;
    }
  }
  // fetch() gives none for a stop as well as for a failure. Testing the token first keeps a
  // cancelled search from being reported as an unreachable store.
  if (stop.stop_requested()) throw CancellationError();
  throw storeUnreachable();
}

}  // namespace ombrel
