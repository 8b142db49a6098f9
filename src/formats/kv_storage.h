// Where a key-values tree keeps its texts and pair arrays: one reference-counted block that
// grows in chunks and is freed whole, and the builder that the readers fill it with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "formats/kv.h"
#include "formats/shared_bytes.h"

namespace ombrel {

// Immutable once built. The count is intrusive so that the nodes inside a tree need only a
// plain pointer to it, and a node copied out of the tree can still take a reference.
class KV::Storage {
 public:
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // A block with room for `capacity` bytes before it grows; `source` stays alive with it, so
  // texts may view its bytes instead of copying them.
  static Storage* make(std::size_t capacity, SharedBytes source);

  void retain() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  static void release(Storage* storage) noexcept;

  // Uninitialised room, freed with the block; `alignment` is a power of two up to 16.
  void* allocate(std::size_t bytes, std::size_t alignment);
  // Gives back the end of the last allocation when it was larger than needed.
  void shrinkLast(const void* allocation, std::size_t reserved, std::size_t used) noexcept;
  // Keeps another tree's block alive as long as this one.
  void keep(Storage* other);

 private:
  struct Chunk {
    Chunk* next;
    std::size_t mapped;  // the chunk's mapped bytes; 0 when it came from the heap
  };
  struct Kept {
    Storage* storage;
    Kept* next;
  };

  Storage(std::byte* first, std::size_t capacity, SharedBytes source, std::size_t mapped) noexcept;
  ~Storage();
  void* grow(std::size_t bytes, std::size_t alignment);

  std::atomic<std::size_t> references_{1};
  SharedBytes source_;
  std::uintptr_t next_;
  std::uintptr_t limit_;
  std::size_t grown_ = 0;  // bytes of every chunk so far, for geometric growth
  std::size_t mapped_ = 0;  // the mapped bytes this header starts; 0 when from the heap
  Chunk* chunks_ = nullptr;
  Kept* kept_ = nullptr;
};

// Fills one storage block with a tree. Nodes are made bottom-up: texts and objects first,
// then placed into the pair arrays of the objects that hold them, then the root.
class KVBuilder {
 public:
  // What a pair's value will be; valid only within this builder's tree.
  struct Node {
    KV::Kind kind = KV::Kind::object;
    const void* data = nullptr;
    std::size_t size = 0;
  };

  explicit KVBuilder(std::size_t capacity, SharedBytes source = {})
      : storage_(KV::Storage::make(capacity, std::move(source))) {}
  KVBuilder(const KVBuilder&) = delete;
  KVBuilder& operator=(const KVBuilder&) = delete;
  ~KVBuilder() {
    if (storage_ != nullptr) KV::Storage::release(storage_);
  }

  // Room for a text of at most `bytes`; give back the rest with `trim`.
  char* textRoom(std::size_t bytes) { return static_cast<char*>(storage_->allocate(bytes, 1)); }
  void trim(const char* room, std::size_t reserved, std::size_t used) noexcept {
    storage_->shrinkLast(room, reserved, used);
  }
  // A copy of the text inside the block.
  std::string_view copy(std::string_view text);

  // A leaf viewing bytes that live in this block or in its source.
  static Node leaf(std::string_view text) { return {KV::Kind::string, text.data(), text.size()}; }

  // Room for an object's pairs, each set once with `place` before the object is used.
  KV::Entry* pairs(std::size_t count) {
    if (count == 0) return nullptr;
    return static_cast<KV::Entry*>(
        storage_->allocate(count * sizeof(KV::Entry), alignof(KV::Entry)));
  }
  void place(KV::Entry* at, std::string_view key, const Node& value) noexcept {
    new (at) KV::Entry(key, value.kind, value.data, value.size, storage_);
  }
  static Node object(const KV::Entry* pairs, std::size_t count) {
    return {KV::Kind::object, pairs, count};
  }

  // A value from another tree, kept alive with this one.
  Node adopt(const KV& other);

  // The whole tree; the builder is spent.
  KV finish(const Node& root) noexcept {
    KV tree(root.kind, root.data, root.size, storage_, true);
    storage_ = nullptr;
    return tree;
  }

 private:
  KV::Storage* storage_;
};

}  // namespace ombrel
