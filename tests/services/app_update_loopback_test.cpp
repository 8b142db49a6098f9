// The app's own update end to end over a feed host on the loopback address: a signed index
// names a newer app, whose archive the updater downloads over HTTPS, checks against the item
// and stages beside a scratch install prefix. The bell lights and the sheet shows the notes;
// Install while a game plays waits for play to end; a tampered archive is refused with a
// sentence and the running copy is left as it was.
#include <gtest/gtest.h>

#include "support/app_update_feed.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

class AppUpdateLoopback : public ::testing::Test {
 protected:
  AppUpdateLoopback() { testing::writeRunningCopy(prefix); }
  ~AppUpdateLoopback() override { main->drain(); }

  std::string running() const { return testing::fileText(prefix / "bin" / "ombrel"); }

  testing::TempDataRoot data;
  testing::TempDir scratch;
  fs::path prefix = scratch / "apps" / "ombrel";
  testing::AppUpdateFeed feed{scratch.path()};
  bool playing = false;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  // The app item of the signed index, as of the one the feed scheduler stores.
  testing::PairedUpdater paired{{
      .main = main,
      .prefix = prefix,
      .scratch = scratch.path(),
      .latest = [this] { return AppFeedItem::read(feed.index(), feed.ring()); },
      .download =
          [this](const FeedItem& item, std::stop_token stop) {
            return feed.downloader(scratch / "downloads").download(item, {}, std::move(stop)).file;
          },
      .playing = [this] { return playing; },
  }};
  std::shared_ptr<FeedUpdateFramework> updater = paired.updater;
  std::shared_ptr<Updates> updates = paired.updates;
};

TEST_F(AppUpdateLoopback, ANewerSignedAppIsOfferedWithItsNotesAndInstallWaitsForPlayToEnd) {
  updates->checkForUpdates();
  main->drain();
  ASSERT_EQ(updates->badge().kind, UpdateBadge::Kind::ready);
  EXPECT_EQ(feed.downloads(), 1);
  EXPECT_TRUE(updates->isDownloaded());
  EXPECT_EQ(running(), "running copy") << "nothing of it runs before the install";

  // The offer the bell lights for and the sheet shows, with the item's notes.
  const std::optional<UpdateOffer> offer = updates->badge().offer();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "2.1");
  EXPECT_TRUE(offer->downloaded);
  ASSERT_EQ(offer->notes.sections.size(), 2u);
  EXPECT_EQ(offer->notes.sections[0].items,
            (std::vector<std::string>{"Faster starts. Saves sync too."}));
  EXPECT_EQ(offer->notes.sections[1].items, (std::vector<std::string>{"A hang"}));

  // A game starts: the offer hides, and Install waits for the game to close.
  playing = true;
  updates->playChanged();
  EXPECT_EQ(updates->badge().kind, UpdateBadge::Kind::none);
  updates->installUpdate();
  main->drain();
  EXPECT_EQ(running(), "running copy");
  playing = false;
  updates->playChanged();
  main->drain();
  EXPECT_EQ(running(), "new copy") << "installed once play ended";
  EXPECT_EQ(testing::fileText(prefix.parent_path() / ".ombrel.previous" / "bin" / "ombrel"),
            "running copy");
}

TEST_F(AppUpdateLoopback, ATamperedArchiveIsRefusedWithASentenceAndTheRunningCopyStays) {
  feed.tamper();
  updates->checkForUpdates();
  main->drain();
  EXPECT_EQ(feed.downloads(), 1);
  EXPECT_EQ(updates->problem(), FeedUpdateFramework::refusedSentence);
  EXPECT_FALSE(updates->isDownloaded());
  EXPECT_FALSE(fs::exists(FeedUpdateFramework::stagingFolder(prefix, "2.1")));
  updates->installUpdate();
  updater->installAtQuit();
  main->drain();
  EXPECT_EQ(running(), "running copy");
}

}  // namespace
}  // namespace ombrel
