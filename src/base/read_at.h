// Reading part of an open file by position, without moving its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ombrel {

// Up to `length` bytes at `offset`, fewer only when the file ends first; nullopt when
// reading fails. Interrupted reads are retried.
std::optional<std::string> readAt(int fd, std::uint64_t offset, std::size_t length);

}  // namespace ombrel
