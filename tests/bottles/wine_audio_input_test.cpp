// The bottle's default voice input: the built-in microphone's GUID looked up in user.reg
// files, its endpoint identifier and the registry values.
#include "bottles/wine_audio_input.h"

#include <gtest/gtest.h>

#include "registry_golden.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Device = VoiceMicStatus::Device;
using Transport = Device::Transport;

// Read from the source tree on each call, so a test can change its copy without touching
// another's.
std::string fixture() {
  return testing::readFile(testing::sourceDir() / "tests/fixtures/registry/pulse-user.reg");
}

// The Bluetooth headset comes first and the built-in microphone second, so a lookup that took the
// wrong device would give the headset's GUID. Only the built-in one's uid varies between tests;
// the default is the one the fixture has a section for.
VoiceMicStatus headsetWithMicrophone(
    std::string uid = "alsa_input.pci-0000_00_1f.3.analog-stereo") {
  return {Device{"Headset", "bluez_input.00_1B_66_C0_FF_EE.0", Transport::bluetooth},
          Device{"Built-in Audio Analog Stereo", std::move(uid), Transport::builtIn}, false};
}

// Runs the two lookup steps without defaultInput's conditions, so a test can ask for the endpoint
// of one uid alone. No GUID gives nullopt, and endpointID is then not called.
std::optional<std::string> endpointOf(std::string_view uid, std::string_view registry) {
  std::optional<UUID> found = WineAudioInput::deviceGUID(uid, registry);
  if (!found) return std::nullopt;
  return WineAudioInput::endpointID(*found);
}

TEST(WineAudioInput, BuiltInMicrophoneOfARealLookingUserRegistry) {
  const std::string registry = fixture();
  // An unreadable or empty fixture should stop the test here instead of failing below as a wrong
  // lookup.
  ASSERT_FALSE(registry.empty());
  EXPECT_EQ(WineAudioInput::defaultInput(true, headsetWithMicrophone(), registry),
            "{0.0.1.00000000}.{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  // The headset's own section, the output flow's section and other keys are not taken.
  EXPECT_EQ(endpointOf("bluez_input.00_1B_66_C0_FF_EE.0", registry),
            "{0.0.1.00000000}.{AAAAAAAA-BBBB-CCCC-DDDD-DDDDDDDDDDDD}");
  EXPECT_FALSE(endpointOf("alsa_output.pci-0000_00_1f.3.analog-stereo", registry));
}

// Each expectation breaks one condition and leaves the others as in the test above, which does
// give an endpoint: the switch, the lid, the registry text, an empty uid and a uid with no
// section.
TEST(WineAudioInput, NothingUnlessEnabledPreferredAndRecorded) {
  const std::string registry = fixture();
  VoiceMicStatus lidClosed = headsetWithMicrophone();
  lidClosed.lidClosed = true;
  EXPECT_FALSE(WineAudioInput::defaultInput(false, headsetWithMicrophone(), registry));
  EXPECT_FALSE(WineAudioInput::defaultInput(true, lidClosed, registry));
  EXPECT_FALSE(WineAudioInput::defaultInput(true, headsetWithMicrophone(), std::nullopt));
  EXPECT_FALSE(WineAudioInput::defaultInput(true, headsetWithMicrophone(""), registry));
  EXPECT_FALSE(WineAudioInput::defaultInput(true, headsetWithMicrophone("OtherMic"), registry));
  EXPECT_FALSE(WineAudioInput::defaultInput(true, VoiceMicStatus::current(), registry));
}

TEST(WineAudioInput, UserRegistryWithoutTheDriverGivesNothing) {
  // The shared samples are optional, so their absence skips the test and does not fail it.
  auto shared = testing::sharedFixturesDir();
  if (!shared) GTEST_SKIP() << "The shared sample files are not here.";
  const std::string registry = testing::readFile(*shared / "registry/lutris_wine_user.reg");
  ASSERT_FALSE(registry.empty());
  EXPECT_FALSE(WineAudioInput::defaultInput(true, headsetWithMicrophone(), registry));
}

TEST(WineAudioInput, SectionHeaders) {
  // The header is compared as it stands in the file, where each backslash of the key path is
  // doubled; the C++ literal doubles them once more. The 1 before the comma marks the input flow,
  // as the output flow's sections start with 0.
  EXPECT_EQ(WineAudioInput::deviceSection("BuiltInMicrophoneDevice"),
            "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\1,"
            "BuiltInMicrophoneDevice]");
  // Brackets in the uid get a backslash in front, so they can't be taken for the end of the
  // header.
  EXPECT_EQ(WineAudioInput::deviceSection("Built[In]Mic"),
            "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\1,Built\\[In\\]Mic]");
  EXPECT_TRUE(WineAudioInput::deviceSection("a\\b")->ends_with(",a\\\\b]"));
  // No header can be built from an empty uid, from bytes outside ASCII or from control characters,
  // of which tab and 0x7F are tried.
  EXPECT_FALSE(WineAudioInput::deviceSection(""));
  EXPECT_FALSE(WineAudioInput::deviceSection("Micr\xC3\xB3phone"));
  EXPECT_FALSE(WineAudioInput::deviceSection("Mic\tone"));
  EXPECT_FALSE(WineAudioInput::deviceSection("Mic\x7F"));
}

TEST(WineAudioInput, LookupRules) {
  const std::string section = "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\1,";
  const std::string bytes = "00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff";
  // The first three groups are stored with their low byte first and the last eight bytes in
  // reading order: 00,11,22,33 becomes 33221100, 44,55 becomes 5544, 66,77 becomes 7766, and 88 to
  // ff stay as they are.
  const std::string expected = "{0.0.1.00000000}.{33221100-5544-7766-8899-AABBCCDDEEFF}";
  // Differs from bytes, so that a match on the wrong section shows up as a wrong endpoint and not
  // as a pass.
  const std::string other = "01,01,01,01,02,02,03,03,04,04,04,04,04,04,04,04";
  struct Case {
    const char* what;
    std::string uid;
    std::string registry;
    // nullopt means that the lookup must find nothing.
    std::optional<std::string> endpoint;
  };
  // A value counts only with exactly 16 bytes, so 15 and 17 both fail. The first hex line named
  // guid decides even when it is malformed, but a string of that name is passed over. The search
  // ends at the next header: the Mic section holding only "x" must not borrow the GUID of the
  // section after it. For the uid a\b the section of plain a comes first with other bytes, which
  // catches a match that stops at the backslash. The bytes E2 80 A8 are a Unicode line separator
  // and end the line too.
  const std::vector<Case> cases = {
      {"plain", "Mic", section + "Mic] 1\n\"guid\"=hex:" + bytes + "\n", expected},
      {"header in other case, time stamp after it", "Mic",
       "[SOFTWARE\\\\wine\\\\drivers\\\\WINEPULSE.DRV\\\\Devices\\\\1,mic] 17 #x\n"
       "\"GUID\"=hex:" +
           bytes + "\n",
       expected},
      {"value over three lines", "Mic",
       section + "Mic] 1\n  \"guid\"=hex:00,11,22,33,44,\\\n    55,66,77,88,99,aa,\\\n\t  "
                 "bb,cc,dd,ee,ff\n",
       expected},
      {"brackets in the UID", "Built[In]Mic",
       section + "Built\\[In\\]Mic] 1\n\"guid\"=hex:" + bytes + "\n", expected},
      {"another device's section before and after", "Mic",
       section + "Other] 1\n\"guid\"=hex:" + bytes + "\n" + section + "Mic] 1\n\"x\"=\"y\"\n" +
           section + "Next] 1\n\"guid\"=hex:" + bytes + "\n",
       std::nullopt},
      {"the output flow", "Mic",
       "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\0,Mic] 1\n\"guid\"=hex:" +
           bytes + "\n",
       std::nullopt},
      {"15 bytes", "Mic",
       section + "Mic]\n\"guid\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee\n", std::nullopt},
      {"17 bytes", "Mic", section + "Mic]\n\"guid\"=hex:" + bytes + ",01\n", std::nullopt},
      {"a piece that is no number", "Mic",
       section + "Mic]\n\"guid\"=hex:zz,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff\n",
       std::nullopt},
      {"a value that never ends", "Mic", section + "Mic]\n\"guid\"=hex:00,11,\\\n", std::nullopt},
      {"the first guid line decides", "Mic",
       section + "Mic]\n\"guid\"=hex:00\n\"guid\"=hex:" + bytes + "\n", std::nullopt},
      {"carriage returns and separators", "Mic",
       section + "Mic]\r\n\"guid\"=hex:" + bytes + "\xE2\x80\xA8", expected},
      {"a backslash in the UID names a deeper key", "a\\b",
       section + "a] 1\n\"guid\"=hex:" + other + "\n" + section +
           "a\\\\b] 1\n\"guid\"=hex:" + bytes + "\n",
       expected},
      {"a bracket that ends the UID", "Mic]", section + "Mic\\]] 1\n\"guid\"=hex:" + bytes + "\n",
       expected},
      {"a key below the device's", "Mic", section + "Mic\\\\Sub] 1\n\"guid\"=hex:" + bytes + "\n",
       std::nullopt},
      {"a string named guid", "Mic",
       section + "Mic] 1\n\"guid\"=\"" + bytes + "\"\n\"guid\"=hex:" + bytes + "\n", expected},
  };
  for (const Case& c : cases) EXPECT_EQ(endpointOf(c.uid, c.registry), c.endpoint) << c.what;
}

TEST(WineAudioInput, RegistryValues) {
  // Without an endpoint there are no entries at all, not entries with empty data.
  EXPECT_TRUE(WineAudioInput::registryFile(std::nullopt).isEmpty());
  const RegistryFile file =
      WineAudioInput::registryFile("{0.0.1.00000000}.{33221100-5544-7766-8899-AABBCCDDEEFF}");
  // Has to be an ASSERT, since the next lines index both entries.
  ASSERT_EQ(file.entries().size(), 2u);
  EXPECT_EQ(file.entries()[0].name, "DefaultInput");
  EXPECT_EQ(file.entries()[1].name, "DefaultVoiceInput");
  EXPECT_TRUE(testing::matchesGolden(file, "voice-input.reg"));
}

}  // namespace
}  // namespace ombrel
