/*
 * Turns collections.json into a value and back, and applies edits to copies of that value. The
 * editing methods change a copy of file_ and hand it to commit, which drops equal content,
 * replaces file_, calls the listeners and then saves. Names have two forms: cleanName gives the
 * text to store, and foldedName gives the key by which create and rename find a clash. Unknown
 * keys pass through read and json as JSON texts, so a save does not lose them. When a write fails,
 * file_ keeps the new content and the error stays until a later write succeeds.
 */
#include "library/library_collections.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/decoding_error.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "core/paths.h"

namespace ombrel {

namespace {

constexpr std::string_view kFileName = "collections.json";

// Texts only, no empty ones, each id once (the first stays).
std::vector<std::string> readIDs(const nlohmann::json& value) {
  std::vector<std::string> ids;
  // A value that is no array counts as an empty list, so a damaged "games" does not cost the
  // collection its name. Within an array, ["a", 5, "", "b", "a"] gives a, b.
  if (!value.is_array()) return ids;
  std::unordered_set<std::string> seen;
  for (const auto& item : value) {
    if (!item.is_string()) continue;
    std::string id = item.get<std::string>();
    if (id.empty() || !seen.insert(id).second) continue;
    ids.push_back(std::move(id));
  }
  return ids;
}

// Values are kept as dumped text, which putUnknownKeys parses back. A key that gets its own field
// must also join the caller's `known` list, or it is carried twice.
std::map<std::string, std::string> unknownKeysOf(const nlohmann::json& object,
                                                 std::initializer_list<std::string_view> known) {
  std::map<std::string, std::string> unknown;
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) unknown[key] = value.dump();
  }
  return unknown;
}

void putUnknownKeys(nlohmann::json& object, const std::map<std::string, std::string>& unknown) {
  for (const auto& [key, text] : unknown) object[key] = nlohmann::json::parse(text);
}

// Throws when the id or name is unusable, and CollectionsFile::read then drops just this
// collection. The name is trimmed but does not go through cleanName, so one longer than nameLimit
// in the file stays whole.
LibraryCollection readCollection(const nlohmann::json& value) {
  if (!value.is_object()) throw DecodingError("A collection is an object.");
  const auto id = value.find("id");
  const auto name = value.find("name");
  if (id == value.end() || !id->is_string() || name == value.end() || !name->is_string()) {
    throw DecodingError("A collection needs an id and a name.");
  }
  LibraryCollection collection{id->get<std::string>(),
                               Unicode::trimmedWhitespace(name->get<std::string>()),
                               {},
                               unknownKeysOf(value, {"id", "name", "games"})};
  // A name of blanks passes the type check above and becomes empty only by trimming, hence this
  // second test.
  if (collection.id.empty() || collection.name.empty()) {
    throw DecodingError("A collection needs an id and a name.");
  }
  if (auto games = value.find("games"); games != value.end()) collection.games = readIDs(*games);
  return collection;
}

std::string upperUUID() {
  std::string text = UUID::random().lowercasedText();
  // The lambda takes unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

CollectionsFile CollectionsFile::read(const nlohmann::json& document) {
  if (!document.is_object()) throw DecodingError("collections.json holds no object.");
  CollectionsFile file;
  // A new CollectionsFile has schema 1, so 0 marks a document without a usable number: a missing
  // key or the text "2" gives 0, while 3 stays 3 and json writes it back.
  file.schema = 0;
  if (auto schema = document.find("schema");
      schema != document.end() && schema->is_number_integer()) {
    try {
      file.schema = schema->get<std::int64_t>();
    } catch (const std::exception&) {
      file.schema = 0;
    }
    // get<std::int64_t> converts an unsigned number without a range check, so 2^63 would arrive as
    // a negative schema. Such numbers become 0 as well.
    if (schema->is_number_unsigned() && schema->get<std::uint64_t>() > INT64_MAX) file.schema = 0;
  }
  if (auto favorites = document.find("favorites"); favorites != document.end()) {
    file.favorites = readIDs(*favorites);
  }
  if (auto collections = document.find("collections");
      collections != document.end() && collections->is_array()) {
    std::unordered_set<std::string> ids;
    for (const auto& item : *collections) {
      try {
        LibraryCollection collection = readCollection(item);
        // The first collection with an id wins. collection and setGame stop at the first match, so
        // a second one with that id would be out of their reach.
        if (ids.insert(collection.id).second) file.collections.push_back(std::move(collection));
      } catch (const std::exception&) {
        // A bad collection is dropped; the rest of the file still counts.
      }
    }
  }
  file.unknownKeys = unknownKeysOf(document, {"schema", "favorites", "collections"});
  return file;
}

nlohmann::json CollectionsFile::json() const {
  nlohmann::json document = nlohmann::json::object();
  // Unknown keys go in first, so a known key written below wins if both maps ever hold the same
  // name. Each collection follows the same order.
  putUnknownKeys(document, unknownKeys);
  document["schema"] = schema;
  document["favorites"] = favorites;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& collection : collections) {
    nlohmann::json item = nlohmann::json::object();
    putUnknownKeys(item, collection.unknownKeys);
    item["id"] = collection.id;
    item["name"] = collection.name;
    item["games"] = collection.games;
    list.push_back(std::move(item));
  }
  document["collections"] = std::move(list);
  return document;
}

LibraryCollections::LibraryCollections(std::optional<JSONStore> store) : store_(std::move(store)) {
  if (store_) {
    if (auto loaded = store_->load(
            [](const nlohmann::json& document) { return CollectionsFile::read(document); })) {
      file_ = std::move(*loaded);
    }
  }
}

Shared<LibraryCollections>& LibraryCollections::sharedHolder() {
  static Shared<LibraryCollections>& holder = []() -> Shared<LibraryCollections>& {
    // The outer static's initialiser runs once, so the drop callback is registered once however
    // often the holder is asked for. The data root is read inside the factory, so an instance made
    // after a drop uses the root of that moment.
    static Shared<LibraryCollections> made([] {
      return std::make_shared<LibraryCollections>(JSONStore(Paths::dataRoot() / kFileName));
    });
    // The collections are read from one data root.
    Paths::forgetWithTheDataRoot([] { made.dropDefault(); });
    return made;
  }();
  return holder;
}

std::shared_ptr<LibraryCollections> LibraryCollections::shared() { return sharedHolder().get(); }

void LibraryCollections::onChange(std::function<void(const CollectionsFile&)> listener) {
  listeners_.push_back(std::move(listener));
}

std::set<std::string> LibraryCollections::favoriteIDs() const {
  return {file_.favorites.begin(), file_.favorites.end()};
}

bool LibraryCollections::isFavorite(std::string_view gameID) const {
  return std::find(file_.favorites.begin(), file_.favorites.end(), gameID) != file_.favorites.end();
}

void LibraryCollections::setFavorite(std::string_view gameID, bool on) {
  CollectionsFile next = file_;
  // next still equals file_ here, so isFavorite answers for both. Asking for a state that already
  // holds leaves next unchanged, and commit then neither notifies nor writes.
  if (on) {
    if (!isFavorite(gameID)) next.favorites.emplace_back(gameID);
  } else {
    std::erase(next.favorites, std::string(gameID));
  }
  commit(std::move(next));
}

void LibraryCollections::toggleFavorite(std::string_view gameID) {
  setFavorite(gameID, !isFavorite(gameID));
}

// Returns a copy: it stays valid when commit replaces file_, but does not follow later changes.
std::optional<LibraryCollection> LibraryCollections::collection(std::string_view id) const {
  for (const auto& item : file_.collections) {
    if (item.id == id) return item;
  }
  return std::nullopt;
}

bool LibraryCollections::contains(std::string_view gameID, std::string_view collectionID) const {
  const auto found = collection(collectionID);
  return found && std::find(found->games.begin(), found->games.end(), gameID) != found->games.end();
}

void LibraryCollections::setGame(std::string_view gameID, std::string_view collectionID, bool on) {
  CollectionsFile next = file_;
  for (auto& item : next.collections) {
    if (item.id != collectionID) continue;
    if (on) {
      if (std::find(item.games.begin(), item.games.end(), gameID) == item.games.end()) {
        item.games.emplace_back(gameID);
      }
    } else {
      std::erase(item.games, std::string(gameID));
    }
    // next is moved away here and item refers into it, so the loop must end at once. An unknown
    // collection id runs through the loop without a commit.
    commit(std::move(next));
    return;
  }
}

// nullopt means the chosen collection no longer exists; an empty set means it exists, or
// favourites were chosen, but holds no games. Callers should keep the two apart.
std::optional<std::set<std::string>> LibraryCollections::gameIDs(
    const CollectionChoice& choice) const {
  if (std::holds_alternative<CollectionChoice::Favorites>(choice.value)) return favoriteIDs();
  const auto found = collection(std::get<CollectionChoice::Collection>(choice.value).id);
  if (!found) return std::nullopt;
  return std::set<std::string>(found->games.begin(), found->games.end());
}

std::optional<std::string> LibraryCollections::cleanName(std::string_view name) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  // Runs of white space and line breaks become one space.
  icu::UnicodeString joined;
  // A space is only noted here and written before the next visible character. Leading blanks are
  // not noted because joined is still empty, and trailing ones are never written: "  Co \n op "
  // becomes "Co op".
  bool pendingSpace = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    // Characters outside the basic plane, such as many emoji, take two UTF-16 units, so the step
    // depends on the character.
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c) || c == 0x2028 || c == 0x2029 || c == 0x85) {
      pendingSpace = !joined.isEmpty();
      continue;
    }
    if (pendingSpace) joined.append(static_cast<UChar>(' '));
    pendingSpace = false;
    joined.append(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_SUCCESS(status)) {
    characters->setText(joined);
    std::size_t count = 0;
    int32_t end = characters->first();
    for (int32_t next = characters->next(); next != icu::BreakIterator::DONE;
         next = characters->next()) {
      // end trails one boundary behind the count. With 41 characters the loop breaks at count 41
      // while end still lies after the 40th, where the text is cut; with exactly 40 nothing is
      // cut. Counting boundaries keeps a letter and its combining accent together.
      if (++count > nameLimit) break;
      end = next;
    }
    if (count > nameLimit) joined.truncate(end);
  }
  std::string result;
  joined.toUTF8String(result);
  // The cut can fall right after a space, when the 40th character is one, so the end is trimmed
  // again.
  result = Unicode::trimmedWhitespace(result);
  if (result.empty()) return std::nullopt;
  return result;
}

std::string LibraryCollections::foldedName(std::string_view name) {
  // Width goes first, so that fullwidth "ＲＰＧ" becomes "RPG" and then folds to the same key as
  // "rpg". If the transliteration gives nothing, the name is folded as it is. The result is for
  // comparing, not for showing.
  const std::string narrow =
      Unicode::transliterated(name, "Fullwidth-Halfwidth").value_or(std::string(name));
  return Unicode::foldedCaseAndDiacritics(narrow);
}

// A name that folds like an existing one creates nothing: that collection is returned with its own
// spelling, and `adding` is put into it. nullopt means the name was blank.
std::optional<LibraryCollection> LibraryCollections::create(
    std::string_view name, const std::optional<std::string>& adding) {
  const auto clean = cleanName(name);
  if (!clean) return std::nullopt;
  const std::string folded = foldedName(*clean);
  for (const auto& item : file_.collections) {
    if (foldedName(item.name) != folded) continue;
    // The id is copied because setGame commits, which replaces file_.collections and leaves item
    // dangling. For the same reason the collection is looked up afresh for the result, which then
    // includes the added game.
    const std::string id = item.id;
    if (adding) setGame(*adding, id, true);
    return collection(id);
  }
  LibraryCollection made{upperUUID(), *clean, {}};
  if (adding) made.games.push_back(*adding);
  CollectionsFile next = file_;
  next.collections.push_back(made);
  commit(std::move(next));
  return made;
}

// The checks run in the order empty, taken, notFound, so an unknown id with a name already in use
// reports taken.
LibraryCollections::RenameResult LibraryCollections::rename(std::string_view collectionID,
                                                            std::string_view name) {
  const auto clean = cleanName(name);
  if (!clean) return RenameResult::empty;
  const std::string folded = foldedName(*clean);
  for (const auto& item : file_.collections) {
    if (foldedName(item.name) == folded) {
      // A match with the collection itself is no clash, which lets "rpg" be renamed to "RPG".
      if (item.id != collectionID) return RenameResult::taken;
      break;
    }
  }
  CollectionsFile next = file_;
  for (auto& item : next.collections) {
    if (item.id != collectionID) continue;
    item.name = *clean;
    commit(std::move(next));
    return RenameResult::renamed;
  }
  return RenameResult::notFound;
}

void LibraryCollections::remove(std::string_view collectionID) {
  CollectionsFile next = file_;
  std::erase_if(next.collections,
                [&](const LibraryCollection& item) { return item.id == collectionID; });
  commit(std::move(next));
}

// Each id is looked up in the map as it was before the change, so chains are not followed: with a
// to b and b to c, the list a, b becomes b, c. A swap of two ids works too.
void LibraryCollections::remap(const std::map<std::string, std::string>& ids) {
  if (ids.empty()) return;
  const auto follow = [&](std::vector<std::string>& games) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& game : games) {
      const auto found = ids.find(game);
      std::string id = found == ids.end() ? game : found->second;
      // Two old ids may lead to the same new one. The first position stays, so the list keeps its
      // order and holds no duplicates.
      if (seen.insert(id).second) result.push_back(std::move(id));
    }
    games = std::move(result);
  };
  CollectionsFile next = file_;
  follow(next.favorites);
  for (auto& item : next.collections) follow(item.games);
  commit(std::move(next));
}

void LibraryCollections::commit(CollectionsFile file) {
  // Equal content stops here even when the last write failed; saveAgain exists for that case.
  if (file == file_) return;
  // file_ is replaced before the listeners run, so one that asks this object sees the new content.
  // The write comes last and its failure does not undo the change.
  file_ = std::move(file);
  for (const auto& listener : listeners_) listener(file_);
  save();
}

void LibraryCollections::saveAgain() {
  if (saveFailure_) save();
}

void LibraryCollections::save() {
  if (!store_) return;
  try {
    store_->save(file_, [](const CollectionsFile& value) { return value.json(); });
    // Cleared only after the store returned without throwing, so an earlier error stays visible
    // until the content is written.
    saveFailure_ = nullptr;
  } catch (const std::exception& error) {
    // The content stays here, so the next change or a retry writes it with the rest.
    saveFailure_ = std::current_exception();
    Log::error("collections", "save-failed", {{"error", std::string(error.what())}});
  }
}

}  // namespace ombrel
