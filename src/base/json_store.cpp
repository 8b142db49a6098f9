#include "base/json_store.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/app_removing.h"
#include "base/base64.h"
#include "base/brand.h"
#include "base/data_folders.h"
#include "base/decoding_error.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/whole_file.h"
#include "platform/mount_bounds.h"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Every event of the stores is an error in the "state" category.
void logError(std::string_view event, const Log::Fields& fields) {
  Log::error("state", event, fields);
}

// ---- File steps ---------------------------------------------------------------------------

fs::path folderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::string readWholeFile(const fs::path& path) {
  std::error_code error;
  std::optional<std::string> bytes = readWholeFileText(path, JSONStore::maxFileBytes, error);
  if (!bytes)
    throw std::system_error(error, fmt::format("Couldn’t read {}", path.filename().string()));
  return std::move(*bytes);
}

// Record files and their copies are the player's own: nobody else reads them.
// Written through the held folder, so a folder swapped after it was opened is never written.
// The seam is told the file's full name, as the store knows it.
void writeRecordFile(const FileHandle& folder, const fs::path& file, std::string_view bytes,
                     const JSONStore::Seams& seams, AtomicWrite::Existing existing) {
  AtomicWrite::Options options{.access = AtomicWrite::Access::ownerOnly, .existing = existing};
  if (seams.failStep)
    options.failStep = [step = seams.failStep, file](AtomicWrite::Step at, const fs::path&) {
      return step(at, file);
    };
  AtomicWrite::writeAt(folder, file.filename().string(), bytes, options);
}

bool entryExists(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  // A status that can't be read (a folder we may not search) still counts as present, so the
  // file is treated as unreadable rather than as a first start.
  return status.type() != fs::file_type::not_found;
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

}  // namespace

// ---- JSONStoreState -----------------------------------------------------------------------

Shared<JSONStoreState>& JSONStoreState::sharedHolder() {
  // Never destroyed, so that stores saved while the process ends still find it.
  static auto* holder =
      new Shared<JSONStoreState>([] { return std::make_shared<JSONStoreState>(); });
  return *holder;
}

std::shared_ptr<JSONStoreState> JSONStoreState::shared() { return sharedHolder().get(); }

std::optional<std::vector<fs::path>> JSONStoreState::newlyRestored() {
  std::scoped_lock hold(lock_);
  if (std::includes(state_.announced.begin(), state_.announced.end(), state_.restored.begin(),
                    state_.restored.end())) {
    return std::nullopt;
  }
  state_.announced = state_.restored;
  return std::vector<fs::path>(state_.restored.begin(), state_.restored.end());
}

std::optional<std::vector<JSONStoreState::LostFile>> JSONStoreState::newlyLost() {
  std::scoped_lock hold(lock_);
  if (std::includes(state_.lostAnnounced.begin(), state_.lostAnnounced.end(), state_.lost.begin(),
                    state_.lost.end())) {
    return std::nullopt;
  }
  state_.lostAnnounced = state_.lost;
  std::vector<LostFile> files;
  for (const std::string& path : state_.lost) {
    auto copy = state_.lostCopies.find(path);
    files.push_back(LostFile{path, copy == state_.lostCopies.end()
                                       ? std::nullopt
                                       : std::optional<std::string>(copy->second)});
  }
  return files;
}

void JSONStoreState::addRestored(const std::filesystem::path& path) {
  std::scoped_lock lock(lock_);
  state_.restored.insert(path.string());
}

JSONStoreState::State JSONStoreState::state() const {
  std::scoped_lock hold(lock_);
  return state_;
}

// ---- JSONStore ----------------------------------------------------------------------------

JSONStore::JSONStore(fs::path url, std::shared_ptr<JSONStoreState> state, Seams seams)
    : url_(std::move(url)), state_(std::move(state)), seams_(std::move(seams)) {}

fs::path JSONStore::backupURL() const {
  fs::path backup = url_;
  backup += ".bak";
  return backup;
}

std::string JSONStore::defaultEncoder(const json& document) { return document.dump(); }

json JSONStore::defaultDecoder(std::string_view bytes) {
  std::vector<std::string> repeatedKeys;
  return defaultDecoder(bytes, repeatedKeys);
}

json JSONStore::defaultDecoder(std::string_view bytes, std::vector<std::string>& repeatedKeys) {
  return JSONRead::parse(bytes, repeatedKeys);
}

json JSONStore::encodeDate(const Date& date) { return date.secondsSinceReference; }

Date JSONStore::decodeDate(const json& value) {
  if (!value.is_number()) {
    throw DecodingError("A date must be a number of seconds since 2001.");
  }
  double seconds = value.get<double>();
  if (!std::isfinite(seconds)) throw DecodingError("A date must be a finite number.");
  return Date{seconds};
}

json JSONStore::encodeData(std::span<const std::uint8_t> bytes) {
  return Base64::encoded(bytes);
}

std::vector<std::uint8_t> JSONStore::decodeData(const json& value) {
  if (!value.is_string()) throw DecodingError("Bytes must be Base64 text.");
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() % 4 != 0) throw DecodingError("Base64 text has a broken length.");
  // Bits past the last byte are dropped: a record another writer spelled loosely still reads.
  std::optional<std::vector<std::uint8_t>> bytes =
      Base64::decode(text, Base64::LeftoverBits::ignored);
  if (!bytes) throw DecodingError("Base64 text holds a character outside its alphabet.");
  return std::move(*bytes);
}

std::string JSONStore::localStamp(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  ::tzset();
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::optional<json> JSONStore::load() const {
  std::optional<json> value;
  loadWith([&](const json& document, const std::vector<std::string>&) { value = document; });
  return value;
}

bool JSONStore::loadWith(const Use& use) const {
  const std::string path = url_.string();
  if (!entryExists(url_)) return false;

  std::string bytes;
  std::exception_ptr readError;
  try {
    if (seams_.beforeRead) seams_.beforeRead(url_);
    bytes = readWholeFile(url_);
  } catch (const std::system_error& error) {
    // Gone since it was found (moved to the Trash, deleted, its folder moved): it is missing
    // now, and nothing of it may keep its path from being written again.
    if (error.code() == std::errc::no_such_file_or_directory ||
        error.code() == std::errc::not_a_directory)
      return false;
    readError = std::current_exception();
  } catch (...) {
    readError = std::current_exception();
  }
  if (readError) {
    {
      std::scoped_lock hold(state_->lock_);
      state_->state_.protectedPaths.insert(path);
      state_->state_.lost.insert(path);
    }
    reportUnreadable(path, Log::Fields{{"error", describe(readError)}, {"copied", false}});
    return false;
  }

  std::string decodingError;
  try {
    std::vector<std::string> repeatedKeys;
    const json document = defaultDecoder(bytes, repeatedKeys);
    use(document, repeatedKeys);
    return true;
  } catch (...) {
    decodingError = describe(std::current_exception());
  }

  {
    std::scoped_lock hold(state_->lock_);
    state_->state_.damaged.insert(path);
  }
  std::optional<std::string> copy;
  {
    std::scoped_lock hold(state_->quarantineLock_);
    copy = quarantine(bytes, decodingError);
  }

  if (restoreFromBackup(use)) return true;

  std::scoped_lock hold(state_->lock_);
  state_->state_.lost.insert(path);
  if (copy) state_->state_.lostCopies[path] = *copy;
  return false;
}

std::optional<std::string> JSONStore::quarantine(const std::string& bytes,
                                                 const std::string& error) const {
  const fs::path folder = folderOf(url_);
  const std::string stem = url_.stem().string();
  std::string extension = url_.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  const std::string prefix = stem + "-unreadable-";
  const std::string key = fmt::format("{}#{}", url_.string(), std::hash<std::string>{}(bytes));

  // A copy of these very bytes from earlier in the run (or an earlier run) is kept already.
  std::error_code heldError;
  const std::optional<FileHandle> held = Paths::heldFolder(folder, OwnFile::Create::no, heldError);
  for (const OwnFile::FolderEntry& entry : held ? OwnFile::entries(*held)
                                                : std::vector<OwnFile::FolderEntry>{}) {
    const std::string& name = entry.name;
    if (!name.starts_with(prefix) || entry.kind != OwnFile::FolderEntry::Kind::file) continue;
    std::error_code readError;
    const std::optional<std::string> read =
        OwnFile::readTextAt(*held, name, JSONStore::maxFileBytes, readError);
    if (!read) continue;
    const std::string& existing = *read;
    if (existing == bytes) {
      reportUnreadable(key, Log::Fields{{"error", error}, {"copy", name}});
      return name;
    }
  }

  const std::string stamp =
      localStamp(seams_.now ? seams_.now() : std::chrono::system_clock::now());
  auto nameFor = [&](int attempt) {
    std::string name = prefix + stamp;
    if (attempt > 1) name += fmt::format("-{}", attempt);
    if (!extension.empty()) name += "." + extension;
    return name;
  };
  int attempt = 1;
  while (entryExists(folder / nameFor(attempt))) ++attempt;
  const std::string name = nameFor(attempt);

  try {
    if (!held) throw fs::filesystem_error("Couldn’t open the folder", folder, heldError);
    writeRecordFile(*held, folder / name, bytes, seams_, AtomicWrite::Existing::refuse);
  } catch (...) {
    {
      std::scoped_lock hold(state_->lock_);
      state_->state_.protectedPaths.insert(url_.string());
    }
    reportUnreadable(key, Log::Fields{{"error", error}, {"copied", false}});
    return std::nullopt;
  }
  reportUnreadable(key, Log::Fields{{"error", error}, {"copy", name}});
  return name;
}

bool JSONStore::restoreFromBackup(const Use& use) const {
  try {
    std::vector<std::string> repeatedKeys;
    const json document = defaultDecoder(readWholeFile(backupURL()), repeatedKeys);
    use(document, repeatedKeys);
  } catch (...) {
    return false;
  }
  bool first = false;
  {
    std::scoped_lock hold(state_->lock_);
    first = state_->state_.restored.insert(url_.string()).second;
  }
  if (first)
    logError("store.restored-from-backup", Log::Fields{{"file", url_.filename().string()}});
  return true;
}

void JSONStore::reportUnreadable(const std::string& key, Log::Fields fields) const {
  bool first = false;
  {
    std::scoped_lock hold(state_->lock_);
    first = state_->state_.reported.insert(key).second;
  }
  if (!first) return;
  fields["file"] = url_.filename().string();
  logError("store.unreadable", fields);
}

void JSONStore::save(const json& document) const {
  saveWith([&](json& out) { out = document; });
}

void JSONStore::saveWith(const std::function<void(json&)>& encode) const {
  // The data root is on its way to the Trash: making its folders again would undo that.
  if (AppRemoving::underway()) return;
  bool refused = false;
  {
    std::scoped_lock hold(state_->lock_);
    refused = state_->state_.protectedPaths.contains(url_.string());
  }
  if (refused) {
    throw OmbrelError(fmt::format("{} couldn’t be read, so {} won’t replace it.",
                                  url_.filename().string(), Brand::name));
  }

  json document;
  encode(document);
  const std::string bytes = defaultEncoder(document);

  // A record of the data root's is written through its folder, held as the app's own: a link
  // in its place, or in place of a folder above it, is refused.
  std::error_code error;
  const std::optional<FileHandle> held =
      Paths::heldFolder(folderOf(url_), OwnFile::Create::yes, error);
  if (!held) {
    logError("store.save-failed", Log::Fields{{"file", url_.filename().string()},
                                              {"error", error.message()}});
    throw fs::filesystem_error("Couldn’t open the folder", folderOf(url_), error);
  }
  const std::string name = url_.filename().string();
  // The ".bak" is written once a run at most, and not at all over a damaged file: what killed
  // writes of it left goes with the file's own (which every write of the file clears).
  AtomicWrite::removeLeftoversAt(*held, name + ".bak");
  refreshBackup(*held, name);

  try {
    writeRecordFile(*held, url_, bytes, seams_, AtomicWrite::Existing::replace);
  } catch (...) {
    logError("store.save-failed", Log::Fields{{"file", url_.filename().string()},
                                              {"error", describe(std::current_exception())}});
    throw;
  }
}

void JSONStore::refreshBackup(const FileHandle& folder, const std::string& name) const {
  {
    std::scoped_lock hold(state_->lock_);
    // The file on disk is the broken one; it must not replace a good ".bak".
    if (state_->state_.damaged.contains(url_.string())) return;
    if (!state_->state_.backedUp.insert(url_.string()).second) return;
  }
  std::error_code error;
  const std::optional<std::string> bytes =
      OwnFile::readTextAt(folder, name, JSONStore::maxFileBytes, error);
  if (!bytes) return;
  // Copied under a temporary name and renamed, so a crash never leaves half a ".bak" or none.
  try {
    fs::path backup = url_;
    backup += ".bak";
    writeRecordFile(folder, backup, *bytes, seams_, AtomicWrite::Existing::replace);
  } catch (...) {
    // The save goes on without a fresh ".bak": the old one stays whole.
  }
}

}  // namespace ombrel
