/*
 * Takes an engine folder that is already on disk into the feed's records, provided it matches a
 * feed item. Cheap tests come first, then the manifest digest, the file list, and last the full
 * verification and code check. A refusal is kept in a memo shared by the whole process, together
 * with the folder's stamps, so an unchanged folder is not checked again on each call. Cancellation
 * leaves by exception and is not remembered as a refusal.
 */
#include "engine/engine_adoption.h"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/error.h"
#include "base/log.h"
#include "base/unicode.h"
#include "engine/runtime_manifest.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"

namespace ombrel::EngineFeed {

namespace fs = std::filesystem;

namespace {

// Refusals: "<folder>|<runtime.json digest>" to the folder's stamps when it was refused.
struct AdoptionMemo {
  // Guards refused; held only to read or replace one entry.
  std::mutex lock;
  std::map<std::string, AdoptionStamp> refused;
};

// Allocated once and never freed, so it stays usable even while static objects are being destroyed
// at exit. The initialization of a local static is thread-safe.
AdoptionMemo& memo() {
  static auto* shared = new AdoptionMemo;
  return *shared;
}

// A folder without a stamp never counts as judged, so it goes through the checks again.
bool judgedUnchanged(const std::string& key, const std::optional<AdoptionStamp>& stamp) {
  if (!stamp) return false;
  AdoptionMemo& shared = memo();
  std::scoped_lock lock(shared.lock);
  auto found = shared.refused.find(key);
  return found != shared.refused.end() && found->second == *stamp;
}

// Returns false so that the caller can return its result directly. The stamp was taken before the
// checks, so a folder that changed while they ran no longer matches and is judged afresh next
// time.
bool refuse(const std::string& version, const std::string& reason, const std::string& key,
            const std::optional<AdoptionStamp>& stamp) {
  Log::info("feed", "engine.not-adopted", {{"version", version}, {"error", reason}});
  if (stamp) {
    AdoptionMemo& shared = memo();
    std::scoped_lock lock(shared.lock);
    shared.refused[key] = *stamp;
  }
  return false;
}

// "bin/.DS_Store" gives ".DS_Store", and a path without a slash comes back whole.
std::string lastComponent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<AdoptionStamp> adoptionStamp(const fs::path& folder) {
  std::optional<FileStamp> manifest = FileStamp::of(RuntimeManifest::file(folder));
  if (!manifest) return std::nullopt;
  std::optional<FileStamp> own = FileStamp::of(folder);
  if (!own) return std::nullopt;
  return AdoptionStamp{*manifest, *own};
}

// No value means the listing could not be made, which differs from an empty list, meaning nothing
// is extra. Finder's .DS_Store files are tolerated at any depth.
std::optional<std::vector<std::string>> unlistedFiles(const fs::path& folder,
                                                      std::string_view version) {
  std::optional<std::vector<std::string>> extra = RuntimeFolder::extraFiles(folder, version);
  if (!extra) return std::nullopt;
  std::vector<std::string> unlisted;
  for (const std::string& path : *extra) {
    if (lastComponent(path) == ".DS_Store") continue;
    unlisted.push_back(path);
  }
  return unlisted;
}

// True only once the record has been saved. Throws CancellationError when stop is requested.
bool adopt(const FeedItem& item, const FeedIndex& page, FeedState& state,
           const RuntimeFolder& runtimes, const EngineCodeCheck::Check& check,
           std::stop_token stop) {
  if (!item.version || !item.runtimeSHA256 || item.isWithdrawn()) return false;
  const std::string& version = *item.version;
  // The version becomes a path component just below, so its form is checked before it is joined.
  if (!RuntimeFolder::isVersionName(version)) return false;
  if (state.current().records.contains(item.path)) return false;
  const fs::path folder = runtimes.url / version;
  std::error_code error;
  if (!fs::exists(RuntimeManifest::file(folder), error)) return false;

  const std::optional<AdoptionStamp> stamp = adoptionStamp(folder);
  // The digest is part of the key, so a new digest in the feed reopens the case for an unchanged
  // folder.
  const std::string key = folder.string() + "|" + *item.runtimeSHA256;
  if (judgedUnchanged(key, stamp)) return false;

  std::optional<std::string> digest;
  try {
    // If reading fails, the digest stays empty and cannot equal the item's, which is known to be
    // present, so the folder is refused.
    digest = sha256(RuntimeManifest::file(folder));
  } catch (const std::exception&) {
  }
  if (digest != item.runtimeSHA256) return refuse(version, "runtime.json", key, stamp);

  if (stop.stop_requested()) throw CancellationError();
  std::optional<std::vector<std::string>> unlisted = unlistedFiles(folder, version);
  if (!unlisted) return refuse(version, "file list", key, stamp);
  if (!unlisted->empty()) {
    std::string reason = "unlisted: ";
    // Names at most three files: with a, b, c and d the reason ends "a, b, c".
    for (std::size_t i = 0; i < unlisted->size() && i < 3; ++i) {
      if (i > 0) reason += ", ";
      reason += (*unlisted)[i];
    }
    return refuse(version, reason, key, stamp);
  }

  try {
    // Checked through one handle, so what is verified is what the code check walks.
    std::error_code openError;
    const std::optional<FileHandle> held = OwnFile::openFolder(folder, openError);
    if (!held) throw fs::filesystem_error("Could not open the engine", folder, openError);
    RuntimeFolder::verify(*held, version, nullptr, stop);
    if (stop.stop_requested()) throw CancellationError();
    if (check) check(*held);
  } catch (const CancellationError&) {
    // Comes before the general handler, so that a stopped run is not stored as a refusal.
    throw;
  } catch (const std::exception& refusal) {
    return refuse(version, refusal.what(), key, stamp);
  }

  // The current time stands only if the installed list has no entry for this version.
  Date installedAt = Date::now();
  for (const RuntimeFolder::Installed& installed : runtimes.installed()) {
    if (installed.version == version) {
      installedAt = installed.date;
      break;
    }
  }
  FeedState::Record record;
  record.index = item.indexText.value_or(page.text);
  record.path = item.path;
  record.installedAt = installedAt;
  std::exception_ptr failed = state.update(
      "adopt", true, [&](FeedState::State& document) { document.records[item.path] = record; });
  // A failed save is not put in the memo, so a later call tries again.
  if (failed) return false;

  Log::info("feed", "engine.adopted", {{"version", version}});
  return true;
}

void resetAdoptionMemoForTesting() {
  AdoptionMemo& shared = memo();
  std::scoped_lock lock(shared.lock);
  shared.refused.clear();
}

}  // namespace ombrel::EngineFeed
