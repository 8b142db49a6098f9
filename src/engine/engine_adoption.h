// Adoption of an engine folder by the feed. A folder can sit in the runtimes folder under
// a version the signed feed also offers without the feed state knowing it (an engine
// installed from the app's own archive, for one). When the folder is exactly the engine
// the feed item describes, the feed records it as its own install instead of downloading
// and unpacking the same engine again. A refusal is remembered for the process under the
// folder's stamps, so an unchanged folder is not hashed and walked again on every check.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.h"
#include "engine/engine_signature.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"

namespace ombrel::EngineFeed {

// The state of an engine folder a refusal was judged on.
struct AdoptionStamp {
  // Of <folder>/runtime.json.
  FileStamp manifest;
  // Of the folder itself.
  FileStamp folder;

  bool operator==(const AdoptionStamp&) const = default;
};

// Both stamps, or nullopt when either path can't be stamped.
std::optional<AdoptionStamp> adoptionStamp(const std::filesystem::path& folder);

// The engine's files its manifest doesn't list, apart from ".DS_Store" files, hidden items
// of its Game Mode folder and the files of Game Mode apps the app made there (apps the
// engine ships itself count). nullopt when the manifest's file list or the folder can't
// be read.
std::optional<std::vector<std::string>> unlistedFiles(const std::filesystem::path& folder,
                                                      std::string_view version);

// Judges one engine item of the verified feed, listed on `page`: true when it is now
// recorded as installed (it was just adopted). An item without a version or a digest of its
// manifest, a withdrawn one, one already recorded, or one whose version isn't installed is
// passed over silently; a folder that isn't exactly the item's engine, or that the check
// refuses, is refused with the event "engine.not-adopted". Throws only CancellationError.
bool adopt(const FeedItem& item, const FeedIndex& page, FeedState& state,
           const RuntimeFolder& runtimes = RuntimeFolder::live(),
           const EngineCodeCheck::Check& check = EngineCodeCheck::defaultCheck(),
           std::stop_token stop = {});

// For tests: forgets every refusal adopt() remembers.
void resetAdoptionMemoForTesting();

}  // namespace ombrel::EngineFeed
