#include "engine/feed_item.h"

#include <charconv>

namespace ombrel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool FeedItem::isSupported(std::int64_t appBuild,
                           const std::optional<SystemVersion>& system) const {
  if (appBuild < minimumApp) return false;
  if (!minimumMacOS || !system) return true;
  std::vector<std::int64_t> minimum;
  std::string_view rest = *minimumMacOS;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view piece = rest.substr(0, dot);
    std::int64_t value = 0;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (!piece.empty() && result.ec == std::errc() && result.ptr == piece.data() + piece.size()) {
      minimum.push_back(value);
    }
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  while (minimum.size() < 3) minimum.push_back(0);
  const std::vector<std::int64_t> running{system->major, system->minor, system->patch};
  for (std::size_t i = 0; i < minimum.size(); ++i) {
    const std::int64_t mine = i < running.size() ? running[i] : 0;
    if (mine != minimum[i]) return mine > minimum[i];
  }
  return true;
}

std::vector<std::int64_t> versionParts(std::string_view version) {
  std::string text(version);
  constexpr std::string_view prefix = "ombrel-";
  for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) {
    text.erase(at, prefix.size());
  }
  std::vector<std::int64_t> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + end, value);
    if (result.ec == std::errc() && result.ptr == text.data() + end) parts.push_back(value);
    i = end;
  }
  if (version.find("-r") == std::string_view::npos) parts.push_back(0);
  return parts;
}

}  // namespace ombrel
