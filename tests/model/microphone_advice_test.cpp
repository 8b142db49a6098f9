/*
 * Checks the way from a sound server's sources to the sentence that tells a player which
 * microphone records. PulseMicrophones turns sources into a VoiceMicStatus with a default input, a
 * built-in microphone and the lid's state; microphoneAdvice and recordingDevice then read that
 * status together with the voice setting. The tests take these stages one by one, and the last one
 * runs the probe against real Unix sockets.
 */
#include "model/view/microphone_advice.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/localizer.h"
#include "platform/pulse_microphones.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Transport = VoiceMicStatus::Device::Transport;

const VoiceMicStatus::Device headset{"WH-1000", "bluez_input.00", Transport::bluetooth};
const VoiceMicStatus::Device internal{"Built-in Audio", "alsa_input.pci", Transport::builtIn};
const VoiceMicStatus::Device usbMic{"Yeti", "alsa_input.usb", Transport::usb};

// One row of the table: a status and the voice setting go in, the sentence and the recording
// device come out. An empty records means that nothing can record.
struct AdviceCase {
  const char* name;
  VoiceMicStatus status;
  bool voice;
  std::string advice;
  std::optional<VoiceMicStatus::Device> records;
};

class MicrophoneAdvice : public ::testing::TestWithParam<AdviceCase> {};

// Both functions get the same status and setting, so the sentence can't name one device while
// another one records.
TEST_P(MicrophoneAdvice, FirstMatchingCaseSpeaks) {
  const AdviceCase& c = GetParam();
  EXPECT_EQ(microphoneAdvice(c.status, c.voice), c.advice);
  EXPECT_EQ(c.status.recordingDevice(c.voice), c.records);
}

// The built-in microphone replaces the default input only when that input is Bluetooth, the lid is
// open, voice is on and a built-in one exists. The headset rows break one of the last three
// conditions at a time and fall back to WH-1000; Yeti is USB, so it stays although voice is on.
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicrophoneAdvice,
    ::testing::Values(
        AdviceCase{"NoInputAtAll", {}, false, "No microphone is connected.", std::nullopt},
        AdviceCase{"HeadsetLidOpenVoiceOff", {headset, internal, false}, false,
                   "Records from WH-1000, which lowers its sound quality while the game uses it.",
                   headset},
        AdviceCase{"HeadsetLidOpenVoiceOn", {headset, internal, false}, true,
                   "Records from Built-in Audio, so your headphones keep their high-quality sound.",
                   internal},
        AdviceCase{"LidClosedWhateverTheSetting", {headset, internal, true}, true,
                   "Records from WH-1000, which lowers its sound quality while the game uses it.",
                   headset},
        AdviceCase{"NoBuiltInMicrophone", {headset, std::nullopt, false}, true,
                   "Records from WH-1000. This computer has no microphone of its own to use "
                   "instead.",
                   headset},
        AdviceCase{"USBMicrophone", {usbMic, internal, false}, true, "Records from Yeti.", usbMic}),
    [](const auto& test) { return std::string(test.param.name); });

struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    auto found = table.find(std::string(key));
    // A key without an entry comes back as it is, so an untranslated sentence shows in English.
    return found == table.end() ? std::string(key) : found->second;
  }
};

TEST(MicrophoneAdviceWords, AreTheDesktopsWordsTranslatedAndNeverRewordTheDevice) {
  auto french = std::make_shared<Translations>();
  // The key still holds the placeholder, so the lookup has to come before the device's name is
  // filled in.
  french->table = {{"Records from %@. This computer has no microphone of its own to use instead.",
                    "Enregistre depuis %@. Cet ordinateur n’a pas de micro à lui."}};
  const auto use = Localizer::sharedHolder().override(french);
  // The name contains "Mac" to show that the wording around a device may change but its name may
  // not.
  const VoiceMicStatus::Device macHeadset{"Mac Headset", "bluez_input.01", Transport::bluetooth};
  EXPECT_EQ(microphoneAdvice({macHeadset, std::nullopt, false}, true),
            "Enregistre depuis Mac Headset. Cet ordinateur n’a pas de micro à lui.");
  // The table has no entry for this sentence, so the key itself is filled in, even with the French
  // localizer in place.
  EXPECT_EQ(microphoneAdvice({macHeadset, internal, true}, true),
            "Records from Mac Headset, which lowers its sound quality while the game uses it.");
}

TEST(MicrophoneTransport, RawTextsAreExact) {
  EXPECT_EQ(VoiceMicStatus::transportNamed("bluetooth"), Transport::bluetooth);
  EXPECT_EQ(VoiceMicStatus::transportNamed("Bluetooth"), std::nullopt);
  EXPECT_EQ(VoiceMicStatus::transportNamed("builtIn"), Transport::builtIn);
}

TEST(PulseSources, MappedToTheVoiceFacts) {
  // Either the bus or the form factor can mark a source as built in: "pci" does so with no form
  // factor, and "internal" does so with no bus. With both empty the transport is other.
  const struct {
    const char* bus;
    const char* formFactor;
    Transport transport;
  } transports[] = {{"bluetooth", "headset", Transport::bluetooth},
                    {"usb", "microphone", Transport::usb},
                    {"pci", "", Transport::builtIn},
                    {"platform", "", Transport::builtIn},
                    {"", "internal", Transport::builtIn},
                    {"", "", Transport::other}};
  for (const auto& c : transports)
    EXPECT_EQ(PulseMicrophones::transport(c.bus, c.formFactor), c.transport) << c.bus;

  // The monitor comes first and is on the pci bus too, so a search by transport alone would take
  // it for the built-in microphone.
  const std::vector<PulseMicrophones::Source> sources{
      {"alsa_output.pci.monitor", "Monitor of Built-in", "pci", "", true},
      {"bluez_input.00", "WH-1000", "bluetooth", "headset", false},
      {"alsa_input.pci", "", "pci", "internal", false},
  };
  const VoiceMicStatus status = PulseMicrophones::status(sources, "bluez_input.00", false);
  // A fatal check, as the next line reads through the optional.
  ASSERT_TRUE(status.defaultInput);
  EXPECT_EQ(status.defaultInput->name, "WH-1000");
  ASSERT_TRUE(status.builtIn);
  // The monitor is no microphone; a nameless source is called "Microphone".
  EXPECT_EQ(status.builtIn->uid, "alsa_input.pci");
  EXPECT_EQ(status.builtIn->name, "Microphone");
  // A default that names a monitor or nothing known gives no default input.
  EXPECT_FALSE(PulseMicrophones::status(sources, "alsa_output.pci.monitor", false).defaultInput);
  EXPECT_FALSE(PulseMicrophones::status(sources, std::nullopt, false).defaultInput);
}

TEST(PulseProbe, NoSoundServerOrASilentOneGivesNoDevices) {
  const testing::TempDir dir;
  // A server socket that takes the connection and never says a word.
  const std::string path = (dir.path() / "silent").string();
  // Nothing ever accepts on this socket. The kernel completes the connection from the listen
  // backlog, so the client connects and then waits for an answer that doesn't come.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must be strictly smaller, because the copy below also takes the terminating zero.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // The first address has no socket file, so connecting fails; the second connects, and only the
  // 300 ms limit ends the wait. Both must give an empty status.
  for (const std::string& server : {"unix:" + (dir.path() / "absent").string(), "unix:" + path}) {
    SCOPED_TRACE(server);
    const testing::ScopedEnv env("PULSE_SERVER", server);
    const VoiceMicStatus status =
        PulseMicrophones("test", std::chrono::milliseconds(300)).current();
    EXPECT_FALSE(status.defaultInput);
    EXPECT_FALSE(status.builtIn);
  }
  ::close(listener);
}

}  // namespace
}  // namespace ombrel
