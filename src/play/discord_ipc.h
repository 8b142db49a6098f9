// The chat app's local channel as the app speaks it: length-prefixed frames, each carrying
// one JSON document, over a Unix socket. Pure data code: the frame layout, decoding with its
// limits, the handshake and SET_ACTIVITY documents, the reading of replies, and where the
// sockets are looked for.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/enum_text.h"
#include "base/environment_map.h"

namespace ombrel::DiscordIPC {

enum class Opcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

// Accepts 0 to 4.
std::optional<Opcode> opcodeFromRaw(std::uint32_t raw);

using Bytes = std::vector<std::uint8_t>;

// The most payload one frame may announce.
inline constexpr std::uint32_t maximumPayload = 1u << 20;

struct Frame {
  Opcode opcode = Opcode::frame;
  Bytes payload;

  struct UnknownOpcode {
    std::uint32_t opcode;
    bool operator==(const UnknownOpcode&) const = default;
  };
  struct TooLong {
    std::uint32_t length;
    bool operator==(const TooLong&) const = default;
  };
  using DecodeError = std::variant<UnknownOpcode, TooLong>;

  // An 8-byte header, opcode then length, both little-endian, then the payload.
  static Bytes encode(Opcode opcode, const Bytes& payload);
  // A whole frame from the front of the buffer, whose bytes are then removed; nothing while
  // the frame is not whole yet. An unacceptable header leaves the buffer as it was.
  struct Decoded;
  static Decoded decode(Bytes& buffer);

  bool operator==(const Frame&) const = default;
};

struct Frame::Decoded {
  std::optional<Frame> frame;
  std::optional<DecodeError> error;
};

struct Activity {
  std::string details;
  std::string state;
  // Whole seconds since 1970 are sent, cut toward zero.
  std::optional<std::chrono::system_clock::time_point> start;
  std::string largeImage;
  std::string largeText;
  std::string buttonLabel;
  std::string buttonURL;

  nlohmann::json json() const;
  bool operator==(const Activity&) const = default;
};

struct Reply {
  std::optional<std::string> event;
  std::optional<std::int64_t> code;
  bool operator==(const Reply&) const = default;
};

// Compact, keys sorted, "/" unescaped; invalid UTF-8 is replaced, so it never fails.
Bytes json(const nlohmann::json& document);
Bytes handshake(const std::string& clientID);
// Without an activity the document clears what is shown.
Bytes setActivity(const std::optional<Activity>& activity, std::int32_t pid,
                  const std::string& nonce);
// Never fails: what can't be read has neither event nor code.
Reply parseReply(const Bytes& payload);
// A fresh random UUID in its 36-character upper-case form.
std::string nonce();

// Where the chat app's sockets may be, in order: the user's runtime folder, the folders its
// Flatpak and Snap packages bridge the socket to there, TMPDIR and /tmp, each trimmed of
// trailing slashes and taken once, each followed by "discord-ipc-0" to "discord-ipc-9".
std::vector<std::string> socketPaths(const EnvironmentMap& environment);
// The same from this process's environment.
std::vector<std::string> defaultSocketPaths();

}  // namespace ombrel::DiscordIPC
