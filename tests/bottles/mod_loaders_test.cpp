// Mod loaders: the allow rules as a table, the overrides they write, and where loader DLLs
// are looked for.
#include "bottles/mod_loaders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/game.h"
#include "core/paths.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Takes hero(), a game that passes the allow rules, and changes one thing at a time to see whether
// ModLoaders still allows it. The fakes answer by game title and are held by Rules, whose
// lookups() hands them to the calls under test, so a case plants its answer there before the call.
// The same game then goes through overrides() and registryFile(), which give entries only for an
// allowed game with chosen loaders. The folder and file searches are tested separately, partly
// with an invented set of files.
struct FakeCompat final : CompatEntryLookup {
  std::map<std::string, Entry> byTitle;
  // The numeric ID is ignored; only the title decides. No value means the game isn't in the
  // database, which differs from an entry that lists no anti-cheat.
  std::optional<Entry> entry(std::optional<std::int64_t>, std::string_view title) const override {
    auto found = byTitle.find(std::string(title));
    if (found == byTitle.end()) return std::nullopt;
    return found->second;
  }
};

// Only titles put into the set have a listing; other games get no value, as if they were never
// listed.
struct FakeListings final : MetalFXListings {
  std::set<std::string> pvp;
  std::optional<Listing> listing(const Game& game) const override {
    if (!pvp.contains(game.title)) return std::nullopt;
    return Listing{true, true};
  }
};

// lookups() copies the shared pointers, not the fakes, so the callee sees the same objects that a
// case has filled in. The Steam categories start without a table here, and what is known of them
// comes in through the call's own table argument.
struct Rules {
  std::shared_ptr<FakeCompat> compat = std::make_shared<FakeCompat>();
  std::shared_ptr<FakeListings> listings = std::make_shared<FakeListings>();
  ModLoaders::Lookups lookups() const {
    return {compat, std::make_shared<PreloadedSteamCategories>(),
            std::make_shared<KnownProgramRoles>(), listings};
  }
};

Game hero() {
  Game game = testing::makeGame("user:hero", BottleID::games(), "Hero.exe");
  // The fakes are keyed by this title, so the cases that plant an entry for "Hero" depend on it.
  game.title = "Hero";
  // An empty report, not a missing one: without a report the game is refused.
  game.compat = CompatReport{};
  game.launch = LaunchMethod::direct({HostPath::inBottle("drive_c/Games/Hero/Hero.exe")});
  game.settings.modLoaders = {"winhttp"};
  return game;
}

TEST(ModLoaders, AllowRules) {
  // The change may touch the game, the list of games or the lookups, whichever the rule looks at.
  struct Case {
    const char* what;
    std::function<void(Game&, std::vector<Game>&, Rules&)> change;
    bool allowed;
  };
  auto mainExe = [](const char* exe) {
    // exe is captured by value because the returned function outlives this call. The pointer
    // itself stays good, as it points to a string literal.
    return [exe](Game& game, std::vector<Game>&, Rules&) { game.mainExe = exe; };
  };
  const std::vector<Case> cases = {
      {"a game of its own", [](Game&, std::vector<Game>&, Rules&) {}, true},
      {"Battle.net's client", mainExe("Battle.net.exe"), false},
      {"Steam's client in other case", mainExe("STEAM.EXE"), false},
      {"Epic's launcher", mainExe("EpicGamesLauncher.exe"), false},
      {"a launcher in other case", mainExe("galaxyclient.EXE"), false},
      {"Unity's crash handler", mainExe("UnityCrashHandler64.exe"), false},
      {"another store's client", mainExe("EADesktop.exe"), false},
      {"no .exe", mainExe("Hero"), false},
      {"a path as program", mainExe("bin\\Hero.exe"), false},
      {"brackets in the program", mainExe("[Hero].exe"), false},
      {"no main program", [](Game& game, std::vector<Game>&, Rules&) { game.mainExe.reset(); },
       false},
      {"the program of another game of the bottle",
       [](Game&, std::vector<Game>& games, Rules&) {
         // Differs from Hero.exe only in case, which still counts as the same program.
         games.push_back(testing::makeGame("user:other", BottleID::games(), "hero.EXE"));
       },
       false},
      {"a process name of another game of the bottle",
       [](Game&, std::vector<Game>& games, Rules&) {
         Game other = testing::makeGame("user:other", BottleID::games(), "Other.exe");
         // The other game's main program is different; its process name alone causes the refusal.
         other.processNames = {"HERO.exe"};
         games.push_back(other);
       },
       false},
      {"the same program in another bottle",
       [](Game&, std::vector<Game>& games, Rules&) {
         // BottleID::game() gives an optional, dereferenced here. Programs are compared only
         // within one bottle, so the same name elsewhere doesn't matter.
         games.push_back(testing::makeGame("user:other", *BottleID::game("other"), "Hero.exe"));
       },
       true},
      {"itself in the list",
       [](Game& game, std::vector<Game>& games, Rules&) { games.push_back(game); }, true},
      {"no compatibility report",
       [](Game& game, std::vector<Game>&, Rules&) { game.compat.reset(); }, false},
      {"anti-cheat in its own report",
       [](Game& game, std::vector<Game>&, Rules&) {
         game.compat->antiCheats = {AntiCheat::easyAntiCheat()};
       },
       false},
      {"anti-cheat named by its profile",
       [](Game& game, std::vector<Game>&, Rules&) {
         // hero() has no profile, so one is created before its fields can be set.
         game.profile = TuningProfile{};
         game.profile->antiCheat = "BattlEye";
       },
       false},
      {"watched by an anti-cheat",
       [](Game& game, std::vector<Game>&, Rules&) {
         game.profile = TuningProfile{};
         game.profile->watchedByAntiCheat = true;
       },
       false},
      {"anti-cheat in the compatibility database",
       [](Game&, std::vector<Game>&, Rules& rules) {
         rules.compat->byTitle["Hero"] = {{AntiCheat::battlEye()}};
       },
       false},
      {"in the database without anti-cheat",
       [](Game&, std::vector<Game>&, Rules& rules) { rules.compat->byTitle["Hero"] = {}; }, true},
      {"a competitive profile",
       [](Game& game, std::vector<Game>&, Rules&) {
         game.profile = TuningProfile{};
         game.profile->id = "darksouls3";
       },
       false},
      {"a competitive Steam app",
       [](Game& game, std::vector<Game>&, Rules&) {
         // With a store other than Steam, the categories rule doesn't come into it, and the app ID
         // alone has to lead to the refusal.
         game.store = Store::epic;
         game.steamAppID = 570;
       },
       false},
      {"listed as pvp for MetalFX",
       [](Game&, std::vector<Game>&, Rules& rules) { rules.listings->pvp = {"Hero"}; }, false},
      {"a game of another store",
       [](Game& game, std::vector<Game>&, Rules&) { game.store = Store::gog; }, true},
  };
  for (const Case& c : cases) {
    Game game = hero();
    // The copy is taken before the change, so the list always has the game's own entry with
    // Hero.exe. The allowed cases show that this entry isn't mistaken for another game with the
    // same program.
    std::vector<Game> games = {game};
    // New for each case, so an entry planted by one doesn't reach the next.
    Rules rules;
    c.change(game, games, rules);
    EXPECT_EQ(ModLoaders::isAllowed(game, games, nullptr, false, rules.lookups()), c.allowed)
        << c.what;
  }
}

TEST(ModLoaders, SteamGamesNeedKnownCategoriesWithoutOnlinePlay) {
  Game game = hero();
  game.store = Store::steam;
  game.steamAppID = 1234;
  const Rules rules;
  struct Case {
    // No value means the app isn't in the table. An empty set means it is known and has no
    // categories, which is allowed.
    std::optional<std::set<std::int64_t>> categories;
    bool allowed;
  };
  // One of 36, 8 or 49 is enough to refuse the game, even beside a harmless category: {2, 36} is
  // refused while {2, 22} is allowed.
  const std::vector<Case> cases = {
      {std::nullopt, false},
      {std::set<std::int64_t>{2, 22}, true},
      {std::set<std::int64_t>{}, true},
      {std::set<std::int64_t>{2, 36}, false},
      {std::set<std::int64_t>{8}, false},
      {std::set<std::int64_t>{49}, false},
  };
  for (const Case& c : cases) {
    SteamCategoriesLookup::Table table;
    // An app without a value gets no row at all; an empty row would turn unknown into known and
    // the game would be allowed.
    if (c.categories) table[1234] = *c.categories;
    EXPECT_EQ(ModLoaders::isAllowed(game, {game}, &table, false, rules.lookups()), c.allowed);
  }
  // The shared stand-in knows nothing without a preloaded table.
  EXPECT_FALSE(ModLoaders::isAllowed(game, {game}, nullptr, true));
}

TEST(ModLoaders, OverridesAreTheChosenLoadersOfAnAllowedGame) {
  testing::TempDataRoot root;
  Game game = hero();
  // " WinMM.DLL " is trimmed, lower-cased and loses its suffix, which makes it the same as the
  // last entry, so winmm appears once. d3d11 and foo are not loaders and are dropped. The result
  // has dinput8 first although WinMM was chosen before it.
  game.settings.modLoaders = {" WinMM.DLL ", "dinput8", "d3d11", "foo.dll", "winmm"};
  const Rules rules;
  EXPECT_EQ(ModLoaders::overrides(game, {game}, nullptr, false, rules.lookups()),
            (std::vector<std::string>{"dinput8", "winmm"}));
  const RegistryFile file = ModLoaders::registryFile(game, {game}, nullptr, false, rules.lookups());
  // The key holds the main program's name as the game spells it, so the overrides apply to that
  // program and not to the whole bottle.
  const std::string key = "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\Hero.exe\\DllOverrides";
  EXPECT_EQ(file.entries(), (std::vector<RegistryFile::Entry>{
                                {key, "dinput8", RegistryFile::Value::string("native,builtin")},
                                {key, "winmm", RegistryFile::Value::string("native,builtin")}}));

  game.settings.modLoaders.clear();
  EXPECT_TRUE(ModLoaders::registryFile(game, {game}, nullptr, false, rules.lookups()).isEmpty());
  // The default is a matter of namesOrDefault() alone: with an empty choice registryFile() writes
  // nothing, as the line above shows, and doesn't fall back to winhttp.
  EXPECT_EQ(ModLoaders::namesOrDefault({}), std::vector<std::string>{"winhttp"});
  EXPECT_EQ(ModLoaders::namesOrDefault({"version"}), std::vector<std::string>{"version"});

  // A loader is chosen again so that the missing report, not an empty choice, is what leaves the
  // file empty.
  game.settings.modLoaders = {"winhttp"};
  game.compat.reset();
  EXPECT_TRUE(ModLoaders::registryFile(game, {game}, nullptr, false, rules.lookups()).isEmpty());
  // Starts afresh to bring back the report removed above, leaving the missing main program as the
  // only reason for an empty file.
  game = hero();
  game.mainExe.reset();
  EXPECT_TRUE(ModLoaders::registryFile(game, {game}, nullptr, false, rules.lookups()).isEmpty());
}

TEST(ModLoaders, UnrealProjectNames) {
  // The suffix is matched in any case, while the project keeps its own spelling. An empty project,
  // one that starts with a dot and one with a separator are refused, so the result is always a
  // single visible folder name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Hero-Win64-Shipping.exe", "Hero"},
      {"hero-win64-shipping.EXE", "hero"},
      {"-Win64-Shipping.exe", std::nullopt},
      {".hidden-Win64-Shipping.exe", std::nullopt},
      {"a/b-Win64-Shipping.exe", std::nullopt},
      {"a\\b-Win64-Shipping.exe", std::nullopt},
      {"Hero.exe", std::nullopt},
      {"Hero-Win32-Shipping.exe", std::nullopt},
  };
  for (const auto& [program, project] : cases) {
    EXPECT_EQ(ModLoaders::unrealProject(program), project) << program;
  }
}

TEST(ModLoaders, FoldersOfAGame) {
  testing::TempDataRoot root;
  Game game = hero();
  // Has to be the place where the bottle path below resolves to, under this test's data root.
  // Otherwise the launch folder would not coincide with the last expected one and would appear as
  // a fourth.
  const fs::path installed = root / "bottles/games/drive_c/Games/Hero";
  game.installDir = installed;
  // The name gives the project Hero, which adds Hero/Binaries/Win64 to the install folder and the
  // plain Binaries/Win64. The program is launched from the first of these, which is still listed
  // once.
  game.mainExe = "Hero-Win64-Shipping.exe";
  game.launch = LaunchMethod::direct(
      {HostPath::inBottle("drive_c/Games/Hero/Hero/Binaries/Win64/Hero-Win64-Shipping.exe")});
  EXPECT_EQ(ModLoaders::folders(game),
            (std::vector<fs::path>{installed, installed / "Binaries/Win64",
                                   installed / "Hero/Binaries/Win64"}));
  game.installDir.reset();
  // Without an install folder only the folder of the launched program is left, even though the
  // main program still has an Unreal name.
  game.launch = LaunchMethod::direct({HostPath::external("/opt/games/hero/run.exe")});
  EXPECT_EQ(ModLoaders::folders(game), (std::vector<fs::path>{"/opt/games/hero"}));
  // A Steam launch names no program path, and the install folder is already gone, so there is
  // nowhere to look.
  game.launch = LaunchMethod::steam(1);
  EXPECT_TRUE(ModLoaders::folders(game).empty());
}

TEST(ModLoaders, FoundLoadersKeepTheirOrderAndCountOnce) {
  // winhttp.dll is in both folders and is reported once. d3d11.dll exists but isn't a loader.
  // version.DLL isn't found because this set compares exactly and is asked for the lower-case
  // name.
  const std::set<fs::path> files = {"/a/winhttp.dll", "/b/winhttp.dll", "/b/winmm.dll",
                                    "/a/d3d11.dll", "/a/version.DLL"};
  auto exists = [&](const fs::path& file) { return files.contains(file); };
  EXPECT_EQ(ModLoaders::found({"/a", "/b"}, exists),
            (std::vector<std::string>{"winhttp", "winmm"}));
  EXPECT_TRUE(ModLoaders::found({}, exists).empty());

  testing::TempDir folder;
  testing::writeFile(folder / "dinput8.dll", "MZ");
  // Without the second argument the real disk is searched, which is why this part writes an actual
  // file.
  EXPECT_EQ(ModLoaders::found({folder.path()}), std::vector<std::string>{"dinput8"});
}

}  // namespace
}  // namespace ombrel
