/*
 * Decides which installed engine runs, which one can stand in for it, and which ones pruning has
 * to spare. choose() picks a release from the settings, the feed state and the installed feed
 * items; versionInUse() turns that pick into a version that is present on disk, and
 * previousVersion() searches the folder for a substitute. The EngineChoice functions wrap
 * versionInUse() for the runtime memo, through which the rest asks for the engine. Working out the
 * version in use isn't a pure read: on the live folder it can write the pinned and chosen versions
 * to the feed state, and later calls start from those.
 */
#include "engine/engine_choice.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_health.h"
#include "engine/engine_pruning.h"
#include "engine/engine_release.h"
#include "engine/feed_memo.h"
#include "engine/feed_runtime.h"
#include "engine/feed_state.h"
#include "engine/runtime_manifest.h"
#include "engine/runtime_memo.h"

namespace fs = std::filesystem;

namespace ombrel {

namespace {

// The comparison is on path text, so "a/./b" equals "a/b", but a link that leads to the live
// folder counts as a different one. The feed state describes the live folder alone, so
// versionInUse() reads or writes its chosen version only when this is true.
bool isLive(const RuntimeFolder& folder) {
  return folder.url.lexically_normal() == RuntimeFolder::live().url.lexically_normal();
}

// The first installed feed item of that version; items without a version are passed over.
std::optional<InstalledFeedItem> installedItem(const std::vector<InstalledFeedItem>& items,
                                               const std::string& version) {
  for (const InstalledFeedItem& installed : items) {
    if (installed.item.version && *installed.item.version == version) return installed;
  }
  return std::nullopt;
}

// nullopt when hashing throws, for example on a missing manifest. versionInUse() then has no proof
// of a different build and goes on to the normal choice.
std::optional<std::string> manifestDigest(const fs::path& engine) {
  try {
    return sha256(RuntimeManifest::file(engine));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The error_code form keeps exists() from throwing; a path that can't be examined counts as having
// no manifest.
bool hasManifest(const fs::path& engine) {
  std::error_code error;
  return fs::exists(RuntimeManifest::file(engine), error);
}

}  // namespace

// Three steps, the first hit wins: the release the settings name, the release of the pinned
// version, then the best candidate. An engineID or a pin that matches no release falls through to
// the next step instead of failing.
std::optional<EngineRelease> EngineRelease::choose(const Preferences& settings,
                                                   const std::vector<EngineRelease>& releases,
                                                   const FeedSources& feed) {
  if (settings.engineID) {
    for (const EngineRelease& release : releases) {
      if (release.id == *settings.engineID) return release;
    }
  }
  if (const auto pinned = feed.state->current().pinnedOwnVersion) {
    for (const EngineRelease& release : releases) {
      if (release.runtimeVersion == *pinned) return release;
    }
  }
  const auto& runtime = feed.runtime;
  const std::vector<InstalledFeedItem> items = runtime->engineItems();
  // Applies to the last step alone, so an experimental release can still be reached by engineID or
  // by the pin. A bundled release passes without being installed, which is why versionInUse()
  // checks for the manifest afterwards.
  const auto isCandidate = [&](const EngineRelease& release) {
    if (release.isExperimental()) return false;
    if (release.kind() == "bundled") return true;
    const auto installed = installedItem(items, release.runtimeVersion);
    return installed && installed->item.kind == "engine" &&
           runtime->isUsable(installed->item, installed->record);
  };
  std::optional<EngineRelease> best;
  for (const EngineRelease& release : releases) {
    if (!isCandidate(release)) continue;
    // The release under test goes first and the best so far second, and a true answer replaces the
    // best. Swapping the arguments would turn the pick round.
    if (!best || compareVersionParts(versionParts(release.runtimeVersion),
                                     versionParts(best->runtimeVersion))) {
      best = release;
    }
  }
  return best;
}

std::optional<EngineRelease> EngineRelease::choose(const Preferences& settings,
                                                   const std::vector<EngineRelease>& releases) {
  return choose(settings, releases, FeedSources::fromShared());
}

std::optional<EngineRelease> EngineRelease::chosen() {
  return choose(Preferences::load(), known());
}

std::optional<std::string> EngineRelease::versionInUse(const Preferences& settings,
                                                       const std::vector<EngineRelease>& releases,
                                                       const RuntimeFolder& folder,
                                                       const FeedSources& feed) {
  const bool live = isLive(folder);
  const auto& state = feed.state;
  // A named engineID skips this step, so an explicit choice isn't overruled by what the folder
  // holds.
  if (live && !settings.engineID) {
    const FeedState::State document = state->current();
    if (document.chosenVersion) {
      const std::string& chosenVersion = *document.chosenVersion;
      const auto installed = installedItem(feed.runtime->engineItems(), chosenVersion);
      const auto digest =
          installed ? manifestDigest(folder.url / chosenVersion) : std::optional<std::string>();
      // Another build under the feed engine's version: the player's own, which stays in use.
      if (digest && installed->item.runtimeSHA256 != digest) {
        // Written only when the pin changes, so repeated calls don't rewrite the state. The pin
        // makes a later choose() settle on this version ahead of the candidates.
        if (document.pinnedOwnVersion != chosenVersion) {
          state->update("pinned-own", true, [&](FeedState::State& changed) {
            changed.pinnedOwnVersion = chosenVersion;
          });
        }
        return chosenVersion;
      }
    }
  }

  const std::optional<EngineRelease> chosen = choose(settings, releases, feed);
  if (settings.usePreviousEngine) {
    if (auto previous = previousVersion(releases, chosen, folder, feed)) return previous;
  }
  // A chosen release can be known without being unpacked yet; nullopt then means no engine is
  // ready.
  if (!chosen || !hasManifest(folder.url / chosen->runtimeVersion)) return std::nullopt;
  if (live && state->current().chosenVersion != chosen->runtimeVersion) {
    state->update("chosen", true, [&](FeedState::State& changed) {
      changed.chosenVersion = chosen->runtimeVersion;
    });
  }
  return chosen->runtimeVersion;
}

std::optional<std::string> EngineRelease::versionInUse(const Preferences& settings,
                                                       const std::vector<EngineRelease>& releases,
                                                       const RuntimeFolder& folder) {
  return versionInUse(settings, releases, folder, FeedSources::fromShared());
}

std::optional<std::string> EngineRelease::previousVersion(
    const std::vector<EngineRelease>& releases, const std::optional<EngineRelease>& chosen,
    const RuntimeFolder& folder, const FeedSources& feed) {
  std::set<std::string> excluded;
  for (const EngineRelease& release : releases) {
    if (release.kind() == "bundled") excluded.insert(release.runtimeVersion);
  }
  if (chosen) excluded.insert(chosen->runtimeVersion);
  // An engine of the newer shader packs can't stand in for a chosen engine of the older.
  const bool shaderPackGuard = chosen && EnginePruning::lacksShaderPackV2(chosen->features);

  const auto& runtime = feed.runtime;
  const std::optional<FeedIndex> index = runtime->verifiedIndex();
  const FeedState::State document = feed.state->current();
  const auto& memo = feed.memo;

  std::vector<RuntimeFolder::Installed> eligible;
  for (const RuntimeFolder::Installed& engine : folder.installed()) {
    if (excluded.contains(engine.version)) continue;
    // Without a verified index no engine is known to be withdrawn, so none is dropped for it; a
    // version the index doesn't list stays too.
    if (index) {
      const FeedItem* listed = index->firstEngine(engine.version);
      if (listed != nullptr && listed->isWithdrawn()) continue;
    }
    if (shaderPackGuard && EngineFeatures::read(engine.url).hasShaderPackV2()) continue;
    // An engine with a receipt item must be usable. One that has a record but no receipt item is
    // skipped, while one with neither stays eligible, since the feed state holds nothing against
    // it.
    if (const auto receipt = memo->receiptItem(engine.version)) {
      if (!runtime->isUsable(receipt->item, receipt->record)) continue;
    } else if (document.records.contains(EngineHealthTracker::recordPath(engine.version))) {
      continue;
    }
    eligible.push_back(engine);
  }

  // Moves the chosen release's own predecessor to the front and keeps the order of the rest. With
  // predecessor 2.5, the list 2.8, 2.5, 2.2 becomes 2.5, 2.8, 2.2; if 2.5 isn't intact, 2.8 is
  // tried next.
  if (chosen && chosen->previous) {
    std::stable_partition(eligible.begin(), eligible.end(),
                          [&](const RuntimeFolder::Installed& engine) {
                            return engine.version == chosen->previous->runtimeVersion;
                          });
  }
  for (const RuntimeFolder::Installed& engine : eligible) {
    if (RuntimeFolder::isIntact(engine.url, engine.version)) return engine.version;
  }
  return std::nullopt;
}

std::optional<std::string> EngineRelease::previousVersion(
    const std::vector<EngineRelease>& releases, const std::optional<EngineRelease>& chosen,
    const RuntimeFolder& folder) {
  return previousVersion(releases, chosen, folder, FeedSources::fromShared());
}

std::optional<std::string> EngineRelease::previousAvailable() {
  const std::vector<EngineRelease> releases = known();
  return previousVersion(releases, choose(Preferences::load(), releases), RuntimeFolder::live());
}

// True needs both the setting and an engine that can stand in; with the setting on but nothing
// eligible and intact, the answer is false.
bool EngineRelease::previousInUse() {
  const Preferences settings = Preferences::load();
  if (!settings.usePreviousEngine) return false;
  const std::vector<EngineRelease> releases = known();
  return previousVersion(releases, choose(settings, releases), RuntimeFolder::live()).has_value();
}

// Gathers the facts and leaves the decision to the overload that takes them. The predecessors of
// all releases are collected, not just that of the chosen one.
std::set<std::string> RuntimeFolder::versionsToKeep(const Preferences& preferences,
                                                    const std::vector<EngineRelease>& releases,
                                                    const FeedSources& feed) const {
  EnginePruning::Facts facts;
  for (const EngineRelease& release : releases) {
    if (release.kind() == "bundled") facts.appOwnVersions.push_back(release.runtimeVersion);
    if (release.previous) facts.previousVersions.push_back(release.previous->runtimeVersion);
  }
  const std::optional<EngineRelease> chosen = EngineRelease::choose(preferences, releases, feed);
  if (chosen) facts.chosen = EnginePruning::Chosen{chosen->runtimeVersion, chosen->features};
  facts.fallbackVersion = EngineRelease::previousVersion(releases, chosen, *this, feed);
  // May update the feed state when this folder is the live one, so asking what to keep can have a
  // side effect.
  facts.versionInUse = EngineRelease::versionInUse(preferences, releases, *this, feed);
  for (const InstalledFeedItem& installed : feed.runtime->engineItems()) {
    facts.feedEngines.push_back({installed.item.version, installed.item.runtimeSHA256,
                                 installed.record.installedAt, installed.record.health.knownGood});
  }
  facts.engineID = preferences.engineID;
  return versionsToKeep(facts);
}

std::set<std::string> RuntimeFolder::versionsToKeep(
    const Preferences& preferences, const std::vector<EngineRelease>& releases) const {
  return versionsToKeep(preferences, releases, FeedSources::fromShared());
}

std::vector<std::string> RuntimeFolder::pruneNow() {
  const RuntimeFolder folder;
  return folder.prune(folder.versionsToKeep(Preferences::load(), EngineRelease::known()));
}

// Goes from the most certain source to the least: the folder in use, the chosen release's declared
// features, the first installed version, then none. inUseOrChosen() leaves out the installed
// version, so it never reports features of an engine that was neither in use nor chosen.
EngineFeatures EngineFeatures::current() {
  if (const auto folder = EngineChoice::engineFolder()) return read(*folder);
  if (const auto release = EngineRelease::chosen()) return release->featureSet();
  const std::vector<std::string> installed = RuntimeFolder::installedVersions();
  if (!installed.empty()) {
    if (const auto folder = Paths::runtime(installed.front())) return read(*folder);
  }
  return none();
}

EngineFeatures EngineFeatures::inUseOrChosen() {
  if (const auto folder = EngineChoice::engineFolder()) return read(*folder);
  if (const auto release = EngineRelease::chosen()) return release->featureSet();
  return none();
}

namespace EngineChoice {

Inputs Inputs::fromShared() {
  FeedSources feed = FeedSources::fromShared();
  // Has to come before the return, which moves feed into the result.
  std::vector<EngineRelease> releases = feed.memo->releases(EngineRelease::builtIn());
  return Inputs{Preferences::load(), std::move(releases), RuntimeFolder::live(), std::move(feed)};
}

std::optional<std::string> compute(const Inputs& inputs) {
  return EngineRelease::versionInUse(inputs.settings, inputs.releases, inputs.folder, inputs.feed);
}

std::optional<std::string> compute() { return compute(Inputs::fromShared()); }

void install() {
  RuntimeMemo::shared()->setComputation([] { return compute(); });
  // Settings such as engineID and usePreviousEngine steer the choice, so without this hook a
  // remembered version could outlive the settings it came from.
  Preferences::setAfterWrite([] { RuntimeMemo::invalidate(); });
}

std::optional<std::string> engineVersion() {
  // Passes the same compute() that install() registers, so both routes work the version out the
  // same way.
  return RuntimeMemo::shared()->value([] { return compute(); });
}

std::optional<fs::path> engineFolder() {
  const auto version = engineVersion();
  if (!version) return std::nullopt;
  return Paths::runtime(*version);
}

}  // namespace EngineChoice

}  // namespace ombrel
