// A verified feed index: the signed document that lists what the feed offers. The feed
// parses and verifies it; the engine runtime reads its engine items.
#pragma once

#include <cstdint>
#include <mutex>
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
  std::string text = {};
  // The engine items in the document's order, with those of its history pages merged in.
  std::vector<FeedItem> engines = {};
  // The profile-pack items, merged by revision in the same way.
  std::vector<FeedItem> profiles = {};
  // The compatibility-list item; nullopt when the document's item was refused.
  std::optional<FeedItem> compat = std::nullopt;
  // Links to history pages, in the document's order.
  std::vector<FeedItem::Source> archives = {};

  bool operator==(const FeedIndex&) const = default;

  // Counts index readings made on this thread while a Scope binds it; nothing binds one in
  // the app, a caller that wants to count readings does.
  class Tally {
   public:
    std::int64_t count() const {
      std::scoped_lock lock(mutex_);
      return count_;
    }
    void add() {
      std::scoped_lock lock(mutex_);
      ++count_;
    }

    // Binds the tally to the running thread for the scope's life, restoring what was bound.
    class Scope {
     public:
      explicit Scope(Tally& tally) : previous_(bound()) { bound() = &tally; }
      ~Scope() { bound() = previous_; }
      Scope(const Scope&) = delete;
      Scope& operator=(const Scope&) = delete;

     private:
      Tally* previous_;
    };

    // The tally bound to the running thread, or nullptr.
    static Tally*& bound() {
      thread_local Tally* tally = nullptr;
      return tally;
    }

   private:
    // Guards count_.
    mutable std::mutex mutex_;
    std::int64_t count_ = 0;
  };

  // The first engine item of that version.
  const FeedItem* firstEngine(std::string_view version) const {
    for (const FeedItem& item : engines) {
      if (item.version == version) return &item;
    }
    return nullptr;
  }
};

}  // namespace ombrel
