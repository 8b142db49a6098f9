/*
 * Passes the heap trim to the overload that takes a function, whose one static mutex serves both
 * entry points; ownHeap, settled at compile time, can turn that trim into an empty function.
 */
#include "base/give_back_memory.h"

#include <malloc.h>

#include <mutex>

namespace ombrel {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ownHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ownHeap = false;
#else
constexpr bool ownHeap = true;
#endif
#else
constexpr bool ownHeap = true;
#endif

void trimHeap() {
  if constexpr (ownHeap) ::malloc_trim(0);
}
}  // namespace

void giveBackMemory() { giveBackMemory(trimHeap); }

void giveBackMemory(void (*trim)()) {
  static std::mutex turn;
  std::scoped_lock guard(turn);
  trim();
}

}  // namespace ombrel
