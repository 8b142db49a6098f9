/*
 * Spreads an engine release over its rollout by comparing elapsed time with a stable bucket per
 * salt and version.
 */
#include "feed/feed_rollout.h"

#include <string>

#include "feed/sha256.h"

namespace ombrel::FeedRollout {

int bucket(std::span<const std::uint8_t> salt, std::string_view version) {
  std::string input = "ombrel-rollout";
  input.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  input.append(version);
  const std::string hex = sha256Hex(input);
  const int high = std::stoi(hex.substr(0, 2), nullptr, 16);
  const int low = std::stoi(hex.substr(2, 2), nullptr, 16);
  // First bytes 0x12 and 0x34 give 18 * 256 + 52 = 4660, so bucket 60.
  return (high * 256 + low) % 100;
}

bool admits(const FeedItem& item, std::span<const std::uint8_t> salt, const Date& now, bool bypass) {
  if (bypass || !item.rollout || !item.version) return true;
  const double elapsed = now.unixSeconds() - static_cast<double>(item.rollout->start);
  // Negated so that NaN is refused too.
  if (!(elapsed >= 0)) return false;
  if (item.rollout->days == 0) return true;
  // In doubles throughout, so no day count can overflow.
  const double period = static_cast<double>(item.rollout->days) * 86'400.0;
  // One day into a four-day rollout gives 25, which admits buckets 0 through 24.
  return elapsed * 100.0 / period > static_cast<double>(bucket(salt, *item.version));
}

}  // namespace ombrel::FeedRollout
