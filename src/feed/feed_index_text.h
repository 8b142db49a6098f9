// The signed feed index as text ("fix1"): a compact signed token of the feedindex kind whose
// payload lists engines, profile packs, the compatibility list and links to older pages of
// the same form, the history pages. Every member is bounded: a text that breaks a rule of
// the document gives nothing, an item that breaks a rule of its list is left out alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/strict_json.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "service/key_ring.h"

namespace ombrel {

// Whether the index's signing key must be one the ring still accepts for new documents.
enum class KeyAcceptance {
  // Active or standby only: for a freshly fetched index.
  strict,
  // Any key that checks; the caller judges the key's status itself: for stored texts.
  lenient,
};

// The verified index of the text, or nullopt. Adds one to the thread's bound
// FeedIndex::Tally first, whatever the outcome.
std::optional<FeedIndex> parseFeedIndex(std::string_view text, const KeyRing& ring,
                                        KeyAcceptance acceptance);

// One item of the list `kind` ("engine", "profiles", anything else for the compatibility
// item), or nullopt when it breaks a rule. Its indexText is whatever the JSON carries.
std::optional<FeedItem> parseFeedItem(const StrictJSON& value, std::string_view kind);

// Whether the member is a string of at most 1,024 bytes that the pattern matches whole.
bool matchesWhole(std::string_view name, std::string_view pattern,
                  const StrictJSON::Object& members);

// The bytes of one history page, or nullopt when it can't be had.
using HistoryLoader = std::function<std::optional<std::string>(const FeedItem::Source&)>;

// The index with the engines and profile packs of its history pages added: breadth first
// over the links, at most 4,096 pages, each page only when its bytes match its link's size
// and digest, it reads leniently, and its key is not compromised after the floor (a page
// that fails is passed over with its links). A version or revision already listed is not
// added again: the first listing wins.
FeedIndex mergingHistory(const FeedIndex& index, const KeyRing& ring, std::int64_t floor,
                         const HistoryLoader& load);

// Whether the page's key is compromised in the ring while its seq lies above the floor.
bool isRevokedPage(const FeedIndex& page, const KeyRing& ring, std::int64_t floor);

}  // namespace ombrel
