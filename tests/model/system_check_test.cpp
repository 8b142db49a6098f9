#include "model/system_check.h"

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

TEST(SystemCheck, TheFactsComeFromTheSystemFiles) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::optional<std::int64_t> free;
    MacCheck expected;
  };
  const std::vector<Case> cases = {
      {"a full system",
       {{"proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU 9000\n\nprocessor\t: 1\n"
                         "model name\t: Test CPU 9000\n"},
        {"proc/meminfo", "MemTotal:       16303372 kB\nMemFree:         1000000 kB\n"},
        {"etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"}},
       std::int64_t{123456789},
       MacCheck{.chip = "Test CPU 9000",
                .memoryGB = 16,
                .macOS = "Debian GNU/Linux 12 (bookworm)",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = 123456789}},
      {"nothing readable",
       {},
       std::nullopt,
       MacCheck{.chip = "",
                .memoryGB = 0,
                .macOS = "",
                .macOSSupported = true,
                .macOSBeta = false,
                .rosetta = true,
                .freeBytes = std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir system;
    for (const auto& [name, text] : c.files) writeFile(system.path() / name, text);
    SystemCheckProbe probe = SystemCheckProbe::live(system.path());
    fs::path askedFor;
    probe.freeBytes = [&](const fs::path& folder) {
      askedFor = folder;
      return c.free;
    };
    EXPECT_EQ(probe.check("/data/root"), c.expected);
    EXPECT_EQ(askedFor, fs::path("/data/root"));
  }
}

class SystemCheckModelTest : public ModelTest {};

TEST_F(SystemCheckModelTest, TheCheckIsPublishedExceptInADemo) {
  auto model = makeLive();
  // The check of the start lands first.
  ASSERT_TRUE(drainUntil([&] { return model->mac.get().has_value(); }));
  model->systemCheck.facts.chip = [] { return std::string("Test CPU"); };
  model->systemCheck.freeBytes = [](const fs::path&) { return std::optional<std::int64_t>(42); };
  model->checkMac();
  ASSERT_TRUE(drainUntil([&] { return model->mac.get() && model->mac.get()->chip == "Test CPU"; }));
  EXPECT_EQ(model->mac.get()->freeBytes, 42);

  model->isDemo = true;
  model->mac.set(std::nullopt);
  model->checkMac();
  drainUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(model->mac.get());
}

}  // namespace
}  // namespace ombrel::testing
