// A verified feed index: the signed document that lists what the feed offers. The feed
// parses and verifies it; the engine runtime reads its engine items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/feed_item.h"

namespace ombrel {

struct FeedIndex {
  std::int64_t seq = 0;
  std::int64_t kid = 0;
  // The signed text exactly as it was read.
  std::string text;
  // The engine items in the document's order, with those of its history pages merged in.
  std::vector<FeedItem> engines;

  bool operator==(const FeedIndex&) const = default;

  // The first engine item of that version.
  const FeedItem* firstEngine(std::string_view version) const {
    for (const FeedItem& item : engines) {
      if (item.version == version) return &item;
    }
    return nullptr;
  }
};

}  // namespace ombrel
