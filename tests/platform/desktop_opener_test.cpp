// Whether the desktop's opener opened a target, as far as is known once its wait is over: on a
// desktop xdg-open doesn't name it runs the program for the target itself and stays running
// with it, which is a program that took the target; on one it names, its own opener still
// running (or xdg-open still looking one up) has opened nothing yet.
#include "platform/desktop_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/xdg_desktop.h"

namespace ombrel {

namespace DesktopOpener {
// A failure names the answer.
[[maybe_unused]] void PrintTo(Answer::Kind kind, std::ostream* out) {
  switch (kind) {
    case Answer::Kind::opened: *out << "opened"; return;
    case Answer::Kind::handlerRunning: *out << "handlerRunning"; return;
    case Answer::Kind::stillRunning: *out << "stillRunning"; return;
    case Answer::Kind::failed: *out << "failed"; return;
    case Answer::Kind::missing: *out << "missing"; return;
  }
}
}  // namespace DesktopOpener

namespace {

using namespace std::chrono_literals;
using Kind = DesktopOpener::Answer::Kind;

constexpr const char* mail = "mailto:support@example.com?subject=Help";
constexpr const char* page = "https://example.com/help";

TEST(DesktopOpenerTree, AProgramStartedForTheTargetIsTheOneGivenItThatHandsNothingOn) {
  const std::string target = "mailto:a@example.com";
  const pid_t opener = 100;
  // xdg-open as it runs, and one of its subshells, which keeps its command line.
  const DesktopOpener::Seen script{opener, 1, {"/bin/sh", "/usr/bin/xdg-open", target}};
  const DesktopOpener::Seen subshell{101, opener, {"/bin/sh", "/usr/bin/xdg-open", target}};
  struct Case {
    const char* tree;
    std::vector<DesktopOpener::Seen> processes;
    bool started;
  };
  const std::vector<Case> cases{
      {"xdg-open and its subshells alone", {script, subshell}, false},
      {"the mail app it runs", {script, {102, opener, {"/usr/bin/mailer", target}}}, true},
      {"a script run by its interpreter",
       {script, {102, opener, {"/bin/sh", "/home/u/bin/mailer", "--compose", target}}}, true},
      {"in a terminal",
       {script, {102, opener, {"x-terminal-emulator", "-e", "mutt", target}}}, true},
      {"the program xdg-open became", {{opener, 1, {"/usr/bin/mailer", target}}}, true},
      {"the desktop's opener still answering",
       {script, {102, opener, {"gio", "open", target}}}, false},
      {"KDE's and Xfce's",
       {script, {102, opener, {"/usr/bin/kde-open5", target}}, {103, opener, {"exo-open", target}}},
       false},
      {"started by the desktop's opener, under it",
       {script, {102, opener, {"gio", "open", target}}, {103, 102, {"/usr/bin/mailer", target}}},
       true},
      {"its type look-ups",
       {script, {102, opener, {"/bin/sh", "/usr/bin/xdg-mime", "query", "filetype", target}},
        {103, 102, {"/usr/bin/file", "--brief", "--dereference", "--mime-type", target}}},
       false},
      {"mimeopen's dispatch, and what it runs",
       {script, {102, opener, {"/usr/bin/perl", "/usr/bin/mimeopen", "-L", "-n", target}},
        {103, 102, {"/usr/bin/mailer", target}}},
       true},
      {"a child not given the target",
       {script, {102, opener, {"dbus-send", "--print-reply", "--dest=org.freedesktop.DBus"}}},
       false},
      {"an ended child, not yet reaped", {script, {102, opener, {}}}, false},
      {"the target given to a program outside the tree",
       {script, {102, 1, {"/usr/bin/mailer", target}}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopOpener::handlerStarted(opener, target, c.processes), c.started) << c.tree;
  }
  // A folder named as one of xdg-open's helpers is still the target.
  const std::string folder = "/home/u/gio";
  EXPECT_TRUE(DesktopOpener::handlerStarted(
      opener, folder, {{opener, 1, {"/bin/sh", "/usr/bin/xdg-open", folder}},
                       {102, opener, {"/usr/bin/files", folder}},
                       {103, opener, {"/usr/bin/viewer", folder, "--new-window"}}}));
}

// The machine's xdg-open on desktops of the test's own, each with a stand-in program for the
// target that stays running. Where the case reaches the opener's patience, the wait runs on a
// clock the test moves once the stand-in (or the desktop's opener holding the target) has
// started; elsewhere xdg-open's own end answers.
TEST(RealXdgOpen, SaysAProgramTookTheTargetOnlyWhereOneIsRunningForIt) {
  if (!testing::XdgDesktop::realOpener()) GTEST_SKIP() << "xdg-open is not installed (xdg-utils)";
  struct Case {
    const char* desktop;
    // Its name, as the session sets it: xdg-open names none of i3, sway or Openbox.
    const char* name;
    const char* target;
    // A stand-in for the desktop's own opener that holds the target; none: the machine's own.
    const char* holdingOpener;
    bool atPatience;
    Kind kind;
  };
  const std::vector<Case> cases{
      {"i3, a mail address", "i3", mail, nullptr, true, Kind::handlerRunning},
      {"sway, a web address", "sway", page, nullptr, true, Kind::handlerRunning},
      {"Openbox, a folder", "Openbox", nullptr, nullptr, true, Kind::handlerRunning},
      {"GNOME: gio starts the program and ends", "GNOME", mail, nullptr, false, Kind::opened},
      {"Xfce: exo-open still answering", "XFCE", mail, "exo-open", true, Kind::stillRunning},
      {"GNOME: gio still answering", "GNOME", nullptr, "gio", true, Kind::stillRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    testing::XdgDesktop desktop(c.name);
    if (c.holdingOpener) desktop.holdingOpener(c.holdingOpener);
    const std::string target = c.target ? std::string(c.target) : desktop.folder().string();
    DesktopOpener::Answer answer;
    if (c.atPatience) {
      FakeClock clock;
      desktop.patienceOnceStarted(clock);
      answer = DesktopOpener::open(target, DesktopOpener::patience, {}, &clock);
      EXPECT_EQ(desktop.started(), c.holdingOpener ? std::string(c.holdingOpener) : "handler");
    } else {
      // xdg-open ends as soon as the desktop's opener has started the program: a cap only.
      answer = DesktopOpener::open(target, 120s);
      EXPECT_EQ(desktop.waitForStart(60s), "handler");
    }
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.took(), c.kind != Kind::stillRunning);
    if (!c.holdingOpener) {
      EXPECT_EQ(desktop.handlerArguments(), std::vector<std::string>{target});
    }
  }
}

}  // namespace
}  // namespace ombrel
