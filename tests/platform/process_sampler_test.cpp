/*
 * Feeds fixed samples of cgroup, Flatpak, desktop entry, stat, status and pressure text to static
 * functions of ProcessSampler and MemoryPressure and compares what comes back. scopeAppID names an
 * app from the cgroup text alone, while appOf also takes the program's path, which can overrule a
 * unit name that looks like an app's. Where text holds no answer the ProcessSampler functions give
 * an empty result, but the pressure functions fall back to the normal level.
 */
#include "platform/process_sampler.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// The id is what remains of the unit name without its wrapping: "app-gnome-firefox-2817.scope"
// loses "app-", the launcher "gnome-" and the trailing "-2817.scope". In a service the part from
// "@" on goes instead. A dash separates these parts, so systemd writes one inside an id as \x2d,
// which has to be turned back into "-".
TEST(ProcessSampler, ReadsTheDesktopAppFromItsSystemdScope) {
  struct Case {
    const char* cgroup;
    std::optional<std::string> app;
  };
  // The last four rows must give no app. The "12:cpu:" row carries a unit name that would parse,
  // but it is a cgroup v1 line; only the "0::" line of cgroup v2 counts.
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
    // All rows fail at the same source line, so the trace tells which one it was.
    SCOPED_TRACE(test.cgroup);
    EXPECT_EQ(ProcessSampler::scopeAppID(test.cgroup), test.app);
  }
}

// What the player could quit is what the desktop started as an app; the session's own
// processes (its display server, compositor, shell, sound server and portals) never are, in
// whichever cgroup the desktop keeps them.
TEST(ProcessSampler, OnlyWhatTheDesktopStartedAsAnAppBelongsToAnApp) {
  // Ends in a slash, so the lambda below can append a slice and unit directly; it also adds the
  // newline that ends a cgroup line.
  constexpr const char* user = "0::/user.slice/user-1000.slice/user@1000.service/";
  const auto in = [user](const char* unit) { return std::string(user) + unit + "\n"; };
  // Xwayland runs in its compositor's cgroup, so this text and the next each serve two rows with
  // different programs.
  const std::string gnomeShell = in("session.slice/org.gnome.Shell@wayland.service");
  const std::string kwin = in("session.slice/plasma-kwin_wayland.service");
  // startx from a text console: everything it starts stays in the login's own scope, the
  // cgroup v1 lines of a hybrid layout beside it.
  const std::string startx =
      "12:pids:/user.slice/user-1000.slice/session-3.scope\n"
      "1:name=systemd:/user.slice/user-1000.slice/session-3.scope\n"
      "0::/user.slice/user-1000.slice/session-3.scope\n";
  // The session is only a label for failures and never reaches appOf. Being in app.slice is not
  // enough: pulseaudio.service there has no "app-" name and gives nothing. Nor is an "app-" name
  // enough: app-plasmashell-9a2b4c.scope is refused because of its program. The xclock row guards
  // against matching too loosely, since /usr/bin/X is refused but a program whose name merely
  // starts with an x is not. The kdeconnectd row shows that the id comes from the unit, not from
  // the executable.
  const struct {
    const char* session;
    const char* program;
    std::string cgroup;
    std::optional<std::string> app;
  } cases[] = {
      {"GNOME", "/usr/bin/gnome-shell", gnomeShell, std::nullopt},
      {"GNOME", "/usr/bin/Xwayland", gnomeShell, std::nullopt},
      {"GNOME", "/usr/libexec/gnome-session-binary",
       in("session.slice/gnome-session-manager@gnome.service"), std::nullopt},
      {"GNOME", "/usr/libexec/gsd-power",
       in("session.slice/org.gnome.SettingsDaemon.Power.service"), std::nullopt},
      {"GNOME", "/usr/bin/pipewire", in("session.slice/pipewire.service"), std::nullopt},
      {"GNOME", "/usr/bin/wireplumber", in("session.slice/wireplumber.service"), std::nullopt},
      {"GNOME", "/usr/libexec/xdg-desktop-portal-gnome",
       in("session.slice/xdg-desktop-portal-gnome.service"), std::nullopt},
      {"GNOME on Xorg", "/usr/lib/xorg/Xorg", "0::/user.slice/user-1000.slice/session-2.scope\n",
       std::nullopt},
      {"GNOME", "/usr/lib/firefox-esr/firefox-esr",
       in("app.slice/app-gnome-firefox\\x2desr-4821.scope"), "firefox-esr"},
      {"GNOME", "/app/blender/blender", in("app.slice/app-flatpak-org.blender.Blender-51234.scope"),
       "org.blender.Blender"},
      // A command in a terminal tab is the terminal's, not an app of its own.
      {"GNOME", "/usr/bin/make",
       in("app.slice/app-org.gnome.Terminal.slice/"
          "vte-spawn-2c0d9a7e-1f3b-4a52-9a44-6f0f5e3c1b2d.scope"),
       std::nullopt},
      {"KDE", "/usr/bin/kwin_wayland", kwin, std::nullopt},
      {"KDE", "/usr/bin/Xwayland", kwin, std::nullopt},
      {"KDE", "/usr/bin/plasmashell", in("session.slice/plasma-plasmashell.service"), std::nullopt},
      {"KDE", "/usr/bin/ksmserver", in("session.slice/plasma-ksmserver.service"), std::nullopt},
      {"KDE", "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde",
       in("session.slice/plasma-xdg-desktop-portal-kde.service"), std::nullopt},
      {"KDE", "/usr/bin/kwin_x11", in("session.slice/plasma-kwin_x11.service"), std::nullopt},
      // The panel restarted from KRunner lands in a scope like any app's; it is still the shell.
      {"KDE", "/usr/bin/plasmashell", in("app.slice/app-plasmashell-9a2b4c.scope"), std::nullopt},
      {"KDE", "/usr/bin/dolphin",
       in("app.slice/app-org.kde.dolphin-3a6f1c2b8e4d4f0e9a7b5c3d1e2f4a6b.scope"),
       "org.kde.dolphin"},
      {"KDE", "/usr/bin/kdeconnectd",
       in("app.slice/app-org.kde.kdeconnect.daemon@autostart.service"),
       "org.kde.kdeconnect.daemon"},
      {"startx", "/usr/lib/xorg/Xorg", startx, std::nullopt},
      {"startx", "/usr/bin/i3", startx, std::nullopt},
      {"startx", "/usr/bin/xterm", startx, std::nullopt},
      {"startx", "/usr/bin/firefox", startx, std::nullopt},
      {"startx", "/usr/bin/pulseaudio", in("app.slice/pulseaudio.service"), std::nullopt},
      // An X server the player starts from a launcher of the desktop lands in an app's scope
      // under their own service manager; it is still the session's display server.
      {"user-run X", "/usr/lib/xorg/Xorg", in("app.slice/app-gnome-Xorg-3921.scope"), std::nullopt},
      {"user-run X", "/usr/lib/xorg/Xorg", in("app.slice/app-Xorg@autostart.service"),
       std::nullopt},
      {"user-run X", "/usr/bin/X", in("app.slice/app-gnome-X-3922.scope"), std::nullopt},
      {"user-run X", "/usr/bin/Xwayland", in("app.slice/app-gnome-Xwayland-3923.scope"),
       std::nullopt},
      {"user-run X", "/usr/bin/xclock", in("app.slice/app-gnome-xclock-3924.scope"), "xclock"},
  };
  // The row type has no name, hence auto.
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.session) + " " + test.program);
    EXPECT_EQ(ProcessSampler::appOf(test.cgroup, test.program), test.app);
  }
}

TEST(ProcessSampler, ReadsFlatpakIdsDesktopNamesStatAndStatus) {
  EXPECT_EQ(ProcessSampler::flatpakAppID("[Application]\nname=com.obsproject.Studio\nruntime=x\n"),
            "com.obsproject.Studio");
  // The same key under another group must not be taken for the app's id.
  EXPECT_EQ(ProcessSampler::flatpakAppID("[Instance]\nname=other\n"), std::nullopt);
  // Spaces around "=" are dropped, and the Name of the later action group must not replace the
  // entry's own.
  EXPECT_EQ(ProcessSampler::desktopName("[Desktop Entry]\nName = Firefox Web Browser\n"
                                        "[Desktop Action new]\nName=New Window\n"),
            "Firefox Web Browser");
  EXPECT_EQ(ProcessSampler::desktopName("[Desktop Action x]\nName=X\n"), std::nullopt);

  // A command with spaces and a parenthesis; utime 250 and stime 50.
  EXPECT_EQ(ProcessSampler::statTicks("4242 (my (odd) prog) S 1 4242 4242 0 -1 4194304 100 0 0 "
                                      "0 250 50 0 0 20 0 1 0 123456 1000 10"),
            300u);
  // The text stops at field 5, before utime and stime, which are fields 14 and 15.
  EXPECT_EQ(ProcessSampler::statTicks("4242 (short) S 1 2"), std::nullopt);

  // Memory is RssAnon plus RssShmem, 2048 + 1024 = 3072 kB; the 999 kB of RssFile are left out.
  const auto status = ProcessSampler::parseStatus(
      "Name:\tx\nUid:\t1000\t1000\t1000\t1000\nRssAnon:\t  2048 kB\nRssFile:\t 999 kB\n"
      "RssShmem:\t  1024 kB\n");
  // Stops the test here on an empty result, which the next lines would dereference.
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
  // The warning row sits at 10.00 for "some" and just under 5.00 for "full". Both warning and
  // critical rows have the same avg60, so the ten-second averages must make the difference. Text
  // that can't be parsed counts as normal.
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
  // A pressure file that can't be opened also reads as normal, not as an error.
  EXPECT_EQ(MemoryPressure::current("/nonexistent/psi"), MemoryPressure::Level::normal);
}

}  // namespace
}  // namespace ombrel
