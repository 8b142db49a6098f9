/*
 * Holds the preferences in memory and reconciles them with the file at each save. values_ is what
 * callers see, changed_ is what has yet to reach the file, and disk_ is the state both sides
 * started from. The constructor loads the file; set() updates memory first, then save() takes the
 * lock, reads again, merges and writes. Only a successful write clears changed_, so a failed one
 * can be repeated by saveAgain().
 */
#include "services/preference_file.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "base/app_removing.h"
#include "base/json_store.h"
#include "base/log.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {
constexpr const char* category = "preferences";

bool holds(const nlohmann::json& list, const nlohmann::json& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A list this copy changed, put over the file's: what it added since it last read the file
// joins what the file holds now, and what it took out goes, so another copy's additions
// meanwhile stay.
nlohmann::json mergedList(const nlohmann::json& base, const nlohmann::json& ours,
                          const nlohmann::json& theirs) {
  nlohmann::json merged = nlohmann::json::array();
  for (const nlohmann::json& item : theirs) {
    // With base [a, b], ours [b, c] and theirs [a, b, d], a was taken out here and goes, b and d
    // stay, and c is added below: [b, d, c].
    const bool takenOut = holds(base, item) && !holds(ours, item);
    if (!takenOut && !holds(merged, item)) merged.push_back(item);
  }
  for (const nlohmann::json& item : ours) {
    // An item in base that the file no longer has was taken out by another copy, so it isn't
    // brought back.
    if (!holds(base, item) && !holds(merged, item)) merged.push_back(item);
  }
  return merged;
}

}  // namespace

PreferenceFile::PreferenceFile(fs::path file, AtomicWrite::Options writing, Reading reading)
    : file_(std::move(file)), writing_(std::move(writing)), reading_(std::move(reading)) {
  // Overrides whatever access the caller's options ask for.
  writing_.access = AtomicWrite::Access::ownerOnly;
  if (!reading_) {
    reading_ = [](const fs::path& path, std::error_code& error) {
      return OwnFile::readText(path, maxBytes, error);
    };
  }
  load();
}

fs::path PreferenceFile::standardFile() {
  fs::path config;
  // An empty or relative value fails the test for a leading slash and falls back to ".config" in
  // the home folder.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    config = value;
  } else {
    config = UserFolders::shared()->home() / ".config";
  }
  return config / "ombrel" / "preferences.json";
}

// Fills into only for Read::values and reason only for Read::damaged, so callers use each only in
// that case.
PreferenceFile::Read PreferenceFile::read(nlohmann::json& into, std::string& reason) {
  std::error_code error;
  const std::optional<std::string> bytes = reading_(file_, error);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return Read::missing;
    if (error == std::errc::file_too_large) {
      reason = "too large";
      return Read::damaged;
    }
    if (error == std::errc::too_many_symbolic_link_levels ||
        error == std::errc::operation_not_permitted || error == std::errc::invalid_argument ||
        error == std::errc::is_a_directory) {
      // A link or a file that isn't ours: not read, and not touched.
      Log::error(category, "unreadable", {{"path", file_}, {"error", error.message()}});
      return Read::refused;
    }
    // It is there but can't be read (EACCES, EIO): what it holds must not be written over.
    reason = "can't be read: " + error.message();
    return Read::damaged;
  }
  try {
    std::vector<std::string> repeated;
    // The decoder throws on text it can't parse, which the catch below turns into damaged.
    // Repeated keys are only logged.
    nlohmann::json document = JSONStore::defaultDecoder(*bytes, repeated);
    if (!document.is_object()) {
      reason = "not an object";
      return Read::damaged;
    }
    if (!repeated.empty())
      Log::info(category, "repeated-keys", {{"path", file_}, {"count", repeated.size()}});
    into = std::move(document);
    return Read::values;
  } catch (const std::exception& damage) {
    reason = damage.what();
    return Read::damaged;
  }
}

void PreferenceFile::load() {
  nlohmann::json document;
  std::string reason;
  switch (read(document, reason)) {
    case Read::values:
      values_ = std::move(document);
      // Both start equal; disk_ then stays put while set() changes values_, which is how a later
      // merge tells additions from removals.
      disk_ = values_;
      break;
    case Read::damaged:
      if (!setAside(reason)) {
        keepsUnread_ = true;
        saveFailure_ = std::make_exception_ptr(std::runtime_error(
            "The preferences file can't be read or set aside, so it isn't written over."));
      }
      break;
    case Read::missing:
    // values_ keeps its initial empty object, so object() finds no key.
    case Read::refused:
      break;
  }
}

bool PreferenceFile::setAside(const std::string& reason) {
  fs::path aside = file_;
  aside += ".damaged-" + JSONStore::localStamp(std::chrono::system_clock::now());
  std::error_code error;
  // The new name is in the same folder, so this is a plain rename. The error code form lets the
  // log entry below record a failure too.
  fs::rename(file_, aside, error);  // by-path: the desktop's folders
  Log::error(category, "damaged",
             {{"path", file_},
              {"reason", reason},
              {"keptAs", error ? Log::Value() : Log::Value(aside)},
              {"error", error ? Log::Value(error.message()) : Log::Value()}});
  return !error;
}

std::optional<nlohmann::json> PreferenceFile::object(const std::string& key) const {
  const auto found = values_.find(key);
  // An absent key gives none, whereas a key stored as JSON null gives a null value.
  if (found == values_.end()) return std::nullopt;
  return *found;
}

void PreferenceFile::set(const std::optional<nlohmann::json>& value, const std::string& key) {
  if (value) {
    values_[key] = *value;
  } else {
    values_.erase(key);
  }
  // A removal is recorded as an empty optional, so that save() can erase the key from what the
  // file holds by then. A later change to the same key replaces the earlier one.
  changed_[key] = value;
  save();
}

void PreferenceFile::saveAgain() { save(); }

void PreferenceFile::save() {
  // The file went to the Trash with the app; writing it back would undo that.
  if (AppRemoving::underway()) return;
  try {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);  // by-path: the desktop's folders
    if (error) throw fs::filesystem_error("can't make the folder", file_.parent_path(), error);
    // Another copy of the app (on another data root) writes the same file: read what it holds
    // under the lock, and put only the keys changed here over it.
    fs::path lockName = file_;
    // The lock has a file of its own because flock holds the open file, not its name, and
    // setAside() renames the preferences file.
    lockName += ".lock";
    // by-path: the desktop's folders
    const std::optional<FileHandle> lock = OwnFile::open(
        lockName,
        {.access = OwnFile::Access::readWrite, .create = true, .foreign = OwnFile::Foreign::replace},
        error);
    if (!lock) throw fs::filesystem_error("can't lock the preferences", lockName, error);
    // Waits until another holder lets go; a signal only restarts the wait. The handle stays in
    // scope past the write, so reading, merging and writing form one step for other copies.
    while (::flock(lock->fd(), LOCK_EX) != 0) {
      if (errno != EINTR)
        throw fs::filesystem_error("can't lock the preferences", lockName,
                                   std::error_code(errno, std::generic_category()));
    }
    nlohmann::json current;
    std::string reason;
    // Used in full when the file gives no values: if it was deleted meanwhile, everything in
    // memory is written back.
    nlohmann::json merged = values_;
    switch (read(current, reason)) {
      case Read::values:
        // The file is the starting point: if it holds {"a": 1, "b": 5} and only a was set here, to
        // 2, the result is {"a": 2, "b": 5}.
        merged = std::move(current);
        for (const auto& [key, value] : changed_) {
          if (!value) {
            merged.erase(key);
          } else if (value->is_array() && merged.contains(key) && merged[key].is_array()) {
            // Without an earlier list the base is empty, so nothing in the file's list counts as
            // taken out and the two are joined.
            const auto base = disk_.find(key);
            merged[key] = mergedList(base != disk_.end() && base->is_array()
                                         ? *base
                                         : nlohmann::json::array(),
                                     *value, merged[key]);
          } else {
            // Anything that isn't a list on both sides can't be merged, so the value set here
            // wins.
            merged[key] = *value;
          }
        }
        keepsUnread_ = false;
        break;
      case Read::damaged:
        if (!setAside(reason)) keepsUnread_ = true;
        break;
      case Read::missing:
      case Read::refused:
        keepsUnread_ = false;
        break;
    }
    // Thrown into the catch below, so set() itself doesn't throw; the failure is kept for
    // saveFailure().
    if (keepsUnread_)
      throw std::runtime_error(
          "The preferences file can't be read or set aside, so it isn't written over.");
    // by-path: the desktop's folders
    AtomicWrite::write(file_, JSONStore::defaultEncoder(merged), writing_);
    // Only after the write has succeeded. values_ now also takes in what other copies changed, and
    // disk_ becomes the base for the next merge.
    values_ = std::move(merged);
    disk_ = values_;
    changed_.clear();
    saveFailure_ = nullptr;
  } catch (const std::exception& failure) {
    Log::error(category, "save-failed", {{"path", file_}, {"error", failure}});
    // values_, disk_ and changed_ are left as they were, so the next save merges the same changes
    // again.
    saveFailure_ = std::current_exception();
  }
}

}  // namespace ombrel
