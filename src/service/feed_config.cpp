/*
 * Serves settings fixed at build time and turns their texts into usable values, the release keys
 * into a ring and the build text into a number. Bad text raises no error here: it becomes an empty
 * ring, which problems() reports, or build 0.
 */
#include "service/feed_config.h"

#include <charconv>

#include "base/brand.h"
#include "service/service_config.h"

namespace ombrel {

std::string_view FeedConfig::releaseKeys() { return OMBREL_RELEASE_KEYS; }

KeyRingKeys FeedConfig::releaseKeyData() { return parseKeyRing(releaseKeys()); }

const KeyRing::Statuses& FeedConfig::releaseStatuses() {
  static const KeyRing::Statuses statuses{{1, KidStatus::active},
                                          {2, KidStatus::standby},
                                          {200, KidStatus::active},
                                          {201, KidStatus::standby}};
  return statuses;
}

std::vector<std::string> FeedConfig::problems() { return problems(releaseKeys()); }

std::vector<std::string> FeedConfig::problems(std::string_view releaseKeys) {
  // parseKeyRing gives an empty map for one bad entry or a repeated id, so this counts the
  // distinct ids of a wholly valid text.
  if (parseKeyRing(releaseKeys).size() < 2) return {"FeedConfig.releaseKeys"};
  return {};
}

std::string FeedConfig::baseURL() { return Brand::downloads; }

std::int64_t FeedConfig::appBuild() { return buildNumber(std::string_view(Brand::build)); }

std::int64_t FeedConfig::buildNumber(std::optional<std::string_view> text) {
  if (!text) return 0;
  std::string_view digits = *text;
  bool negative = false;
  // from_chars takes no leading "+", so the sign is cut off before the digits are checked. A
  // second sign, as in "+-5", then fails that check and gives 0.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  // Parsed with its sign so that the smallest 64-bit number still fits.
  std::string signedText = negative ? "-" + std::string(digits) : std::string(digits);
  std::int64_t value = 0;
  auto [end, error] =
      std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (error != std::errc() || end != signedText.data() + signedText.size()) return 0;
  return value;
}

}  // namespace ombrel
