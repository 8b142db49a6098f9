#include "compat/compat_db.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "base/whole_file.h"
#include "compat/catalog_feed.h"
#include "core/app_bundle.h"
#include "core/compat_evidence.h"

namespace ombrel {

namespace {

using nlohmann::json;

// The games are read with the app's ordinary reader, so a file the strict reader refuses
// still gives its games; a key repeated in one object refuses the file rather than letting
// one copy win unseen.
std::optional<json> parseGames(std::string_view data) {
  try {
    return JSONRead::parse(data);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// The integer part of a JSON number; none for anything else or what 64 bits can't hold.
std::optional<std::int64_t> integerPart(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    double number = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything from it up does not fit.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 ||
        number < -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::string> textOf(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<CompatDB::Entry> readEntry(const json& game) {
  CompatDB::Entry entry;
  if (auto id = game.find("steamAppID"); id != game.end()) entry.steamAppID = integerPart(*id);
  entry.title = textOf(game, "title").value_or("");
  if (auto list = game.find("antiCheats"); list != game.end() && list->is_array()) {
    for (const json& name : *list) {
      if (name.is_string() && !name.get_ref<const std::string&>().empty()) {
        entry.antiCheats.push_back(AntiCheat{name.get<std::string>()});
      }
    }
  }
  if (std::optional<std::string> verdict = textOf(game, "verdict")) {
    entry.verdict = enumFromRaw<CompatDB::Verdict>(*verdict);
  }
  entry.reason = textOf(game, "reason");
  entry.checked = textOf(game, "checked");
  if (std::optional<std::string> hold = textOf(game, "hold"); hold && !hold->empty()) {
    entry.hold = std::move(hold);
  }
  if (!entry.steamAppID && entry.title.empty()) return std::nullopt;
  return entry;
}

std::optional<std::filesystem::path> bundledFile() {
  std::optional<std::filesystem::path> folder = AppBundle::resourcesFolder();
  if (!folder) return std::nullopt;
  return *folder / "compat-db.json";
}

}  // namespace

CompatDB::CompatDB(std::int64_t revision_, std::vector<Entry> entries_)
    : revision(revision_), entries(std::move(entries_)) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.steamAppID) bySteamID.try_emplace(*e.steamAppID, i);
    if (std::string key = normalizedTitle(e.title); !key.empty()) byTitle.try_emplace(key, i);
  }
}

std::optional<CompatDB> CompatDB::fromData(std::string_view data) {
  std::optional<json> root = parseGames(data);
  if (!root || !root->is_object()) return std::nullopt;
  auto games = root->find("games");
  if (games == root->end() || !games->is_array()) return std::nullopt;
  std::vector<Entry> list;
  for (const json& game : *games) {
    if (!game.is_object()) continue;
    if (std::optional<Entry> entry = readEntry(game)) list.push_back(std::move(*entry));
  }
  std::int64_t revision = 0;
  if (auto found = root->find("revision"); found != root->end()) {
    revision = integerPart(*found).value_or(0);
  }
  CompatDB db(revision, std::move(list));
  // The safety entries change tuning profiles, so they come only from the strict reader.
  if (std::optional<StrictJSON> strict = StrictJSON::parse(data)) {
    if (const StrictJSON* safety = strict->member("safety")) {
      if (const StrictJSON::Array* items = safety->arrayValue()) {
        for (const StrictJSON& item : *items) {
          if (item.objectValue()) db.safety.push_back(item);
        }
      }
    }
  }
  return db;
}

std::optional<CompatDB> CompatDB::load(const std::filesystem::path& file) {
  std::optional<std::string> data =
      readWholeFileText(file, std::numeric_limits<std::uint64_t>::max());
  if (!data) return std::nullopt;
  return fromData(*data);
}

const CompatDB& CompatDB::empty() {
  static const CompatDB none;
  return none;
}

const CompatDB& CompatDB::bundled() { return *bundledShared(); }

std::shared_ptr<const CompatDB> CompatDB::bundledShared() {
  static const std::shared_ptr<const CompatDB> db = [] {
    std::optional<std::filesystem::path> file = bundledFile();
    std::optional<CompatDB> loaded = file ? load(*file) : std::nullopt;
    return std::make_shared<const CompatDB>(loaded ? std::move(*loaded) : CompatDB());
  }();
  return db;
}

std::shared_ptr<const CompatDB> CompatDB::current() {
  std::shared_ptr<const CatalogFeed> feed = CatalogFeed::shared();
  if (!feed) return bundledShared();
  std::shared_ptr<const CompatDB> chosen = feed->compat(bundledShared()).db;
  return chosen ? chosen : bundledShared();
}

std::optional<CompatDB::Entry> CompatDB::entry(std::optional<std::int64_t> steamAppID,
                                               std::optional<std::string_view> title) const {
  if (steamAppID) {
    if (auto found = bySteamID.find(*steamAppID); found != bySteamID.end()) {
      return entries[found->second];
    }
  }
  if (!title) return std::nullopt;
  std::string key = normalizedTitle(*title);
  if (key.empty()) return std::nullopt;
  auto found = byTitle.find(key);
  if (found == byTitle.end()) return std::nullopt;
  const Entry& byName = entries[found->second];
  // A title match that belongs to another Steam app is another game of the same name.
  if (steamAppID && byName.steamAppID && *byName.steamAppID != *steamAppID) return std::nullopt;
  return byName;
}

std::string CompatDB::normalizedTitle(std::string_view title) {
  // Plain ASCII has nothing to decompose, fold or drop but its case and its other signs,
  // and most titles are plain ASCII.
  if (std::all_of(title.begin(), title.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string key;
    key.reserve(title.size());
    for (const char c : title) {
      if (c >= 'a' && c <= 'z') key += c;
      else if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
      else if (c >= '0' && c <= '9') key += c;
    }
    return key;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKDInstance(status);
  const icu::Normalizer2* canonical = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return {};
  // Width folding only: full- and half-width forms become their plain forms. Other
  // compatibility forms (², ﬁ, Ⅻ) stay what they are and fall out below.
  icu::UnicodeString plain;
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (c == 0x2122 || c == 0x00AE || c == 0x00A9) continue;
    auto type = static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
    icu::UnicodeString one(c);
    if (type == U_DT_WIDE || type == U_DT_NARROW) {
      plain.append(compatibility->normalize(one, status));
    } else {
      plain.append(one);
    }
  }
  if (U_FAILURE(status)) return {};
  // Accents are combining marks once decomposed.
  icu::UnicodeString decomposed = canonical->normalize(plain, status);
  if (U_FAILURE(status)) return {};
  std::string key;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    // Full case folding ("ß" is "ss"); a compatibility form folds one letter for one ("ſ" is
    // "s"), so a ligature such as "ﬁ" never turns into the letters it is drawn from.
    auto type = static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
    icu::UnicodeString folded(c);
    if (type == U_DT_NONE || type == U_DT_CANONICAL) {
      folded.foldCase();
    } else {
      folded = icu::UnicodeString(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    for (int32_t j = 0; j < folded.length();) {
      UChar32 f = folded.char32At(j);
      j += U16_LENGTH(f);
      if ((f >= 'a' && f <= 'z') || (f >= '0' && f <= '9')) key += static_cast<char>(f);
    }
  }
  return key;
}

std::int64_t CompatDB::scannerVersion() const {
  return compat_report::scannerGeneration * 100'000'000 + revision % 100'000'000;
}

std::shared_ptr<const CatalogFeed> CatalogFeed::shared() { return sharedHolder().get(); }

Shared<const CatalogFeed>& CatalogFeed::sharedHolder() {
  static Shared<const CatalogFeed> holder([] { return std::make_shared<const NoCatalogFeed>(); });
  return holder;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::CompatDB::Entry>::operator()(
    const ombrel::CompatDB::Entry& entry) const noexcept {
  return ombrel::hashing::all(entry.steamAppID, entry.title, entry.antiCheats, entry.verdict,
                              entry.reason, entry.checked, entry.hold);
}
