// The process-wide generation of the memo of the engine in use. Every writer of something
// that decides the engine (settings.json, the feed state, the runtimes folder) moves it
// after its write, so that memos keyed on it work their answer out again. It lives in core
// because the settings record, below the engine, is one of those writers.
#pragma once

#include <cstdint>

namespace ombrel::MemoGeneration {

// Starts at 0 and never goes down.
std::int64_t current();
// Adds one.
void advance();

}  // namespace ombrel::MemoGeneration
