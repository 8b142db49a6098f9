/*
 * Keeps the adopted key epoch as two JSON files and, when a keychain is given, a floor in two
 * keychain items apart from them. Loading hands back each copy that decodes and leaves the choice
 * to the caller. Saving raises the floor number first, then writes both files; the feed floor and
 * compromised ids reach the keychain only through a separate keepFloorState call. Damaged data
 * reads as an absent record or an empty floor, and failed writes are logged.
 */
#include "service/epoch_record.h"

#include <charconv>
#include <cstdlib>
#include <span>
#include <nlohmann/json.hpp>

#include "base/own_folders.h"
#include "base/brand.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/whole_file.h"
#include "platform/user_folders.h"
#include "service/device_key_store.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace ombrel {
namespace {

// An empty or relative XDG_STATE_HOME is ignored; a relative one would make the mirror's place
// depend on the working directory.
fs::path stateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return fs::path(state);
  return UserFolders::shared()->home() / ".local" / "state";
}

json compromisedJSON(const std::map<std::string, std::set<std::int64_t>>& compromised) {
  json document = json::object();
  for (const auto& [family, ids] : compromised) document[family] = ids;
  return document;
}

// False when the member is not an object of integer lists.
bool readCompromised(const json& member, std::map<std::string, std::set<std::int64_t>>& into) {
  // Null is success and leaves the map as it was, so older data without the member still reads. On
  // a later failure the map may be half filled; both callers then drop the object that holds it.
  if (member.is_null()) return true;
  if (!member.is_object()) return false;
  for (const auto& [family, ids] : member.items()) {
    if (!ids.is_array()) return false;
    auto& entries = into[family];
    for (const json& id : ids) {
      std::optional<std::int64_t> kid = JSONRead::integer(id);
      if (!kid) return false;
      entries.insert(*kid);
    }
  }
  return true;
}

// Tries the update first, and only itemNotFound leads to an add. Another failure status goes back
// unchanged, so the caller logs the real cause.
std::int32_t writeItem(DeviceKeychain& keychain, const KeychainItemName& item,
                       std::string_view text) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());
  std::int32_t status = keychain.update(item, data);
  if (status == KeychainStatus::itemNotFound) status = keychain.add(item, data);
  return status;
}

}  // namespace

json EpochRecord::toJSON() const {
  json document = json::object();
  document["text"] = text;
  document["n"] = n;
  document["added"] = json::object();
  for (const auto& [family, keys] : added) {
    json& entries = document["added"][family] = json::object();
    for (const auto& [kid, key] : keys) entries[kid] = key;
  }
  // An absent history stays out of the document while an empty one is written as [], so a round
  // trip keeps the two apart, as operator== does.
  if (history) document["history"] = *history;
  document["compromised"] = compromisedJSON(compromised);
  return document;
}

// Gives up at the first member of the wrong kind, so a single key in "added" that isn't a string
// discards the entire copy. Only the shape is checked here: nothing compares n with the token
// text.
std::optional<EpochRecord> EpochRecord::fromJSON(const json& document) {
  if (!document.is_object()) return std::nullopt;
  EpochRecord record;
  const json& text = JSONRead::member(document, "text");
  std::optional<std::int64_t> n = JSONRead::integer(JSONRead::member(document, "n"));
  const json& added = JSONRead::member(document, "added");
  if (!text.is_string() || !n || !added.is_object()) return std::nullopt;
  record.text = text.get<std::string>();
  record.n = *n;
  for (const auto& [family, keys] : added.items()) {
    if (!keys.is_object()) return std::nullopt;
    auto& entries = record.added[family];
    for (const auto& [kid, key] : keys.items()) {
      if (!key.is_string()) return std::nullopt;
      entries[kid] = key.get<std::string>();
    }
  }
  const json& history = JSONRead::member(document, "history");
  if (!history.is_null()) {
    if (!history.is_array()) return std::nullopt;
    // Set before the loop so that an empty array gives an empty history, not an absent one.
    record.history.emplace();
    for (const json& entry : history) {
      if (!entry.is_string()) return std::nullopt;
      record.history->push_back(entry.get<std::string>());
    }
  }
  if (!readCompromised(JSONRead::member(document, "compromised"), record.compromised))
    return std::nullopt;
  return record;
}

// Passes no keychain, so a store made this way reports a floor of 0 and an empty floor state, and
// its saves touch only the two files.
FileEpochRecordStore::FileEpochRecordStore()
    : FileEpochRecordStore(Paths::dataRoot() / fileName,
                           stateHome() / Brand::folderName / fileName) {}

FileEpochRecordStore::FileEpochRecordStore(fs::path primary, fs::path mirror,
                                           AtomicWrite::Options writeOptions,
                                           std::shared_ptr<DeviceKeychain> floorKeychain)
    : primary_(std::move(primary)),
      mirror_(std::move(mirror)),
      writeOptions_(std::move(writeOptions)),
      floorKeychain_(std::move(floorKeychain)) {
  // Overrides whatever access the caller's options ask for, so custom options can't widen it.
  writeOptions_.access = AtomicWrite::Access::ownerOnly;
}

std::shared_ptr<FileEpochRecordStore> FileEpochRecordStore::live() {
  return std::make_shared<FileEpochRecordStore>(Paths::dataRoot() / fileName,
                                                stateHome() / Brand::folderName / fileName,
                                                AtomicWrite::Options{}, systemDeviceKeychain());
}

KeychainItemName FileEpochRecordStore::floorItem() {
  return {std::string(Brand::bundleID) + ".KeyEpoch", "floor"};
}

KeychainItemName FileEpochRecordStore::floorStateItem() {
  return {std::string(Brand::bundleID) + ".KeyEpoch", "floor-state"};
}

// Gives the stored state whole or an empty one: a failed check returns a fresh value, not the
// half-read state. A caller can't tell a missing item from a damaged one.
EpochFloorState FileEpochRecordStore::floorState() {
  if (!floorKeychain_) return {};
  const KeychainRead read = floorKeychain_->copyMatching(floorStateItem());
  if (read.status != KeychainStatus::success || !read.data) return {};
  try {
    const json document =
        JSONRead::parse(std::string_view(reinterpret_cast<const char*>(read.data->data()),
                                         read.data->size()));
    if (!document.is_object()) return {};
    EpochFloorState state;
    std::optional<std::int64_t> n = JSONRead::integer(JSONRead::member(document, "n"));
    std::optional<std::int64_t> feedFloor =
        JSONRead::integer(JSONRead::member(document, "feedFloor"));
    if (!n || !feedFloor || *n < 0 || *feedFloor < 0) return {};
    if (!readCompromised(JSONRead::member(document, "compromised"), state.compromised)) return {};
    state.n = *n;
    state.feedFloor = *feedFloor;
    return state;
  } catch (const std::exception&) {
    return {};
  }
}

// Merges with what is already kept instead of replacing it. With n 5 and feed floor 40 kept, a
// state with n 4 and feed floor 50 changes neither number, but its compromised ids are still
// added. One with n 5 and feed floor 45 moves the feed floor to 45, since an equal number replaces
// too.
void FileEpochRecordStore::keepFloorState(const EpochFloorState& state) {
  if (!floorKeychain_) return;
  EpochFloorState kept = floorState();
  // The feed floor follows the highest number; revocations only ever add up.
  if (state.n >= kept.n) {
    kept.n = state.n;
    kept.feedFloor = state.feedFloor;
  }
  for (const auto& [family, ids] : state.compromised)
    kept.compromised[family].insert(ids.begin(), ids.end());
  json document = json::object();
  document["n"] = kept.n;
  document["feedFloor"] = kept.feedFloor;
  document["compromised"] = compromisedJSON(kept.compromised);
  const std::int32_t status = writeItem(*floorKeychain_, floorStateItem(), document.dump());
  if (status != KeychainStatus::success)
    Log::error("keys", "epoch.floor-save-failed", {{"n", state.n}, {"status", status}});
}

std::int64_t FileEpochRecordStore::epochFloor() {
  if (!floorKeychain_) return 0;
  const KeychainRead read = floorKeychain_->copyMatching(floorItem());
  if (read.status != KeychainStatus::success || !read.data) return 0;
  const std::string text(read.data->begin(), read.data->end());
  std::int64_t n = 0;
  // from_chars stops at the first character that isn't a digit without failing, so the end is
  // compared too: "12x" gives 0, not 12.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 0) return 0;
  return n;
}

std::vector<EpochRecord> FileEpochRecordStore::loadEpochRecords() {
  std::vector<EpochRecord> records;
  // A skipped copy leaves no gap, so the first record may be the mirror's; callers can't go by
  // position.
  for (const fs::path& copy : {primary_, mirror_}) {
    std::optional<std::string> bytes = readWholeFileText(copy, maxFileBytes);
    if (!bytes) continue;
    try {
      if (std::optional<EpochRecord> record = EpochRecord::fromJSON(JSONRead::parse(*bytes))) {
        records.push_back(std::move(*record));
      }
    } catch (const std::exception&) {
      // A damaged copy counts as absent; the other copy, or the built-in epoch, stands.
    }
  }
  return records;
}

void FileEpochRecordStore::saveEpochRecord(const EpochRecord& record) {
  // The floor goes first, so it is already raised if writing the files is cut short. With a floor
  // of 7, saving n 7 or 6 leaves the item alone and still writes both files.
  if (floorKeychain_ && record.n > epochFloor()) {
    const std::int32_t status = writeItem(*floorKeychain_, floorItem(), std::to_string(record.n));
    if (status != KeychainStatus::success)
      Log::error("keys", "epoch.floor-save-failed", {{"n", record.n}, {"status", status}});
  }
  std::string bytes = record.toJSON().dump();
  // Each copy has its own try, so a primary that can't be written doesn't keep the record from the
  // mirror.
  for (const auto& [copy, name] : {std::pair{primary_, "primary"}, std::pair{mirror_, "mirror"}}) {
    try {
      Paths::writeFileAt(copy, bytes, writeOptions_);
    } catch (const std::exception& error) {
      // A revocation that isn't saved is lost at the next start: say so.
      const auto* system = dynamic_cast<const std::system_error*>(&error);
      Log::error("keys", "epoch.save-failed",
                 {{"copy", std::string(name)},
                  {"n", record.n},
                  {"error", system ? system->code().message() : std::string(error.what())}});
    }
  }
}

}  // namespace ombrel
