/*
 * Builds and reads the bytes exchanged with the chat app and lists the socket paths to try.
 * Outgoing documents are made as JSON, turned into bytes by json and wrapped by Frame::encode.
 * Incoming bytes go the other way: Frame::decode takes one frame at a time off the front of a
 * growing buffer, and parseReply reads its payload. Nothing here keeps state between calls; the
 * caller owns the buffer.
 */
#include "play/discord_ipc.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "base/uuid.h"

namespace ombrel::DiscordIPC {

namespace {

constexpr std::size_t headerSize = 8;
constexpr std::size_t textLimit = 128;

// Lowest byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0.
void appendLittleEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Starts at the highest byte, so 2, 1, 0, 0 gives 258 again. The caller makes sure that four bytes
// follow the position.
std::uint32_t readLittleEndian(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The first 128 characters a reader sees; a shorter text stays whole.
std::string cut(const std::string& text) {
  // Counted in graphemes and not bytes, so the cut can't split a multi-byte letter or a combined
  // emoji.
  const std::vector<std::string> characters = Unicode::graphemes(text);
  if (characters.size() <= textLimit) return text;
  std::string kept;
  for (std::size_t i = 0; i < textLimit; ++i) kept += characters[i];
  return kept;
}

std::string trimmedTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<Opcode> opcodeFromRaw(std::uint32_t raw) {
  // The bound is the last enumerator, pong; an opcode added to the enum has to raise it, or decode
  // rejects its frames.
  if (raw > 4) return std::nullopt;
  return static_cast<Opcode>(raw);
}

// A 5-byte payload with opcode 1 gives 1, 0, 0, 0, then 5, 0, 0, 0, then the payload: 13 bytes.
Bytes Frame::encode(Opcode opcode, const Bytes& payload) {
  Bytes out;
  out.reserve(headerSize + payload.size());
  appendLittleEndian(out, static_cast<std::uint32_t>(opcode));
  appendLittleEndian(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Frame::Decoded Frame::decode(Bytes& buffer) {
  if (buffer.size() < headerSize) return {};
  const std::uint32_t raw = readLittleEndian(buffer, 0);
  const std::uint32_t length = readLittleEndian(buffer, 4);
  // The header is judged before the payload is waited for, so an unknown opcode or an excessive
  // length is reported as soon as 8 bytes are there.
  const std::optional<Opcode> opcode = opcodeFromRaw(raw);
  if (!opcode) return {.frame = std::nullopt, .error = UnknownOpcode{raw}};
  if (length > maximumPayload) return {.frame = std::nullopt, .error = TooLong{length}};
  // The size is at least 8 here, so the subtraction can't wrap. A header announcing 5 bytes with 3
  // present leaves all 11 in the buffer for the next call.
  if (buffer.size() - headerSize < length) return {};
  const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(headerSize);
  const auto end = begin + static_cast<std::ptrdiff_t>(length);
  // Copied out before the erase, which invalidates both iterators.
  Frame frame{*opcode, Bytes(begin, end)};
  buffer.erase(buffer.begin(), end);
  return {.frame = std::move(frame), .error = std::nullopt};
}

nlohmann::json Activity::json() const {
  nlohmann::json object{
      {"details", cut(details)},
      {"state", cut(state)},
      {"assets", {{"large_image", largeImage}, {"large_text", cut(largeText)}}},
      {"buttons", nlohmann::json::array({{{"label", buttonLabel}, {"url", buttonURL}}})},
  };
  // Without a start time the timestamps key is left out altogether.
  if (start) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(start->time_since_epoch()).count();
    object["timestamps"] = {{"start", static_cast<std::int64_t>(seconds)}};
  }
  return object;
}

Bytes json(const nlohmann::json& document) {
  std::string text;
  try {
    // An indent of -1 puts everything on one line.
    text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    text = "{}";
  }
  return Bytes(text.begin(), text.end());
}

Bytes handshake(const std::string& clientID) {
  return json({{"client_id", clientID}, {"v", 1}});
}

Bytes setActivity(const std::optional<Activity>& activity, std::int32_t pid,
                  const std::string& nonce) {
  nlohmann::json arguments{{"pid", pid}};
  // The missing key is what tells a clearing document from a showing one; the pid is sent in both.
  if (activity) arguments["activity"] = activity->json();
  return json({{"cmd", "SET_ACTIVITY"}, {"args", std::move(arguments)}, {"nonce", nonce}});
}

Reply parseReply(const Bytes& payload) {
  // With exceptions turned off, text that doesn't parse gives a discarded value, which is no
  // object and ends in the empty reply below.
  const nlohmann::json document = nlohmann::json::parse(payload.begin(), payload.end(), nullptr,
                                                        false);
  if (!document.is_object()) return {};
  Reply reply;
  if (auto event = document.find("evt"); event != document.end() && event->is_string())
    reply.event = event->get<std::string>();
  const auto integer = [](const nlohmann::json& value) -> std::optional<std::int64_t> {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT64_MAX)
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return std::nullopt;
  };
  if (auto data = document.find("data"); data != document.end() && data->is_object()) {
    if (auto code = data->find("code"); code != data->end()) reply.code = integer(*code);
  }
  // The code inside data wins; the top level is asked only when that gave none. So
  // {"evt":"ERROR","data":{"code":4000}} reads as ERROR with 4000, and {"code":4000} as 4000
  // without an event.
  if (!reply.code) {
    if (auto code = document.find("code"); code != document.end()) reply.code = integer(*code);
  }
  return reply;
}

std::string nonce() {
  std::string text = UUID::random().lowercasedText();
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::vector<std::string> socketPaths(const EnvironmentMap& environment) {
  const auto value = [&](const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
  std::vector<std::string> folders;
  const std::string runtime = trimmedTrailingSlashes(value("XDG_RUNTIME_DIR"));
  // Without a runtime folder the two package folders are skipped as well, as they would otherwise
  // start at the root.
  if (!runtime.empty()) {
    folders.push_back(runtime);
    folders.push_back(trimmedTrailingSlashes(runtime + "/app/com.discordapp.Discord"));
    folders.push_back(trimmedTrailingSlashes(runtime + "/snap.discord"));
  }
  folders.push_back(value("TMPDIR"));
  folders.push_back("/tmp");
  std::vector<std::string> kept;
  for (const std::string& each : folders) {
    // Trimmed before comparing, so a TMPDIR of "/tmp/" counts as the same folder as "/tmp". An
    // unset TMPDIR is empty and drops out.
    const std::string folder = trimmedTrailingSlashes(each);
    if (folder.empty()) continue;
    if (std::find(kept.begin(), kept.end(), folder) != kept.end()) continue;
    kept.push_back(folder);
  }
  std::vector<std::string> paths;
  for (const std::string& folder : kept) {
    // The root already ends in a slash. With a runtime folder and no TMPDIR, four folders remain
    // and give 40 paths.
    const std::string base = folder == "/" ? folder : folder + "/";
    for (int i = 0; i < 10; ++i) paths.push_back(base + "discord-ipc-" + std::to_string(i));
  }
  return paths;
}

std::vector<std::string> defaultSocketPaths() {
  EnvironmentMap environment;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* found = std::getenv(name)) environment[name] = found;
  return socketPaths(environment);
}

}  // namespace ombrel::DiscordIPC
