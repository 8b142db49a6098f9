/*
 * Copies small Windows programs into temporary folders and checks what the probe says of them:
 * graphics interfaces, bitness, engine, the file that draws, and the evidence lines in order. The
 * first tests take a program alone; later ones put files and folders beside it, because a
 * neighbour can change the answer. The engine tests also feed the same folders to
 * directX11Arguments(), whose switch depends on the engine and on the interfaces found. Several
 * tests overwrite one file in place and probe again, so their steps build on one another.
 */
#include "compat/program_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "probe_fixtures.h"
#include "support/test_support.h"

namespace ombrel::CompatScanner {
namespace {

namespace fs = std::filesystem;
using testing::placeProbeFixture;
using testing::probeFixture;
using A = GraphicsAPI;

// "dxgi.dll" stands for d3d11 only as a fallback: beside d3d12.dll or d3d10_1.dll it adds nothing,
// while beside d3d9.dll it still gives d3d11. The last row shows that names are compared as they
// stand, so imports have to reach apis() in lower case.
TEST(ProgramProbe, ApisOfImports) {
  struct Case {
    std::set<std::string> imports;
    std::set<A> expected;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"dxgi.dll"}, {A::d3d11}},
      {{"dxgi.dll", "d3d12.dll"}, {A::d3d12}},
      {{"dxgi.dll", "d3d10_1.dll"}, {A::d3d10}},
      {{"d3d10core.dll"}, {A::d3d10}},
      {{"dxgi.dll", "d3d9.dll"}, {A::d3d11, A::d3d9}},
      {{"d3d8.dll", "ddraw.dll"}, {A::d3d8, A::ddraw}},
      {{"vulkan-1.dll", "opengl32.dll", "kernel32.dll"}, {A::vulkan, A::opengl}},
      {{"D3D11.DLL"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(apis(c.imports), c.expected);
}

struct ProgramCase {
  const char* file;
  std::set<A> apis;
  bool is32Bit;
  bool exportsSDK;
  std::vector<std::string> evidence;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgramCase. A failing case then shows its file name instead of the raw bytes of the struct.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.file; }

class ProbesEachFixture : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProbesEachFixture, GraphicsInterfacesAndBitness) {
  const ProgramCase& c = GetParam();
  testing::TempDir folder;
  // The program gets a folder to itself, since a player library, a D3D12 folder or a shipping
  // program nearby would add evidence or change the engine.
  placeProbeFixture(c.file, folder / c.file);
  std::optional<ExeProbe> found = probe(folder / c.file);
  // Stops here when there is no probe, because the lines below dereference the optional.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->exe, folder / c.file);
  EXPECT_EQ(found->renderer, folder / c.file);
  EXPECT_EQ(found->apis, c.apis);
  EXPECT_EQ(found->is32Bit, c.is32Bit);
  EXPECT_EQ(found->exportsD3D12SDK, c.exportsSDK);
  EXPECT_EQ(found->engine, std::nullopt);
  // Compares vectors, so the order counts too: d3d12 comes before d3d11, and the bitness line
  // comes last.
  EXPECT_EQ(found->evidence, c.evidence);
}

// Evidence can name more than the interfaces do: d3d12.exe lists its dxgi.dll import but gives
// only d3d12. With dxgi.dll as the sole graphics import there are two lines, the second saying
// that the guess rests on it alone.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ProbesEachFixture,
    ::testing::Values(
        ProgramCase{"plain.exe", {}, false, false, {}},
        ProgramCase{"d3d11.exe", {A::d3d11}, false, false, {"imports d3d11.dll"}},
        ProgramCase{
            "dxgi.exe", {A::d3d11}, false, false, {"imports dxgi.dll", "imports dxgi.dll only"}},
        ProgramCase{
            "d3d12.exe", {A::d3d12}, false, false, {"imports d3d12.dll", "imports dxgi.dll"}},
        ProgramCase{"d3d11-d3d12.exe",
                    {A::d3d11, A::d3d12},
                    false,
                    false,
                    {"imports d3d12.dll", "imports d3d11.dll"}},
        ProgramCase{"vulkan.exe", {A::vulkan}, false, false, {"imports vulkan-1.dll"}},
        ProgramCase{"opengl.exe", {A::opengl}, false, false, {"imports opengl32.dll"}},
        ProgramCase{"sdk.exe", {}, false, true, {"exports D3D12SDKVersion"}},
        ProgramCase{"d3d9-32.exe",
                    {A::d3d9},
                    true,
                    false,
                    {"imports d3d9.dll", "d3d9-32.exe is a 32-bit program"}},
        ProgramCase{"d3d11-32.exe",
                    {A::d3d11},
                    true,
                    false,
                    {"imports d3d11.dll", "d3d11-32.exe is a 32-bit program"}}),
    [](const ::testing::TestParamInfo<ProgramCase>& test) {
      // Test names can't hold dots or dashes, so "d3d9-32.exe" becomes "d3d9_32_exe". Two files
      // that differ only in such characters would get the same name, which GoogleTest refuses.
      std::string name = test.param.file;
      for (char& ch : name) {
        // The cast matters where char is signed: std::isalnum is undefined for negative values
        // other than EOF.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// The ending .exe proves nothing: text, a missing file and a folder give no probe rather than an
// error, and without a probe there is no switch either.
TEST(ProgramProbe, WhatIsNoProgramGivesNoProbe) {
  testing::TempDir folder;
  testing::writeFile(folder / "readme.exe", "This is no program.");
  EXPECT_EQ(probe(folder / "readme.exe"), std::nullopt);
  EXPECT_EQ(probe(folder / "missing.exe"), std::nullopt);
  EXPECT_TRUE(directX11Arguments(folder / "readme.exe", true).empty());
  fs::create_directory(folder / "folder.exe");
  EXPECT_EQ(probe(folder / "folder.exe"), std::nullopt);
}

// A plain open for reading waits on a FIFO until a writer comes, and here none does. The probe has
// to turn the file down without such a wait.
TEST(ProgramProbe, AFifoNamedLikeAProgramNeverBlocks) {
  testing::TempDir folder;
  ASSERT_EQ(::mkfifo((folder / "game.exe").c_str(), 0600), 0);
  auto probing = std::async(std::launch::async, [&] { return probe(folder / "game.exe"); });
  ASSERT_EQ(probing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(probing.get(), std::nullopt);
}

// Linux file systems usually tell letter case apart, so the probe has to compare the names itself.
// The library holds just "x", which shows that its name is enough.
TEST(ProgramProbe, NotesAD3D12FolderWhateverItsLetterCase) {
  for (const char* layout : {"D3D12/D3D12Core.dll", "d3d12/d3d12core.DLL"}) {
    testing::TempDir folder;
    placeProbeFixture("d3d11.exe", folder / "Game.exe");
    testing::writeFile(folder / layout, "x");
    EXPECT_EQ(probe(folder / "Game.exe")->evidence,
              (std::vector<std::string>{"imports d3d11.dll", "has a D3D12 folder"}))
        << layout;
  }
  // An empty D3D12 folder is no evidence; the library has to be in it.
  testing::TempDir folder;
  placeProbeFixture("d3d11.exe", folder / "Game.exe");
  fs::create_directories(folder / "D3D12");
  EXPECT_EQ(probe(folder / "Game.exe")->evidence, (std::vector<std::string>{"imports d3d11.dll"}));
}

TEST(ProgramProbe, UnityGamesAreJudgedByTheirPlayerLibrary) {
  testing::TempDir folder;
  fs::copy(probeFixture("unity"), folder.path(), fs::copy_options::recursive);
  std::optional<ExeProbe> found = probe(folder / "Game.exe");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->engine, GameEngine::unity);
  EXPECT_EQ(found->renderer, folder / "Game.exe");
  EXPECT_EQ(found->apis, (std::set<A>{A::d3d11, A::d3d12}));
  EXPECT_EQ(found->evidence, (std::vector<std::string>{"Unity (UnityPlayer.dll)",
                                                       "imports d3d12.dll", "imports d3d11.dll"}));
  // The player library can draw with both DirectX 11 and 12, so the switch has something to
  // choose. With false as the second argument the same game gets none.
  EXPECT_EQ(directX11Arguments(folder / "Game.exe", true),
            (std::vector<std::string>{"-force-d3d11"}));
  EXPECT_TRUE(directX11Arguments(folder / "Game.exe", false).empty());

  // A player library that only draws with DirectX 12 takes no DirectX 11 switch.
  placeProbeFixture("d3d12.exe", folder / "UnityPlayer.dll");
  EXPECT_EQ(probe(folder / "Game.exe")->apis, std::set<A>{A::d3d12});
  EXPECT_TRUE(directX11Arguments(folder / "Game.exe", true).empty());

  // The library in other letter case still counts; one that is no image adds nothing.
  fs::remove(folder / "UnityPlayer.dll");
  // The first spelling had to be removed, as both files could otherwise lie side by side.
  testing::writeFile(folder / "unityplayer.DLL", "not an image");
  found = probe(folder / "Game.exe");
  EXPECT_EQ(found->engine, GameEngine::unity);
  // Unknown interfaces are treated unlike d3d12 alone: nothing rules DirectX 11 out, so the switch
  // is still given.
  EXPECT_TRUE(found->apis.empty());
  EXPECT_EQ(directX11Arguments(folder / "Game.exe", true),
            (std::vector<std::string>{"-force-d3d11"}));
}

TEST(ProgramProbe, AnUnrealLauncherHandsOverToItsShippingProgram) {
  testing::TempDir folder;
  fs::copy(probeFixture("unreal"), folder.path(), fs::copy_options::recursive);
  const fs::path shipping = folder / "Game" / "Binaries" / "Win64" / "Game-Win64-Shipping.exe";
  EXPECT_EQ(unrealShippingProgram(folder.path()), shipping);
  std::optional<ExeProbe> found = probe(folder / "Game.exe");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->engine, GameEngine::unreal);
  // The launcher shows no graphics interface of its own, so the renderer, interfaces and imports
  // are those of the shipping program.
  EXPECT_EQ(found->renderer, shipping);
  EXPECT_EQ(found->apis, (std::set<A>{A::d3d11, A::d3d12}));
  EXPECT_EQ(found->evidence, (std::vector<std::string>{"Unreal Engine (Game-Win64-Shipping.exe)",
                                                       "imports d3d12.dll", "imports d3d11.dll"}));
  EXPECT_EQ(directX11Arguments(folder / "Game.exe", true), (std::vector<std::string>{"-dx11"}));

  // A launcher that draws itself stays the renderer but still names the shipping program.
  placeProbeFixture("d3d11.exe", folder / "Game.exe");
  found = probe(folder / "Game.exe");
  EXPECT_EQ(found->renderer, folder / "Game.exe");
  // The two programs' interfaces aren't merged: the shipping program's d3d12 is absent once the
  // launcher is the renderer.
  EXPECT_EQ(found->apis, std::set<A>{A::d3d11});
  EXPECT_EQ(found->evidence.front(), "Unreal Engine (Game-Win64-Shipping.exe)");

  // The launcher's own SDK export counts for a renderer found elsewhere.
  placeProbeFixture("sdk.exe", folder / "Game.exe");
  found = probe(folder / "Game.exe");
  EXPECT_EQ(found->renderer, shipping);
  EXPECT_TRUE(found->exportsD3D12SDK);
  // The renderer still imports both d3d11 and d3d12, which earned "-dx11" above; the launcher's
  // export alone takes the switch away.
  EXPECT_TRUE(directX11Arguments(folder / "Game.exe", true).empty());

  // The shipping program's bitness is the game's.
  placeProbeFixture("plain.exe", folder / "Game.exe");
  placeProbeFixture("d3d9-32.exe", shipping);
  // The launcher is now the 64-bit plain.exe and the shipping program a 32-bit one, so true can
  // only come from the latter.
  found = probe(folder / "Game.exe");
  EXPECT_TRUE(found->is32Bit);
  EXPECT_EQ(found->evidence.back(), "Game-Win64-Shipping.exe is a 32-bit program");
}

TEST(ProgramProbe, UnrealSearchRules) {
  testing::TempDir folder;
  placeProbeFixture("plain.exe", folder / "Launcher.exe");
  // A shipping program under "Engine" belongs to no game, so neither the search nor the engine
  // guess may take it.
  placeProbeFixture("d3d11.exe", folder / "Engine" / "Binaries" / "Win64" / "X-Win64-Shipping.exe");
  EXPECT_EQ(unrealShippingProgram(folder.path()), std::nullopt);
  EXPECT_EQ(probe(folder / "Launcher.exe")->engine, std::nullopt);

  // Windows folder names are matched without regard to case; "engine" is not "Engine".
  placeProbeFixture("d3d11.exe", folder / "engine" / "binaries" / "win64" / "Y-win64-shipping.EXE");
  EXPECT_EQ(unrealShippingProgram(folder.path()),
            folder / "engine" / "binaries" / "win64" / "Y-win64-shipping.EXE");

  // A link to a folder is never followed.
  testing::TempDir elsewhere;
  placeProbeFixture("d3d11.exe", elsewhere / "Binaries" / "Win64" / "Z-Win64-Shipping.exe");
  // With this folder gone, the only program left that could match lies behind the link.
  fs::remove_all(folder / "engine");
  fs::create_directory_symlink(elsewhere.path(), folder / "Linked");
  EXPECT_EQ(unrealShippingProgram(folder.path()), std::nullopt);
}

// A file name ending in -Win64-Shipping.exe is enough to mark an Unreal game. The switch is given
// when both interfaces are found or none is known, and withheld for a single one; dxgi.exe counts
// as d3d11 here. sdk.exe has no known interface either, but its SDK export rules the switch out.
TEST(ProgramProbe, DirectX11ArgumentsOfShippingPrograms) {
  struct Case {
    const char* content;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"plain.exe", {"-dx11"}}, {"d3d11-d3d12.exe", {"-dx11"}},
      {"d3d12.exe", {}},        {"dxgi.exe", {}},
      {"d3d11.exe", {}},        {"sdk.exe", {}},
  };
  for (const Case& c : cases) {
    testing::TempDir folder;
    placeProbeFixture(c.content, folder / "Game-Win64-Shipping.exe");
    EXPECT_EQ(directX11Arguments(folder / "Game-Win64-Shipping.exe", true), c.expected)
        << c.content;
  }
  testing::TempDir folder;
  placeProbeFixture("d3d11.exe", folder / "Game.exe");
  EXPECT_TRUE(directX11Arguments(folder / "Game.exe", true).empty());
}

}  // namespace
}  // namespace ombrel::CompatScanner
