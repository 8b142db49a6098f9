// The feed's built-in settings: the release keys that sign the feed index (adopted key
// epochs may add others), the default status of each release key id, the base address of
// the feed's files and the app's own build number, against which feed items state the
// oldest build that may use them. All come from the build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/key_ring.h"
#include "service/key_ring_text.h"

namespace ombrel::FeedConfig {

// The built-in release keys in key-ring text: ids 1 (active) and 2 (standby).
std::string_view releaseKeys();
// parseKeyRing(releaseKeys()), worked out on every call.
KeyRingKeys releaseKeyData();
// 1 active, 2 standby, 200 active, 201 standby. The last two lie outside every ring's key
// id range and so never accept anything.
const KeyRing::Statuses& releaseStatuses();

// "FeedConfig.releaseKeys" when the built-in release keys hold fewer than two keys (a
// faulty text holds none); otherwise nothing.
std::vector<std::string> problems();
// The same judgement of any key-ring text.
std::vector<std::string> problems(std::string_view releaseKeys);

// The download host's base address (Brand::downloads); empty in a build without one.
std::string baseURL();

// The build number of the app: build number text read by buildNumber().
std::int64_t appBuild();
// A build number text as a number: an optional "+" or "-", then one or more digits and
// nothing else, within 64 signed bits. A missing text, or any other, is build 0.
std::int64_t buildNumber(std::optional<std::string_view> text);

}  // namespace ombrel::FeedConfig
