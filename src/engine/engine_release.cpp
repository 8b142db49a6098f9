/*
 * Builds the list of engine releases the app knows and converts single releases to and from their
 * JSON form. builtIn() reads the app's own list once and keeps it behind a mutex; known() passes
 * it to the shared feed memo. collect() merges such a baseline with a view of the feed and the
 * runtimes folder, and gives each release made from a feed item or a bare folder an empty archive
 * name, which is what kind() goes by. The rest finds the archive to install, orders versions and
 * hashes releases.
 */
#include "engine/engine_release.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/brand.h"
#include "base/decoding_error.h"
#include "base/byte_count.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "base/whole_file.h"
#include "core/app_bundle.h"
#include "core/localizer.h"
#include "engine/engine_health.h"
#include "engine/runtime_manifest.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace ombrel {

namespace {

std::optional<std::string> text(const json& object, const char* key) {
  return JSONRead::text(JSONRead::member(object, key));
}

// Any standard exception gives nullopt, which differs from a recorded digest, so collect() lists
// such an engine as local.
std::optional<std::string> manifestDigest(const fs::path& engine) {
  try {
    return sha256(RuntimeManifest::file(engine));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Without an index nothing counts as withdrawn.
bool isListedWithdrawn(const std::optional<FeedIndex>& index, const std::string& version) {
  if (!index) return false;
  for (const FeedItem& item : index->engines) {
    if (item.version == version && item.isWithdrawn()) return true;
  }
  return false;
}

}  // namespace

std::string EngineRelease::kind() const { return runtimeArchive.empty() ? "feed" : "bundled"; }

bool EngineRelease::isExperimental() const { return id.starts_with("experimental-"); }

EngineFeatures EngineRelease::featureSet() const { return EngineFeatures(features); }

// With 600,000,000 installed bytes this gives 1,600,000,000; without a size, 2,000,000,000. The
// addition saturates, so a huge size from a list can't overflow into a small need.
std::int64_t EngineRelease::neededBytes() const {
  return ByteCount::saturatingAdd(installedBytes.value_or(defaultInstalledBytes), installHeadroom);
}

// The version serves as both id and folder name. The archive name stays empty, so kind() says
// "feed".
std::optional<EngineRelease> EngineRelease::fromFeedItem(const FeedItem& item) {
  if (!item.version || !item.title) return std::nullopt;
  EngineRelease release;
  release.id = *item.version;
  release.title = *item.title;
  release.runtimeVersion = *item.version;
  release.runtimeSHA256 = item.sha256;
  release.minimumMacOS = item.minimumMacOS;
  release.installedBytes = item.installedBytes;
  release.features = item.features.value_or(std::vector<std::string>{});
  return release;
}

EngineRelease EngineRelease::local(const std::string& folderName) {
  EngineRelease release;
  release.id = folderName;
  release.title = folderName;
  release.runtimeVersion = folderName;
  return release;
}

// Version, archive and digest are required; the rest has fallbacks. An element with only those
// three and version "1.2" gets "1.2" as its id and title.
std::optional<EngineRelease> EngineRelease::decode(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto runtimeVersion = text(element, "runtimeVersion");
  auto runtimeArchive = text(element, "runtimeArchive");
  auto runtimeSHA256 = text(element, "runtimeSHA256");
  if (!runtimeVersion || !runtimeArchive || !runtimeSHA256) return std::nullopt;
  EngineRelease release;
  release.id = text(element, "id").value_or(*runtimeVersion);
  release.title = text(element, "title").value_or(release.id);
  // Moved from only now, because the id above may have been copied from it.
  release.runtimeVersion = std::move(*runtimeVersion);
  release.runtimeArchive = std::move(*runtimeArchive);
  release.runtimeSHA256 = std::move(*runtimeSHA256);
  release.minimumMacOS = text(element, "minimumMacOS");
  release.installedBytes = JSONRead::integer(JSONRead::member(element, "installedBytes"));
  release.features =
      JSONRead::texts(JSONRead::member(element, "features")).value_or(std::vector<std::string>{});
  // A "previous" that isn't an object or has no version is ignored, and the release itself is
  // still accepted.
  if (const auto previous = element.find("previous");
      previous != element.end() && previous->is_object()) {
    if (auto version = text(*previous, "runtimeVersion")) {
      release.previous = Previous{*version, text(*previous, "title").value_or(*version)};
    }
  }
  return release;
}

// Absent optional values are left out instead of written as null; features is written even when
// empty. decode() reads both forms back.
json EngineRelease::encode() const {
  json element = json::object();
  element["id"] = id;
  element["title"] = title;
  element["runtimeVersion"] = runtimeVersion;
  element["runtimeArchive"] = runtimeArchive;
  element["runtimeSHA256"] = runtimeSHA256;
  if (minimumMacOS) element["minimumMacOS"] = *minimumMacOS;
  if (installedBytes) element["installedBytes"] = *installedBytes;
  element["features"] = features;
  if (previous) {
    element["previous"] = {{"runtimeVersion", previous->runtimeVersion},
                           {"title", previous->title}};
  }
  return element;
}

std::vector<EngineRelease> EngineRelease::readList(const fs::path& file) {
  // The list of engine releases names a handful.
  constexpr std::uint64_t maxListBytes = 4 * 1024 * 1024;
  const std::optional<std::string> bytes = readWholeFileText(file, maxListBytes);
  if (!bytes) return {};
  json document;
  try {
    document = JSONRead::parse(*bytes);
  } catch (const DecodingError&) {
    return {};
  }
  if (!document.is_array()) return {};
  std::vector<EngineRelease> releases;
  for (const json& element : document) {
    if (auto release = decode(element)) releases.push_back(std::move(*release));
  }
  return releases;
}

namespace {

struct BuiltInReleases {
  // Guards releases.
  std::mutex lock;
  // nullopt means not read yet. An empty list means it was read and gave nothing, and isn't tried
  // again.
  std::optional<std::vector<EngineRelease>> releases;
};

BuiltInReleases& builtInReleases() {
  // Never deleted, so code that runs while the process exits can still use the mutex and the list.
  static auto* state = new BuiltInReleases;
  return *state;
}

}  // namespace

std::vector<EngineRelease> EngineRelease::builtIn() {
  BuiltInReleases& state = builtInReleases();
  // Held while the file is read, so callers arriving together wait for one read instead of each
  // doing their own.
  std::scoped_lock lock(state.lock);
  if (!state.releases) {
    // A list made on this machine beside its own engine archive (./run's), in place of the
    // carried one.
    if (const char* made = std::getenv("OMBREL_ENGINE_RELEASES"); made && made[0] != '\0') {
      state.releases = readList(fs::path(made));
    } else {
      const auto resources = AppBundle::resourcesFolder();
      state.releases =
          resources ? readList(*resources / "engines.json") : std::vector<EngineRelease>{};
    }
  }
  return *state.releases;
}

void EngineRelease::resetBuiltInForTesting() {
  BuiltInReleases& state = builtInReleases();
  std::scoped_lock lock(state.lock);
  state.releases.reset();
}

std::vector<EngineRelease> EngineRelease::known() {
  return FeedMemo::shared()->releases(builtIn());
}

// With baseline 1.0, usable feed installs 1.0 and 1.1 and an unexplained folder "mine", the result
// is 1.0, 1.1, mine. The baseline's entry wins over a feed install of the same version.
std::vector<EngineRelease> EngineRelease::collect(const std::vector<EngineRelease>& baseline,
                                                  const FeedMemo::View& feed,
                                                  const RuntimeFolder& runtimes) {
  std::set<std::string> baselineVersions;
  for (const EngineRelease& release : baseline) baselineVersions.insert(release.runtimeVersion);

  std::vector<EngineRelease> list = baseline;
  for (const InstalledFeedItem& installed : feed.installed) {
    const FeedItem& item = installed.item;
    if (!item.version || installed.record.disabled || item.isWithdrawn()) continue;
    if (!item.isSupported(feed.appBuild, feed.system)) continue;
    // The item stored at installation may not show a later withdrawal, so the feed's index is
    // asked too.
    if (isListedWithdrawn(feed.index, *item.version)) continue;
    const fs::path engine = runtimes.url / *item.version;
    // With an error code a failed look doesn't throw; the engine counts as absent and is skipped.
    std::error_code error;
    if (!fs::exists(RuntimeManifest::file(engine), error)) continue;
    if (!RuntimeFolder::isIntact(engine, *item.version)) continue;
    auto release = fromFeedItem(item);
    if (!release || baselineVersions.contains(release->runtimeVersion)) continue;
    list.push_back(std::move(*release));
  }

  // Taken from the list after the feed pass, so an engine accepted there can't appear again as a
  // local one.
  std::set<std::string> listed;
  for (const EngineRelease& release : list) listed.insert(release.runtimeVersion);
  std::vector<EngineRelease> locals;
  for (const RuntimeFolder::Installed& engine : runtimes.installed()) {
    if (listed.contains(engine.version)) continue;
    bool isLocal = false;
    // A folder that still matches its receipt but isn't listed was passed over above, for example
    // as disabled or withdrawn, and must not come back as local. A changed manifest makes it the
    // player's own. Without a receipt, a record under the version's health path keeps it out as
    // well.
    if (const auto receipt = feed.receiptItem(engine.version)) {
      isLocal = manifestDigest(engine.url) != receipt->item.runtimeSHA256;
    } else {
      isLocal = !feed.records.contains(EngineHealthTracker::recordPath(engine.version));
    }
    if (isLocal) {
      locals.push_back(local(engine.version));
      listed.insert(engine.version);
    }
  }
  list.insert(list.end(), locals.begin(), locals.end());
  return list;
}

std::optional<fs::path> EngineRelease::bundledArchiveURL() const {
  // The override comes before the archive name is looked at, so it also serves feed and local
  // releases.
  if (const char* archive = std::getenv("OMBREL_RUNTIME_ARCHIVE"); archive != nullptr) {
    return fs::path(archive);
  }
  if (runtimeArchive.empty()) return std::nullopt;
  const auto resources = AppBundle::resourcesFolder();
  if (!resources) return std::nullopt;
  return *resources / runtimeArchive;
}

OmbrelError EngineRelease::missingArchiveText() {
  return OmbrelError(localized("The engine is missing from this copy of %@. Download the app again.",
                               "An engine that can't be prepared", {std::string(Brand::name)}),
                     IssueCode::engineMissing);
}

// {1, 10} is greater than {1, 9} because parts compare as numbers. {1, 2, 0} is greater than {1,
// 2}, and the reverse gives false. As equal lists give false, this can serve as a sort order with
// the newest first.
bool compareVersionParts(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i >= a.size()) return false;
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return a.size() > b.size();
}

// The first receipt with the version wins and is returned as a copy; an item without a version
// never matches.
std::optional<InstalledFeedItem> FeedMemo::View::receiptItem(std::string_view version) const {
  for (const InstalledFeedItem& receipt : receipts) {
    if (receipt.item.version == version) return receipt;
  }
  return std::nullopt;
}

}  // namespace ombrel

// Covers the fields that equality compares, with the previous release split into two optionals, so
// equal releases hash alike. Hashing something that equality ignores would break that.
std::size_t std::hash<ombrel::EngineRelease>::operator()(
    const ombrel::EngineRelease& release) const noexcept {
  const std::optional<std::string> previousVersion =
      release.previous ? std::optional(release.previous->runtimeVersion) : std::nullopt;
  const std::optional<std::string> previousTitle =
      release.previous ? std::optional(release.previous->title) : std::nullopt;
  return ombrel::hashing::all(release.id, release.title, release.runtimeVersion,
                              release.runtimeArchive, release.runtimeSHA256, release.minimumMacOS,
                              release.installedBytes, release.features, previousVersion,
                              previousTitle);
}
