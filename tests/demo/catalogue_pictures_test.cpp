// Every scene of the catalogue drawn in one process, as the app draws it once its motion has
// come to rest: a scene whose picture is another scene's shows nothing of its own subject, and
// no scene leaves anything behind for the scenes shown after it.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "demo/demo_scenes.h"
#include "library/library_collections.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_clock.h"
#include "ui/settings/connections_sheet.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The motion clock for the life of a test, so that every picture is taken at the same moment
// of its animations whatever the machine's speed.
struct HeldMotion {
  HeldMotion() {
    testing::qtApp();
    MotionClock::installed();
  }
  ~HeldMotion() { MotionClock::takeOut(); }
  HeldMotion(const HeldMotion&) = delete;
  HeldMotion& operator=(const HeldMotion&) = delete;
};

// A scene shown as the app shows it: its play watch follows the scene's state, as the app's
// follows its view store, and its motion has run for as long as the harness waits.
class RestingScene {
 public:
  explicit RestingScene(const DemoScene& scene)
      : views_(std::make_unique<ViewStore>(std::make_shared<const ViewState>(scene.state))),
        watch_(GamePlayWatch::shared().override(std::make_shared<GamePlayWatch>(views_.get()))),
        shown_(std::make_unique<testing::ModelScene>(scene.id)) {
    MotionClock::installed().advance(std::chrono::seconds(1));
  }
  ~RestingScene() { shown_.reset(); }
  testing::ModelScene& shown() { return *shown_; }

 private:
  std::unique_ptr<ViewStore> views_;
  Shared<GamePlayWatch>::Override watch_;
  std::unique_ptr<testing::ModelScene> shown_;
};

// The servers' list fits its sheet when the build knows few servers: then its end is its top.
bool connectionsFitTheirSheet() {
  ConnectionsSheet sheet(true);
  sheet.resize(sheet.sizeHint());
  sheet.show();
  QApplication::processEvents();
  return sheet.scroll()->verticalScrollBar()->maximum() == 0;
}

TEST(CataloguePictures, NoTwoScenesDrawTheSamePicture) {
  const testing::TempDataRoot data;
  const HeldMotion motion;
  const bool connectionsFit = connectionsFitTheirSheet();
  std::map<std::string, std::string> firstWithPicture;
  for (const DemoScene& scene : DemoScenes::all()) {
    SCOPED_TRACE(scene.id);
    RestingScene(scene).shown().picture();
    const std::string picture = contents(testing::scenePicturePath(scene.id));
    ASSERT_FALSE(picture.empty());
    const auto [first, added] = firstWithPicture.emplace(picture, scene.id);
    if (connectionsFit && scene.id == "settings-connections-end" &&
        first->second == "settings-connections")
      continue;
    EXPECT_TRUE(added) << scene.id << " draws the same picture as " << first->second;
  }
}

// The scenes that hand the app's shared services their own fixtures: once a scene is gone the
// services are as they were, and nothing of its favourites reached the player's collections.
TEST(CataloguePictures, AShownSceneLeavesTheSharedServicesAsItFoundThem) {
  const testing::TempDataRoot data;
  for (const char* id : {"redesign-c-page", "redesign-c-players-few", "redesign-home-bright",
                         "motion2-shelf", "motion2-couch-favorites", "collections-home"}) {
    SCOPED_TRACE(id);
    const std::shared_ptr<const PlayerReportBoard> board = PlayerReportBoard::shared();
    const std::shared_ptr<LibraryCollections> collections = LibraryCollections::shared();
    const std::vector<std::string> favourites = collections->favorites();
    { testing::ModelScene shown(id); }
    EXPECT_EQ(PlayerReportBoard::shared(), board);
    EXPECT_EQ(LibraryCollections::shared(), collections);
    EXPECT_EQ(LibraryCollections::shared()->favorites(), favourites);
  }
}

}  // namespace
}  // namespace ombrel
