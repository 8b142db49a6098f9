// Clips in the whole app on an X server, with Debian's Wine as its engine: with clips on, the
// painter program is played from the grid, the clips controller records it, the Save Clip
// shortcut pressed with xdotool on the root window writes a clip into the clips folder and
// shows its toast, and clips switched off let the shortcut go. Skipped without Xvfb, xdotool
// or Debian's Wine.
#include <X11/keysym.h>

#include "app/clips_wiring.h"
#include "app/road/app_road_fixture.h"
#include "platform/global_hotkey.h"
#include "services/preference_file.h"
#include "ui/clips/clip_toast_view.h"

namespace ombrel {
namespace {

using road::AppRoadWineTest;
using road::addedID;
namespace fs = std::filesystem;

std::vector<fs::path> clipsIn(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".mp4" && it->path().filename().string().front() != '.') {
      found.push_back(it->path());
    }
  }
  return found;
}

TEST_F(AppRoadWineTest, TheShortcutSavesAClipOfThePlayedGameAndShowsItsToast) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path clipsFolder = root / "Clips";
  {
    PreferenceFile preferences(PreferenceFile::standardFile());
    preferences.set(true, "clips.enabled");
    preferences.set(15, "clips.length");
    preferences.set("light", "clips.quality");
    preferences.set(clipsFolder.string(), "clips.folder");
  }
  ASSERT_NO_FATAL_FAILURE(startApp(road::AddedProgram{"painter.exe", {"60"}}));
  if (IsSkipped()) return;
  const std::shared_ptr<Clips> clips = ClipsWiring::running();
  ASSERT_NE(clips, nullptr) << "the live app has no clips controller";
  EXPECT_EQ(clips->status(), ClipsStatus::ready());

  QWidget* window = libraryWindow();
  QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] { return tile(addedID) != nullptr; }));
  // The covers at rest, once the page's reveal has run.
  within(std::chrono::seconds(3), [&] { return !grid()->intro() && !grid()->reveal(addedID); });
  GamesGrid* shown = grid();
  shown->scrollToGame(addedID);
  const std::optional<QRectF> cover = shown->tileRect(addedID);
  ASSERT_TRUE(cover);
  QTest::mouseMove(shown->viewport(), cover->center().toPoint());
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return shown->showsPlay(addedID); }));
  QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->playRect(addedID)->center().toPoint());

  ASSERT_TRUE(within(std::chrono::minutes(2),
                     [&] { return clips->status().kind == ClipsStatus::Kind::recording; }))
      << "clips never recorded the game; status " << static_cast<int>(clips->status().kind)
      << ": " << clips->status().text().value_or("");
  EXPECT_EQ(clips->target()->gameID, addedID);
  // Some seconds of play to keep.
  within(std::chrono::seconds(4), [] { return false; });

  auto press = Process::start({.executable = "/usr/bin/xdotool", .arguments = {"key", "ctrl+alt+s"}});
  EXPECT_EQ(press.wait().number, 0);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return !clipsIn(clipsFolder).empty(); }))
      << "no clip appeared in " << clipsFolder;
  const std::vector<fs::path> saved = clipsIn(clipsFolder);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].parent_path().filename(), "Window Probe");
  // The file is in place before the save's outcome reaches the main thread.
  EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return clips->lastSaved() == saved[0]; }))
      << "the saved clip never reached the controller";
  ClipToastWindow* toast = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<ClipToastWindow*>(top)) toast = found;
  }
  ASSERT_NE(toast, nullptr);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return toast->isVisible(); }));
  ASSERT_NE(toast->card(), nullptr);
  EXPECT_EQ(toast->card()->look().title, "Clip saved");
  EXPECT_TRUE(testing::savePicture(*toast, "clips-toast-saved-in-app"));

  // Clips off: nothing records and the combination is free for other programs.
  clips->setEnabled(false);
  EXPECT_EQ(clips->status(), ClipsStatus::off());
  X11GlobalHotkey other;
  EXPECT_TRUE(other.grab({XK_s, true, true, false, false}, [] {}))
      << "clips off still holds the shortcut";
}

}  // namespace
}  // namespace ombrel
