/*
 * Checks how a compatibility report's evidence lines are written and read back, and when a game is
 * tried with DirectX 12 by default. The evidence is plain text, so the code that builds a line and
 * the code that reads it must agree on the exact wording. The default is checked in steps: first
 * the report alone, then the way the game is launched, then both together with a tuning profile.
 * The tables of refusals start from a report that passes and change one thing, so each refusal
 * comes from that change. The last test matches installer files to their bottles.
 */
#include "core/compat_evidence.h"

#include <gtest/gtest.h>

#include "core/directx12_default.h"
#include "core/game.h"
#include "core/known_launcher.h"
#include "installer_bottles.h"

namespace ombrel {
namespace {

namespace Evidence = CompatScanner::Evidence;

CompatReport withLines(std::vector<std::string> lines) {
  CompatReport report;
  report.evidence = std::move(lines);
  return report;
}

TEST(CompatEvidence, BuildsItsLines) {
  EXPECT_EQ(Evidence::unreal("Game-Win64-Shipping.exe"), "Unreal Engine (Game-Win64-Shipping.exe)");
  EXPECT_EQ(Evidence::steamDirectX(12), "Steam: DirectX 12");
}

TEST(CompatEvidence, ReadsTheSteamDirectXLineBack) {
  EXPECT_EQ(compat_report::steamDirectX(withLines({})), std::nullopt);
  EXPECT_EQ(compat_report::steamDirectX(withLines({"Steam: DirectX 11"})), 11);
  // A line whose number doesn't read is passed over.
  EXPECT_EQ(compat_report::steamDirectX(withLines({"Steam: DirectX twelve", "Steam: DirectX 12"})),
            12);
  // The number must be plain digits that fit: a missing number, a sign, a fraction and a value too
  // large for 64 bits are all refused. The prefix is matched with its case, so "steam:" isn't
  // read.
  for (const char* line : {"Steam: DirectX ", "Steam: DirectX -1", "Steam: DirectX 1.5",
                           "Steam: DirectX 99999999999999999999", "steam: DirectX 9"}) {
    EXPECT_EQ(compat_report::steamDirectX(withLines({line})), std::nullopt) << line;
  }
}

TEST(CompatEvidence, ReadsTheUnrealProgramBack) {
  // Empty brackets or a missing closing bracket give no program. Such a line doesn't end the
  // search, and the next one is tried.
  EXPECT_EQ(compat_report::unrealProgram(withLines({"Unreal Engine ()"})), std::nullopt);
  EXPECT_EQ(compat_report::unrealProgram(withLines({"Unreal Engine (A.exe"})), std::nullopt);
  EXPECT_EQ(compat_report::unrealProgram(withLines({"Unreal Engine ()", "Unreal Engine (A.exe)"})),
            "A.exe");
  // The name ends at the line's last bracket, so a program with brackets in its own name comes
  // back whole.
  EXPECT_EQ(compat_report::unrealProgram(withLines({"x", Evidence::unreal("B (1).exe")})),
            "B (1).exe");
}

// A DirectX-12-only 64-bit report of scanner generation 4.
CompatReport dx12Report(std::vector<std::string> lines) {
  CompatReport report = withLines(std::move(lines));
  report.dx12Only = true;
  // The generation is the number divided by 100'000'000: 400'000'123 gives 4, while 399'999'999 in
  // the refusals below gives 3.
  report.scannerVersion = 400'000'123;
  return report;
}

TEST(CompatEvidence, DirectX12ByDefaultForAnOnlyRenderer) {
  const std::string only(Evidence::onlyD3D12Renderer);
  EXPECT_TRUE(compat_report::triesDirectX12ByDefault(dx12Report({only}), std::nullopt));
  // An exported SDK next to the only renderer doesn't stand in the way. No Steam app id is needed
  // on this path.
  EXPECT_TRUE(compat_report::triesDirectX12ByDefault(
      dx12Report({only, std::string(Evidence::exportsD3D12SDK)}), std::nullopt));

  struct Case {
    const char* what;
    std::function<void(CompatReport&)> change;
  };
  const std::vector<Case> refusals = {
      {"not DirectX 12 only", [](CompatReport& r) { r.dx12Only = false; }},
      {"32-bit", [](CompatReport& r) { r.is32Bit = true; }},
      {"an older scanner", [](CompatReport& r) { r.scannerVersion = 399'999'999; }},
      {"no scanner", [](CompatReport& r) { r.scannerVersion = 0; }},
      {"Unity", [](CompatReport& r) { r.evidence.emplace_back(Evidence::unity); }},
      {"another renderer",
       [](CompatReport& r) { r.evidence.emplace_back(Evidence::anotherRenderer); }},
      {"read while updating",
       [](CompatReport& r) { r.evidence.emplace_back(Evidence::readWhileUpdating); }},
  };
  for (const Case& c : refusals) {
    // A fresh report for each case, as the change alters it in place.
    CompatReport report = dx12Report({only});
    c.change(report);
    // The Steam app id passed here is the listed one, so being listed doesn't rescue a report with
    // one of these faults.
    EXPECT_FALSE(compat_report::triesDirectX12ByDefault(report, 2246340)) << c.what;
  }
}

TEST(CompatEvidence, DirectX12ByDefaultForTheListedSteamApp) {
  auto listed = [] {
    // The order matters: the refusals below replace the Steam line as evidence[1] and erase the
    // SDK line as the first one.
    CompatReport report = dx12Report({std::string(Evidence::exportsD3D12SDK), "Steam: DirectX 12"});
    report.apis = {GraphicsAPI::d3d11};
    return report;
  };
  EXPECT_TRUE(compat_report::triesDirectX12ByDefault(listed(), 2246340));
  // The listing goes by the exact app id: the next number is refused, and so is a game without
  // one.
  EXPECT_FALSE(compat_report::triesDirectX12ByDefault(listed(), 2246341));
  EXPECT_FALSE(compat_report::triesDirectX12ByDefault(listed(), std::nullopt));

  struct Case {
    const char* what;
    std::function<void(CompatReport&)> change;
  };
  // This path needs all its signs together: the SDK export, Steam's own DirectX 12 line, and at
  // least one interface found, none of them DirectX 12. A line naming a known engine refuses it.
  const std::vector<Case> refusals = {
      {"a Unity line", [](CompatReport& r) { r.evidence.emplace_back(Evidence::unity); }},
      {"an Unreal line", [](CompatReport& r) { r.evidence.push_back(Evidence::unreal("G.exe")); }},
      {"Steam says DirectX 11", [](CompatReport& r) { r.evidence[1] = "Steam: DirectX 11"; }},
      {"no SDK export", [](CompatReport& r) { r.evidence.erase(r.evidence.begin()); }},
      {"DirectX 12 among the interfaces",
       [](CompatReport& r) { r.apis.insert(GraphicsAPI::d3d12); }},
      {"no interface", [](CompatReport& r) { r.apis.clear(); }},
  };
  for (const Case& c : refusals) {
    CompatReport report = listed();
    c.change(report);
    EXPECT_FALSE(compat_report::triesDirectX12ByDefault(report, 2246340)) << c.what;
  }
}

TEST(DirectX12Default, LaunchKindMustFit) {
  // Three reports that differ only in programKey: none for the whole folder, a program's name, and
  // the key for an installed program.
  CompatReport folder = dx12Report({std::string(Evidence::onlyD3D12Renderer)});
  CompatReport program = folder;
  program.programKey = "Game.exe";
  CompatReport installed = folder;
  installed.programKey = std::string(CompatReport::installedProgramKey);

  DirectLaunch direct{HostPath::external("/games/Game.exe")};
  // A direct launch accepts the folder's report, as the program to start is already known.
  EXPECT_TRUE(DirectX12Default::launchAllows(LaunchMethod::direct(direct), std::nullopt, folder));
  EXPECT_FALSE(DirectX12Default::launchAllows(std::nullopt, std::nullopt, program));
  // Through Steam the report must be about a named program. The folder's report and the installed
  // one are both refused.
  EXPECT_FALSE(DirectX12Default::launchAllows(LaunchMethod::steam(1), std::nullopt, folder));
  EXPECT_FALSE(DirectX12Default::launchAllows(LaunchMethod::steam(1), std::nullopt, installed));
  EXPECT_TRUE(DirectX12Default::launchAllows(LaunchMethod::steam(1), std::nullopt, program));

  // Battle.net needs the title's table, which store discovery hands in.
  EXPECT_FALSE(DirectX12Default::launchAllows(LaunchMethod::battlenet("Pro"), "Game.exe", program));
  // The lookup is static state, so it is taken out again below, before other tests can see it.
  DirectX12Default::setBattlenetProgramLookup([](std::string_view code, std::string_view name) {
    return code == "Pro" && name == "Game.exe";
  });
  EXPECT_TRUE(DirectX12Default::launchAllows(LaunchMethod::battlenet("Pro"), "Game.exe", program));
  EXPECT_FALSE(
      DirectX12Default::launchAllows(LaunchMethod::battlenet("Pro"), "Other.exe", program));
  EXPECT_FALSE(
      DirectX12Default::launchAllows(LaunchMethod::battlenet("Pro"), std::nullopt, program));
  // The lookup knows this program, but the report is about the folder, and both have to fit.
  EXPECT_FALSE(DirectX12Default::launchAllows(LaunchMethod::battlenet("Pro"), "Game.exe", folder));
  DirectX12Default::setBattlenetProgramLookup(nullptr);

  // A tuning profile of its own always decides for itself.
  EXPECT_TRUE(DirectX12Default::holds(std::nullopt, program, std::nullopt, LaunchMethod::steam(1),
                                      std::nullopt));
  // A profile without any settings is enough to refuse; its mere presence counts.
  EXPECT_FALSE(DirectX12Default::holds(TuningProfile{}, program, std::nullopt,
                                       LaunchMethod::steam(1), std::nullopt));
  // Without a report there is nothing to base the default on.
  EXPECT_FALSE(DirectX12Default::holds(std::nullopt, std::nullopt, std::nullopt,
                                       LaunchMethod::steam(1), std::nullopt));
}

TEST(KnownLauncher, MatchesByPrefixAndExtension) {
  // The test creates no files below /downloads, so the bottle has to follow from the name alone.
  for (const auto& [file, bottle] : testing::installerBottleCases()) {
    EXPECT_EQ(AddGame::bottle(std::filesystem::path("/downloads") / file).rawValue(), bottle)
        << file;
  }
  // ASSERT and not EXPECT, so the index on the next line is never out of range.
  ASSERT_EQ(AddGame::KnownLauncher::all().size(), 6u);
  EXPECT_EQ(AddGame::KnownLauncher::all()[1].name, "EA app");
}

}  // namespace
}  // namespace ombrel
