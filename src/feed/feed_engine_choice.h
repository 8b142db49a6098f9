// Which profile pack and engine release one feed check may install, and in which order they
// are preferred. The player steers it by asking for a release (requested first, even an older
// or experimental one) and by the setting that lets automatic checks install engines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "engine/feed_item.h"
#include "platform/system_facts.h"

namespace ombrel::FeedEngineChoice {

// Whether the text has the form of an engine version; anything else is never joined into a
// path or kept as a request.
bool isEngineVersion(std::string_view text);

struct Context {
  std::optional<std::string> requestedEngine;
  // The engine in use, if any.
  std::optional<std::string> engineInUse;
  // The install's rollout salt.
  std::vector<std::uint8_t> salt;
  bool manual = false;
  Date now;
  std::int64_t appBuild = 0;
  std::optional<SystemVersion> system;
  // Whether that version is installed in the runtimes folder; RuntimeFolder::isInstalled
  // when empty.
  std::function<bool(std::string_view)> isInstalled;
};

// An engine item this check may install: a current or available engine, or the requested
// experimental one; suited to this app; not installed yet; newer than the engine in use
// unless requested; admitted by the rollout unless the player asked.
bool isEngineCandidate(const FeedItem& item, const Context& context);

// The requested release first, then newest first; equal versions keep their feed order.
void sortCandidates(std::vector<FeedItem>& items, const std::optional<std::string>& requested);
// Highest revision first (none counts as 0); equal revisions keep their feed order.
void sortPacks(std::vector<FeedItem>& packs);

// The packs worth installing: not withdrawn, suited, and of a revision above the one in use,
// in preference order.
std::vector<FeedItem> packCandidates(std::span<const FeedItem> packs, std::int64_t revisionInUse,
                                     std::int64_t appBuild,
                                     const std::optional<SystemVersion>& system);

}  // namespace ombrel::FeedEngineChoice
