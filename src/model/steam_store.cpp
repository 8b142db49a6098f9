#include "model/steam_store.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "base/regex.h"

namespace ombrel {

namespace {

constexpr std::size_t maxAnswerBytes = 4 * 1024 * 1024;

std::string queryValue(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

bool flag(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::optional<std::int64_t> directXVersion(const std::string& text) {
  static const Regex pattern(R"(DirectX:\s*(?:</strong>)?\s*(?:&nbsp;|\s)*Version\s*(\d+))",
                             RegexCase::insensitive);
  const std::vector<Regex::Match> matches = pattern.findAll(text);
  if (matches.empty() || matches.front().groups.size() < 2) return std::nullopt;
  const std::optional<std::string>& digits = matches.front().groups[1];
  if (!digits || digits->empty()) return std::nullopt;
  try {
    return std::stoll(*digits);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

OmbrelError SteamStoreClient::storeUnreachable() {
  return OmbrelError("Couldn’t reach Steam. Check your connection and try again.");
}

SteamStoreWebClient::SteamStoreWebClient(HttpClient client, std::string origin)
    : client_(std::move(client)), origin_(std::move(origin)) {}

std::shared_ptr<SteamStoreWebClient> SteamStoreWebClient::live() {
  return std::make_shared<SteamStoreWebClient>(HttpClient({.hosts = {storeHost}}),
                                               std::string("https://") + storeHost);
}

std::optional<std::string> SteamStoreWebClient::fetch(const std::string& pathAndQuery,
                                                      std::stop_token stop) {
  std::string body;
  int status = 0;
  try {
    client_.get({.url = origin_ + pathAndQuery,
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
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (status != 200) return std::nullopt;
  return body;
}

std::optional<SteamStoreAPI::AppDetails> SteamStoreWebClient::parseDetails(const std::string& body,
                                                                           std::int64_t appID) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  auto member = reply.find(std::to_string(appID));
  if (member == reply.end() || !member->is_object()) return std::nullopt;
  auto success = member->find("success");
  if (success == member->end() || !success->is_boolean()) return std::nullopt;
  SteamStoreAPI::AppDetails details{.appID = appID,
                                    .found = false,
                                    .name = std::nullopt,
                                    .mac = false,
                                    .directX = std::nullopt,
                                    .drmNotice = std::nullopt,
                                    .fetchedAt = Date::now()};
  auto data = member->find("data");
  if (!success->get<bool>() || data == member->end() || !data->is_object()) return details;
  details.found = true;
  if (auto name = data->find("name"); name != data->end() && name->is_string())
    details.name = name->get<std::string>();
  if (auto platforms = data->find("platforms"); platforms != data->end() && platforms->is_object())
    details.mac = flag(*platforms, "mac");
  if (auto needs = data->find("pc_requirements"); needs != data->end() && needs->is_object()) {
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
  if (list == reply.end() || !list->is_array()) return items;
  for (const nlohmann::json& element : *list) {
    if (!element.is_object()) continue;
    if (auto type = element.find("type");
        type != element.end() && type->is_string() && type->get<std::string>() != "app")
      continue;
    auto id = element.find("id");
    auto name = element.find("name");
    if (id == element.end() || !id->is_number() || name == element.end() || !name->is_string())
      continue;
    SearchItem item{.appID = id->get<std::int64_t>(), .name = name->get<std::string>()};
    if (auto platforms = element.find("platforms");
        platforms != element.end() && platforms->is_object()) {
      item.windows = flag(*platforms, "windows");
      item.mac = flag(*platforms, "mac");
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<SteamStoreAPI::AppDetails> SteamStoreWebClient::details(std::int64_t appID,
                                                                      std::stop_token stop) {
  const auto body =
      fetch("/api/appdetails?appids=" + std::to_string(appID) + "&l=english&cc=US", stop);
  if (!body) return std::nullopt;
  return parseDetails(*body, appID);
}

std::vector<SteamStoreClient::SearchItem> SteamStoreWebClient::search(const std::string& term,
                                                                      std::stop_token stop) {
  const std::string text = trimmed(term);
  if (text.empty()) return {};
  const auto body =
      fetch("/api/storesearch/?term=" + queryValue(text) + "&l=english&cc=US", stop);
  if (body) {
    if (auto items = parseSearch(*body)) return *items;
  }
  if (stop.stop_requested()) throw CancellationError();
  throw storeUnreachable();
}

}  // namespace ombrel
