// Any bytes as one history page (signed, and as they stand) merge into an index without
// fault: the index's own items stay first and unchanged, and no version or revision the
// index lists is added again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "feed/feed_index_text.h"
#include "feed/sha256.h"
#include "feed_fuzz_signing.h"

// Offers the input to mergingHistory as two history pages, one signed with the process's key and
// one raw, both listed in an index signed with that same key. The merge fetches them through a
// callback, and the result is then checked for repeats and for changes to the index's own text and
// archive list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  // At 262,144 bytes, base64url brings the signed page to about 349,600 characters, just under the
  // 350,000 allowed for the raw page below.
  if (size > 262'144) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fuzzing::FuzzReleaseKey& key = fuzzing::releaseKey();
  const KeyRing ring = key.ring();
  const std::string signedPage = key.sign(bytes);
  const std::string rawPage(bytes);

  // Digest and size are taken from the page itself, so each link matches what the callback
  // returns.
  auto link = [](int number, const std::string& page) {
    return "{\"path\":\"feeds/v1/history/index-" + std::to_string(number) + ".fix1\",\"sha256\":\"" +
           sha256Hex(page) + "\",\"size\":" + std::to_string(page.size()) + "}";
  };
  std::string archives = "[" + link(1, signedPage);
  if (!rawPage.empty() && rawPage.size() <= 350'000) archives += "," + link(2, rawPage);
  archives += "]";
  // Engines and profiles start empty, so those in the merged index come from the pages.
  const std::string payload =
      R"({"typ":"feedindex","v":1,"kid":1,"seq":1770000000,"iat":1770000000,"channel":"release",)"
      R"("engines":[],"profiles":[],"shaders":[],"compat":{},"archives":)" +
      archives + "}";
  const std::optional<FeedIndex> index =
      parseFeedIndex(key.sign(payload), ring, KeyAcceptance::strict);
  if (!index) return 0;
  const FeedIndex merged =
      mergingHistory(*index, ring, 0, [&](const FeedItem::Source& source) -> std::optional<std::string> {
        if (source.path.ends_with("index-1.fix1")) return signedPage;
        if (source.path.ends_with("index-2.fix1")) return rawPage;
        return std::nullopt;
      });
  std::set<std::string> versions;
  // An engine without a version aborts just as a repeated one does.
  for (const FeedItem& engine : merged.engines) {
    if (!engine.version || !versions.insert(*engine.version).second) std::abort();
  }
  std::set<std::int64_t> revisions;
  for (const FeedItem& profile : merged.profiles) {
    if (!profile.revision || !revisions.insert(*profile.revision).second) std::abort();
  }
  if (merged.text != index->text || merged.archives != index->archives) std::abort();
  return 0;
}
