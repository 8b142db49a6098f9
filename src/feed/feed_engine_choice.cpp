/*
 * Filters feed items down to what one check may install and puts the survivors in order of
 * preference. Engines pass through isEngineCandidate one at a time and are ordered by a separate
 * sortCandidates call, which drops nothing, while packCandidates filters and sorts in one go. A
 * request for a release lifts the bar on experimental items and the newer-than-current test;
 * withdrawal, support, version form, installation and the rollout check still apply to it.
 */
#include "feed/feed_engine_choice.h"

#include <algorithm>

#include "base/regex.h"
#include "engine/engine_release.h"
#include "engine/runtime_folder.h"
#include "feed/feed_rollout.h"

namespace ombrel::FeedEngineChoice {

bool isEngineVersion(std::string_view text) {
  // \z, not $: "$" would also match before a final line break.
  static const Regex whole("^(?:" + std::string(feedVersionPattern) + ")\\z");
  return text.size() <= 64 && whole.contains(text);
}

bool isEngineCandidate(const FeedItem& item, const Context& context) {
  if (!item.kind) return false;
  // Testing the request first keeps an item without a version from matching an absent request,
  // since two empty optionals compare equal.
  const bool requested = context.requestedEngine && item.version == context.requestedEngine;
  if (*item.kind == "engine") {
    if (item.isWithdrawn()) return false;
  } else {
    if (*item.kind != "experimental" || !requested || item.isWithdrawn()) return false;
  }
  if (!item.isSupported(context.appBuild, context.system)) return false;
  // The form must hold before the version reaches the folder lookup and the comparison of parts
  // below.
  if (!item.version || !isEngineVersion(*item.version)) return false;
  const bool installed = context.isInstalled ? context.isInstalled(*item.version)
                                             : RuntimeFolder::isInstalled(*item.version);
  if (installed) return false;
  if (!requested && context.engineInUse &&
      !compareVersionParts(versionParts(*item.version), versionParts(*context.engineInUse))) {
    return false;
  }
  return FeedRollout::admits(item, context.salt, context.now, context.manual);
}

void sortCandidates(std::vector<FeedItem>& items, const std::optional<std::string>& requested) {
  std::stable_sort(items.begin(), items.end(), [&](const FeedItem& a, const FeedItem& b) {
    const bool aRequested = requested && a.version == requested;
    const bool bRequested = requested && b.version == requested;
    if (aRequested != bRequested) return aRequested;
    // Both carry the requested version, so neither goes ahead and the stable sort keeps their
    // order.
    if (aRequested) return false;
    return compareVersionParts(versionParts(a.version.value_or("")),
                               versionParts(b.version.value_or("")));
  });
}

void sortPacks(std::vector<FeedItem>& packs) {
  std::stable_sort(packs.begin(), packs.end(), [](const FeedItem& a, const FeedItem& b) {
    return a.revision.value_or(0) > b.revision.value_or(0);
  });
}

std::vector<FeedItem> packCandidates(std::span<const FeedItem> packs, std::int64_t revisionInUse,
                                     std::int64_t appBuild,
                                     const std::optional<SystemVersion>& system) {
  std::vector<FeedItem> result;
  for (const FeedItem& pack : packs) {
    if (pack.isWithdrawn() || !pack.isSupported(appBuild, system)) continue;
    // A pack without a revision is dropped here, so the fallback to 0 in sortPacks plays no part
    // for this list.
    if (!pack.revision || *pack.revision <= revisionInUse) continue;
    result.push_back(pack);
  }
  sortPacks(result);
  return result;
}

}  // namespace ombrel::FeedEngineChoice
