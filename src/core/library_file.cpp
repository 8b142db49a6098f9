/*
 * Reads the library document item by item, so that a damaged item costs itself and not the
 * library, and holds the operations on ids, settings and personal choices. Loss is found by
 * writing a value that was read back to JSON and comparing it with the stored one, so a type's
 * reader and writer have to agree. When loading finds a loss, the original bytes are put beside
 * the file and the loss is logged, because writing the library out again holds just what was kept.
 * Lookups follow the alias map, and adding an alias moves everything in the file to the new id at
 * once.
 */
#include "core/library_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/atomic_write.h"
#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/json_store.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/whole_file.h"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using JSONRead::member;

// ---- What reading lost --------------------------------------------------------------------

// Two lists holding the same elements; the order of a set written back may differ, and
// repeated elements collapse without losing anything.
bool sameElements(const json& a, const json& b) {
  // Sets drop both order and repeats: ["a","b","a"] and ["b","a"] count as the same.
  std::set<json> left(a.begin(), a.end());
  std::set<json> right(b.begin(), b.end());
  return left == right;
}

// Compares a stored value with what its reading writes back and adds a line for every part
// of the stored value that did not survive: a value that could not be read, or a key this
// build does not keep. A null or missing stored value counts as absent, so it loses nothing.
void describeLoss(const json& stored, const json& written, const std::string& where,
                  std::vector<std::string>& lines) {
  if (stored.is_null() || stored == written) return;
  if (stored.is_object() && written.is_object()) {
    // Walks the stored keys alone, so defaults that the writer adds are no loss. With {"foo": 1}
    // stored in entries[3] and no "foo" written back, the recursion compares 1 with null and adds
    // the line "entries[3].foo".
    for (const auto& [key, value] : stored.items()) {
      describeLoss(value, member(written, key.c_str()), where + "." + key, lines);
    }
    return;
  }
  // Lists are judged as a whole: if one element differs, a single line names the list, not the
  // element.
  if (stored.is_array() && written.is_array() && sameElements(stored, written)) return;
  lines.push_back(where);
}

// The key is written as a JSON text, quoted and escaped, so spaces and quotes in an id stay
// readable: settings["my game"].
std::string keyed(std::string_view section, std::string_view key) {
  return fmt::format("{}[{}]", section, json(std::string(key)).dump());
}

std::string reason(const std::exception& error) { return error.what(); }

// The item read as T, or nullopt with the reason in `error`.
template <class T>
std::optional<T> readItem(const json& value, std::string& error) {
  try {
    return value.get<T>();
  } catch (const std::exception& e) {
    error = reason(e);
    return std::nullopt;
  }
}

// One item of "entries" read, with what it could not keep.
struct EntryReading {
  // Empty when the item couldn't be read; the dropped lines then hold the one reason. A filled
  // entry can have dropped lines too, for parts of it that were lost.
  std::optional<LibraryEntry> entry;
  std::vector<std::string> dropped;
};

// Touches nothing but its own item and its own reading, which is what lets several threads run it
// at once without a lock.
void readEntry(const json& value, std::size_t index, EntryReading& reading) {
  std::string where = fmt::format("entries[{}]", index);
  std::string error;
  reading.entry = readItem<LibraryEntry>(value, error);
  if (!reading.entry) {
    const json& id = member(value, "id");
    // Adds the id, when there is one, so the line can be matched to a game even though no entry
    // came of it: entries[3] "abc": reason.
    if (id.is_string()) where += " " + id.dump();
    reading.dropped.push_back(fmt::format("{}: {}", where, error));
    return;
  }
  describeLoss(value, json(*reading.entry), where, reading.dropped);
}

// The items in their order. Each is read on its own, so a big library is read in runs on a
// few threads at once: a library of thousands of games is read at every start.
std::vector<EntryReading> readEntries(const json& entries) {
  constexpr std::size_t perThread = 512;
  constexpr std::size_t mostThreads = 4;
  // Sized in full before any thread starts. Every item writes to the slot of its own index, so the
  // order is kept and the vector never reallocates under a running thread.
  std::vector<EntryReading> read(entries.size());
  const auto readRun = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) readEntry(entries[i], i, read[i]);
  };
  // A run is worth a thread from 512 items on: 1023 items give 1 and are read right here, 1024
  // give 2, and 5000 give 9, which is cut to 4.
  const std::size_t runs = std::min(mostThreads, read.size() / perThread);
  if (runs < 2) {
    readRun(0, read.size());
    return read;
  }
  // Rounded up so that the runs cover the tail. 5001 items in 4 runs give a step of 1251, and the
  // last run takes 3753 to 5000; rounded down to 1250, item 5000 would never be read.
  const std::size_t step = (read.size() + runs - 1) / runs;
  // One slot for each run, so no lock is needed. An exception that left a thread's function would
  // end the program, so it is carried over to this thread here.
  std::vector<std::exception_ptr> failures(runs);
  {
    // The jthreads join when this block ends, so reading and failures are complete before they are
    // looked at below. Both are declared outside the block and outlive the threads.
    std::vector<std::jthread> helpers;
    for (std::size_t run = 1; run < runs; ++run) {
      const std::size_t from = run * step;
      const std::size_t to = std::min(read.size(), from + step);
      try {
        // The run's number and bounds are captured by value, because the loop's variables may be
        // gone by the time the thread gets to them.
        helpers.emplace_back([&, run, from, to] {
          try {
            readRun(from, to);
          } catch (...) {
            failures[run] = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        // No thread to spare: this one reads the run itself.
        readRun(from, to);
      }
    }
    try {
      // This thread reads the first run itself, so 4 runs take 3 helpers.
      readRun(0, std::min(read.size(), step));
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  // If several runs failed, the one earliest in the file is thrown and the others are let go.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return read;
}

// ---- Keeping what was read ----------------------------------------------------------------

std::optional<std::string> readBytes(const fs::path& path) {
  return readWholeFileText(path, JSONStore::maxFileBytes);
}

// The bytes of whichever file the store read the document from (the file itself or its
// ".bak" copy); the document's own text when neither holds it any more.
std::string bytesOf(const json& document, const JSONStore& store) {
  // Either file may have changed since the store read it, so its bytes count just when they decode
  // to the same document. The raw bytes are preferred because they still hold what the document
  // can't, such as the earlier value of a repeated key.
  for (const fs::path& path : {store.url(), store.backupURL()}) {
    std::optional<std::string> bytes = readBytes(path);
    if (!bytes) continue;
    try {
      if (JSONStore::defaultDecoder(*bytes) == document) return *bytes;
    } catch (const std::exception&) {
    }
  }
  return JSONStore::defaultEncoder(document);
}

// A copy is written whole under its name or not at all, and never over another file.
void writeNewFile(const fs::path& target, std::string_view bytes,
                  const LibraryFile::LoadSeams& seams) {
  // Refusing an existing target matters even though the caller looks for a free name first: a file
  // could appear between that look and this write.
  AtomicWrite::Options options{.access = AtomicWrite::Access::ownerOnly,
                               .existing = AtomicWrite::Existing::refuse};
  if (seams.failCopy) {
    // Lets a caller make the create step fail with an error number of its choice; the other steps
    // get 0.
    options.failStep = [&seams, target](AtomicWrite::Step step, const fs::path&) {
      return step == AtomicWrite::Step::create ? seams.failCopy(target) : 0;
    };
  }
  Paths::writeFileAt(target, bytes, options);
}

// Keeps `bytes` beside `file` as "<stem>-unreadable-<stamp>[-N].<ext>", unless a copy of
// these very bytes is kept there already. Gives the copy's file name; throws when it cannot
// be written.
std::string keepAside(const fs::path& file, const std::string& bytes,
                      const LibraryFile::LoadSeams& seams) {
  fs::path folder = file.parent_path();
  // A bare file name such as "library.json" has an empty parent path, which can't be opened as a
  // folder.
  if (folder.empty()) folder = ".";
  std::string extension = file.extension().string();
  const std::string prefix = file.stem().string() + "-unreadable-";

  std::error_code heldError;
  // If the folder can't be opened, the search is skipped and the write below is tried anyway; its
  // exception then tells what went wrong.
  if (const std::optional<FileHandle> held =
          Paths::heldFolder(folder, OwnFile::Create::no, heldError)) {
    for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
      if (!entry.name.starts_with(prefix) || entry.kind != OwnFile::FolderEntry::Kind::file)
        continue;
      std::error_code readError;
      // Compares contents, not names, as the stamp differs each time. Without this, every start
      // with the same damaged file would leave one more copy.
      if (OwnFile::readTextAt(*held, entry.name, JSONStore::maxFileBytes, readError) == bytes)
        return entry.name;
    }
  }

  // Named as the store names its copies.
  const std::string stamp =
      JSONStore::localStamp(seams.now ? seams.now() : std::chrono::system_clock::now());
  // The first try has no number: "library-unreadable-<stamp>.json", then "-2" and "-3" before the
  // extension for further copies made under the same stamp.
  for (int attempt = 1;; ++attempt) {
    std::string name = prefix + stamp;
    if (attempt > 1) name += fmt::format("-{}", attempt);
    name += extension;
    std::error_code error;
    // symlink_status doesn't follow links, so a name held by a link with no target counts as taken
    // too.
    if (fs::symlink_status(folder / name, error).type() != fs::file_type::not_found) continue;
    writeNewFile(folder / name, bytes, seams);
    return name;
  }
}

}  // namespace

// ---- Aliases and the operations on the file -----------------------------------------------

std::string followAliases(std::string_view id, const std::map<std::string, std::string>& aliases) {
  std::string current(id);
  // The ids already met end the walk when aliases form a circle, which a file may hold. With a to
  // b and b to c, "a" gives "c"; with a to b and b to a, "a" gives "b", the last id before the
  // repeat.
  std::set<std::string> met = {current};
  while (true) {
    auto next = aliases.find(current);
    if (next == aliases.end() || met.contains(next->second)) return current;
    current = next->second;
    met.insert(current);
  }
}

std::string LibraryFile::canonicalID(std::string_view id) const {
  return followAliases(id, aliases);
}

// Works on a copy and leaves this file as it is. The aliases stay in the copy, so old ids can
// still be looked up.
LibraryFile LibraryFile::canonicalized() const {
  if (aliases.empty()) return *this;
  LibraryFile file = *this;

  file.entries.clear();
  std::set<std::string> seen;
  for (const LibraryEntry& entry : entries) {
    std::string id = canonicalID(entry.id.rawValue);
    // When two entries come to the same id, the one earlier in the list stays and the later one is
    // left out.
    if (!seen.insert(id).second) continue;
    LibraryEntry moved = entry;
    moved.id = GameID{std::move(id)};
    file.entries.push_back(std::move(moved));
  }

  // Values already under a canonical id win over values moved onto it.
  auto rekey = [this](const auto& map) {
    // Two passes, because emplace never overwrites. With old aliased to new, the first pass places
    // the value under "new" and the second can't replace it with the one from "old"; if "old"
    // alone has a value, the second pass moves it to "new".
    std::remove_cvref_t<decltype(map)> result;
    for (const auto& [id, value] : map) {
      if (canonicalID(id) == id) result.emplace(id, value);
    }
    for (const auto& [id, value] : map) result.emplace(canonicalID(id), value);
    return result;
  };
  file.settings = rekey(settings);
  file.personal = rekey(personal);

  file.tombstones.clear();
  for (const std::string& id : tombstones) file.tombstones.insert(canonicalID(id));
  return file;
}

void LibraryFile::addAlias(std::string_view oldID, std::string_view newID) {
  // Refuses an alias that would close a circle: with a to b in place, adding b to a finds that "a"
  // already leads to "b" and does nothing.
  if (oldID == newID || canonicalID(newID) == oldID) return;
  // Replaces any earlier target of the old id. The file is rekeyed right after, because lookups go
  // by canonical id and would miss values left under the old one.
  aliases[std::string(oldID)] = std::string(newID);
  *this = canonicalized();
}

// Entries are matched by their own id, so they are expected to stand under canonical ids. The
// tombstone is set even when no entry matched, and settings and personal choices stay.
void LibraryFile::removeGame(std::string_view id) {
  std::string canonical = canonicalID(id);
  std::erase_if(entries, [&](const LibraryEntry& entry) { return entry.id.rawValue == canonical; });
  tombstones.insert(std::move(canonical));
}

// A game without settings gets default ones, and nothing is added to the map by asking.
GameSettings LibraryFile::settingsFor(std::string_view id) const {
  auto found = settings.find(canonicalID(id));
  return found == settings.end() ? GameSettings() : found->second;
}

void LibraryFile::setSettings(const GameSettings& newSettings, std::string_view id) {
  std::string canonical = canonicalID(id);
  // Empty settings are the same as none, so the key is removed instead of stored.
  if (newSettings.isEmpty()) {
    settings.erase(canonical);
  } else {
    settings[canonical] = newSettings;
  }
}

void LibraryFile::updatePersonal(std::string_view id,
                                 const std::function<void(PersonalChoices&)>& change) {
  std::string canonical = canonicalID(id);
  auto found = personal.find(canonical);
  // The change runs on a copy, so if it throws, the stored choices are untouched. Choices back at
  // their defaults lose their key, which lets the "personal" section vanish from the file.
  PersonalChoices choices = found == personal.end() ? PersonalChoices() : found->second;
  change(choices);
  if (choices.isDefault()) {
    personal.erase(canonical);
  } else {
    personal[canonical] = std::move(choices);
  }
}

// ---- Reading ------------------------------------------------------------------------------

LibraryFile::Reading LibraryFile::read(const json& document,
                                       const std::vector<std::string>& repeatedKeys) {
  // Refused with an exception, as there is nothing to keep. From here on, a damaged section or
  // item is noted in the dropped lines and left out.
  if (!document.is_object()) throw DecodingError("The library file must hold a JSON object.");
  Reading reading;
  LibraryFile& file = reading.file;
  std::vector<std::string>& dropped = reading.dropped;
  // The document holds one value for a key, so repeats can't be seen in it and have to be told by
  // the caller.
  for (const std::string& where : repeatedKeys) {
    dropped.push_back(fmt::format("{}: repeated, so its earlier value was left out", where));
  }

  // Reads an object section pair by pair; `readValue` gives the value or nullopt and a reason.
  auto readMap = [&](const char* section, auto& map, auto&& readValue) {
    const json& object = member(document, section);
    if (object.is_null()) return;
    if (!object.is_object()) {
      dropped.push_back(fmt::format("{}: not a JSON object", section));
      return;
    }
    for (const auto& [key, value] : object.items()) {
      std::string error;
      auto read = readValue(value, error);
      std::string where = keyed(section, key);
      if (!read) {
        dropped.push_back(fmt::format("{}: {}", where, error));
        continue;
      }
      // Has to come before the move in the next statement, which empties the value being compared.
      describeLoss(value, json(*read), where, dropped);
      map.emplace(key, std::move(*read));
    }
  };

  // Set explicitly, so a document with no schema, or with one that can't be read, comes out as 0
  // whatever the member's own default is.
  file.schema = 0;
  if (const json& schema = member(document, "schema"); !schema.is_null()) {
    if (std::optional<std::int64_t> number = JSONRead::lenientInteger(schema)) {
      file.schema = *number;
    } else {
      dropped.push_back("schema: not an integer");
    }
  }

  if (const json& entries = member(document, "entries"); !entries.is_null()) {
    if (!entries.is_array()) {
      dropped.push_back("entries: not a JSON array");
    } else {
      std::vector<EntryReading> read = readEntries(entries);
      file.entries.reserve(read.size());
      for (EntryReading& one : read) {
        // The lines are gathered after all threads are done, so they follow the order of the items
        // in the file.
        for (std::string& line : one.dropped) dropped.push_back(std::move(line));
        if (one.entry) file.entries.push_back(std::move(*one.entry));
      }
    }
  }

  readMap("settings", file.settings, [](const json& value, std::string& error) {
    return readItem<GameSettings>(value, error);
  });
  // Taken over as they are: reading doesn't rekey anything, so entries may still stand under old
  // ids until canonicalized is called.
  readMap("aliases", file.aliases,
          [](const json& value, std::string& error) -> std::optional<std::string> {
            if (value.is_string()) return value.get<std::string>();
            error = "not a game id text";
            return std::nullopt;
          });

  if (const json& tombstones = member(document, "tombstones"); !tombstones.is_null()) {
    if (!tombstones.is_array()) {
      dropped.push_back("tombstones: not a JSON array");
    } else {
      for (std::size_t i = 0; i < tombstones.size(); ++i) {
        if (tombstones[i].is_string()) {
          file.tombstones.insert(tombstones[i].get<std::string>());
        } else {
          dropped.push_back(fmt::format("tombstones[{}]: not a game id text", i));
        }
      }
    }
  }

  readMap("personal", file.personal, [](const json& value, std::string& error) {
    return readItem<PersonalChoices>(value, error);
  });

  // Must name every section read above; one missing here would be read and still be reported as
  // not kept.
  static const std::set<std::string> known = {"schema",  "entries",    "settings",
                                              "aliases", "tombstones", "personal"};
  for (const auto& [key, value] : document.items()) {
    if (!known.contains(key) && !value.is_null()) {
      dropped.push_back(fmt::format("{}: not kept by this version", key));
    }
  }
  return reading;
}

std::optional<LibraryFile::Loaded> LibraryFile::load(const JSONStore& store,
                                                     const LoadSeams& seams) {
  std::optional<json> lossy;
  std::optional<Reading> reading =
      store.load([&lossy](const json& document, const std::vector<std::string>& repeatedKeys) {
        Reading read = LibraryFile::read(document, repeatedKeys);
        // Starts over with each call, so a document from an earlier call isn't kept for a reading
        // that lost nothing. The document is copied just when something was dropped.
        lossy.reset();
        if (!read.dropped.empty()) lossy = document;
        return read;
      });
  if (!reading) return std::nullopt;

  Loaded loaded{std::move(reading->file), std::move(reading->dropped), std::nullopt};
  if (!lossy) return loaded;

  // The count tells the whole; the list stays short enough for one log line.
  constexpr std::size_t listed = 100;
  // With 250 lines dropped, the log shows the first 100 and the count says 250. The caller still
  // gets the full list.
  std::vector<std::string> shown(loaded.dropped.begin(),
                                 loaded.dropped.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              loaded.dropped.size(), listed)));
  Log::Fields fields{{"file", store.url().filename().string()},
                     {"count", static_cast<std::int64_t>(loaded.dropped.size())},
                     {"dropped", shown}};
  // Failing to make the copy doesn't fail the load: the library is returned without a copy name,
  // and the log entry carries the error.
  try {
    loaded.copy = keepAside(store.url(), bytesOf(*lossy, store), seams);
    fields["copy"] = *loaded.copy;
  } catch (const std::exception& error) {
    fields["copied"] = false;
    fields["error"] = error.what();
  }
  Log::error("library", "library.items-dropped", fields);
  return loaded;
}

// ---- Writing ------------------------------------------------------------------------------

void to_json(json& out, const LibraryFile& file) {
  // Made as an array up front, since a default json value is null and a library without games
  // would be written as null instead of []. The other sections do the same.
  json entries = json::array();
  for (const LibraryEntry& entry : file.entries) entries.push_back(entry);
  json settings = json::object();
  for (const auto& [id, value] : file.settings) settings[id] = value;
  json aliases = json::object();
  for (const auto& [id, target] : file.aliases) aliases[id] = target;
  json tombstones = json::array();
  for (const std::string& id : file.tombstones) tombstones.push_back(id);

  out = json{{"schema", file.schema},
             {"entries", std::move(entries)},
             {"settings", std::move(settings)},
             {"aliases", std::move(aliases)},
             {"tombstones", std::move(tombstones)}};
  if (!file.personal.empty()) {
    json personal = json::object();
    for (const auto& [id, choices] : file.personal) personal[id] = choices;
    out["personal"] = std::move(personal);
  }
}

// Keeps the file and throws away the list of what was dropped; load is the way that reports it.
void from_json(const json& in, LibraryFile& file) { file = LibraryFile::read(in).file; }

void to_json(json& out, const PersonalChoices& choices) {
  out = json{{"inYourGames", choices.inYourGames}};
  if (choices.artwork) out["artwork"] = *choices.artwork;
}

void from_json(const json& in, PersonalChoices& choices) {
  JSONRead::requireObject(in, "Personal choices");
  // Filled apart from the caller's object, which is replaced at the end, so a throw leaves it
  // unchanged.
  PersonalChoices read;
  read.inYourGames = JSONRead::flag(member(in, "inYourGames")).value_or(false);
  if (const json& artwork = member(in, "artwork"); !artwork.is_null()) {
    // The reason is not passed on, but the loss still shows: the artwork is missing when the
    // choices are written back, so the library reader adds a line ending in ".artwork".
    std::string error;
    read.artwork = readItem<ArtChoice>(artwork, error);
  }
  choices = std::move(read);
}

}  // namespace ombrel
