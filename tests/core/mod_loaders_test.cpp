/*
 * Feeds lists of DLL names to ModLoaders::dllNames and compares the result, order included. A name
 * is trimmed, lower-cased and stripped of one ending before it is looked up, duplicates merge, and
 * names that aren't known loaders drop out without an error.
 */
#include "core/mod_loaders.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Names = std::vector<std::string>;

TEST(ModLoaders, NormalisesAndKeepsTheKnownLoadersInTheirOrder) {
  const std::pair<Names, Names> cases[] = {
      {{}, {}},
      {{"winhttp"}, {"winhttp"}},
      {{" WinHTTP.DLL "}, {"winhttp"}},
      {{"\tversion.dll\n"}, {"version"}},
      {{"winmm", "dinput8", "version", "winhttp"}, {"winhttp", "version", "dinput8", "winmm"}},
      {{"winmm.dll", "WINMM", " winmm "}, {"winmm"}},
      // Only one ".dll" goes, and only at the end.
      {{"winhttp.dll.dll", "dinput8.DLL"}, {"dinput8"}},
      {{"dll.winhttp"}, {}},
      {{"xinput1_3", "dsound", "bink2w64", "", "   "}, {}},
      // The graphics layer's DLLs are never loaders.
      {{"d3d9", "d3d10", "d3d10_1", "d3d10core", "d3d11.dll", "D3D12", "d3d12core", "dxgi",
        "winemetal", "nvngx", "_nvngx", "nvapi", "nvapi64", "version"},
       {"version"}},
      {{"win http", "win-mm", "versions"}, {}},
  };
  for (const auto& [given, expected] : cases) {
    // The cases have no names of their own, so a failure prints the input list.
    EXPECT_EQ(ModLoaders::dllNames(given), expected) << ::testing::PrintToString(given);
  }
}

}  // namespace
}  // namespace ombrel
