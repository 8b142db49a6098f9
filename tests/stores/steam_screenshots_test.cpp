/*
 * Checks how Steam screenshots are found below a userdata folder, which games have such a source,
 * and what the installed lister gives for it. The fixture writes pictures with chosen modification
 * times into user folders of a temporary directory; a scan then yields the newest shots up to a
 * limit, the total found and the thumbnails. The other tests cover the choice of the app id and
 * the two path checks that tell a plain file from a link and a path inside a folder from one
 * outside.
 */
#include "stores/steam_screenshots.h"

#include <gtest/gtest.h>

#include "compat/game_page_sources.h"
#include "core/game.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The fields build on one another in declaration order: dir_ holds bottle_, which gives userdata_,
// which goes into source_. Reordering them would use a path before it is constructed.
class SteamScreenshotsScan : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  fs::path bottle_ = dir_ / "bottle";
  fs::path userdata_ = SteamScreenshots::userdata(bottle_);
  SteamScreenshots::Source source_{userdata_, 620};

  // The 620 in this path has to match the app id in source_, or a scan finds none of the pictures.
  fs::path folder(const std::string& user) {
    return userdata_ / user / "760/remote/620/screenshots";
  }
  // Empty bytes give an empty file, which a scan does not count. A larger minute makes a newer
  // picture.
  fs::path shot(const std::string& user, const std::string& name, int minute,
                std::string bytes = "picture") {
    const fs::path file = folder(user) / name;
    testing::writeFile(file, bytes);
    // The time is set by hand because files written in quick succession could carry equal times,
    // and the order would then not depend on the minute.
    fs::last_write_time(
        file, fs::file_time_type(std::chrono::hours(500000) + std::chrono::minutes(minute)));
    return file;
  }
  // Keeps the scan's order, so that a comparison also checks the sorting.
  std::vector<fs::path> urls(const SteamScreenshots::Scan& scan) {
    std::vector<fs::path> out;
    for (const auto& s : scan.shots) out.push_back(s.url);
    return out;
  }
};

// Minutes 3, 2 and 1 belong to b, c and a, so user 22's picture comes ahead of both of user 1's.
// The endings .PNG and .JPEG count whatever their case.
TEST_F(SteamScreenshotsScan, NewestFirstAcrossUsersWithThumbnails) {
  const fs::path a = shot("1", "a.jpg", 1);
  const fs::path b = shot("22", "b.PNG", 3);
  const fs::path c = shot("1", "c.JPEG", 2);
  testing::writeFile(folder("1") / "thumbnails/a.jpg", "thumb");
  // An empty thumbnail file counts as none, so c, at index 1, is expected without one.
  testing::writeFile(folder("1") / "thumbnails/c.JPEG", "");
  auto scan = SteamScreenshots::scan(source_, 60);
  EXPECT_EQ(urls(scan), (std::vector<fs::path>{b, c, a}));
  EXPECT_EQ(scan.total, 3);
  EXPECT_EQ(scan.shots[2].thumbnail, folder("1") / "thumbnails/a.jpg");
  EXPECT_EQ(scan.shots[1].thumbnail, std::nullopt);
  EXPECT_EQ(scan.shots[0].thumbnail, std::nullopt);
}

TEST_F(SteamScreenshotsScan, WhatIsNoScreenshot) {
  shot("1", "kept.png", 1);
  shot("1", "anim.gif", 1);
  shot("1", "notes.txt", 1);
  shot("1", ".hidden.png", 1);
  shot("1", "empty.png", 1, "");
  // The link leads to a picture that counts itself, so only its being a link keeps it out.
  fs::create_symlink(folder("1") / "kept.png", folder("1") / "linked.png");
  shot("0", "zero.png", 1);
  shot("1a", "letter.png", 1);
  shot(".9", "hidden.png", 1);
  // The user folder "0" is left out by its exact name and not by its numeric value: "00" is kept.
  shot("00", "double.png", 1);
  auto scan = SteamScreenshots::scan(source_, 60);
  std::vector<fs::path> found = urls(scan);
  // The kept pictures share one minute, so their order is not checked here.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{folder("00") / "double.png", folder("1") / "kept.png"}));
  EXPECT_EQ(scan.total, 2);
}

// User 2 is a link itself, user 3 has a link as the last folder, and user 4 has a file where a
// folder belongs. None of them stops the scan from counting user 1's picture.
TEST_F(SteamScreenshotsScan, ALinkedFolderOnTheWayDropsTheUser) {
  shot("1", "a.png", 1);
  testing::writeFile(dir_ / "outside/760/remote/620/screenshots/x.png", "picture");
  fs::create_directory_symlink(dir_ / "outside", userdata_ / "2");
  testing::writeFile(dir_ / "shots/y.png", "picture");
  fs::create_directories(userdata_ / "3/760/remote/620");
  fs::create_directory_symlink(dir_ / "shots", userdata_ / "3/760/remote/620/screenshots");
  fs::create_directories(userdata_ / "4/760/remote");
  testing::writeFile(userdata_ / "4/760/remote/620", "a file");
  auto scan = SteamScreenshots::scan(source_, 60);
  EXPECT_EQ(scan.total, 1);
}

// The pictures can still be reached through the link after the rename, so the empty result comes
// from the link itself. A missing folder gives the same empty scan and no error.
TEST_F(SteamScreenshotsScan, ALinkedUserdataFolderGivesNothing) {
  shot("1", "a.png", 1);
  fs::rename(userdata_, dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", userdata_);
  EXPECT_EQ(SteamScreenshots::scan(source_, 60), SteamScreenshots::Scan{});
  EXPECT_EQ(SteamScreenshots::scan({dir_ / "missing", 620}, 60), SteamScreenshots::Scan{});
}

TEST_F(SteamScreenshotsScan, LimitAndEqualTimes) {
  // Names s100 to s174 get minutes 0 to 74, so s174.jpg is the newest. The total stays 75 whether
  // the limit is 60 or 0.
  for (int i = 0; i < 75; ++i) shot("1", "s" + std::to_string(100 + i) + ".jpg", i);
  auto scan = SteamScreenshots::scan(source_, 60);
  ASSERT_EQ(scan.shots.size(), 60u);
  EXPECT_EQ(scan.total, 75);
  EXPECT_EQ(scan.shots.front().url.filename(), "s174.jpg");
  auto none = SteamScreenshots::scan(source_, 0);
  EXPECT_TRUE(none.shots.empty());
  EXPECT_EQ(none.total, 75);
  // Both are newer than minute 74 and share one time; the tie is expected to put b.jpg ahead of
  // a.jpg.
  shot("2", "b.jpg", 200);
  shot("2", "a.jpg", 200);
  auto tied = SteamScreenshots::scan(source_, 2);
  EXPECT_EQ(urls(tied), (std::vector<fs::path>{folder("2") / "b.jpg", folder("2") / "a.jpg"}));
}

Game steamGame(std::optional<LaunchMethod> launch, std::optional<std::int64_t> ownID,
               Store store = Store::steam) {
  return testing::gameWith({.id = GameID::steam(1),
                            .title = "Game",
                            .bottle = BottleID::steam(),
                            .launch = std::move(launch),
                            .store = store,
                            .steamAppID = ownID,
                            .origin = Origin::steam});
}

// The launch's 620 wins over the game's own 5, and the own id 70 serves only without a launch. A
// GOG game gets no source even with a Steam launch and a valid id.
TEST(SteamScreenshotsSource, SteamGamesWithAnAppIDAboveZero) {
  testing::TempDataRoot root;
  auto source = SteamScreenshots::source(steamGame(LaunchMethod::steam(620), 5));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->appID, 620);
  EXPECT_EQ(source->userdata, SteamScreenshots::userdata(Paths::bottle(BottleID::steam())));
  EXPECT_EQ(SteamScreenshots::source(steamGame(std::nullopt, 70))->appID, 70);
  // The launch's id decides even when it is 0; the game's own id is not asked then.
  EXPECT_FALSE(SteamScreenshots::source(steamGame(LaunchMethod::steam(0), 70)));
  EXPECT_FALSE(SteamScreenshots::source(steamGame(std::nullopt, std::nullopt)));
  EXPECT_FALSE(SteamScreenshots::source(steamGame(LaunchMethod::steam(620), 620, Store::gog)));
}

// The two checks treat links differently: isRegularFile refuses a link even to a regular file,
// while isInside goes by where the link leads. So link.png is inside root and out.png is not.
TEST(SteamScreenshotsFiles, RegularAndInside) {
  testing::TempDir dir;
  testing::writeFile(dir / "root/a.png", "x");
  testing::writeFile(dir / "other/b.png", "x");
  fs::create_symlink(dir / "root/a.png", dir / "root/link.png");
  fs::create_symlink(dir / "other/b.png", dir / "root/out.png");
  EXPECT_TRUE(SteamScreenshots::isRegularFile(dir / "root/a.png"));
  EXPECT_FALSE(SteamScreenshots::isRegularFile(dir / "root/link.png"));
  EXPECT_FALSE(SteamScreenshots::isRegularFile(dir / "root"));
  EXPECT_TRUE(SteamScreenshots::isInside(dir / "root/link.png", dir / "root"));
  // A trailing slash on the folder must not change the answer.
  EXPECT_TRUE(SteamScreenshots::isInside(dir / "root/a.png", (dir / "root").string() + "/"));
  EXPECT_FALSE(SteamScreenshots::isInside(dir / "root/out.png", dir / "root"));
  EXPECT_FALSE(SteamScreenshots::isInside(dir / "root", dir / "root"));
  EXPECT_FALSE(SteamScreenshots::isInside(dir / "root/missing.png", dir / "root"));
}

TEST_F(SteamScreenshotsScan, TheGamePageListsThemOnceInstalled) {
  shot("1", "a.jpg", 1);
  const fs::path newer = shot("1", "b.jpg", 2);
  testing::writeFile(folder("1") / "thumbnails/b.jpg", "thumb");
  // The holder is emptied before install() runs, so the listing below can only come from the
  // lister that install() puts in.
  auto scope = SteamScreenshotLister::sharedHolder().override(nullptr);
  SteamScreenshots::install();
  const SteamScreenshotLister::Listing listing =
      SteamScreenshotLister::shared()->list({userdata_, 620}, 1);
  EXPECT_EQ(listing.total, 2);
  ASSERT_EQ(listing.shots.size(), 1u);
  EXPECT_EQ(listing.shots[0].url, newer);
  EXPECT_EQ(listing.shots[0].thumbnail, folder("1") / "thumbnails/b.jpg");
}

}  // namespace
}  // namespace ombrel
