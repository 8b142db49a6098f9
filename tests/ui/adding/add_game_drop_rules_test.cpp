/*
 * Checks how a dragged path is judged and how the hover shown for it changes during a drag. The
 * judging uses entries in a temporary folder. The drag state gets a hand-driven main queue, so its
 * timed clearing happens only when a test advances the clock and then drains the queue.
 */
#include "ui/adding/add_game_drop_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Hover = AddGameDropHover;

TEST(AddGameDropClassify, TheNameComesFirstThenWhetherItIsAFolder) {
  testing::TempDir dir;
  fs::create_directories(dir / "Knights");
  // This is a folder, yet it must count as an installer, so the extension is judged before the
  // folder check.
  fs::create_directories(dir / "Named like.exe");
  fs::create_directories(dir / "Player.app");
  std::ofstream(dir / "game.zip") << "zip";
  struct Case {
    fs::path url;
    Hover hover;
  };
  const Case cases[] = {
      {dir / "SETUP.EXE", Hover::installer},      {dir / "setup.msi", Hover::installer},
      {dir / "Named like.exe", Hover::installer}, {dir / "Player.app", Hover::unsupported},
      {dir / "game.zip", Hover::unsupported},     {dir / "missing", Hover::unsupported},
      {dir / "Knights", Hover::folder},
  };
  for (const Case& c : cases) EXPECT_EQ(AddGameDrop::classify(c.url), c.hover) << c.url;
}

TEST(AddGameDragState, AnUnusableDropExplainsForThreeSecondsAndANewDragStartsOver) {
  testing::TempDir dir;
  ManualMainQueue main;
  AddGameDragState drag(main);
  int changes = 0;
  drag.changed = [&] { ++changes; };
  drag.entered(dir / "setup.exe");
  EXPECT_EQ(drag.hover(), Hover::installer);
  drag.exited();
  EXPECT_EQ(drag.hover(), std::nullopt);
  drag.entered(std::nullopt);
  EXPECT_EQ(drag.hover(), Hover::unknown);
  // Entering, leaving and entering again report one change each.
  EXPECT_EQ(changes, 3);

  drag.flashUnsupported();
  main.advance(std::chrono::seconds(2));
  main.drain();
  EXPECT_EQ(drag.hover(), Hover::unsupported);
  // A second unusable drop restarts the wait.
  drag.flashUnsupported();
  // The first wait would have ended at 3 seconds and this is second 4, but the restarted wait is
  // only 2 seconds old.
  main.advance(std::chrono::seconds(2));
  main.drain();
  EXPECT_EQ(drag.hover(), Hover::unsupported);
  main.advance(std::chrono::seconds(1));
  main.drain();
  EXPECT_EQ(drag.hover(), std::nullopt);

  // A drag that comes in cancels the clearing.
  drag.flashUnsupported();
  drag.entered(dir / "setup.exe");
  main.advance(std::chrono::seconds(5));
  main.drain();
  EXPECT_EQ(drag.hover(), Hover::installer);
}

TEST(AddGameDragState, AClearingDueAfterTheStateWentDoesNothing) {
  ManualMainQueue main;
  {
    AddGameDragState drag(main);
    // The clearing stays queued in a queue that outlives the state, so it must not touch the state
    // when it falls due.
    drag.flashUnsupported();
  }
  main.advance(std::chrono::seconds(5));
  main.drain();
}

}  // namespace
}  // namespace ombrel
