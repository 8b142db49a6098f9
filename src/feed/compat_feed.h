// Installing the compatibility list of the signed feed: a downloaded file is kept only when it
// is byte for byte what the signed item promises and a readable compatibility database, and
// then lies as a snapshot of its revision in the feeds folder's "compat" folder.
#pragma once

#include <filesystem>

#include "base/date.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"

namespace ombrel::CompatFeed {

// The snapshot of a revision: "compat/<revision>.json" in the feeds folder.
std::filesystem::path snapshot(const std::filesystem::path& feedsFolder, std::int64_t revision);

// Checks the downloaded file against the item (size, digest, one strict JSON object whose
// "revision" is the item's and whose "games" is an array, a database the compatibility
// subsystem reads), writes the very bytes checked as the revision's snapshot atomically and
// records the item as installed at `at`. Throws FeedFailureError(mismatch) with nothing
// written when the file is not what the item promises; the file system's and the feed
// state's errors pass on.
void install(const FeedItem& item, const std::filesystem::path& file, const FeedIndex& index,
             FeedState& state, const Date& at = Date::now());

}  // namespace ombrel::CompatFeed
