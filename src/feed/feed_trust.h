// Keeping the stored feed consistent with its key ring, and installing profile packs.
//
// FeedKeyTrust winds the stored sequence back to the floor and drops the entity tag when the key
// of the stored index is compromised, and disables every installed record whose index can't
// be read or was signed by a compromised key above the floor. ProfileFeed checks a downloaded
// pack against its feed item, lets the pack reader accept it, keeps it under feeds/profiles
// and records the install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/date.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"
#include "service/key_ring.h"

namespace ombrel {

namespace FeedKeyTrust {

// Commits on every call, also when nothing changes; throws the store's write failure.
void apply(const KeyRing& ring, std::int64_t floor, FeedState& state);

// The key id and sequence number an index text claims, read without its signature; nullopt
// when the text is no token or its payload lacks either.
std::optional<std::pair<std::int64_t, std::int64_t>> claimedKey(const std::string& text);

// The issue time ("iat", seconds since 1970) an index text claims, read without its
// signature; nullopt when the text is no token or its payload lacks a whole number there.
std::optional<std::int64_t> claimedIssueTime(const std::string& text);

}  // namespace FeedKeyTrust

namespace ProfileFeed {

// The folder of installed packs under the feeds folder.
std::filesystem::path folder(const FeedState& state);

// Throws FeedFailure mismatch for a file that is not the item's (size, digest, revision or
// minimum build), the pack reader's failure (FeedFailure invalid) for a pack it refuses, and
// file-system or store failures. `language` empty: the app's language.
void install(const FeedItem& item, const std::filesystem::path& file, const FeedIndex& index,
             const std::optional<std::string>& receipt, FeedState& state, std::int64_t build,
             const Date& now = Date::now(), const std::string& language = {});

}  // namespace ProfileFeed

}  // namespace ombrel
