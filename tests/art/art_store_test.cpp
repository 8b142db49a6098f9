/*
 * Checks how ArtStore answers picture, icon and ambience requests, and how SteamArt walks its
 * addresses and reads HTTP answers. StoreRig gives the store worker threads but keeps the main
 * queue, the clock and the download in the test's hands, so a load that needs a worker ends when
 * the test drains the queue. The rig's counters then show how far a request had to go for its
 * answer. The SteamArt tests need no store: FakeServer scripts an outcome for each address, and a
 * loopback HTTPS server supplies real status codes.
 */
#include "art/art_store.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>

#include "art/art_pictures.h"
#include "art/steam_art.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/library/cover_tile.h"

namespace ombrel {
namespace {

using Bytes = ArtStore::Bytes;

// Encodes a one-colour picture through an in-memory buffer, so the store has a real JPEG to
// decode. JPEG holds no alpha channel, which is why the image is plain RGB32.
Bytes jpeg(int width, int height, QColor colour = QColor(200, 80, 40)) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  return {bytes.begin(), bytes.end()};
}

// Makes the parent folders first: std::ofstream creates a missing file but not a missing folder,
// and it would fail silently in a fresh data root.
void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A store over a manual main queue, a download that counts and answers as told, and a clock
// that moves only when the test moves it.
struct StoreRig {
  // Member order matters here. Members are destroyed in reverse, so the store goes first, while
  // the queue, counters, lock and answer that its callbacks reach through `this` still exist, and
  // the data root goes last.
  testing::TempDataRoot root;
  ManualMainQueue main;
  Date now = Date::fromUnixSeconds(1'800'000'000);
  // Atomic because the download callback counts on worker threads while the test reads the number
  // on its own.
  std::atomic<int> downloads{0};
  std::atomic<int> leftAsks{0};
  std::mutex lock;
  // What the next download returns; nullopt stands for a download that brought nothing. Guarded by
  // `lock`, since the test swaps it while workers may read it.
  std::optional<Bytes> answer;
  // Empty in all tests but the offline one, so elsewhere the store finds no picture left by
  // Steam's client.
  std::optional<ArtStore::LeftFile> left;
  std::unique_ptr<ArtStore> store;

  explicit StoreRig(bool offline = false) {
    ArtStore::Inputs inputs;
    inputs.main = &main;
    inputs.workers = std::make_shared<ArtWorkers>(2);
    // Ignores the kind and the app id: one answer serves all addresses, and the count alone tells
    // how many downloads ran.
    inputs.download = [this](ArtKind, std::int64_t, std::stop_token) -> std::optional<Bytes> {
      ++downloads;
      std::scoped_lock guard(lock);
      return answer;
    };
    inputs.leftByStore = [this](std::int64_t, ArtKind) {
      ++leftAsks;
      return left;
    };
    inputs.offline = offline;
    // Reads the member at each call, so assigning `rig.now` moves the store's clock at once.
    inputs.now = [this] { return now; };
    store = std::make_unique<ArtStore>(std::move(inputs));
  }

  void answerWith(std::optional<Bytes> bytes) {
    std::scoped_lock guard(lock);
    answer = std::move(bytes);
  }

  // Runs what the workers hand back until `ended` holds; a hang fails the test rather than
  // the run.
  void runUntil(const std::function<bool()>& ended) {
    // `ended` is checked before the first wait, so a request answered from memory returns without
    // touching the queue. ASSERT_LT leaves only this function, not the test: load() then goes on
    // and returns a null image.
    for (int round = 0; !ended(); ++round) {
      ASSERT_LT(round, 10'000) << "the store never finished";
      main.waitForWork(std::chrono::seconds(30));
      main.drain();
    }
  }

  // One picture load to its end. What the callbacks write outlives the call: a load that
  // answers late, after a failed wait, must fail the test, not write to a gone frame.
  QImage load(const GameItem::Art& art, ArtSize size, bool keep = true) {
    // The two empty states differ: no value means the store hasn't answered yet, while a null
    // QImage is an answer that says there is no picture.
    auto got = std::make_shared<std::optional<QImage>>();
    store->image(art, ArtKind::cover, size, keep,
                 [got](QImage image) { *got = std::move(image); });
    runUntil([&] { return got->has_value(); });
    return got->value_or(QImage());
  }
};

const GameItem::Art steam = GameItem::Art::steam(620);
// Both frames keep the 2:3 shape of the 300x450 test picture and are smaller than it, so the two
// sizes differ only in scale.
const ArtSize small = ArtSize::frame(64, 96, true);
const ArtSize large = ArtSize::frame(128, 192, true);

TEST(ArtStore, OneLoadPerAddressAndSizeAndOneDownloadPerAddress) {
  StoreRig rig;
  rig.answerWith(jpeg(300, 450));
  std::vector<QImage> got;
  const auto keep = [&](QImage image) { got.push_back(std::move(image)); };
  // Two callers at one size share a load; a third at another size loads on its own but
  // joins the one download.
  rig.store->image(steam, ArtKind::cover, small, true, keep);
  rig.store->image(steam, ArtKind::cover, small, true, keep);
  rig.store->image(steam, ArtKind::cover, large, true, keep);
  rig.runUntil([&] { return got.size() == 3; });
  for (const QImage& image : got) EXPECT_FALSE(image.isNull());
  // Three requests but two asks: the two at 64x96 share one load, and the one at 128x192 makes the
  // second.
  EXPECT_EQ(rig.leftAsks.load(), 2) << "one load per address and size";
  EXPECT_EQ(rig.downloads.load(), 1) << "one download per address";

  // The download landed in the disk cache: a third size reads it without a download.
  const auto url = ArtAddress::url(steam, ArtKind::cover);
  ASSERT_TRUE(url);
  EXPECT_TRUE(std::filesystem::is_regular_file(ArtAddress::diskFile(*url)));
  // 96x160 is not in memory yet, so this load has to go past it. The download count staying at 1
  // shows that the bytes came from the file checked above.
  EXPECT_FALSE(rig.load(steam, ArtSize::frame(96, 160, true)).isNull());
  EXPECT_EQ(rig.downloads.load(), 1);

  // Memory answers at once and starts nothing.
  EXPECT_FALSE(rig.store->cachedImage(steam, ArtKind::cover, small).isNull());
  // The count of asks is the witness for new work: each load above raised it, so an unchanged
  // number after the next call means no load was started.
  const int asked = rig.leftAsks.load();
  auto atOnce = std::make_shared<bool>(false);
  rig.store->image(steam, ArtKind::cover, small, true,
                   [atOnce](QImage image) { *atOnce = !image.isNull(); });
  EXPECT_TRUE(*atOnce);
  EXPECT_EQ(rig.leftAsks.load(), asked);
}

// A miss is remembered for the address, not for the size asked, and it holds while its age is
// under 300 seconds. The steps probe both sides of that edge.
TEST(ArtStore, AMissBlocksEverySizeOfTheAddressFor300Seconds) {
  StoreRig rig;
  rig.answerWith(std::nullopt);
  EXPECT_TRUE(rig.load(steam, small).isNull());
  EXPECT_EQ(rig.downloads.load(), 1);

  // From here a download would succeed, so a null picture below can come only from the remembered
  // miss.
  rig.answerWith(jpeg(300, 450));
  struct Step {
    double later;
    bool loads;
  };
  for (const Step& step : {Step{0, false}, Step{299, false}}) {
    rig.now = Date::fromUnixSeconds(1'800'000'000 + step.later);
    for (const ArtSize& size : {small, large}) {
      // Held by the callback: one that answers late fires in a later drain, after this loop.
      auto answered = std::make_shared<bool>(false);
      rig.store->image(steam, ArtKind::cover, size, true, [answered](QImage image) {
        *answered = true;
        EXPECT_TRUE(image.isNull());
      });
      EXPECT_TRUE(*answered) << "a young miss answers at once, " << step.later << " s on";
    }
    // The callbacks already ran inside image(), and nothing was posted for later either.
    EXPECT_EQ(rig.main.pending(), 0u);
    EXPECT_EQ(rig.downloads.load(), 1);
  }
  // At exactly 300 seconds the miss has expired: 299 still blocks, 300 loads again and brings the
  // second download.
  rig.now = Date::fromUnixSeconds(1'800'000'000 + 300);
  EXPECT_FALSE(rig.load(steam, small).isNull());
  EXPECT_EQ(rig.downloads.load(), 2);
}

// A download can succeed and still carry something else, such as an HTML error page. The store has
// to decode the bytes before it caches them, or the bad file would be read again on later loads.
TEST(ArtStore, BytesThatAreNoPictureNeverReachTheDiskCache) {
  StoreRig rig;
  const std::string page = "<html><body>Access denied</body></html>";
  rig.answerWith(Bytes(page.begin(), page.end()));
  EXPECT_TRUE(rig.load(steam, small).isNull());
  const auto url = ArtAddress::url(steam, ArtKind::cover);
  EXPECT_FALSE(std::filesystem::exists(ArtAddress::diskFile(*url)));
  // It counts as a miss.
  rig.answerWith(jpeg(300, 450));
  // Asks at the other size with a good answer waiting and the clock unmoved. The picture stays
  // null and the count stays 1, because the miss covers the whole address.
  EXPECT_TRUE(rig.load(steam, large).isNull());
  EXPECT_EQ(rig.downloads.load(), 1);
}

TEST(ArtStore, OfflineSteamArtComesFromMemoryOnly) {
  StoreRig rig(/*offline=*/true);
  rig.answerWith(jpeg(300, 450));
  const auto url = ArtAddress::url(steam, ArtKind::cover);
  // Puts a good picture in the disk cache first, so the null result below shows that offline skips
  // the disk too, not just the network.
  writeFile(ArtAddress::diskFile(*url), jpeg(300, 450));
  EXPECT_TRUE(rig.load(steam, small).isNull());
  EXPECT_EQ(rig.downloads.load(), 0);
  EXPECT_EQ(rig.main.pending(), 0u) << "offline starts no work for Steam art";

  // Nor is the picture Steam's client keeps in its bottle read, for pictures or ambiences.
  const std::filesystem::path bottle = rig.root / "bottles" / "steam";
  const std::filesystem::path kept = bottle / "library_600x900.jpg";
  writeFile(kept, jpeg(300, 450, QColor(20, 140, 60)));
  rig.left = ArtStore::LeftFile{kept, bottle};
  // Uses the large size, so neither this load nor the earlier one can stand in for the other.
  EXPECT_TRUE(rig.load(steam, large).isNull());
  auto ambience = std::make_shared<std::optional<ArtAmbience>>();
  rig.store->ambience(steam, [ambience](const ArtAmbience& made) { *ambience = made; });
  ASSERT_TRUE(ambience->has_value()) << "offline answers at once";
  // Offline still hands the caller an ambience, the fallback one, so a caller gets something to
  // draw rather than no answer.
  EXPECT_TRUE((*ambience)->isFallback());
  // Zero asks shows that the file left in the bottle wasn't even looked up, which a null picture
  // alone would not prove.
  EXPECT_EQ(rig.leftAsks.load(), 0);
  EXPECT_EQ(rig.downloads.load(), 0);
  EXPECT_EQ(rig.main.pending(), 0u);

  // A file picked by the player is no Steam art and loads offline too.
  const std::filesystem::path own = rig.root / "mine.jpg";
  writeFile(own, jpeg(200, 300));
  EXPECT_FALSE(rig.load(GameItem::Art::file(own), small).isNull());
}

TEST(ArtStore, APictureNotKeptStaysOutOfMemory) {
  StoreRig rig;
  rig.answerWith(jpeg(300, 450));
  EXPECT_FALSE(rig.load(steam, small, /*keep=*/false).isNull());
  EXPECT_TRUE(rig.store->cachedImage(steam, ArtKind::cover, small).isNull());
  // The empty cache rules out a copy kept under some other key, which the lookup above could miss.
  EXPECT_EQ(rig.store->cache().count(), 0u);
}

// A game the player added: its program's icon, saved by the upkeep under the game's id, is
// served by the store and drawn on the game's label cover.
TEST(ArtStore, TheProgramIconSavedForAnAddedGameReachesItsLabelCover) {
  // Cover is a widget, and Qt needs its application object before a widget is made.
  testing::qtApp();
  StoreRig rig;
  const std::filesystem::path exe = testing::sourceDir() / "tests/fixtures/pe/game.exe";
  ASSERT_TRUE(std::filesystem::is_regular_file(exe));
  // Writes the icon into the rig's data root, so the rig must exist by now. The store later finds
  // it by the same id, "user:tool".
  ASSERT_TRUE(LiveArtResolver().programIcon("user:tool", exe)) << "the fixture has an icon";

  std::optional<QImage> got;
  rig.store->icon("user:tool", [&](QImage image) { got = std::move(image); });
  rig.runUntil([&] { return got.has_value(); });
  ASSERT_FALSE(got->isNull());
  EXPECT_FALSE(rig.store->cachedIcon("user:tool").isNull()) << "kept for the next paint";
  // None for a game whose icon wasn't made.
  std::optional<QImage> none;
  rig.store->icon("user:other", [&](QImage image) { none = std::move(image); });
  rig.runUntil([&] { return none.has_value(); });
  EXPECT_TRUE(none->isNull());

  // The deleter does nothing because rig.store remains the owner; a normal shared_ptr would delete
  // the store a second time. The pictures are declared after the rig, so they are gone before the
  // store is.
  auto pictures = std::make_shared<ArtPictures>(std::shared_ptr<ArtStore>(rig.store.get(), [](ArtStore*) {}));
  auto installed = CoverPictures::shared().override(pictures);
  Cover cover(GameItem{.id = "user:tool", .title = "Tool", .art = GameItem::Art::label()});
  cover.resize(cover.sizeHint());
  QImage frame(cover.sizeHint(), QImage::Format_ARGB32_Premultiplied);
  // Renders into an image without showing a window. This runs the cover's painting, which is what
  // fetches the icon.
  cover.render(&frame);
  EXPECT_FALSE(CoverPainter::labelIcon(cover.game()).isNull());
  EXPECT_EQ(cover.iconAttempts(), 0) << "memory had it: nothing to load";
  testing::savePicture(cover, "label_cover_with_program_icon");
}

// The image server's answers by address; anything not listed is a failure.
struct FakeServer {
  // An address left out counts as failed, which ends the walk, so a request the test didn't
  // foresee shows up as a wrong result.
  std::map<std::string, SteamArt::Outcome> answers;
  // Keeps repeats and order, so a test can check the exact route and not just the last address.
  std::vector<std::string> asked;
  SteamArt::Download operator()(const std::string& url) {
    asked.push_back(url);
    const auto found = answers.find(url);
    const auto outcome = found == answers.end() ? SteamArt::Outcome::failed : found->second;
    // Three bytes that are no picture will do, because the walk goes by the outcome and doesn't
    // decode what it hands back.
    if (outcome == SteamArt::Outcome::image) return {outcome, {1, 2, 3}};
    return {outcome, {}};
  }
};

// The walk tries the image server's cover, then the store's assets, then the header. "Missing"
// moves it on to the next address, while "failed" ends it with no picture. For example, a missing
// cover and a failed first asset give two requests and nothing delivered.
TEST(SteamArt, FallsBackThroughTheStoreAssetsAndStopsAtAFailure) {
  using SteamArt::Outcome;
  constexpr std::int64_t app = 620;
  const std::string server = ArtAddress::steamImageURL(app, ArtKind::cover);
  const std::string header = ArtAddress::steamImageURL(app, ArtKind::header);
  const std::string assetHeader = "https://shared.akamai.steamstatic.com/a/header.jpg";
  std::map<std::string, std::string> assetURLs{{"header", assetHeader}};
  // Gives each asset name its own address, so the delivered URL tells which asset was taken.
  for (const std::string& name : ArtAddress::assetNames(ArtKind::cover))
    assetURLs[name] = "https://shared.akamai.steamstatic.com/a/" + name + ".jpg";
  const std::string firstAsset = assetURLs[ArtAddress::assetNames(ArtKind::cover).front()];

  struct Case {
    const char* name;
    std::map<std::string, Outcome> answers;
    bool hasAssets;
    std::optional<std::string> delivered;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases{
      {"the server has it", {{server, Outcome::image}}, true, server, {server}},
      {"a failure ends the walk", {{server, Outcome::failed}}, true, std::nullopt, {server}},
      {"missing goes on to the store's asset",
       {{server, Outcome::missing}, {firstAsset, Outcome::image}},
       true,
       firstAsset,
       {server, firstAsset}},
      {"without assets the header is next",
       {{server, Outcome::missing}, {header, Outcome::image}},
       false,
       header,
       {server, header}},
      {"a failed asset ends the walk",
       {{server, Outcome::missing}, {firstAsset, Outcome::failed}},
       true,
       std::nullopt,
       {server, firstAsset}},
  };
  for (const Case& c : cases) {
    FakeServer fake{c.answers, {}};
    // Counts the store lookups for one walk. The bound below is at most one, not exactly one,
    // because a walk can end at the first address.
    int lookups = 0;
    const auto found = SteamArt::steamArt(
        ArtKind::cover, app, [&](const std::string& url, std::stop_token) { return fake(url); },
        [&](std::int64_t id, std::stop_token) -> std::optional<SteamStoreAssets::Assets> {
          ++lookups;
          EXPECT_EQ(id, app);
          if (!c.hasAssets) return std::nullopt;
          return SteamStoreAssets::Assets{.appID = app, .urls = assetURLs, .fetchedAt = {}};
        },
        /*offline=*/false);
    EXPECT_EQ(found ? std::optional(found->url) : std::nullopt, c.delivered) << c.name;
    EXPECT_EQ(fake.asked, c.asked) << c.name;
    EXPECT_LE(lookups, 1) << c.name;
  }

  // Every address missing: each tried once, none twice, the header last.
  FakeServer missing;
  // The map also holds the store's own header asset, whose address differs from the image server's
  // header, so both may be tried without counting as a repeat.
  for (const auto& [name, url] : assetURLs) missing.answers[url] = Outcome::missing;
  missing.answers[server] = Outcome::missing;
  missing.answers[header] = Outcome::missing;
  EXPECT_FALSE(SteamArt::steamArt(
      ArtKind::cover, app, [&](const std::string& url, std::stop_token) { return missing(url); },
      [&](std::int64_t, std::stop_token) {
        return std::optional(SteamStoreAssets::Assets{.appID = app, .urls = assetURLs, .fetchedAt = {}});
      },
      false));
  std::set<std::string> distinct(missing.asked.begin(), missing.asked.end());
  EXPECT_EQ(distinct.size(), missing.asked.size());
  EXPECT_EQ(missing.asked.back(), header);

  // Offline asks nothing.
  FakeServer never;
  // Passes an empty lookup, so the walk has to give up before it needs one.
  EXPECT_FALSE(SteamArt::steamArt(
      ArtKind::cover, app, [&](const std::string& url, std::stop_token) { return never(url); }, {},
      /*offline=*/true));
  EXPECT_TRUE(never.asked.empty());
}

// 403, 404 and 410 mean the picture isn't there; a server error, a redirect, an empty body or an
// oversized one counts as a failure. The split matters to the walk above, which goes on after the
// first kind and stops at the second.
TEST(SteamArt, DownloadTellsMissingFromFailed) {
  testing::LoopbackHttpsServer server;
  const std::string picture(5000, 'p');
  // The path is the status: "/404" answers 404. Only 200 carries a body.
  server.server().Get(R"(/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    if (response.status == 200) response.set_content(picture, "image/jpeg");
  });
  server.server().Get("/empty", [](const httplib::Request&, httplib::Response& response) {
    response.status = 200;
  });
  server.server().Get("/huge", [](const httplib::Request&, httplib::Response& response) {
    // 17 MiB with a good status and type, so the size is the only reason left to refuse it.
    response.set_content(std::string(17 * 1024 * 1024, 'x'), "image/jpeg");
  });
  const HttpClient client = server.client({"127.0.0.1"});
  struct Case {
    std::string path;
    SteamArt::Outcome outcome;
  };
  for (const Case& c : {Case{"/200", SteamArt::Outcome::image}, Case{"/403", SteamArt::Outcome::missing},
                        Case{"/404", SteamArt::Outcome::missing}, Case{"/410", SteamArt::Outcome::missing},
                        Case{"/500", SteamArt::Outcome::failed}, Case{"/302", SteamArt::Outcome::failed},
                        Case{"/empty", SteamArt::Outcome::failed}, Case{"/huge", SteamArt::Outcome::failed}}) {
    const SteamArt::Download got = SteamArt::download(client, server.url(c.path), {});
    EXPECT_EQ(got.outcome, c.outcome) << c.path;
    if (c.outcome == SteamArt::Outcome::image) EXPECT_EQ(got.bytes.size(), picture.size());
    else EXPECT_TRUE(got.bytes.empty()) << c.path;
  }
  // A host outside the picture hosts is never asked.
  const HttpClient pictures = SteamArt::pictureClient();
  // The same address gave a picture to the client that allows 127.0.0.1. An unchanged request
  // count shows that this client refuses before anything reaches the server.
  const int before = server.requests();
  EXPECT_EQ(SteamArt::download(pictures, server.url("/200"), {}).outcome, SteamArt::Outcome::failed);
  EXPECT_EQ(server.requests(), before);
}

}  // namespace
}  // namespace ombrel
