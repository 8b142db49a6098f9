// The app's own update end to end over a feed host on the loopback address: a signed index
// names a newer app, whose archive the updater downloads over HTTPS, checks against the item
// and stages beside a scratch install prefix. The bell lights and the sheet shows the notes;
// Install while a game plays waits for play to end; a tampered archive is refused with a
// sentence and the running copy is left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/engine_unpack.h"
#include "feed/feed_downloader.h"
#include "feed/feed_signer.h"
#include "core/preference_store.h"
#include "feed/sha256.h"
#include "services/update_choices.h"
#include "services/update_controller.h"
#include "services/update_feed_framework.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/test_archive.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

using nlohmann::json;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AppUpdateLoopback : public ::testing::Test {
 protected:
  AppUpdateLoopback() {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "ombrel");
    std::ofstream(prefix / "bin" / "ombrel") << "running copy";
    const fs::path made = scratch / "made.tar.gz";
    testing::writeTarGz(made, {{"bin", testing::TarMember::Kind::directory, "", 0755},
                               {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755},
                               {"share", testing::TarMember::Kind::directory, "", 0755},
                               {"share/ombrel", testing::TarMember::Kind::directory, "", 0755}});
    archive = read(made);
    served = archive;
    server.server().Get("/app/ombrel-2.1.tar.gz",
                        [this](const httplib::Request&, httplib::Response& response) {
                          ++downloads;
                          response.set_content(served, "application/gzip");
                        });
    // The index the feed scheduler stored: signed, with the app item naming the archive.
    json payload = testing::indexPayload(1, 1'770'000'000);
    payload["app"] = {{"version", "2.1"},
                      {"path", "app/ombrel-2.1.tar.gz"},
                      {"sha256", sha256Hex(archive)},
                      {"size", static_cast<std::int64_t>(archive.size())},
                      {"releasedAt", 1'770'000'000},
                      {"notes", "## New\n- Faster starts. Saves sync too.\n## Fixed\n- A hang"},
                      {"notesFormat", "markdown"}};
    index = signer.sign(payload);

    FeedUpdateFramework::Inputs in;
    in.main = main;
    in.latest = [this] { return AppFeedItem::read(index, testing::ringOf({&signer})); };
    in.download = [this](const FeedItem& item, std::stop_token stop) {
      FeedDownloader downloader;
      downloader.session = server.client({"127.0.0.1"});
      downloader.baseURL = server.url("");
      downloader.directory = scratch / "downloads";
      return downloader.download(item, {}, std::move(stop)).file;
    };
    in.unpack = [this](const fs::path& from, const fs::path& into, std::stop_token stop) {
      return EngineUnpack::unpack({from, into, scratch.path(), "updates", std::chrono::minutes(1),
                                   "Unpacking the update"},
                                  std::move(stop)) == EngineUnpack::Outcome::unpacked;
    };
    in.spawn = [](std::function<void(std::stop_token)> work) { work({}); };
    in.prefix = prefix;
    in.runningVersion = "2.0";
    updater = std::make_shared<FeedUpdateFramework>(std::move(in));
    Updates::Inputs controls;
    controls.main = main;
    controls.choices = std::make_shared<UpdateChoices>(std::make_shared<MemoryPreferenceStore>());
    controls.framework = updater;
    controls.runningVersion = "2.0";
    updates = std::make_shared<Updates>(std::move(controls));
    updates->start([this] { return playing; });
  }
  ~AppUpdateLoopback() override { main->drain(); }

  std::string running() const { return read(prefix / "bin" / "ombrel"); }

  testing::TempDataRoot data;
  testing::TempDir scratch;
  fs::path prefix = scratch / "apps" / "ombrel";
  testing::LoopbackHttpsServer server;
  testing::IndexSigner signer{1};
  std::string archive, served, index;
  int downloads = 0;
  bool playing = false;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<FeedUpdateFramework> updater;
  std::shared_ptr<Updates> updates;
};

TEST_F(AppUpdateLoopback, ANewerSignedAppIsOfferedWithItsNotesAndInstallWaitsForPlayToEnd) {
  updates->checkForUpdates();
  main->drain();
  ASSERT_EQ(updates->badge().kind, UpdateBadge::Kind::ready);
  EXPECT_EQ(downloads, 1);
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
  EXPECT_EQ(read(prefix.parent_path() / ".ombrel.previous" / "bin" / "ombrel"), "running copy");
}

TEST_F(AppUpdateLoopback, ATamperedArchiveIsRefusedWithASentenceAndTheRunningCopyStays) {
  served[served.size() / 2] ^= 0x20;
  updates->checkForUpdates();
  main->drain();
  EXPECT_EQ(downloads, 1);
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
