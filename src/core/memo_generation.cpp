/*
 * One atomic counter for the process, which threads may read and advance without a lock.
 */
#include "core/memo_generation.h"

#include <atomic>

namespace ombrel::MemoGeneration {

namespace {
std::atomic<std::int64_t> generation{0};
}  // namespace

std::int64_t current() { return generation.load(); }

void advance() { generation.fetch_add(1); }

}  // namespace ombrel::MemoGeneration
