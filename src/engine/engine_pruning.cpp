/*
 * Decides which installed engines stay and moves the rest to the trash. versionsToKeep() gathers
 * versions from the facts and the runtimes folder, then may take some out again, so its last step
 * has to stay last. prune() takes such a set as given, and lists, tests and trashes engines under
 * one hold of the install lock.
 */
#include "engine/engine_pruning.h"

#include <algorithm>
#include <exception>

#include "base/log.h"
#include "engine/runtime_folder.h"
#include "engine/runtime_manifest.h"
#include "engine/runtime_memo.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Only file-system errors become nullopt; other exceptions reach the caller. In versionsToKeep()
// nullopt differs from a recorded digest, so an engine whose manifest can't be read stays.
std::optional<std::string> manifestDigest(const fs::path& engine) {
  try {
    return sha256(RuntimeManifest::file(engine));
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
}

bool declaresShaderPackV2(const fs::path& engine) {
  std::vector<std::string> features = RuntimeManifest::features(engine);
  return std::find(features.begin(), features.end(), EnginePruning::shaderPackV2) != features.end();
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

}  // namespace

namespace EnginePruning {

// An empty list counts as unknown, not as lacking: {} gives false, {"a"} gives true.
bool lacksShaderPackV2(const std::vector<std::string>& features) {
  return !features.empty() &&
         std::find(features.begin(), features.end(), shaderPackV2) == features.end();
}

}  // namespace EnginePruning

std::set<std::string> RuntimeFolder::versionsToKeep(const EnginePruning::Facts& facts) const {
  std::set<std::string> keep(facts.appOwnVersions.begin(), facts.appOwnVersions.end());
  keep.insert(facts.previousVersions.begin(), facts.previousVersions.end());
  if (facts.fallbackVersion) keep.insert(*facts.fallbackVersion);
  if (facts.versionInUse) keep.insert(*facts.versionInUse);

  for (const Installed& engine : installed()) {
    auto feedInstall = std::find_if(
        facts.feedEngines.begin(), facts.feedEngines.end(),
        [&](const EnginePruning::FeedEngine& feed) { return feed.version == engine.version; });
    // No feed record names this version, so it isn't the feed's to remove.
    if (feedInstall == facts.feedEngines.end()) {
      keep.insert(engine.version);
      continue;
    }
    // A feed install the player changed on disk is no longer the feed's to remove.
    if (manifestDigest(engine.url) != feedInstall->runtimeSHA256) keep.insert(engine.version);
  }

  // Only the newest known-good install is kept for being good. The comparison is strict, so of two
  // with the same time the earlier in the feed's order wins.
  const EnginePruning::FeedEngine* newestGood = nullptr;
  for (const EnginePruning::FeedEngine& feed : facts.feedEngines) {
    if (!feed.knownGood) continue;
    if (newestGood == nullptr || feed.installedAt > newestGood->installedAt) newestGood = &feed;
  }
  if (newestGood != nullptr && newestGood->version) keep.insert(*newestGood->version);

  if (facts.engineID) keep.insert(*facts.engineID);

  // This can drop versions added above, even the one in use, but not the app's own. It waits until
  // the chosen engine's manifest is on disk, so nothing is given up for an engine that isn't there
  // yet.
  if (facts.chosen && EnginePruning::lacksShaderPackV2(facts.chosen->features)) {
    std::error_code error;
    if (fs::exists(RuntimeManifest::file(url / facts.chosen->runtimeVersion), error)) {
      std::set<std::string> appOwn(facts.appOwnVersions.begin(), facts.appOwnVersions.end());
      std::erase_if(keep, [&](const std::string& version) {
        return appOwn.count(version) == 0 && declaresShaderPackV2(url / version);
      });
    }
  }
  return keep;
}

std::vector<std::string> RuntimeFolder::prune(const std::set<std::string>& keeping) const {
  // Without the in-use test any engine might be running; none may go.
  if (!enginesRunning) {
    Log::error("engine", "prune.skipped", {{"reason", "no engine-in-use check was given"}});
    return {};
  }
  // Doesn't wait for a running install; the caller gets an empty list.
  std::optional<Lock> held = tryLock();
  if (!held) {
    Log::info("engine", "prune.skipped", {{"reason", "an install is running"}});
    return {};
  }
  std::vector<std::string> trashed;
  for (const Installed& engine : installed()) {
    if (keeping.count(engine.version) != 0) continue;
    if (enginesRunning(engine.url)) {
      Log::info("engine", "prune.skipped",
                {{"version", engine.version}, {"reason", "it is running"}});
      continue;
    }
    try {
      // Thrown into the handler below, so an engine without an identity is logged as failed and
      // the loop goes on to the next.
      if (!engine.identity)
        throw std::filesystem::filesystem_error(
            "Could not look at the engine", engine.url,
            std::make_error_code(std::errc::no_such_file_or_directory));
      trash(engine.url, *engine.identity);
      trashed.push_back(engine.version);
    } catch (const std::exception& error) {
      Log::error("engine", "prune.failed", {{"version", engine.version}, {"error", error.what()}});
    } catch (...) {
      Log::error("engine", "prune.failed",
                 {{"version", engine.version}, {"error", "an unknown error"}});
    }
  }
  if (!trashed.empty()) {
    std::vector<std::string> kept(keeping.begin(), keeping.end());
    Log::info("engine", "prune.done", {{"trashed", joined(trashed)}, {"kept", joined(kept)}});
  }
  // Comes before the release, so the next holder of the lock starts after the invalidation.
  RuntimeMemo::invalidate();
  held->release();
  return trashed;
}

}  // namespace ombrel
