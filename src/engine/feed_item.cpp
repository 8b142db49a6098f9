/*
 * Converts feed items to and from JSON, decides whether an app build and system meet an item's
 * minimums, and splits version names into numbers. Reading goes through small typed helpers that
 * throw WrongType, which fromJSON catches, so one bad field refuses the whole item. Writing leaves
 * unset optional fields out, and reading takes a missing key as unset.
 */
#include "engine/feed_item.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

namespace ombrel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

using Json = nlohmann::json;

// Thrown inside fromJSON for a value of the wrong type; never leaves this file.
struct WrongType {};

// An explicit null counts as a missing key. The pointer leads into the object, so it is good only
// while the object lives unchanged.
const Json* present(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::int64_t integer(const Json& value) {
  // The library's is_number_integer is also true for unsigned numbers, hence the second test.
  // Parsed text stores 5 as unsigned and -5 as signed, so both branches are needed.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  // Anything above 9223372036854775807 doesn't fit the signed result and is refused instead of
  // wrapping to a negative number. A fraction such as 5.0 is refused as well.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  throw WrongType{};
}

std::string text(const Json& value) {
  if (!value.is_string()) throw WrongType{};
  return value.get<std::string>();
}

std::vector<std::string> texts(const Json& value) {
  if (!value.is_array()) throw WrongType{};
  std::vector<std::string> out;
  for (const Json& element : value) out.push_back(text(element));
  return out;
}

const Json& required(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (value == nullptr) throw WrongType{};
  return *value;
}

template <typename T, typename Read>
void optionalField(const Json& object, const char* key, std::optional<T>& field, Read read) {
  // A missing key leaves the field as it was, but a present value of the wrong type still throws:
  // optional doesn't mean lenient.
  if (const Json* value = present(object, key)) field = read(*value);
}

FeedItem::Source source(const Json& value) {
  if (!value.is_object()) throw WrongType{};
  return {text(required(value, "path")), text(required(value, "sha256")),
          integer(required(value, "size"))};
}

Json sourceJSON(const FeedItem::Source& source) {
  return Json{{"path", source.path}, {"sha256", source.sha256}, {"size", source.size}};
}

}  // namespace

bool FeedItem::isSupported(std::int64_t appBuild,
                           const std::optional<SystemVersion>& system) const {
  if (appBuild < minimumApp) return false;
  // Without a minimum or a known system, the app build alone decides.
  if (!minimumMacOS || !system) return true;
  std::vector<std::int64_t> minimum;
  std::string_view rest = *minimumMacOS;
  while (true) {
    const auto dot = rest.find('.');
    // On the last piece dot is npos, and substr then takes all that is left.
    const std::string_view piece = rest.substr(0, dot);
    std::int64_t value = 0;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops quietly at the first character that is no digit, so the end pointer is
    // compared too; otherwise "2b" would be read as 2.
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

// The five fields that fromJSON requires are always written, the optional ones only when set.
Json FeedItem::json() const {
  Json out = Json::object();
  if (indexText) out["indexText"] = *indexText;
  out["path"] = path;
  out["sha256"] = sha256;
  out["size"] = size;
  out["releasedAt"] = releasedAt;
  out["minimumApp"] = minimumApp;
  if (state) out["state"] = *state;
  if (version) out["version"] = *version;
  if (kind) out["kind"] = *kind;
  if (title) out["title"] = *title;
  if (runtimeSHA256) out["runtimeSHA256"] = *runtimeSHA256;
  if (installedBytes) out["installedBytes"] = *installedBytes;
  if (minimumMacOS) out["minimumMacOS"] = *minimumMacOS;
  if (features) out["features"] = *features;
  if (rollout) out["rollout"] = Json{{"start", rollout->start}, {"days", rollout->days}};
  if (cacheBreaking) out["cacheBreaking"] = *cacheBreaking;
  if (source) out["source"] = sourceJSON(*source);
  if (notes) {
    Json map = Json::object();
    for (const auto& [language, lines] : *notes) map[language] = lines;
    out["notes"] = std::move(map);
  }
  if (deltas) {
    Json list = Json::array();
    for (const Delta& delta : *deltas) {
      list.push_back(Json{{"from", delta.from},
                          {"path", delta.path},
                          {"sha256", delta.sha256},
                          {"size", delta.size},
                          {"installedBytes", delta.installedBytes}});
    }
    out["deltas"] = std::move(list);
  }
  if (schema) out["schema"] = *schema;
  if (revision) out["revision"] = *revision;
  return out;
}

std::optional<FeedItem> FeedItem::fromJSON(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  try {
    FeedItem item;
    optionalField(value, "indexText", item.indexText, text);
    item.path = text(required(value, "path"));
    item.sha256 = text(required(value, "sha256"));
    item.size = integer(required(value, "size"));
    item.releasedAt = integer(required(value, "releasedAt"));
    item.minimumApp = integer(required(value, "minimumApp"));
    optionalField(value, "state", item.state, text);
    optionalField(value, "version", item.version, text);
    optionalField(value, "kind", item.kind, text);
    optionalField(value, "title", item.title, text);
    optionalField(value, "runtimeSHA256", item.runtimeSHA256, text);
    optionalField(value, "installedBytes", item.installedBytes, integer);
    optionalField(value, "minimumMacOS", item.minimumMacOS, text);
    optionalField(value, "features", item.features, texts);
    // The rollout may be absent, but once present it needs both numbers.
    optionalField(value, "rollout", item.rollout, [](const Json& v) {
      if (!v.is_object()) throw WrongType{};
      return Rollout{integer(required(v, "start")), integer(required(v, "days"))};
    });
    optionalField(value, "cacheBreaking", item.cacheBreaking, [](const Json& v) {
      if (!v.is_boolean()) throw WrongType{};
      return v.get<bool>();
    });
    // Qualified because inside a member function the plain name finds the item's own source field,
    // not the helper.
    optionalField(value, "source", item.source, ombrel::source);
    optionalField(value, "notes", item.notes, [](const Json& v) {
      if (!v.is_object()) throw WrongType{};
      std::map<std::string, std::vector<std::string>> notes;
      for (const auto& [language, lines] : v.items()) notes[language] = texts(lines);
      return notes;
    });
    // One malformed delta refuses the whole item, not just that delta.
    optionalField(value, "deltas", item.deltas, [](const Json& v) {
      if (!v.is_array()) throw WrongType{};
      std::vector<Delta> deltas;
      for (const Json& d : v) {
        if (!d.is_object()) throw WrongType{};
        deltas.push_back(Delta{text(required(d, "from")), text(required(d, "path")),
                               text(required(d, "sha256")), integer(required(d, "size")),
                               integer(required(d, "installedBytes"))});
      }
      return deltas;
    });
    optionalField(value, "schema", item.schema, integer);
    optionalField(value, "revision", item.revision, integer);
    return item;
  } catch (const WrongType&) {
    return std::nullopt;
  }
}

// Collects each run of digits in order, with a closing 0 when the name has no "-r". So
// "ombrel-11.0-r2" gives 11, 0, 2 and "ombrel-11.0" gives 11, 0, 0.
std::vector<std::int64_t> versionParts(std::string_view version) {
  std::string text(version);
  constexpr std::string_view prefix = "ombrel-";
  // Each pass searches from the start again, so a prefix formed by joining the text around a
  // removed one goes too. The text shrinks every time, which ends the loop.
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
    // A run of digits too large for 64 bits is left out.
    if (result.ec == std::errc() && result.ptr == text.data() + end) parts.push_back(value);
    i = end;
  }
  // Looks in the name as given, not in the stripped text: "ombrel-r3" loses its hyphen with the
  // prefix, yet still counts as having a "-r" and gives just 3.
  if (version.find("-r") == std::string_view::npos) parts.push_back(0);
  return parts;
}

}  // namespace ombrel
