// The compatibility scan of a folder the player chose, confined to that folder: links that
// lead out (or that a walk swapped in after its check) are refused and count as missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>

#include "compat/compat_scanner.h"
#include "compat/exe_finder.h"
#include "compat/folder_entries.h"
#include "compat/folder_markers.h"
#include "compat/program_probe.h"
#include "probe_fixtures.h"
#include "support/test_support.h"

namespace ombrel::CompatScanner {
namespace {

namespace fs = std::filesystem;
using testing::placeProbeFixture;
using testing::probeFixture;
using A = GraphicsAPI;

// A fence around <temp>/chosen holding the game folder "Game", and a folder outside it.
class FencedScan : public ::testing::Test {
 protected:
  // The paths are made canonical after the folders exist, so a link on the way to the temporary
  // folder can't be mistaken for one that a test made. The cache is shared by the process and must
  // be empty for the counts below.
  FencedScan() {
    ExeFinder::clearCache();
    fs::create_directories(dir_ / "chosen/Game");
    fs::create_directories(dir_ / "outside");
    root_ = fs::canonical(dir_ / "chosen");
    outside_ = fs::canonical(dir_ / "outside");
    game_ = root_ / "Game";
    fence_ = ScanFence{root_.native()};
  }
  // Leaves no lists behind for tests that run later in the same process.
  ~FencedScan() override { ExeFinder::clearCache(); }

  // Everything except the program and the fence is fixed, including the date, so two reports can
  // be compared as wholes and a difference comes from those two arguments.
  CompatReport report(const std::optional<fs::path>& exe,
                      const std::optional<ScanFence>& fence) const {
    return scan(game_, exe, std::nullopt, "Game", std::nullopt, false, CompatDB(), Date{0}, fence);
  }

  testing::TempDir dir_;
  fs::path root_;
  fs::path outside_;
  fs::path game_;
  ScanFence fence_;
};

// One way for a link to stand between the game folder and its program. The layout runs inside the
// test because the folders don't exist yet when the parameters are made.
struct LinkCase {
  const char* name;
  // Lays out the game and gives its main program.
  std::function<fs::path(const fs::path& game, const fs::path& root, const fs::path& outside)>
      layout;
};

// GoogleTest finds this by its name and shows the case's name in messages instead of the raw bytes
// of the struct.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class FencedScanRefusesLinks : public FencedScan, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(FencedScanRefusesLinks, AsIfTheProgramWereMissing) {
  // Must come before the first report, so that the links are in place for every scan compared
  // below.
  const fs::path exe = GetParam().layout(game_, root_, outside_);
  // Gives the report something to find without a program. The comparisons then show that only the
  // program is refused, while the rest of the folder is still scanned.
  testing::writeFile(game_ / "EasyAntiCheat/EasyAntiCheat_x64.dll", "x");
  const CompatReport missing = report(std::nullopt, fence_);
  EXPECT_EQ(missing.antiCheats, std::vector<AntiCheat>{AntiCheat::easyAntiCheat()});
  EXPECT_EQ(report(exe, fence_), missing);
  // A path where nothing exists must give the same report, so a refused link can't be told from an
  // absent file.
  EXPECT_EQ(report(game_ / "Missing.exe", fence_), missing);
  EXPECT_EQ(probe(exe, fence_), std::nullopt);

  // Without a fence the program is read through the link, as before.
  const CompatReport unfenced = report(exe, std::nullopt);
  // The counterpart: the same layout does lead to a readable Direct3D 11 program, so the fence
  // alone accounts for the difference above.
  EXPECT_EQ(unfenced.apis, std::set<A>{A::d3d11});
  EXPECT_NE(unfenced, missing);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FencedScanRefusesLinks,
    ::testing::Values(
        // The program's folder was swapped for a link out after the walk.
        LinkCase{"FolderLinksOut",
                 [](const fs::path& game, const fs::path&, const fs::path& outside) {
                   // The real program lies outside and only its folder is linked, so the last part
                   // of the path is an ordinary file. Looking at that part alone would not notice
                   // the link.
                   placeProbeFixture("d3d11.exe", outside / "bin/Game.exe");
                   fs::create_directory_symlink(outside / "bin", game / "bin");
                   return game / "bin/Game.exe";
                 }},
        // A deeper folder on the way leads out.
        LinkCase{"FolderAboveLinksOut",
                 [](const fs::path& game, const fs::path&, const fs::path& outside) {
                   placeProbeFixture("d3d11.exe", outside / "x64/Game.exe");
                   fs::create_directories(game / "bin");
                   // The link sits in the middle: "bin" is a real folder, "win" leads out, and
                   // "x64" is a real folder again beyond it.
                   fs::create_directory_symlink(outside, game / "bin/win");
                   return game / "bin/win/x64/Game.exe";
                 }},
        // Inside the fence, but through a link.
        LinkCase{"FolderLinksInside",
                 [](const fs::path& game, const fs::path& root, const fs::path&) {
                   // The target lies within the fence and the link is still refused. What counts
                   // is that the path goes through a link, not where it ends.
                   placeProbeFixture("d3d11.exe", root / "Elsewhere/bin/Game.exe");
                   fs::create_directory_symlink(root / "Elsewhere/bin", game / "bin");
                   return game / "bin/Game.exe";
                 }},
        LinkCase{"ProgramLinksInside",
                 [](const fs::path& game, const fs::path& root, const fs::path&) {
                   placeProbeFixture("d3d11.exe", root / "Elsewhere/Game.exe");
                   fs::create_symlink(root / "Elsewhere/Game.exe", game / "Game.exe");
                   return game / "Game.exe";
                 }},
        LinkCase{"ProgramLinksOut",
                 [](const fs::path& game, const fs::path&, const fs::path& outside) {
                   placeProbeFixture("d3d11.exe", outside / "Game.exe");
                   fs::create_symlink(outside / "Game.exe", game / "Game.exe");
                   return game / "Game.exe";
                 }}),
    [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

// A folder without links, and the graphics libraries its report must name.
struct PlainCase {
  const char* name;
  std::function<void(const fs::path& game)> layout;
  std::set<A> apis;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class FencedScanOfAPlainFolder : public FencedScan,
                                 public ::testing::WithParamInterface<PlainCase> {};

// The fence must cost nothing where there are no links: the whole report and the bare probe have
// to equal the unfenced ones.
TEST_P(FencedScanOfAPlainFolder, GivesTheSameReport) {
  GetParam().layout(game_);
  const CompatReport fenced = report(game_ / "Game.exe", fence_);
  EXPECT_EQ(fenced, report(game_ / "Game.exe", std::nullopt));
  // Compared with fixed values too, since two equally empty reports would pass the comparison
  // above.
  EXPECT_EQ(fenced.apis, GetParam().apis);
  EXPECT_EQ(probe(game_ / "Game.exe", fence_), probe(game_ / "Game.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FencedScanOfAPlainFolder,
    ::testing::Values(PlainCase{"MarkersAndDLSS",
                                [](const fs::path& game) {
                                  placeProbeFixture("d3d11.exe", game / "Game.exe");
                                  testing::writeFile(game / "EasyAntiCheat/EasyAntiCheat_x64.dll",
                                                     "x");
                                  // Lies three folders down, so the deeper walk for DLSS has to
                                  // get through the fence as well, not just the look at the top
                                  // folder.
                                  testing::writeFile(game / "a/b/c/nvngx_dlss.dll", "x");
                                  testing::writeFile(game / "D3D12/D3D12Core.dll", "x");
                                },
                                {A::d3d11}},
                      PlainCase{"Unity",
                                [](const fs::path& game) {
                                  fs::copy(probeFixture("unity"), game,
                                           fs::copy_options::recursive);
                                },
                                {A::d3d11, A::d3d12}},
                      PlainCase{"Unreal",
                                [](const fs::path& game) {
                                  fs::copy(probeFixture("unreal"), game,
                                           fs::copy_options::recursive);
                                },
                                {A::d3d11, A::d3d12}}),
    [](const ::testing::TestParamInfo<PlainCase>& param) { return std::string(param.param.name); });

TEST_F(FencedScan, WhatTheProbeFindsBesideTheProgramMustNotLinkOut) {
  // A Unity player library that links out adds nothing of its own.
  placeProbeFixture("plain.exe", game_ / "Game.exe");
  // A Direct3D 11 program under the library's name: if it were read through the link, d3d11 would
  // show up among the libraries found.
  placeProbeFixture("d3d11.exe", outside_ / "UnityPlayer.dll");
  fs::create_symlink(outside_ / "UnityPlayer.dll", game_ / "UnityPlayer.dll");
  std::optional<ExeProbe> found = probe(game_ / "Game.exe", fence_);
  ASSERT_TRUE(found);
  // The library's name beside the program is enough to tell the engine; only its content is
  // withheld.
  EXPECT_EQ(found->engine, GameEngine::unity);
  EXPECT_TRUE(found->apis.empty());
  EXPECT_EQ(probe(game_ / "Game.exe")->apis, std::set<A>{A::d3d11});

  // Nor does an Unreal shipping program that links out: the launcher stays the renderer.
  fs::remove(game_ / "UnityPlayer.dll");
  // With the Unity link gone the folder can pass for Unreal, which is known by a shipping program
  // at this place below the launcher.
  const fs::path shipping = game_ / "Game/Binaries/Win64/Game-Win64-Shipping.exe";
  fs::create_directories(shipping.parent_path());
  // Removing the link above left its target in place, so this one leads to a real program and not
  // to nothing.
  fs::create_symlink(outside_ / "UnityPlayer.dll", shipping);
  found = probe(game_ / "Game.exe", fence_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->engine, GameEngine::unreal);
  EXPECT_EQ(found->renderer, game_ / "Game.exe");
  EXPECT_TRUE(found->apis.empty());
  // Without the fence the shipping program takes over as the renderer, so the link itself was a
  // usable one.
  EXPECT_EQ(probe(game_ / "Game.exe")->renderer, shipping);
}

TEST_F(FencedScan, AFifoNamedLikeAProgramNeverBlocks) {
  ASSERT_EQ(::mkfifo((game_ / "Game.exe").c_str(), 0600), 0);
  // Runs on another thread, so that waiting for a writer to the pipe would show as a timeout in
  // the check below.
  auto probing = std::async(std::launch::async, [&] { return probe(game_ / "Game.exe", fence_); });
  ASSERT_EQ(probing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(probing.get(), std::nullopt);
}

TEST_F(FencedScan, ListingRefusesALinkAnywhereOnTheWay) {
  // The target folder is real and holds a file, so a refusal below can't come from an empty or
  // missing folder.
  testing::writeFile(outside_ / "sub/EasyAntiCheat_x64.dll", "x");
  fs::create_directory_symlink(outside_, game_ / "away");
  // Without a fence only the last part is kept from being a link.
  EXPECT_TRUE(FolderEntries::list(game_ / "away/sub"));
  // The last part, "sub", is a real folder; the link is "away" before it. The fence looks at every
  // part of the way, where FollowLink alone is about the last one.
  EXPECT_EQ(FolderEntries::list(game_ / "away/sub", FolderEntries::FollowLink::no, fence_),
            std::nullopt);
  // Looking up a subfolder by name is held to the same rule when the name itself is a link.
  EXPECT_EQ(FolderEntries::subfolder(game_, {"away"}, fence_), std::nullopt);
  // A folder outside the fence is refused however it is named.
  EXPECT_EQ(FolderEntries::list(outside_ / "sub", FolderEntries::FollowLink::yes, fence_),
            std::nullopt);
  // Climbs from chosen/Game up to the temporary folder and into "outside" without using any link.
  // The path starts with the fence's root as text, so comparing beginnings would let it through.
  EXPECT_EQ(
      FolderEntries::list(game_ / "../../outside/sub", FolderEntries::FollowLink::yes, fence_),
      std::nullopt);
  // A file is no folder.
  testing::writeFile(game_ / "file", "x");
  EXPECT_EQ(FolderEntries::list(game_ / "file", FolderEntries::FollowLink::no, fence_),
            std::nullopt);
  // The same call on a plain folder inside the fence succeeds, so the refusals above are not a
  // fence that refuses everything.
  EXPECT_TRUE(FolderEntries::list(game_, FolderEntries::FollowLink::no, fence_));
}

TEST_F(FencedScan, TheWalkedFolderItselfMustNotBeALink) {
  testing::writeFile(game_ / "EasyAntiCheat/EasyAntiCheat_x64.dll", "x");
  testing::writeFile(game_ / "bin/nvngx_dlss.dll", "x");
  // Both ends of this link are inside the fence; the starting folder is held to the same rule as
  // what lies below it.
  fs::create_directory_symlink(game_, root_ / "Linked");
  EXPECT_EQ(markers(root_ / "Linked").size(), 1u);
  // A refused start gives an empty list here and no path for DLSS below, the same answers as when
  // nothing is found.
  EXPECT_TRUE(markers(root_ / "Linked", markerDepth, walkLimit, fence_).empty());
  EXPECT_EQ(dlssPath(root_ / "Linked"), "bin/nvngx_dlss.dll");
  EXPECT_EQ(dlssPath(root_ / "Linked", dlssDepth, walkLimit, fence_), std::nullopt);
  // By its real path the same folder gives the full answers under the same fence and limits.
  EXPECT_EQ(markers(game_, markerDepth, walkLimit, fence_).size(), 1u);
  EXPECT_EQ(dlssPath(game_, dlssDepth, walkLimit, fence_), "bin/nvngx_dlss.dll");
}

TEST_F(FencedScan, ExeFinderCountsOnlyWhatTheFenceAdmits) {
  // One program in the folder itself, one linked from outside the fence and one linked from
  // elsewhere inside it. All three are the same Direct3D 11 image, so differences come from the
  // links alone.
  placeProbeFixture("d3d11.exe", game_ / "Game.exe");
  placeProbeFixture("d3d11.exe", outside_ / "Away.exe");
  placeProbeFixture("d3d11.exe", root_ / "Elsewhere/Near.exe");
  fs::create_symlink(outside_ / "Away.exe", game_ / "Away.exe");
  fs::create_symlink(root_ / "Elsewhere/Near.exe", game_ / "Near.exe");
  // Collected into a set, because the order of the candidates is not what this test is about.
  const auto names = [](const std::vector<ExeCandidate>& candidates) {
    std::set<std::string> out;
    for (const ExeCandidate& c : candidates) out.insert(c.url.filename().string());
    return out;
  };
  // Gives false for a name that isn't listed too, so the names are checked before its answers are
  // relied on.
  const auto importsOf = [](const std::vector<ExeCandidate>& candidates, const std::string& name) {
    for (const ExeCandidate& c : candidates) {
      if (c.url.filename() == name) return c.importsOlderDirectX;
    }
    return false;
  };

  const std::vector<ExeCandidate> unfenced = ExeFinder::find(game_);
  EXPECT_EQ(names(unfenced), (std::set<std::string>{"Away.exe", "Game.exe", "Near.exe"}));
  EXPECT_TRUE(importsOf(unfenced, "Near.exe"));

  // The link out is no candidate; the one inside is, but its program is not opened through
  // the link. The unfenced answer in the cache is not given for the fenced walk.
  const std::vector<ExeCandidate> fenced = ExeFinder::find(game_, {}, {}, fence_);
  EXPECT_EQ(names(fenced), (std::set<std::string>{"Game.exe", "Near.exe"}));
  EXPECT_TRUE(importsOf(fenced, "Game.exe"));
  // Near.exe keeps its place in the list, but its imports stay unread, so it lacks the flag it had
  // without the fence.
  EXPECT_FALSE(importsOf(fenced, "Near.exe"));
  // The fence is part of the key: the same folder now has one list with it and one without.
  EXPECT_EQ(ExeFinder::cachedResults(), 2u);
  EXPECT_EQ(ExeFinder::find(game_, {}, {}, fence_), fenced);
  EXPECT_EQ(ExeFinder::find(game_), unfenced);
  // Still two, so both repeated searches were answered from the cache, each with its own list.
  EXPECT_EQ(ExeFinder::cachedResults(), 2u);

  // A searched folder that is a link is not walked under a fence.
  fs::create_directory_symlink(game_, root_ / "Linked");
  EXPECT_EQ(ExeFinder::walk(root_ / "Linked", 5, 100).size(), 3u);
  // The unfenced walk just above finds three programs through this link, so the empty result is
  // the fence's doing.
  EXPECT_TRUE(ExeFinder::walk(root_ / "Linked", 5, 100, fence_).empty());
}

}  // namespace
}  // namespace ombrel::CompatScanner
