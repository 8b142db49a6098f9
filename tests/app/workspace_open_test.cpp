// Opening an address through the desktop's xdg-open and waiting for its answer. Many desktops
// have no program for mail addresses; xdg-open then fails, and the caller must hear so rather
// than take a started opener for an opened mail.
#include "app/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/data_root.h"
#include "support/held_opener.h"
#include "support/test_support.h"
#include "support/xdg_desktop.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* mail = "mailto:support@example.com?subject=Help";

// PATH holding only the folder, for the scope's life.
class PathOf {
 public:
  explicit PathOf(const fs::path& folder) {
    const char* path = std::getenv("PATH");
    before_ = path ? path : "";
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~PathOf() { ::setenv("PATH", before_.c_str(), 1); }
  PathOf(const PathOf&) = delete;
  PathOf& operator=(const PathOf&) = delete;

 private:
  std::string before_;
};

// A stand-in xdg-open in `folder` that notes the address it was given beside itself.
void writeOpener(const fs::path& folder, const std::string& then) {
  testing::writeFile(folder / "xdg-open",
                     "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/asked\"\n" + then + "\n");
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
}

TEST(WorkspaceOpenAndWait, TellsWhetherTheDesktopsOpenerTookTheAddress) {
  struct Case {
    const char* desktop;
    // What the stand-in does after noting the address; none: no xdg-open at all.
    std::optional<std::string> then;
    bool opened;
  };
  for (const Case& c : {
           Case{"a mail program takes mailto", "exit 0", true},
           Case{"no program for mailto", "exit 4", false},
           Case{"xdg-open misses a tool it needs", "exit 3", false},
           Case{"xdg-open killed", "kill -9 $$", false},
           Case{"no xdg-open on the system", std::nullopt, false},
       }) {
    SCOPED_TRACE(c.desktop);
    const testing::TempDataRoot root;
    testing::TempDir folder;
    if (c.then) writeOpener(folder.path(), *c.then);
    const PathOf path(folder.path());
    EXPECT_EQ(Workspace::openURLAndWait(mail, 30s), c.opened);
    if (c.then) {
      EXPECT_EQ(testing::readFile(folder.path() / "asked"), mail);
    }
  }
}

// An opener still running at its patience may be running the mail program in the foreground,
// or still looking for one (GNOME's opener took minutes and opened nothing): nothing is known
// to have opened, so the caller shows its card and notes no report as mailed. It is left
// running.
TEST(WorkspaceOpenAndWait, AnOpenerStillRunningAtItsPatienceOpenedNothing) {
  const testing::TempDataRoot root;
  testing::TempDir folder;
  const fs::path fifo = folder.path() / "go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  writeOpener(folder.path(), "read line < \"${0%/*}/go\"");
  const PathOf path(folder.path());
  EXPECT_FALSE(Workspace::openURLAndWait(mail, 200ms));
  // The stand-in is still there to be let go.
  std::ofstream(fifo) << "go\n";
  EXPECT_EQ(testing::readFile(folder.path() / "asked"), mail);
}

// A desktop may take seconds to look its programs up before it finds none for mailto: the
// app's opener waits for that answer, and an opener that fails late is heard as failed, not
// taken for a mail program that opened (which would show no card and note a run report as
// mailed). The wait runs on a clock the test moves, and the stand-in fails when the test lets
// it, once most of a slow desktop's look-up has gone by.
TEST(WorkspaceOpenAndWait, AnOpenerThatFailsLateIsStillHeardAsFailed) {
  const testing::TempDataRoot root;
  testing::HeldOpener opener(4);
  FakeClock clock;
  int looks = 0;
  clock.onSleep = [&](Clock::Duration) {
    ++looks;
    // Eight seconds of looking up, the opener still running at the next look.
    if (looks == 1) clock.advance(std::chrono::seconds(8));
    if (looks == 2) opener.release();
  };
  EXPECT_FALSE(Workspace::desktopOpener(&clock)(mail));
  EXPECT_GE(looks, 2);
  EXPECT_EQ(opener.asked(), mail);
}

// On a desktop xdg-open doesn't name (i3 here) it runs the mail app itself and stays running
// while its window is open: a mail app running at the opener's patience opened, so no card
// says otherwise and a run report is noted as mailed.
TEST(WorkspaceOpenAndWait, AMailAppXdgOpenRunsItselfOpened) {
  if (!testing::XdgDesktop::realOpener()) GTEST_SKIP() << "xdg-open is not installed (xdg-utils)";
  const testing::TempDataRoot root;
  testing::XdgDesktop desktop("i3");
  FakeClock clock;
  desktop.patienceOnceStarted(clock);
  EXPECT_TRUE(Workspace::desktopOpener(&clock)(mail));
  EXPECT_EQ(desktop.started(), "handler");
  EXPECT_EQ(desktop.handlerArguments(), std::vector<std::string>{mail});
}

TEST(WorkspaceOpenAndWait, OnlyHttpsAndMailAddressesReachTheOpener) {
  const testing::TempDataRoot root;
  testing::TempDir folder;
  writeOpener(folder.path(), "exit 0");
  const PathOf path(folder.path());
  for (const char* refused : {"file:///etc/passwd", "http://example.com/", "javascript:x", ""}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(Workspace::openURLAndWait(refused, 30s));
  }
  EXPECT_FALSE(fs::exists(folder.path() / "asked"));
}

}  // namespace
}  // namespace ombrel
