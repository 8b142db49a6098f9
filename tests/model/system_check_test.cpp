/*
 * Checks how facts about the machine are gathered, judged and published. A probe reads system
 * files below a given root and asks replaceable functions for the rest, and its check returns a
 * MacCheck value. That value derives its warnings and its ready and complete states from its
 * fields, so those rules are tested on plain values without a probe. The last test goes through
 * the live model, which runs the check in the background and publishes the result in its mac
 * property, except in a demo.
 */
#include "model/system_check.h"

#include <gtest/gtest.h>

#include "model/view/view_state.h"
#include "model_fixture.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

TEST(SystemCheck, TheFactsComeFromTheSystemFiles) {
  // File names are relative to the root that the probe is given. A file that a case doesn't list
  // doesn't exist for it, which is how missing facts are tested.
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::optional<std::int64_t> free;
    MacCheck expected;
  };
  // In the first case 16303372 kB is about 15.55 GiB, which rounds to 16. The system name comes
  // from PRETTY_NAME rather than NAME, and two processors with the same model name give one chip
  // text. Unreadable facts become an empty text, zero or no value, while rosetta and
  // macOSSupported stay true. A README in the driver folder doesn't count as a graphics driver.
  const std::vector<Case> cases = {
      {"a full system",
       {{"proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU 9000\n\nprocessor\t: 1\n"
                         "model name\t: Test CPU 9000\n"},
        {"proc/meminfo", "MemTotal:       16303372 kB\nMemFree:         1000000 kB\n"},
        {"etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"},
        {"usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so", ""},
        {"usr/lib/i386-linux-gnu/libGL.so.1", ""},
        {"usr/lib/i386-linux-gnu/dri/radeonsi_dri.so", ""}},
       std::int64_t{123456789},
       MacCheck{.chip = "Test CPU 9000",
                .memoryGB = 16,
                .macOS = "Debian GNU/Linux 12 (bookworm)",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = 123456789,
                .wine32 = true,
                .graphics32 = true}},
      // 32-bit Wine without the 32-bit graphics drivers, and a GL library with no driver.
      {"no 32-bit graphics",
       {{"usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so", ""},
        {"usr/lib/i386-linux-gnu/libGL.so.1", ""},
        {"usr/lib/i386-linux-gnu/dri/README", ""}},
       std::nullopt,
       MacCheck{.chip = "",
                .memoryGB = 0,
                .macOS = "",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = std::nullopt,
                .wine32 = true,
                .graphics32 = false}},
      {"NVIDIA's 32-bit driver, no 32-bit Wine",
       {{"usr/lib/i386-linux-gnu/libGLX_nvidia.so.0", ""},
        {"usr/lib/i386-linux-gnu/libGL.so.1", ""}},
       std::nullopt,
       MacCheck{.chip = "",
                .memoryGB = 0,
                .macOS = "",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = std::nullopt,
                .wine32 = false,
                .graphics32 = true}},
      {"nothing readable",
       {},
       std::nullopt,
       MacCheck{.chip = "",
                .memoryGB = 0,
                .macOS = "",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = std::nullopt,
                .wine32 = false,
                .graphics32 = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the files of one case from being found by the next.
    TempDir system;
    for (const auto& [name, text] : c.files) writeFile(system.path() / name, text);
    SystemCheckProbe probe = SystemCheckProbe::live(system.path());
    fs::path askedFor;
    // Free space depends on the real disk, so it is replaced by the case's figure. The folder is
    // recorded to show that the question is about the data folder passed to check, not about the
    // system root.
    probe.freeBytes = [&](const fs::path& folder) {
      askedFor = folder;
      return c.free;
    };
    EXPECT_EQ(probe.check("/data/root"), c.expected);
    EXPECT_EQ(askedFor, fs::path("/data/root"));
  }
}

TEST(SystemCheck, TheSystemVersionIsWeighedOnlyWhereTheSystemReportsOne) {
  struct Case {
    std::string name;
    std::optional<SystemVersion> running;
    std::string appMinimum;
    std::optional<std::string> engineMinimum;
    std::string shown;
    bool supported;
    bool beta;
  };
  // Both minimums must be met: 26.5.1 satisfies the app's 26.5 but not an engine's 26.6. A minimum
  // that can't be read as a version is ignored, and without a running macOS version even 99.0 has
  // no effect. A patch number of zero is not shown, so 26.4.0 becomes macOS 26.4. Version 27.4
  // still counts as tested, while 28.0 is marked as beta but stays supported.
  const std::vector<Case> cases = {
      {"no macOS (Linux)", std::nullopt, "26.5", "99.0", "Debian 12", true, false},
      {"the engine asks for more", SystemVersion{26, 5, 1}, "26.5", "26.6", "macOS 26.5.1",
       false, false},
      {"no engine minimum", SystemVersion{26, 5, 1}, "26.5", std::nullopt, "macOS 26.5.1", true,
       false},
      {"an engine minimum that is no version", SystemVersion{26, 5, 1}, "26.5", "abc",
       "macOS 26.5.1", true, false},
      {"the app asks for more", SystemVersion{26, 4, 0}, "26.5", "26.0", "macOS 26.4", false,
       false},
      {"no minimum readable", SystemVersion{20, 0, 0}, "x", "y", "macOS 20.0", true, false},
      {"newer than tested", SystemVersion{28, 0, 0}, "26.5", std::nullopt, "macOS 28.0", true,
       true},
      {"the newest tested", SystemVersion{27, 4, 0}, "26.5", std::nullopt, "macOS 27.4", true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemCheckProbe probe;
    // This text is what is shown when there is no macOS version. In the other cases the version
    // takes its place.
    probe.facts.system = [] { return std::string("Debian 12"); };
    probe.macOSVersion = [&] { return c.running; };
    probe.appMinimum = c.appMinimum;
    const MacCheck check = probe.check("/data", c.engineMinimum);
    EXPECT_EQ(check.macOS, c.shown);
    EXPECT_EQ(check.macOSSupported, c.supported);
    EXPECT_EQ(check.macOSBeta, c.beta);
  }
}

TEST(SystemCheck, TheWarningsFollowTheFacts) {
  using W = MacCheck::Warning;
  // The starting point raises no warning. Its 32-bit fields are left at their defaults, and the
  // expected empty list shows that they add none.
  MacCheck fine{.chip = "CPU",
                .memoryGB = 32,
                .macOS = "Debian",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = 100'000'000'000};
  // Works on a copy, so each case differs from the starting point only by its own change.
  auto with = [&](const std::function<void(MacCheck&)>& change) {
    MacCheck check = fine;
    change(check);
    return check;
  };
  struct Case {
    std::string name;
    MacCheck check;
    std::vector<W> warnings;
    bool ready;
    bool complete;
  };
  // 15.5 GiB is 16'642'998'272 bytes and rounds to 16, while one byte less rounds to 15 and brings
  // the memory warning. Space is enough from exactly 60'000'000'000 bytes. A missing figure, zero
  // for memory or no value for space, brings no warning. Low space and low memory leave the check
  // ready, but a missing translation layer or a system that is too old doesn't. With rosetta unset
  // the check is incomplete and not ready, yet has no warning.
  const std::vector<Case> cases = {
      {"all well", fine, {}, true, true},
      {"16 GiB exactly",
       with([](MacCheck& c) { c.memoryGB = MacCheckProbe::gigabytes(17'179'869'184); }), {},
       true, true},
      {"15.5 GiB rounds up",
       with([](MacCheck& c) { c.memoryGB = MacCheckProbe::gigabytes(16'642'998'272); }), {},
       true, true},
      {"just under 15.5 GiB",
       with([](MacCheck& c) { c.memoryGB = MacCheckProbe::gigabytes(16'642'998'271); }),
       {W::lowMemory}, true, true},
      {"no memory figure", with([](MacCheck& c) { c.memoryGB = MacCheckProbe::gigabytes(0); }),
       {}, true, true},
      {"one byte short of the space", with([](MacCheck& c) { c.freeBytes = 59'999'999'999; }),
       {W::lowSpace}, true, true},
      {"exactly the space", with([](MacCheck& c) { c.freeBytes = 60'000'000'000; }), {}, true,
       true},
      {"no space figure", with([](MacCheck& c) { c.freeBytes.reset(); }), {}, true, true},
      {"not finished", with([](MacCheck& c) { c.rosetta.reset(); }), {}, false, false},
      {"no translation layer", with([](MacCheck& c) { c.rosetta = false; }),
       {W::rosettaMissing}, false, true},
      {"too old", with([](MacCheck& c) { c.macOSSupported = false; }), {W::macOSTooOld}, false,
       true},
      {"all at once",
       with([](MacCheck& c) {
         // The fields are set in a different order from the expected list. The lists are compared
         // element by element, so the order in which warnings are given is part of what is tested.
         c.rosetta = false;
         c.macOSSupported = false;
         c.macOSBeta = true;
         c.freeBytes = 1;
         c.memoryGB = 8;
       }),
       {W::rosettaMissing, W::macOSTooOld, W::macOSNewerThanTested, W::lowSpace, W::lowMemory},
       false, true},
      {"the empty value", emptyMacCheck(), {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check.warnings(), c.warnings);
    EXPECT_EQ(c.check.ready(), c.ready);
    EXPECT_EQ(c.check.isComplete(), c.complete);
  }
  // The raw names are the enumerator names, matched with their case: lowspace finds nothing and
  // gives no value instead of a nearby match.
  EXPECT_EQ(rawValue(W::macOSNewerThanTested), "macOSNewerThanTested");
  EXPECT_EQ(enumFromRaw<W>("lowSpace"), W::lowSpace);
  EXPECT_EQ(enumFromRaw<W>("lowspace"), std::nullopt);
}

class SystemCheckModelTest : public ModelTest {};

TEST_F(SystemCheckModelTest, TheCheckIsPublishedExceptInADemo) {
  auto model = makeLive();
  // The check of the start lands first.
  ASSERT_TRUE(drainUntil([&] { return model->mac.get().has_value(); }));
  // The functions are replaced only after the first check has landed. Otherwise a late result of
  // that check could overwrite the one expected below.
  model->systemCheck.facts.chip = [] { return std::string("Test CPU"); };
  model->systemCheck.freeBytes = [](const fs::path&) { return std::optional<std::int64_t>(42); };
  model->checkMac();
  // Waiting for any value would succeed at once, since the first check has already left one. The
  // chip text tells the new result from the old.
  ASSERT_TRUE(drainUntil([&] { return model->mac.get() && model->mac.get()->chip == "Test CPU"; }));
  EXPECT_EQ(model->mac.get()->freeBytes, 42);

  model->isDemo = true;
  // The earlier result is cleared so that a value found at the end could only come from a check
  // run during the demo.
  model->mac.set(std::nullopt);
  model->checkMac();
  // A check it started would have ended and landed.
  rest(*model);
  EXPECT_FALSE(model->mac.get());
}

}  // namespace
}  // namespace ombrel::testing
