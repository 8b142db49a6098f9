#include "platform/display_settings.h"

#include <gtest/gtest.h>

#include <set>

namespace ombrel {
namespace {

using DisplaySettings::Command;

TEST(DisplaySettings, TheSessionsDesktopPicksTheFirstOfItsProgramsThatIsOnThePath) {
  struct Case {
    std::optional<std::string> desktop;
    std::string path;
    std::set<std::string> installed;
    std::optional<Command> expected;
  };
  const std::string path = "/usr/local/bin:/usr/bin:/bin";
  const std::vector<Case> cases = {
      {"GNOME", path, {"/usr/bin/gnome-control-center"}, Command{"/usr/bin/gnome-control-center", {"display"}}},
      {"ubuntu:GNOME", path, {"/usr/bin/gnome-control-center"},
       Command{"/usr/bin/gnome-control-center", {"display"}}},
      // Plasma 6 first, then 5, then the settings app.
      {"KDE", path, {"/usr/bin/kcmshell5", "/usr/bin/kcmshell6"}, Command{"/usr/bin/kcmshell6", {"kcm_kscreen"}}},
      {"KDE", path, {"/usr/bin/kcmshell5", "/usr/bin/systemsettings"}, Command{"/usr/bin/kcmshell5", {"kcm_kscreen"}}},
      {"KDE", path, {"/usr/bin/systemsettings"}, Command{"/usr/bin/systemsettings", {"kcm_kscreen"}}},
      {"XFCE", path, {"/usr/bin/xfce4-display-settings"}, Command{"/usr/bin/xfce4-display-settings", {}}},
      {"X-Cinnamon", path, {"/usr/bin/cinnamon-settings"}, Command{"/usr/bin/cinnamon-settings", {"display"}}},
      {"MATE", path, {"/usr/bin/mate-display-properties"}, Command{"/usr/bin/mate-display-properties", {}}},
      {"LXQt", path, {"/usr/bin/lxqt-config-monitor"}, Command{"/usr/bin/lxqt-config-monitor", {}}},
      {"Budgie:GNOME", path, {"/usr/bin/gnome-control-center"},
       Command{"/usr/bin/gnome-control-center", {"display"}}},
      // Case doesn't matter; the PATH's order does.
      {"xfce", path, {"/usr/bin/xfce4-display-settings", "/usr/local/bin/xfce4-display-settings"},
       Command{"/usr/local/bin/xfce4-display-settings", {}}},
      // The desktop's own program, not another desktop's that happens to be there.
      {"XFCE", path, {"/usr/bin/gnome-control-center"}, std::nullopt},
      {"KDE", path, {}, std::nullopt},
      {"Hyprland", path, {"/usr/bin/gnome-control-center"}, std::nullopt},
      {std::nullopt, path, {"/usr/bin/gnome-control-center"}, std::nullopt},
      // A relative folder on PATH is never searched.
      {"GNOME", ".:bin:/usr/bin", {"./gnome-control-center", "bin/gnome-control-center"}, std::nullopt},
      {"GNOME", "", {"/usr/bin/gnome-control-center"}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto installed = [&](const std::filesystem::path& file) { return c.installed.contains(file.string()); };
    EXPECT_EQ(DisplaySettings::command(c.desktop, c.path, installed), c.expected)
        << c.desktop.value_or("(none)") << " with " << c.path;
  }
}

TEST(DisplaySettings, NoPathMeansNoCommand) {
  EXPECT_EQ(DisplaySettings::command("GNOME", std::nullopt, [](const std::filesystem::path&) { return true; }),
            std::nullopt);
}

}  // namespace
}  // namespace ombrel
