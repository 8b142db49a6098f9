// The built app with a desktop portal on its session bus that answers the desktop look's reads
// late (as one the bus is still starting at login, or one without a backend for the desktop) or
// never: the window and the start's services come without waiting for it, the bus is kept for
// everything else, and the look is taken when the answer, or a change the portal announces,
// comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/desktop_look.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/late_service.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// A sanitizer build's start on a busy machine, with room; a start that waited on the portal's
// answer would still be told by the bus being left out.
constexpr std::chrono::seconds windowLimit{90};
constexpr std::chrono::seconds quitLimit{10};

bool logged(const testing::AppCopies& copies, const std::string& event) {
  return copies.log().find("\"event\":\"" + event + "\"") != std::string::npos;
}

// Whether the log says the look was taken as given.
bool taken(const testing::AppCopies& copies, bool highContrast, bool reduceMotion) {
  std::istringstream lines(copies.log());
  const std::string contrast = std::string("\"highContrast\":") + (highContrast ? "true" : "false");
  const std::string motion = std::string("\"reduceMotion\":") + (reduceMotion ? "true" : "false");
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"event\":\"desktop-look.taken\"") != std::string::npos &&
        line.find(contrast) != std::string::npos && line.find(motion) != std::string::npos)
      return true;
  }
  return false;
}

struct Late {
  const char* name;
  std::optional<std::chrono::milliseconds> delay;
};

void PrintTo(const Late& late, std::ostream* out) { *out << late.name; }

class SlowPortalProcessTest : public ::testing::TestWithParam<Late> {};

TEST_P(SlowPortalProcessTest, TheWindowComesTheBusIsKeptAndTheLookIsTakenWhenItComes) {
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  const std::optional<std::chrono::milliseconds> delay = GetParam().delay;
  auto desktop = testing::lateLookPortal(copies.bus().address(), delay);
  ASSERT_TRUE(desktop->ready());

  Process copy = copies.start({.arguments = {}, .scene = {}, .standardError = -1, .display = {}});
  ASSERT_TRUE(desktop->waitForAsked(1, std::chrono::seconds(90)))
      << "the app never read the portal; it " << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log();
  const bool up = testing::eventually(
      [&] { return logged(copies, "library-window.painted") && logged(copies, "tray.made"); },
      windowLimit);
  EXPECT_TRUE(up) << "no window, or not the start's services; the app "
                  << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
                  << copies.log() << "\nthreads:\n"
                  << (up ? std::string() : testing::threadStacks(copy.pid()));
  if (!delay) {
    EXPECT_EQ(desktop->answered(), 0);
  }
  EXPECT_FALSE(logged(copies, "session-bus.silent")) << copies.log();

  if (delay && *delay < std::chrono::seconds(10)) {
    // Both answers taken, the second read asked of the kept bus once the first answer came.
    EXPECT_TRUE(testing::eventually([&] { return taken(copies, true, true); }))
        << "the portal's answers were not taken\nlog:\n"
        << copies.log();
    EXPECT_EQ(desktop->asked(), 2);
  } else {
    // Meanwhile the look follows what the portal announces.
    ASSERT_TRUE(desktop->emit(DesktopLookWatch::path, DesktopLookWatch::interface, "SettingChanged",
                              [](sd_bus_message* signal) {
                                return sd_bus_message_append(
                                    signal, "ssv", DesktopLookWatch::contrastNamespace,
                                    DesktopLookWatch::contrastKey, "u", 1u);
                              }));
    EXPECT_TRUE(testing::eventually([&] { return taken(copies, true, false); }))
        << "the portal's change was not taken\nlog:\n"
        << copies.log();
    EXPECT_EQ(desktop->asked(), 1);
  }
  EXPECT_FALSE(logged(copies, "session-bus.silent")) << copies.log();

  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
  ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nlog:\n"
                     << copies.log() << "\nthreads:\n"
                     << (ended ? std::string() : testing::threadStacks(copy.pid()));
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowPortalProcessTest,
                         ::testing::Values(Late{"After2500ms", std::chrono::milliseconds(2500)},
                                           Late{"After30s", std::chrono::seconds(30)},
                                           Late{"Never", std::nullopt}),
                         [](const ::testing::TestParamInfo<Late>& named) {
                           return std::string(named.param.name);
                         });

}  // namespace
}  // namespace ombrel
