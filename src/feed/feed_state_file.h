// The feed's state.json: how the document is written and read back. Every key is read on its
// own, so a wrong or missing value yields its default and never loses the rest; top-level
// keys and records this reader does not understand are kept and written back unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/feed_state.h"

namespace ombrel::FeedStateFile {

// What a read found beside the document.
struct Decoded {
  FeedState::State state;
  // Top-level keys the document does not define, with their compact JSON values.
  std::map<std::string, std::string> unknown;
  // Entries of "records" that could not be read, by their key, with their compact JSON values.
  std::map<std::string, std::string> unreadRecords;

  bool operator==(const Decoded&) const = default;
};

// 16 bytes from the system's random source.
std::vector<std::uint8_t> freshSalt();
// seq 0, kid 0, a fresh salt, nothing else.
FeedState::State fresh();

// nullopt when the bytes are not one JSON object.
std::optional<Decoded> decode(std::string_view bytes);

// The compact document, keys sorted and "/" written as "\/", with the kept unknown keys and
// the kept unread records whose keys the state's records don't hold. Throws DecodingError when
// a kept value no longer parses.
std::string encode(const FeedState::State& state,
                   const std::map<std::string, std::string>& unknown = {},
                   const std::map<std::string, std::string>& unreadRecords = {});

}  // namespace ombrel::FeedStateFile
