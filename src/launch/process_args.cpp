/*
 * Walks a block that holds a four-byte argument count, the executable path, NUL fill, the
 * arguments and then the environment. The pid overloads fetch the block through read and hand it
 * to the block overloads, which do the parsing and can run on a block from elsewhere. Both parsers
 * share argumentCount and afterExecutablePath, and check the block's size before calling them.
 */
#include "launch/process_args.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace ombrel::ProcessArgs {

namespace {

constexpr std::string_view executablePathPrefix = "executable_path=";

// Needs at least 4 bytes. The lowest byte comes first: 02 01 00 00 gives 2 + 256 = 258. A set top
// bit gives a negative count, which both callers refuse.
std::int32_t argumentCount(std::string_view block) {
  std::uint32_t count = 0;
  for (int i = 0; i < 4; ++i) {
    count |= static_cast<std::uint32_t>(static_cast<unsigned char>(block[i])) << (8 * i);
  }
  std::int32_t value;
  std::memcpy(&value, &count, sizeof value);
  return value;
}

// The offset after the executable path and the NUL fill behind it, or nullopt when the
// block ends first.
std::optional<std::size_t> afterExecutablePath(std::string_view block) {
  // The search starts behind the count, whose own bytes may be zero.
  std::size_t at = block.find('\0', 4);
  if (at == std::string_view::npos) return std::nullopt;
  while (at < block.size() && block[at] == '\0') ++at;
  if (at >= block.size()) return std::nullopt;
  return at;
}

}  // namespace

std::optional<std::string> read(pid_t pid, ProcessInfo::BlockParts parts, const ProcessInfo& info) {
  if (pid <= 0) return std::nullopt;
  return info.argumentBlock(pid, parts);
}

std::optional<std::string> environmentValue(std::string_view name, pid_t pid,
                                            const ProcessInfo& info) {
  auto block = read(pid, ProcessInfo::BlockParts::environment, info);
  if (!block) return std::nullopt;
  return environmentValue(name, *block);
}

std::optional<std::string> environmentValue(std::string_view name, std::string_view block) {
  if (name.empty() || block.size() < 4) return std::nullopt;
  std::int32_t count = argumentCount(block);
  if (count < 0) return std::nullopt;
  auto start = afterExecutablePath(block);
  if (!start) return std::nullopt;
  std::size_t at = *start;
  // Each argument uses up exactly one NUL, so empty arguments are counted too. A block that ends
  // early leaves nothing to search.
  for (std::int32_t skipped = 0; skipped < count && at < block.size(); ++skipped) {
    std::size_t end = block.find('\0', at);
    at = end == std::string_view::npos ? block.size() : end + 1;
  }
  bool skippedFill = false;
  while (at < block.size() && block[at] == '\0') {
    ++at;
    skippedFill = true;
  }
  if (at >= block.size()) return std::nullopt;
  // Such an entry right behind a fill is not taken for the environment.
  if (skippedFill && block.substr(at).starts_with(executablePathPrefix)) return std::nullopt;

  // With the "=" included, a search for "WINE" does not stop at "WINEPREFIX=".
  std::string pattern = std::string(name) + "=";
  while (at < block.size()) {
    std::size_t end = block.find('\0', at);
    if (end == std::string_view::npos) end = block.size();
    std::string_view item = block.substr(at, end - at);
    if (item.empty()) return std::nullopt;
    if (item.starts_with(pattern)) {
      std::string_view value = item.substr(pattern.size());
      if (value.empty()) return std::nullopt;
      return lossyUTF8(value);
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> firstArgument(pid_t pid, const ProcessInfo& info) {
  auto block = read(pid, ProcessInfo::BlockParts::arguments, info);
  if (!block) return std::nullopt;
  return firstArgument(*block);
}

std::optional<std::string> firstArgument(std::string_view block) {
  if (block.size() < 4 || argumentCount(block) < 1) return std::nullopt;
  auto start = afterExecutablePath(block);
  if (!start) return std::nullopt;
  std::size_t end = block.find('\0', *start);
  // An argument cut off by the block's end is returned as far as it goes.
  if (end == std::string_view::npos) end = block.size();
  return lossyUTF8(block.substr(*start, end - *start));
}

}  // namespace ombrel::ProcessArgs
