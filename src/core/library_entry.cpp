/*
 * Turns library entries and the values inside them into JSON and back, finds where a path lies for
 * a given bottle, and hashes the same values. An entry is read from the outside in: an id and a
 * launch method must be readable or the reader throws, while its other parts fall back to a
 * default or to nothing. The launch is read before the origin and the bottle, because its store
 * stands in for either of them. The variants for launches and artwork carry a "kind" that picks
 * the case on reading; a path is told apart by its key instead, "inBottle" or "path".
 */
#include "core/library_entry.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "base/json_store.h"
#include "core/paths.h"

namespace ombrel {

namespace {

using nlohmann::json;

using JSONRead::flag;
using JSONRead::lenientInteger;
using JSONRead::member;
using JSONRead::requireObject;
using JSONRead::text;
using JSONRead::texts;

// The value read as T, or nullopt when it is absent or reading it fails.
template <class T>
std::optional<T> readOptional(const json& value) {
  if (value.is_null()) return std::nullopt;
  try {
    // The catch is wide on purpose: nlohmann's own type errors derive from std::exception too, so
    // a value of the wrong JSON type costs this one part and not the whole entry.
    return value.get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An absent date and one that can't be decoded both come out as nullopt. Just DecodingError is
// caught here, so any other exception passes on to the caller.
std::optional<Date> date(const json& value) {
  if (value.is_null()) return std::nullopt;
  try {
    return JSONStore::decodeDate(value);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace

// ---- Origin -------------------------------------------------------------------------------

namespace origin {

// Both Battle.net editions share one origin, so the edition can't be told from it afterwards.
// Amazon leaves by the break, which gives the function a return after the switch without a default
// label that would hide a store added later from the compiler's check.
Origin fromStore(Store store) {
  switch (store) {
    case Store::battlenet:
    case Store::battlenetCN:
      return Origin::battlenet;
    case Store::steam:
      return Origin::steam;
    case Store::epic:
      return Origin::epic;
    case Store::gog:
      return Origin::gog;
    case Store::ea:
      return Origin::ea;
    case Store::amazon:
      break;
  }
  return Origin::amazon;
}

}  // namespace origin

void to_json(json& out, Origin origin) { out = std::string(rawValue(origin)); }

// Strict, unlike the entry reader: that one calls origin::fromRaw itself, so an unknown origin
// there falls back to the launch's store instead of throwing.
void from_json(const json& in, Origin& origin) {
  std::optional<Origin> read =
      in.is_string() ? origin::fromRaw(in.get_ref<const std::string&>()) : std::nullopt;
  if (!read) throw DecodingError("The origin can’t be read.");
  origin = *read;
}

// ---- HostPath -----------------------------------------------------------------------------

bool HostPath::isValidInBottlePath(std::string_view path) {
  // std::filesystem's "/" operator drops its left side when the right side is absolute, so "/x"
  // appended to the bottle's folder would give "/x" and leave the bottle.
  if (path.starts_with('/')) return false;
  // A NUL would cut the path short where the system reads it, after the ".." check.
  if (path.find('\0') != std::string_view::npos) return false;
  // Looks at one part at a time and refuses a part that is exactly "..". "a/../b" passes "a", then
  // fails on ".."; "a..b/c" is fine. The empty path has one empty part and is valid: it names the
  // bottle's folder.
  while (true) {
    std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// Throws std::invalid_argument for a path that breaks the rule. The JSON reader runs the same
// check first, so that bad data shows up there as a DecodingError.
HostPath HostPath::inBottle(std::string path) {
  if (!isValidInBottlePath(path)) {
    throw std::invalid_argument("A path inside a bottle must be relative and stay inside it.");
  }
  return HostPath(InBottle{std::move(path)});
}

// The path is kept as given, with no check; that it is absolute is up to the caller.
HostPath HostPath::external(std::string path, std::optional<std::vector<std::uint8_t>> bookmark) {
  return HostPath(External{std::move(path), std::move(bookmark)});
}

std::filesystem::path HostPath::url(const BottleID& bottle) const {
  // Answered before the bottles folder is asked for, since an external path depends neither on the
  // bottle nor on the root.
  if (const External* outside = externalValue()) return std::filesystem::path(outside->path);
  return url(bottle, Paths::bottles());
}

std::filesystem::path HostPath::url(const BottleID& bottle,
                                    const std::filesystem::path& root) const {
  if (const External* outside = externalValue()) return std::filesystem::path(outside->path);
  std::filesystem::path folder = root / bottle.rawValue();
  // The external case has returned above, so std::get finds the in-bottle case. With root "/b", a
  // bottle whose raw value is "steam" and the path "c/g.exe", the result is "/b/steam/c/g.exe".
  const std::string& relative = std::get<InBottle>(value_).path;
  // An empty relative path is the bottle's folder itself, without a trailing separator.
  return relative.empty() ? folder : folder / relative;
}

// ---- LaunchMethod -------------------------------------------------------------------------

std::optional<Store> LaunchMethod::store() const {
  if (std::holds_alternative<Steam>(value)) return Store::steam;
  // The launch holds just a product code, so the global edition is given here; the overload taking
  // a bottle can tell the editions apart.
  if (std::holds_alternative<Battlenet>(value)) return Store::battlenet;
  if (const StoreApp* app = std::get_if<StoreApp>(&value)) return app->store;
  return std::nullopt;
}

std::optional<Store> LaunchMethod::store(const BottleID& bottle) const {
  if (std::holds_alternative<Battlenet>(value)) {
    std::optional<Store> own = bottle.store();
    // A Battle.net launch in a battlenetCN bottle gives battlenetCN. In a bottle of another store,
    // or of none, it gives battlenet.
    return own && store::isBattlenet(*own) ? *own : Store::battlenet;
  }
  return store();
}

std::optional<std::string> LaunchMethod::battlenetCode() const {
  if (const Battlenet* battlenet = std::get_if<Battlenet>(&value)) return battlenet->code;
  return std::nullopt;
}

std::optional<StoreApp> LaunchMethod::storeAppValue() const {
  if (const StoreApp* app = std::get_if<StoreApp>(&value)) return *app;
  return std::nullopt;
}

void to_json(json& out, const LaunchMethod& launch) {
  std::visit(
      [&out](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, LaunchMethod::Steam>) {
          out = json{{"kind", "steam"}, {"appID", payload.appID}};
        } else if constexpr (std::is_same_v<T, LaunchMethod::Battlenet>) {
          out = json{{"kind", "battlenet"}, {"code", payload.code}};
        } else if constexpr (std::is_same_v<T, DirectLaunch>) {
          out = payload;
          // Added after the assignment above, which replaces the whole JSON value; a kind set
          // earlier would be lost.
          out["kind"] = "direct";
        } else {
          // Reached by StoreApp, the one alternative not named above. A fifth alternative added to
          // the variant would land here as well and be written as "store", so it needs a branch of
          // its own.
          out = payload;
          out["kind"] = "store";
        }
      },
      launch.value);
}

// The launch is assigned once its payload has been read in full, so a throw leaves the caller's
// value as it was. An unknown kind throws too, and since the launch is required, the entry around
// it can't be read either.
void from_json(const json& in, LaunchMethod& launch) {
  requireObject(in, "A launch method");
  std::optional<std::string> kind = text(member(in, "kind"));
  if (!kind) throw DecodingError("A launch method has no kind.");
  if (*kind == "steam") {
    std::optional<std::int64_t> appID = lenientInteger(member(in, "appID"));
    if (!appID) throw DecodingError("A Steam launch has no app id.");
    launch = LaunchMethod::steam(*appID);
  } else if (*kind == "battlenet") {
    std::optional<std::string> code = text(member(in, "code"));
    if (!code) throw DecodingError("A Battle.net launch has no product code.");
    launch = LaunchMethod::battlenet(std::move(*code));
  } else if (*kind == "direct") {
    // The whole object is handed on, because the fields of a direct launch lie beside "kind" and
    // not in an object of their own. The "store" case below works the same way.
    launch = LaunchMethod::direct(in.get<DirectLaunch>());
  } else if (*kind == "store") {
    launch = LaunchMethod::storeApp(in.get<StoreApp>());
  } else {
    throw DecodingError("Unknown launch method " + *kind);
  }
}

// ---- ArtChoice ----------------------------------------------------------------------------

void to_json(json& out, const ArtChoice& art) {
  std::visit(
      [&out](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, ArtChoice::Steam>) {
          out = json{{"kind", "steam"}, {"appID", payload.appID}};
        } else if constexpr (std::is_same_v<T, ArtChoice::File>) {
          out = json{{"kind", "file"}, {"file", payload.file}};
        } else {
          // A label has no payload, so its kind is the entire value.
          out = json{{"kind", "label"}};
        }
      },
      art.value);
}

// Throws for an unknown kind or a missing payload. The entry reader wraps this in readOptional, so
// there a bad choice costs the artwork and the entry stays.
void from_json(const json& in, ArtChoice& art) {
  requireObject(in, "An artwork choice");
  std::optional<std::string> kind = text(member(in, "kind"));
  if (!kind) throw DecodingError("An artwork choice has no kind.");
  if (*kind == "label") {
    art = ArtChoice::label();
  } else if (*kind == "steam") {
    std::optional<std::int64_t> appID = lenientInteger(member(in, "appID"));
    if (!appID) throw DecodingError("A Steam artwork has no app id.");
    art = ArtChoice::steam(*appID);
  } else if (*kind == "file") {
    const json& file = member(in, "file");
    if (file.is_null()) throw DecodingError("A file artwork has no file.");
    // The path rules apply here as well: a file given as "inBottle" with a ".." part throws, and
    // the choice fails with it.
    art = ArtChoice::file(file.get<HostPath>());
  } else {
    throw DecodingError("Unknown artwork " + *kind);
  }
}

}  // namespace ombrel

// ---- Serializers --------------------------------------------------------------------------

NLOHMANN_JSON_NAMESPACE_BEGIN

using ombrel::DecodingError;

ombrel::HostPath adl_serializer<ombrel::HostPath>::from_json(const json& value) {
  ombrel::requireObject(value, "A file location");
  // When both keys are present, "inBottle" wins and "path" is not looked at. A null "inBottle"
  // counts as absent, whereas one of another type throws instead of falling through to "path".
  if (const json& inBottle = ombrel::member(value, "inBottle"); !inBottle.is_null()) {
    if (!inBottle.is_string()) throw DecodingError("A path inside a bottle must be a JSON text.");
    const std::string& path = inBottle.get_ref<const std::string&>();
    // Checked ahead of HostPath::inBottle, which would throw std::invalid_argument instead of the
    // DecodingError that readers here report.
    if (!ombrel::HostPath::isValidInBottlePath(path)) {
      throw DecodingError("The path “" + path + "” leads outside its bottle.");
    }
    return ombrel::HostPath::inBottle(path);
  }
  std::optional<std::string> path = ombrel::text(ombrel::member(value, "path"));
  if (!path) throw DecodingError("A file location has no path.");
  std::optional<std::vector<std::uint8_t>> bookmark;
  // The bookmark is just an aid for finding the item again, so one that can't be decoded is given
  // up and the path is still used.
  try {
    if (const json& bytes = ombrel::member(value, "bookmark"); !bytes.is_null()) {
      bookmark = ombrel::JSONStore::decodeData(bytes);
    }
  } catch (const DecodingError&) {
    bookmark.reset();
  }
  return ombrel::HostPath::external(std::move(*path), std::move(bookmark));
}

// Writes one of the two keys, never both, which is what lets the reader tell the cases apart.
void adl_serializer<ombrel::HostPath>::to_json(json& value, const ombrel::HostPath& path) {
  if (const auto* inBottle = path.inBottleValue()) {
    value = json{{"inBottle", inBottle->path}};
    return;
  }
  // The variant has two cases and the first has returned, so this pointer isn't null.
  const auto& outside = *path.externalValue();
  value = json{{"path", outside.path}};
  // Written whenever a bookmark is set, even one of no bytes, so that "set but empty" stays
  // distinct from "not set".
  if (outside.bookmark) value["bookmark"] = ombrel::JSONStore::encodeData(*outside.bookmark);
}

// The program must be readable, and a failure in it passes on to the caller. Unreadable arguments
// become an empty list, and an unreadable working directory becomes none.
ombrel::DirectLaunch adl_serializer<ombrel::DirectLaunch>::from_json(const json& value) {
  ombrel::requireObject(value, "A direct launch");
  const json& exe = ombrel::member(value, "exe");
  if (exe.is_null()) throw DecodingError("A direct launch names no program.");
  return ombrel::DirectLaunch{
      exe.get<ombrel::HostPath>(),
      ombrel::texts(ombrel::member(value, "arguments")).value_or(std::vector<std::string>()),
      ombrel::readOptional<ombrel::HostPath>(ombrel::member(value, "workingDirectory"))};
}

void adl_serializer<ombrel::DirectLaunch>::to_json(json& value,
                                                   const ombrel::DirectLaunch& launch) {
  value = json{{"exe", launch.exe}, {"arguments", launch.arguments}};
  if (launch.workingDirectory) value["workingDirectory"] = *launch.workingDirectory;
}

ombrel::LibraryEntry adl_serializer<ombrel::LibraryEntry>::from_json(const json& value) {
  using namespace ombrel;
  requireObject(value, "A library entry");
  const json& idValue = member(value, "id");
  if (idValue.is_null()) throw DecodingError("A library entry has no id.");
  // Read without a guard: an id that can't be read fails the whole entry, as does the launch
  // below.
  GameID id = idValue.get<GameID>();
  const json& launchValue = member(value, "launch");
  if (launchValue.is_null()) throw DecodingError("A library entry has no launch method.");
  LaunchMethod launch = launchValue.get<LaunchMethod>();

  // Without a known origin or a readable bottle, the launch's store tells them; the bottle
  // from the launch alone, so either Battle.net edition falls back to the "battlenet" bottle.
  std::optional<Store> store = launch.store();
  std::optional<std::string> originText = text(member(value, "origin"));
  std::optional<Origin> origin = originText ? origin::fromRaw(*originText) : std::nullopt;
  std::optional<BottleID> bottle = readOptional<BottleID>(member(value, "bottle"));

  // The id's text stands in for a missing title. It has to be taken here, before the id is moved
  // into the entry, or it would come from a moved-from string.
  std::string title = text(member(value, "title")).value_or(id.rawValue);
  // An unknown origin with an Epic launch gives Origin::epic, and an unreadable bottle gives the
  // Epic store's bottle. A direct launch has no store, so the two become Origin::added and the
  // games bottle. A missing addedAt becomes Unix time 0, not the member's default of the current
  // time, so reading the same file twice gives equal entries.
  return LibraryEntry{
      .id = std::move(id),
      .title = std::move(title),
      .origin = origin.value_or(store ? origin::fromStore(*store) : Origin::added),
      .bottle = bottle.value_or(store ? BottleID(*store) : BottleID::games()),
      .launch = std::move(launch),
      .processNames = texts(member(value, "processNames")).value_or(std::vector<std::string>()),
      .installDir = readOptional<HostPath>(member(value, "installDir")),
      .steamAppID = lenientInteger(member(value, "steamAppID")),
      .profileID = text(member(value, "profileID")),
      .compat = readOptional<CompatReport>(member(value, "compat")),
      .sizeBytes = lenientInteger(member(value, "sizeBytes")),
      .sizeCheckedAt = date(member(value, "sizeCheckedAt")),
      .addedAt = date(member(value, "addedAt")).value_or(Date::fromUnixSeconds(0)),
      .lastPlayedAt = date(member(value, "lastPlayedAt")),
      .hidden = flag(member(value, "hidden")).value_or(false),
      .number = lenientInteger(member(value, "number")),
      .artwork = readOptional<ArtChoice>(member(value, "artwork")),
      .inYourGames = flag(member(value, "inYourGames")).value_or(false),
  };
}

// The names and the set of keys must match the reader above. The library file's loader writes each
// entry back through this function and compares, so a key that is read but not written here is
// reported as lost.
void adl_serializer<ombrel::LibraryEntry>::to_json(json& value, const ombrel::LibraryEntry& entry) {
  using ombrel::JSONStore;
  value = json{{"id", entry.id},
               {"title", entry.title},
               {"origin", entry.origin},
               {"bottle", entry.bottle},
               {"launch", entry.launch},
               {"processNames", entry.processNames},
               {"addedAt", JSONStore::encodeDate(entry.addedAt)},
               {"hidden", entry.hidden},
               {"inYourGames", entry.inYourGames}};
  // From here on a key is left out when its value isn't set, and the reader takes a missing key as
  // not set.
  if (entry.installDir) value["installDir"] = *entry.installDir;
  if (entry.steamAppID) value["steamAppID"] = *entry.steamAppID;
  if (entry.profileID) value["profileID"] = *entry.profileID;
  if (entry.compat) value["compat"] = *entry.compat;
  if (entry.sizeBytes) value["sizeBytes"] = *entry.sizeBytes;
  if (entry.sizeCheckedAt) value["sizeCheckedAt"] = JSONStore::encodeDate(*entry.sizeCheckedAt);
  if (entry.lastPlayedAt) value["lastPlayedAt"] = JSONStore::encodeDate(*entry.lastPlayedAt);
  if (entry.number) value["number"] = *entry.number;
  if (entry.artwork) value["artwork"] = *entry.artwork;
}

NLOHMANN_JSON_NAMESPACE_END

// ---- Hashing ------------------------------------------------------------------------------

std::size_t std::hash<ombrel::HostPath>::operator()(const ombrel::HostPath& path) const noexcept {
  // The leading 0 or 1 marks the case, so the same text inside a bottle and outside one is hashed
  // from different input, as the two never compare equal.
  if (const auto* inBottle = path.inBottleValue()) return ombrel::hashing::all(0, inBottle->path);
  const auto& outside = *path.externalValue();
  return ombrel::hashing::all(1, outside.path, outside.bookmark);
}

std::size_t std::hash<ombrel::DirectLaunch>::operator()(
    const ombrel::DirectLaunch& launch) const noexcept {
  return ombrel::hashing::all(launch.exe, launch.arguments, launch.workingDirectory);
}

std::size_t std::hash<ombrel::LaunchMethod>::operator()(
    const ombrel::LaunchMethod& launch) const noexcept {
  std::size_t payload = std::visit(
      [](const auto& value) -> std::size_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ombrel::LaunchMethod::Steam>) {
          return ombrel::hashing::of(value.appID);
        } else if constexpr (std::is_same_v<T, ombrel::LaunchMethod::Battlenet>) {
          return ombrel::hashing::of(value.code);
        } else {
          return ombrel::hashing::of(value);
        }
      },
      launch.value);
  // The index of the alternative goes in beside the payload, so equal payload hashes from two
  // kinds of launch still give different input to the final hash.
  return ombrel::hashing::all(launch.value.index(), payload);
}

std::size_t std::hash<ombrel::ArtChoice>::operator()(const ombrel::ArtChoice& art) const noexcept {
  std::size_t payload = std::visit(
      [](const auto& value) -> std::size_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ombrel::ArtChoice::Steam>) {
          return ombrel::hashing::of(value.appID);
        } else if constexpr (std::is_same_v<T, ombrel::ArtChoice::File>) {
          return ombrel::hashing::of(value.file);
        } else {
          // A label has nothing to hash; its index, 2, mixed in below, sets it apart from another
          // case whose payload hashes to 0.
          return 0;
        }
      },
      art.value);
  return ombrel::hashing::all(art.value.index(), payload);
}

std::size_t std::hash<ombrel::LibraryEntry>::operator()(
    const ombrel::LibraryEntry& e) const noexcept {
  // Takes in the same fields that the defaulted equality compares. A field that equality ignored
  // must not be added, as equal entries need equal hashes; one left out would just cause more
  // collisions.
  return ombrel::hashing::all(e.id, e.title, e.origin, e.bottle, e.launch, e.processNames,
                              e.installDir, e.steamAppID, e.profileID, e.compat, e.sizeBytes,
                              e.sizeCheckedAt, e.addedAt, e.lastPlayedAt, e.hidden, e.number,
                              e.artwork, e.inYourGames);
}
