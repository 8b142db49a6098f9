#include "platform/process_sampler.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(ProcessSampler, ReadsTheDesktopAppFromItsSystemdScope) {
  struct Case {
    const char* cgroup;
    std::optional<std::string> app;
  };
  const Case cases[] = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox-2817.scope\n",
       "firefox"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-flatpak-com.discordapp.Discord-51234.scope\n",
       "com.discordapp.Discord"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-gnome-org.gnome.Terminal\\x2dPreview-9.scope\n",
       "org.gnome.Terminal-Preview"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-kde-org.kde.dolphin@8f2a.service\n",
       "org.kde.dolphin"},
      {"0::/user.slice/user-1000.slice/user@1000.service/session.slice/pipewire.service\n",
       std::nullopt},
      {"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
      {"12:cpu:/app-gnome-firefox-2817.scope\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.cgroup);
    EXPECT_EQ(ProcessSampler::scopeAppID(test.cgroup), test.app);
  }
}

TEST(ProcessSampler, ReadsFlatpakIdsDesktopNamesStatAndStatus) {
  EXPECT_EQ(ProcessSampler::flatpakAppID("[Application]\nname=com.obsproject.Studio\nruntime=x\n"),
            "com.obsproject.Studio");
  EXPECT_EQ(ProcessSampler::flatpakAppID("[Instance]\nname=other\n"), std::nullopt);
  EXPECT_EQ(ProcessSampler::desktopName("[Desktop Entry]\nName = Firefox Web Browser\n"
                                        "[Desktop Action new]\nName=New Window\n"),
            "Firefox Web Browser");
  EXPECT_EQ(ProcessSampler::desktopName("[Desktop Action x]\nName=X\n"), std::nullopt);

  // A command with spaces and a parenthesis; utime 250 and stime 50.
  EXPECT_EQ(ProcessSampler::statTicks("4242 (my (odd) prog) S 1 4242 4242 0 -1 4194304 100 0 0 "
                                      "0 250 50 0 0 20 0 1 0 123456 1000 10"),
            300u);
  EXPECT_EQ(ProcessSampler::statTicks("4242 (short) S 1 2"), std::nullopt);

  const auto status = ProcessSampler::parseStatus(
      "Name:\tx\nUid:\t1000\t1000\t1000\t1000\nRssAnon:\t  2048 kB\nRssFile:\t 999 kB\n"
      "RssShmem:\t  1024 kB\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->uid, 1000u);
  EXPECT_EQ(status->memoryBytes, 3072 * 1024);
  EXPECT_FALSE(ProcessSampler::parseStatus("Name:\tx\n"));
}

TEST(MemoryPressure, MapsPressureAveragesToLevels) {
  struct Case {
    const char* psi;
    MemoryPressure::Level level;
  };
  const Case cases[] = {
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 "
       "total=0\n",
       MemoryPressure::Level::normal},
      {"some avg10=10.00 avg60=1.00 avg300=0.00 total=9\nfull avg10=4.99 avg60=0 avg300=0 "
       "total=1\n",
       MemoryPressure::Level::warning},
      {"some avg10=40.00 avg60=1.00 avg300=0.00 total=9\nfull avg10=5.00 avg60=0 avg300=0 "
       "total=1\n",
       MemoryPressure::Level::critical},
      {"garbage", MemoryPressure::Level::normal},
  };
  for (const Case& test : cases)
    EXPECT_EQ(MemoryPressure::fromPSI(test.psi), test.level) << test.psi;
  EXPECT_EQ(MemoryPressure::current("/nonexistent/psi"), MemoryPressure::Level::normal);
}

}  // namespace
}  // namespace ombrel
