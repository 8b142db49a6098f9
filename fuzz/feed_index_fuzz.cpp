// Any bytes, as an index text and as the payload of an index signed with a key of the ring,
// must give an index or nothing; an index read must keep every bound of the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "feed/feed_index_text.h"
#include "feed_fuzz_signing.h"

namespace {

void check(const ombrel::FeedIndex& index) {
  using namespace ombrel;
  if (index.engines.size() > 32 || index.profiles.size() > 8 || index.archives.size() > 32) {
    std::abort();
  }
  auto item = [&](const FeedItem& value) {
    if (value.indexText != index.text) std::abort();
    if (FeedItem::fromJSON(value.json()) != value) std::abort();
  };
  for (const FeedItem& engine : index.engines) item(engine);
  for (const FeedItem& profile : index.profiles) item(profile);
  if (index.compat) item(*index.compat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fuzzing::FuzzReleaseKey& key = fuzzing::releaseKey();
  const KeyRing ring = key.ring();
  if (std::optional<FeedIndex> index = parseFeedIndex(bytes, ring, KeyAcceptance::lenient)) {
    check(*index);
  }
  if (size > 262'144) return 0;
  const std::string text = key.sign(bytes);
  const std::optional<FeedIndex> strict = parseFeedIndex(text, ring, KeyAcceptance::strict);
  const std::optional<FeedIndex> lenient = parseFeedIndex(text, ring, KeyAcceptance::lenient);
  // Key 1 is active, so the two readings agree.
  if (strict != lenient) std::abort();
  if (lenient) check(*lenient);
  return 0;
}
