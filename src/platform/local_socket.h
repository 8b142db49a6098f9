// A stream connection to a Unix socket at a path that another program listens on. The
// listener must run as this user: a socket in a folder every user can write (/tmp) could be
// anyone's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ombrel::LocalSocket {

// Paths longer than this many bytes are never tried.
inline constexpr std::size_t longestPath = 102;

// A connected socket with send and receive time-outs of `timeout`, or -1 when the path is
// too long, nothing listens there, or the listener is another user's.
int connectOwned(const std::string& path, std::chrono::milliseconds timeout);

// Every byte written, a write cut by a signal repeated; false at the first other failure,
// the time-out included. Never raises SIGPIPE.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

// The bytes waiting to be read, or 0 when that can't be told.
std::size_t available(int fd);

}  // namespace ombrel::LocalSocket
