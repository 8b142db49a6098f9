/*
 * Checks the chat app's wire format by itself, with no socket or thread: frames, JSON documents,
 * replies, nonces and socket paths. A frame is an 8-byte header, opcode then payload length as
 * little-endian 32-bit numbers, followed by the payload. Frame::decode() works in place on the
 * caller's buffer: it removes a whole frame from the front and leaves a partial or refused one
 * untouched. Documents are compared byte for byte where the exact text matters and as parsed JSON
 * elsewhere.
 */
#include "play/discord_ipc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ombrel::testing {
namespace {

using namespace DiscordIPC;

// Writes whatever header is asked for, so a test can announce an unknown opcode or a length with
// no payload behind it. header(1, 10) gives 01 00 00 00 0A 00 00 00.
Bytes header(std::uint32_t opcode, std::uint32_t length) {
  Bytes bytes;
  for (std::uint32_t value : {opcode, length})
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  return bytes;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

nlohmann::json parsed(const Bytes& bytes) { return nlohmann::json::parse(bytes); }

TEST(DiscordFrames, DecodingKeepsWhatIsNotWholeAndRefusesBadHeaders) {
  struct Case {
    const char* what;
    Bytes buffer;
    std::optional<Frame> frame;
    std::optional<Frame::DecodeError> error;
    std::size_t left;
  };
  Bytes tenAnnounced = header(1, 10);
  // Eight header bytes and 9 of the 10 announced: 17 bytes, one short of a frame.
  tenAnnounced.resize(17, 'x');
  Bytes oneAndAHalf = Frame::encode(Opcode::frame, text("{}"));
  const Bytes second = Frame::encode(Opcode::ping, text("abcd"));
  // A whole frame of 8 + 2 bytes, then the first 6 of the next one, which is not even a full
  // header.
  oneAndAHalf.insert(oneAndAHalf.end(), second.begin(), second.begin() + 6);
  Bytes biggest = header(1, maximumPayload);
  biggest.resize(8 + maximumPayload, ' ');
  // A bad header is reported without waiting for its payload. With both fields bad, as in
  // header(9, 2'000'000), the opcode is judged first. A length of exactly maximumPayload is taken,
  // one more is refused, and a length of 0 makes a whole frame.
  const std::vector<Case> cases{
      {"opcode 5", header(5, 0), std::nullopt, Frame::UnknownOpcode{5}, 8},
      {"opcode before length", header(9, 2'000'000), std::nullopt, Frame::UnknownOpcode{9}, 8},
      {"too long from the header alone", header(1, maximumPayload + 1), std::nullopt,
       Frame::TooLong{maximumPayload + 1}, 8},
      {"seven bytes", Bytes(7, 0), std::nullopt, std::nullopt, 7},
      {"nine of ten", tenAnnounced, std::nullopt, std::nullopt, 17},
      {"empty payload", header(3, 0), Frame{Opcode::ping, {}}, std::nullopt, 0},
      {"one and a half", oneAndAHalf, Frame{Opcode::frame, text("{}")}, std::nullopt, 6},
      {"a whole mebibyte", biggest, Frame{Opcode::frame, Bytes(maximumPayload, ' ')},
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes buffer = c.buffer;
    const Frame::Decoded decoded = Frame::decode(buffer);
    EXPECT_EQ(decoded.frame, c.frame);
    EXPECT_EQ(decoded.error, c.error);
    EXPECT_EQ(buffer.size(), c.left);
    // Bytes may leave the buffer only along with a frame that is returned.
    if (c.error || !c.frame) {
      EXPECT_EQ(buffer, c.buffer) << "left as it was";
    }
  }
  // The half frame waits for the rest.
  Bytes rest = oneAndAHalf;
  Frame::decode(rest);
  EXPECT_FALSE(Frame::decode(rest).frame);
  EXPECT_EQ(rest.size(), 6u);
}

// 258 is 0x0102, so its length bytes read 02 01 00 00, and the order shows. Header and payload
// make 8 + 258 = 266 bytes. Raw opcodes 0 to 4 are known, 5 and 6 are not.
TEST(DiscordFrames, EncodingIsLittleEndianWhateverTheMachine) {
  EXPECT_EQ(Frame::encode(Opcode::pong, {}), (Bytes{4, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes long258 = Frame::encode(Opcode::frame, Bytes(258, 'a'));
  EXPECT_EQ(long258.size(), 266u);
  EXPECT_EQ(Bytes(long258.begin(), long258.begin() + 8), (Bytes{1, 0, 0, 0, 2, 1, 0, 0}));
  for (std::uint32_t raw = 0; raw < 7; ++raw)
    EXPECT_EQ(opcodeFromRaw(raw).has_value(), raw <= 4) << raw;
}

// The slashes in the URL matter: the document test looks for them unescaped.
Activity activityFor(std::string title) {
  return {.details = std::move(title),
          .state = "on Linux",
          .start = std::nullopt,
          .largeImage = "ombrel",
          .largeText = "Ombrel",
          .buttonLabel = "Get Ombrel",
          .buttonURL = "https://example.org/get/it"};
}

// The exact texts rely on nlohmann::json writing object keys in alphabetical order. A clear is the
// same command with the activity left out of args.
TEST(DiscordDocuments, TheHandshakeAndTheActivityAsTheChatAppReadsThem) {
  EXPECT_EQ(handshake("123"), text(R"({"client_id":"123","v":1})"));
  EXPECT_EQ(setActivity(std::nullopt, 1234, "N"),
            text(R"({"args":{"pid":1234},"cmd":"SET_ACTIVITY","nonce":"N"})"));

  Activity activity = activityFor("Portal 2");
  // Both temporaries live to the end of this declaration, so data() is still valid while the
  // string copies from it. Their sizes agree because the nonce is passed in and not made afresh.
  const std::string written(reinterpret_cast<const char*>(setActivity(activity, 7, "N").data()),
                            setActivity(activity, 7, "N").size());
  EXPECT_NE(written.find(R"("url":"https://example.org/get/it")"), std::string::npos) << written;
  nlohmann::json document = parsed(setActivity(activity, 7, "N"));
  // Compares the whole object, so with no start time set a stray "timestamps" key would fail here.
  EXPECT_EQ(document["args"]["activity"],
            (nlohmann::json{{"details", "Portal 2"},
                            {"state", "on Linux"},
                            {"assets", {{"large_image", "ombrel"}, {"large_text", "Ombrel"}}},
                            {"buttons", {{{"label", "Get Ombrel"},
                                          {"url", "https://example.org/get/it"}}}}}));

  // Seconds are cut toward zero, never rounded up.
  activity.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'900));
  EXPECT_EQ(activity.json()["timestamps"], (nlohmann::json{{"start", 1'700'000'000}}));
}

// The limit is 128 characters as a reader sees them, not bytes or code points. The emoji unit is
// two code points in 8 bytes, so 130 of them are cut to 128 units, 1,024 bytes. A cut inside a
// unit would lose the skin tone or the accent.
TEST(DiscordDocuments, LongTextsAreCutToWholeCharacters) {
  struct Case {
    const char* what;
    std::string unit;
    std::size_t count;
  };
  for (const Case& c : {Case{"letters", "a", 200}, Case{"emoji", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 130},
                        Case{"combining", "e\xCC\x81", 129}, Case{"short", "b", 128}}) {
    SCOPED_TRACE(c.what);
    std::string title;
    for (std::size_t i = 0; i < c.count; ++i) title += c.unit;
    const nlohmann::json object = activityFor(title).json();
    std::string expected;
    for (std::size_t i = 0; i < std::min<std::size_t>(c.count, 128); ++i) expected += c.unit;
    EXPECT_EQ(object["details"], expected);
  }
  // Text that is not UTF-8 is mended, never a document the chat app can't read.
  const Bytes mended = setActivity(activityFor("bad \xFF title"), 1, "N");
  EXPECT_NE(mended, text("{}"));
  EXPECT_TRUE(parsed(mended)["args"]["activity"]["details"].is_string());
}

// The event counts only as a string and the code only as a whole number, looked for in `data` and
// at the top level. In the fifth case evt 7 and code 1.5 are both passed over, which leaves the
// top-level 12. Input that isn't a JSON object gives an empty reply.
TEST(DiscordDocuments, RepliesGiveTheirEventAndCode) {
  struct Case {
    const char* payload;
    Reply reply;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"evt":"ERROR","data":{"code":4000,"message":"x"}})", {"ERROR", 4000}},
           {R"({"evt":"READY","data":{"v":1}})", {"READY", std::nullopt}},
           {R"({"code":1000,"message":"closed"})", {std::nullopt, 1000}},
           {R"({"evt":"ERROR","code":"4000"})", {"ERROR", std::nullopt}},
           {R"({"evt":7,"data":{"code":1.5},"code":12})", {std::nullopt, 12}},
           {R"([1,2])", {}},
           {"not json", {}},
           {"", {}},
       }) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(parseReply(text(c.payload)), c.reply);
  }
}

// The 36 characters of a UUID are 32 hex digits and 4 hyphens; the loop rejects lower-case letters
// and lets the rest pass.
TEST(DiscordDocuments, NoncesAreFreshUpperCaseUUIDs) {
  const std::string first = nonce();
  EXPECT_EQ(first.size(), 36u);
  for (char c : first) EXPECT_FALSE(c >= 'a' && c <= 'z') << first;
  EXPECT_NE(first, nonce());
}

// Each folder gives ten paths, numbered 0 to 9, so 40 paths mean four folders. Trailing slashes
// are dropped before folders are compared, which is why "/tmp/" doesn't add a fifth. With no
// variable set, one folder remains.
TEST(DiscordSockets, RuntimeFolderAndItsPackagesThenTemporaryFoldersEachOnce) {
  const std::vector<std::string> paths =
      socketPaths({{"XDG_RUNTIME_DIR", "/run/user/1000//"}, {"TMPDIR", "/tmp/"}});
  ASSERT_EQ(paths.size(), 40u);
  EXPECT_EQ(paths[0], "/run/user/1000/discord-ipc-0");
  EXPECT_EQ(paths[9], "/run/user/1000/discord-ipc-9");
  EXPECT_EQ(paths[10], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
  EXPECT_EQ(paths[20], "/run/user/1000/snap.discord/discord-ipc-0");
  EXPECT_EQ(paths[30], "/tmp/discord-ipc-0") << "TMPDIR naming /tmp comes once";
  EXPECT_EQ(socketPaths({}).size(), 10u);
  EXPECT_EQ(socketPaths({{"TMPDIR", "/var/tmp"}})[0], "/var/tmp/discord-ipc-0");
}

}  // namespace
}  // namespace ombrel::testing
