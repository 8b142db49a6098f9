/*
 * Makes and checks the ids of games and bottles, and turns display names into slugs. Game ids are
 * joined from a prefix and an id with no check on the result, while a bottle id made from a
 * caller's text has to pass isValid or the slug check in prefixed. Slug::make writes only
 * characters that check accepts, so its result can go straight to BottleID::import, launcher or
 * game. JSON reading keeps the same split, with bottle ids going through fromRaw.
 */
#include "core/identifiers.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <random>

#include "base/decoding_error.h"
#include "base/unicode.h"

namespace ombrel {

namespace {

// These must match the prefixes that import, launcher and game pass to prefixed; an id made with a
// prefix absent here would be refused when read back from JSON.
constexpr std::array<std::string_view, 3> kBottlePrefixes = {"import-", "launcher-", "game-"};

bool isSlugCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// An empty text passes, and both isValid and prefixed rely on that to accept a bare prefix.
bool isSlugText(std::string_view text) {
  for (char c : text) {
    if (!isSlugCharacter(c)) return false;
  }
  return true;
}

std::string trimmedHyphens(std::string_view text) {
  std::size_t begin = text.find_first_not_of('-');
  // A text that is empty or all hyphens has nothing to keep, and substr would throw for a start of
  // npos.
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of('-');
  return std::string(text.substr(begin, end - begin + 1));
}

constexpr std::size_t kSlugLength = 40;

}  // namespace

GameID GameID::steam(std::int64_t appID) { return GameID{fmt::format("steam:{}", appID)}; }

GameID GameID::battlenet(std::string_view productCode, Store store) {
  // Any store but battlenetCN gets "bnet:". Lower-casing the code makes ids that differ only in
  // its case equal.
  std::string_view prefix = store == Store::battlenetCN ? "bnet-cn:" : "bnet:";
  return GameID{std::string(prefix) + Unicode::lowercased(productCode)};
}

GameID GameID::battlenet(std::string_view productCode) {
  return battlenet(productCode, Store::battlenet);
}

GameID GameID::store(Store store, std::string_view id) {
  return GameID{std::string(ombrel::rawValue(store)) + ":" + Unicode::lowercased(id)};
}

GameID GameID::user(const UUID& uuid) { return GameID{"user:" + uuid.lowercasedText()}; }

BottleID::BottleID(Store store) : rawValue_(ombrel::rawValue(store)) {}

bool BottleID::isValid(std::string_view text) {
  if (store::fromRaw(text) || text == "games") return true;
  for (std::string_view prefix : kBottlePrefixes) {
    // The first matching prefix decides, which is enough because none of them begins another.
    // "import-a/b" leaves "a/b", and the slash makes it invalid.
    if (text.starts_with(prefix)) return isSlugText(text.substr(prefix.size()));
  }
  return false;
}

std::optional<BottleID> BottleID::fromRaw(std::string_view text) {
  if (!isValid(text)) return std::nullopt;
  return BottleID(std::string(text));
}

const BottleID& BottleID::battlenet() {
  static const BottleID id(Store::battlenet);
  return id;
}

const BottleID& BottleID::steam() {
  static const BottleID id(Store::steam);
  return id;
}

const BottleID& BottleID::battlenetCN() {
  static const BottleID id(Store::battlenetCN);
  return id;
}

const BottleID& BottleID::games() {
  static const BottleID id(std::string("games"));
  return id;
}

std::optional<BottleID> BottleID::prefixed(std::string_view prefix, std::string_view slug) {
  if (!isSlugText(slug)) return std::nullopt;
  return BottleID(std::string(prefix) + std::string(slug));
}

std::optional<BottleID> BottleID::import(std::string_view slug) {
  return prefixed("import-", slug);
}
std::optional<BottleID> BottleID::launcher(std::string_view slug) {
  return prefixed("launcher-", slug);
}
std::optional<BottleID> BottleID::game(std::string_view slug) { return prefixed("game-", slug); }

std::optional<Store> BottleID::store() const { return store::fromRaw(rawValue_); }

std::string Slug::make(std::string_view name, const std::set<std::string>& taken) {
  std::optional<std::string> latin = Unicode::transliterated(name, "Any-Latin; Latin-ASCII; Lower");
  std::string source = latin ? *latin : Unicode::foldedCaseAndDiacritics(name);

  std::string slug;
  for (char32_t c : Unicode::scalars(source)) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      slug.push_back(static_cast<char>(c));
    } else if (!slug.empty() && slug.back() != '-') {
      slug.push_back('-');
    }
  }
  // Trimming follows the cut because the cut can itself leave a hyphen at the end. The slug is
  // plain ASCII by now, so cutting can't split a character.
  slug = trimmedHyphens(std::string_view(slug).substr(0, kSlugLength));
  // A name without a usable letter or digit, such as "!!!", ends up here.
  if (slug.empty()) slug = "game";
  if (!taken.contains(slug)) return slug;

  for (std::size_t counter = 2;; ++counter) {
    std::string suffix = fmt::format("-{}", counter);
    // The base gives way to the suffix so that both fit in 40 characters: "-2" leaves it 38, "-10"
    // leaves it 37. Trimming again prevents a doubled hyphen where the shorter cut ends on one.
    // Each counter gives a different text, so the loop ends once it passes the taken names.
    std::string candidate =
        trimmedHyphens(std::string_view(slug).substr(0, kSlugLength - suffix.size())) + suffix;
    if (!taken.contains(candidate)) return candidate;
  }
}

void to_json(nlohmann::json& json, const GameID& id) { json = id.rawValue; }

void from_json(const nlohmann::json& json, GameID& id) {
  if (!json.is_string()) throw DecodingError("A game id must be a JSON text.");
  id = GameID{json.get<std::string>()};
}

}  // namespace ombrel

NLOHMANN_JSON_NAMESPACE_BEGIN

ombrel::BottleID adl_serializer<ombrel::BottleID>::from_json(const json& value) {
  // Checked first because get_ref on another JSON type would throw nlohmann's own exception
  // instead of DecodingError.
  if (!value.is_string()) throw ombrel::DecodingError("A bottle id must be a JSON text.");
  std::optional<ombrel::BottleID> id =
      ombrel::BottleID::fromRaw(value.get_ref<const std::string&>());
  if (!id) throw ombrel::DecodingError("“" + value.get<std::string>() + "” is no bottle id.");
  return *id;
}

void adl_serializer<ombrel::BottleID>::to_json(json& value, const ombrel::BottleID& id) {
  value = id.rawValue();
}

NLOHMANN_JSON_NAMESPACE_END
