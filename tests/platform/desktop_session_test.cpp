/*
 * Checks which variables DesktopSession::variables reports for a session and which kind
 * DesktopSession::kind reads from one. The parameterized cases hand it look-ups backed by a map
 * and two sets of paths, so they depend on neither the machine's environment nor its files. The
 * bus test instead calls it without arguments, on environment variables it sets itself and a
 * private bus, and is skipped where that bus is unavailable.
 */
#include "platform/desktop_session.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/dbus.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The cases fill this in by position, so the order of the fields matters. The sockets come last
// with a default, which lets a case without a bus leave them out.
struct SessionCase {
  // Also the test's name in GoogleTest, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  // The whole environment of the case: a variable not listed here is unset, which is not the same
  // as empty.
  std::map<std::string, std::string> own;
  // Paths that count as files. They are matched as text, so each must be spelt exactly as the
  // look-up builds it.
  std::set<std::string> files;
  // The complete result, not a part of it: X11Session sets HOME and LANG too, and would fail if
  // either were passed on.
  DesktopSession::Variables expected;
  // Where a socket is (through a link or not).
  std::set<std::string> sockets = {};
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class DesktopSessionVariables : public ::testing::TestWithParam<SessionCase> {};

TEST_P(DesktopSessionVariables, AreTheSessionsOwnWithTheHomeFoldersFilesNamed) {
  const SessionCase& c = GetParam();
  // An absent variable has to come back as nullopt, since that is what lets the fallbacks to files
  // and to the runtime folder's bus apply.
  auto own = [&](const std::string& name) -> std::optional<std::string> {
    auto found = c.own.find(name);
    if (found == c.own.end()) return std::nullopt;
    return found->second;
  };
  // Files and sockets are answered from separate sets, so a case can place a plain file where a
  // bus socket is looked for.
  auto isFile = [&](const fs::path& path) { return c.files.contains(path.string()); };
  auto isSocket = [&](const fs::path& path) { return c.sockets.contains(path.string()); };
  EXPECT_EQ(DesktopSession::variables(own, "/home/ann", isFile, isSocket), c.expected);
}

// Where a variable and a fallback are both present, the variable wins: X11Session keeps its own
// XAUTHORITY although the home folder has a file. ARuntimeFolderWithoutABus lists the bus path as
// a file and not as a socket, so no address is expected. The escaped path shows that escaping
// works on bytes: a space becomes %20, and é, two bytes in UTF-8, becomes %c3%a9, while
// XDG_RUNTIME_DIR itself stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopSessionVariables,
    ::testing::Values(
        SessionCase{"X11Session",
                    {{"DISPLAY", ":0"},
                     {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"},
                     {"XDG_RUNTIME_DIR", "/run/user/1000"},
                     {"HOME", "/home/ann"},
                     {"LANG", "de_DE.UTF-8"}},
                    {"/home/ann/.Xauthority"},
                    {{"DISPLAY", ":0"},
                     {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"},
                     {"XDG_RUNTIME_DIR", "/run/user/1000"}}},
        SessionCase{"WaylandWithXWayland",
                    {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    {},
                    {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}}},
        SessionCase{"NoAuthorityVariableFallsBackToTheHomeFile",
                    {{"DISPLAY", ":0"}},
                    {"/home/ann/.Xauthority"},
                    {{"DISPLAY", ":0"}, {"XAUTHORITY", "/home/ann/.Xauthority"}}},
        SessionCase{"NoAuthorityAnywhere", {{"DISPLAY", ":0"}}, {}, {{"DISPLAY", ":0"}}},
        SessionCase{"SoundServerAndItsCookie",
                    {{"PULSE_SERVER", "tcp:127.0.0.1:4713"}, {"PULSE_COOKIE", "/srv/cookie"}},
                    {"/home/ann/.config/pulse/cookie"},
                    {{"PULSE_SERVER", "tcp:127.0.0.1:4713"}, {"PULSE_COOKIE", "/srv/cookie"}}},
        SessionCase{"TheCookieOfTheConfigFolderComesFirst",
                    {{"XDG_CONFIG_HOME", "/home/ann/cfg"}},
                    {"/home/ann/cfg/pulse/cookie", "/home/ann/.config/pulse/cookie"},
                    {{"PULSE_COOKIE", "/home/ann/cfg/pulse/cookie"}}},
        SessionCase{"TheOldCookieFileLast",
                    {},
                    {"/home/ann/.pulse-cookie"},
                    {{"PULSE_COOKIE", "/home/ann/.pulse-cookie"}}},
        // The session bus as the app's own connection finds it: its address, else the
        // runtime folder's socket, named by its address.
        SessionCase{"TheBusAddressOfTheSession",
                    {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/dbus-Xq1,guid=77"},
                     {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    {},
                    {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/dbus-Xq1,guid=77"},
                     {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    {"/run/user/1000/bus"}},
        SessionCase{"TheRuntimeFoldersBusNamedByItsAddress",
                    {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    {},
                    {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
                     {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    {"/run/user/1000/bus"}},
        SessionCase{"ARuntimeFolderWithoutABus",
                    {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    {"/run/user/1000/bus"},
                    {{"XDG_RUNTIME_DIR", "/run/user/1000"}}},
        SessionCase{"ARelativeRuntimeFolderNamesNoBus",
                    {{"XDG_RUNTIME_DIR", "run"}},
                    {},
                    {{"XDG_RUNTIME_DIR", "run"}},
                    {"run/bus"}},
        SessionCase{"TheBusPathEscapedInItsAddress",
                    {{"XDG_RUNTIME_DIR", "/tmp/a b,c;d=é"}},
                    {},
                    {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/a%20b%2cc%3bd%3d%c3%a9/bus"},
                     {"XDG_RUNTIME_DIR", "/tmp/a b,c;d=é"}},
                    {"/tmp/a b,c;d=é/bus"}},
        SessionCase{"NoSessionAtAll", {{"PATH", "/usr/bin"}}, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DesktopSessionHome, AnUnknownHomeNamesNoFileInIt) {
  auto own = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  // Says yes to every path, so only the empty home can keep a cookie or authority file from being
  // named. It serves as the socket check as well.
  auto isFile = [](const fs::path&) { return true; };
  EXPECT_TRUE(DesktopSession::variables(own, "", isFile, isFile).empty());
}

// The live look-up: the runtime folder's bus, a link to the real socket, is named by an
// address that reaches it; a plain file there names none.
TEST(DesktopSessionBus, TheRuntimeFoldersBusIsNamedByAnAddressThatReachesIt) {
  testing::PrivateBus bus;
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  testing::TempDir runtime;
  // The session's own address comes before the runtime folder's bus, so one left set here would
  // hide the look-up under test.
  testing::ScopedEnv own("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  testing::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().string());
  testing::writeFile(runtime / "bus", "");
  EXPECT_FALSE(DesktopSession::variables().contains("DBUS_SESSION_BUS_ADDRESS"));

  // The plain file has to go first: create_symlink fails on a path that already exists.
  fs::remove(runtime / "bus");
  fs::create_symlink(bus.socket(), runtime / "bus");
  const DesktopSession::Variables variables = DesktopSession::variables();
  // Stops the test here if the address is absent, as at() below would throw.
  ASSERT_TRUE(variables.contains("DBUS_SESSION_BUS_ADDRESS"));
  EXPECT_EQ(variables.at("DBUS_SESSION_BUS_ADDRESS"),
            DesktopSession::socketAddress(runtime / "bus"));
  // A matching text alone wouldn't show that the address works, so a connection is opened through
  // it, over the link.
  EXPECT_NE(DBusConnection::openAddress(variables.at("DBUS_SESSION_BUS_ADDRESS")), nullptr);
}

// A Wayland display outweighs a session type of x11, as the second case shows, and DISPLAY alone
// is enough for x11. A tty session with neither display is none.
TEST(DesktopSessionKind, WaylandWinsOverTheXServerItRuns) {
  using Environment = std::map<std::string, std::string>;
  const std::pair<Environment, DesktopSession::Kind> cases[] = {
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, DesktopSession::Kind::wayland},
      {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       DesktopSession::Kind::wayland},
      {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, DesktopSession::Kind::x11},
      {{{"DISPLAY", ":1"}}, DesktopSession::Kind::x11},
      {{{"XDG_SESSION_TYPE", "tty"}}, DesktopSession::Kind::none},
  };
  for (const auto& [environment, kind] : cases) {
    const auto own = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = environment.find(name);
      if (found == environment.end()) return std::nullopt;
      return found->second;
    };
    // These cases have no names, so a failure prints the environment it was given.
    EXPECT_EQ(DesktopSession::kind(own), kind) << ::testing::PrintToString(environment);
  }
}

}  // namespace
}  // namespace ombrel
