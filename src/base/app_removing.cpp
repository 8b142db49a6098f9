/*
 * Keeps one process-wide flag; release stores pair with the acquire load, so a thread that sees it
 * set also sees what was written before begin().
 */
#include "base/app_removing.h"

#include <atomic>

namespace ombrel::AppRemoving {

namespace {

std::atomic<bool>& flag() {
  static std::atomic<bool> removing{false};
  return removing;
}

}  // namespace

bool underway() { return flag().load(std::memory_order_acquire); }
void begin() { flag().store(true, std::memory_order_release); }
void cancel() { flag().store(false, std::memory_order_release); }

}  // namespace ombrel::AppRemoving
