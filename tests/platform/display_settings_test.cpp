#include "platform/display_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <system_error>
#include <thread>

#include "support/test_support.h"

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
      // Budgie's own settings first, GNOME's where only those are installed.
      {"Budgie:GNOME", path, {"/usr/bin/budgie-control-center", "/usr/bin/gnome-control-center"},
       Command{"/usr/bin/budgie-control-center", {"display"}}},
      {"Budgie:GNOME", path, {"/usr/bin/gnome-control-center"},
       Command{"/usr/bin/gnome-control-center", {"display"}}},
      {"LXDE", path, {"/usr/bin/lxrandr", "/usr/bin/lxqt-config-monitor"}, Command{"/usr/bin/lxrandr", {}}},
      {"LXDE", path, {"/usr/bin/lxqt-config-monitor"}, std::nullopt},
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

// A program in a folder of its own that PATH names alone, as the session's desktop finds it.
class SessionDesktop {
 public:
  SessionDesktop(const std::string& desktop, const std::string& program, const std::string& script)
      : desktop_("XDG_CURRENT_DESKTOP", desktop), path_("PATH", folder_.path().string()) {
    program_ = folder_ / program;
    std::ofstream(program_) << script;
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }
  const std::filesystem::path& program() const { return program_; }
  std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

 private:
  testing::TempDir folder_;
  testing::ScopedEnv desktop_;
  testing::ScopedEnv path_;
  std::filesystem::path program_;
};

TEST(DisplaySettings, OpenHandsTheRunnerTheProgramItselfNeverAShell) {
  SessionDesktop session("ubuntu:GNOME", "gnome-control-center", "#!/bin/sh\nexit 0\n");
  std::vector<Process::Options> started;
  EXPECT_TRUE(DisplaySettings::open([&](const Process::Options& options) { started.push_back(options); }));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].executable, session.program());
  EXPECT_EQ(started[0].arguments, std::vector<std::string>{"display"});
  // The settings stay open after the app ends, with the app's own environment and folder.
  EXPECT_EQ(started[0].lifetime, ChildLifetime::independent);
  EXPECT_FALSE(started[0].environment);
  EXPECT_FALSE(started[0].directory);

  // A runner that can't start it is a failure the caller hears of.
  EXPECT_FALSE(DisplaySettings::open([](const Process::Options&) {
    throw std::system_error(std::make_error_code(std::errc::permission_denied));
  }));
}

TEST(DisplaySettings, OpenRunsTheDesktopsProgramWithItsArguments) {
  SessionDesktop session("KDE", "kcmshell6", "");
  const std::filesystem::path seen = session / "seen";
  // The program writes what it was given, one argument a line, then renames the file, so a
  // reader never sees half of it.
  std::ofstream(session.program()) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << seen.string()
                                   << ".part && /bin/mv " << seen.string() << ".part " << seen.string()
                                   << "\n";
  ASSERT_TRUE(DisplaySettings::open());
  for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(seen)) << "the program never ran";
  std::ifstream in(seen);
  std::string program, argument, extra;
  std::getline(in, program);
  std::getline(in, argument);
  EXPECT_EQ(program, session.program().string());
  EXPECT_EQ(argument, "kcm_kscreen");
  EXPECT_FALSE(std::getline(in, extra)) << extra;
}

TEST(DisplaySettings, OpenWithoutAKnownProgramStartsNothing) {
  SessionDesktop session("Hyprland", "gnome-control-center", "#!/bin/sh\nexit 0\n");
  int started = 0;
  EXPECT_FALSE(DisplaySettings::open([&](const Process::Options&) { ++started; }));
  EXPECT_EQ(started, 0);
}

}  // namespace
}  // namespace ombrel
