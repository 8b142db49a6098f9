// Staged rollout: each installation takes an engine release on its own day of the rollout,
// decided by a bucket from its random salt and the release's version.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/date.h"
#include "engine/feed_item.h"

namespace ombrel::FeedRollout {

// 0 through 99: SHA-256 of "ombrel-rollout", the salt and the version, its first two bytes
// big-endian, modulo 100.
int bucket(std::span<const std::uint8_t> salt, std::string_view version);

// Whether this installation takes the item now: always with bypass, without a rollout or a
// version; never before the start; then once the share of the period passed exceeds the
// bucket.
bool admits(const FeedItem& item, std::span<const std::uint8_t> salt, const Date& now, bool bypass);

}  // namespace ombrel::FeedRollout
