/*
 * Checks which DLL overrides and registry values EngineSettingsCompiler derives from a bottle's
 * games, from BottleFacts and from the engine's features. A decision about a DLL can land in two
 * places: dllOverrides returns one string for the whole bottle, while programRegistryFile can also
 * write values for single programs, and the two have to fit together. bottleRegistryFile and
 * liveRegistryFile work from BottleFacts instead of games. Many expectations flatten a registry
 * file with lines(), which makes the order of its entries part of what is tested.
 */
#include "graphics/dll_overrides.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bottles/battlenet_china.h"
#include "bottles/cjk_fonts.h"
#include "bottles/mod_loaders.h"
#include "bottles/network_proxy.h"
#include "bottles/playstation_controllers.h"
#include "bottles/wine_audio_input.h"
#include "core/game.h"
#include "game_samples.h"

namespace ombrel {
namespace {

namespace ESC = EngineSettingsCompiler;
using testing::sampleGame;
using testing::storeGame;
using Value = RegistryFile::Value;

const EngineFeatures kDirectX12({"dxmt-d3d12-experimental"});
const std::string kAppDefaults = "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\";

// The entries as "key|name=text" lines, for whole-file comparisons.
std::vector<std::string> lines(const RegistryFile& file) {
  // A payload that is neither a string nor a DWord leaves the part after "=" empty, so it looks
  // the same here as an empty string.
  std::vector<std::string> result;
  for (const RegistryFile::Entry& entry : file.entries()) {
    std::string value;
    if (const auto* text = std::get_if<Value::String>(&entry.value.payload)) value = text->text;
    if (const auto* number = std::get_if<Value::DWord>(&entry.value.payload)) {
      value = "dword:" + std::to_string(number->number);
    }
    result.push_back(entry.key + "|" + entry.name + "=" + value);
  }
  return result;
}

// A Steam game that tries DirectX 12 because its report turns it on by default.
Game defaultDirectX12Game(std::string id, std::string exe) {
  // exe is copied here rather than moved because the report's programKey needs the same name
  // below.
  Game game = storeGame(std::move(id), exe, Store::steam);
  game.launch = LaunchMethod::steam(1);
  // The report is what makes this a default and not a choice by hand: a test that clears compat
  // while tryDirectX12 stays true gets the other behaviour.
  game.compat = testing::directX12ByDefaultReport();
  game.compat->programKey = exe;
  game.settings.tryDirectX12 = true;
  return game;
}

TEST(DLLOverrides, WorkedExamples) {
  // With no games the string still names the four graphics DLLs as builtin, so this is the base
  // that the other results extend.
  EXPECT_EQ(ESC::dllOverrides({}, kDirectX12), "d3d11,dxgi,d3d10core,winemetal=b");

  Game a = sampleGame("a", "A.exe");
  a.settings.tryDirectX12 = true;
  Game b = sampleGame("b", "B.exe");
  b.settings.tryDirectX12 = true;
  // The bottle-wide d3d12=b needs all the games to agree. With a and b trying DirectX 12 it is
  // added, and one more game that doesn't try it, c, takes it away again.
  EXPECT_EQ(ESC::dllOverrides({a, b}, kDirectX12), "d3d11,dxgi,d3d10core,winemetal=b;d3d12=b");
  Game c = sampleGame("c", "C.exe");
  EXPECT_EQ(ESC::dllOverrides({a, b, c}, kDirectX12), "d3d11,dxgi,d3d10core,winemetal=b");
  // A store's bottle runs its client and web helper too, which must not get d3d12 bottle-wide.
  Game store = storeGame("steam:10", "S.exe", Store::steam);
  store.settings.tryDirectX12 = true;
  EXPECT_EQ(ESC::dllOverrides({store}, kDirectX12), "d3d11,dxgi,d3d10core,winemetal=b");

  c.settings.hideDX12 = true;
  // An empty value after "=" disables a DLL in Wine, so "d3d12=" hides DirectX 12, while leaving
  // d3d12 out of the string sets nothing about it.
  EXPECT_EQ(ESC::dllOverrides({c}, kDirectX12), "d3d11,dxgi,d3d10core,winemetal=b;d3d12=");
}

TEST(DLLOverrides, ActiveMetalFXAddsTheNGXOverride) {
  Game game = sampleGame("steam:2246340", "MonsterHunterWilds.exe");
  game.steamAppID = 2246340;
  game.settings.metalfxDLSS = true;
  // The setting and the engine feature are both needed. With EngineFeatures::none() the same game
  // falls back to the base string, although metalfxDLSS is still on.
  EXPECT_EQ(ESC::dllOverrides({game}, EngineFeatures({"metalfx-dlss-experimental"})),
            "d3d11,dxgi,d3d10core,winemetal=b;nvngx,_nvngx=b");
  EXPECT_EQ(ESC::dllOverrides({game}, EngineFeatures::none()), "d3d11,dxgi,d3d10core,winemetal=b");
}

TEST(ProgramRegistry, SteamBottleKeepsDirectX12HiddenWhereItCameOnByDefault) {
  Game a = defaultDirectX12Game("a", "A.exe");
  // The rest of the test rests on this: if the report didn't make DirectX 12 a default for A.exe,
  // the bottle would count as turned on by hand.
  ASSERT_TRUE(a.defaultTryDirectX12());
  Game b = storeGame("b", "B.exe", Store::steam);
  b.settings.hideDX12 = true;
  const std::vector<Game> games = {a, b};

  EXPECT_TRUE(ESC::keepsDirectX12Hidden(games, kDirectX12));
  // The string stays silent about d3d12 although the bottle hides it. Wine looks at the
  // environment's overrides before the registry's, so a "d3d12=" here would also beat the builtin
  // value that A.exe gets below.
  EXPECT_EQ(ESC::dllOverrides(games, kDirectX12), "d3d11,dxgi,d3d10core,winemetal=b");
  // B.exe's hiding value comes ahead of A.exe's builtin one although a is first in the list. The
  // client and its web helper are hidden by name, and the bottle-wide value comes last to cover
  // programs that have no entry of their own.
  EXPECT_EQ(lines(ESC::programRegistryFile(games, kDirectX12)),
            (std::vector<std::string>{
                kAppDefaults + "B.exe\\DllOverrides|d3d12=",
                kAppDefaults + "A.exe\\DllOverrides|d3d12=builtin",
                kAppDefaults + "steam.exe\\DllOverrides|d3d12=",
                kAppDefaults + "steamwebhelper.exe\\DllOverrides|d3d12=",
                "HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides|d3d12=",
            }));

  // Turned on by hand, DirectX 12 is the player's choice and stays bottle-wide available.
  const std::vector<Game> byHand = {[&] {
                                      // Copies a and drops its report, so tryDirectX12 is still
                                      // true but no longer counts as a default.
                                      Game g = a;
                                      g.compat.reset();
                                      return g;
                                    }(),
                                    b};
  EXPECT_FALSE(ESC::keepsDirectX12Hidden(byHand, kDirectX12));
  const std::vector<std::string> written = lines(ESC::programRegistryFile(byHand, kDirectX12));
  // Looks for the bottle-wide line alone. Values for single programs may still be written and
  // aren't compared here.
  EXPECT_EQ(std::count(written.begin(), written.end(),
                       "HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides|d3d12="),
            0);
}

TEST(ProgramRegistry, NoDirectX12GameWritesNoD3D12Values) {
  Game game = sampleGame("g", "Game.exe");
  game.settings.hideDX12 = true;
  // Where no game tries DirectX 12, the hiding is left to the override string, which has "d3d12="
  // for such a bottle, and the registry needs no value.
  EXPECT_TRUE(ESC::programRegistryFile({game}, kDirectX12).isEmpty());
}

TEST(ProgramRegistry, PerProgramValues) {
  Game game = sampleGame("g", "Game.exe");
  game.settings.largeAddressAware = true;
  game.settings.rawClicks = true;
  // The two values sit at different depths: LargeAddressAware is a number on the program's own
  // key, RawClicks a string in its Mac Driver subkey.
  EXPECT_EQ(lines(ESC::programRegistryFile({game}, EngineFeatures({"raw-clicks"}))),
            (std::vector<std::string>{kAppDefaults + "Game.exe|LargeAddressAware=dword:1",
                                      kAppDefaults + "Game.exe\\Mac Driver|RawClicks=y"}));
  // Without the engine's raw clicks there are none.
  const std::vector<std::string> without =
      lines(ESC::programRegistryFile({game}, EngineFeatures::none()));
  EXPECT_EQ(without.size(), 1u);
}

TEST(ProgramRegistry, NamesThatDifferInCaseOrCantBeKeysGetNoValues) {
  Game first = sampleGame("first", "Game.exe");
  first.settings.largeAddressAware = true;
  // Registry keys ignore case, so this name is the same key as "Game.exe". One entry comes out, in
  // the spelling of the game listed first.
  Game second = sampleGame("second", "GAME.EXE");
  second.settings.largeAddressAware = true;
  second.settings.commandAsControl = true;
  // Registry files put key names between square brackets, so a bracket inside a program's name
  // can't be written as part of a key.
  Game bracket = sampleGame("bracket", "Ga[me.exe");
  bracket.settings.largeAddressAware = true;
  EXPECT_EQ(lines(ESC::programRegistryFile({first, second, bracket}, kDirectX12)),
            std::vector<std::string>{kAppDefaults + "Game.exe|LargeAddressAware=dword:1"});
}

// The Command and Option keys' values are the Mac driver's, which a Linux engine doesn't
// run: no program of any bottle gets them, whatever its settings say.
TEST(ProgramRegistry, TheMacKeyboardValuesAreWrittenForNoProgram) {
  struct Case {
    const char* program;
    std::optional<BottleID> bottle;
  };
  const Case cases[] = {{"Game.exe", std::nullopt},
                        {"steam.exe", std::nullopt},
                        {"launcher.exe", std::nullopt},
                        {"launcher.exe", *BottleID::launcher("rockstar")}};
  for (const Case& c : cases) {
    Game game = sampleGame("g", c.program);
    // Without a bottle in the case the game keeps the one sampleGame gave it, so launcher.exe is
    // tried both there and in the rockstar launcher's bottle.
    if (c.bottle) game.bottle = *c.bottle;
    game.settings.commandAsControl = true;
    game.settings.leftOptionAlt = true;
    EXPECT_TRUE(ESC::programRegistryFile({game}, kDirectX12).isEmpty()) << c.program;
  }
}

TEST(ProgramRegistry, ActiveMetalFXGivesEachProgramBuiltinNGX) {
  Game game = sampleGame("steam:2246340", "MonsterHunterWilds.exe");
  game.steamAppID = 2246340;
  game.settings.metalfxDLSS = true;
  // The second spelling differs from the first in case alone and adds no entries, and "crashpad"
  // gets none either. One program with two DLL names leaves the two lines expected below.
  game.processNames = {"MonsterHunterWilds.exe", "monsterhunterwilds.EXE", "crashpad"};
  EXPECT_EQ(lines(ESC::programRegistryFile({game}, EngineFeatures({"metalfx-dlss-experimental"}))),
            (std::vector<std::string>{
                kAppDefaults + "MonsterHunterWilds.exe\\DllOverrides|nvngx=builtin",
                kAppDefaults + "MonsterHunterWilds.exe\\DllOverrides|_nvngx=builtin"}));
}

TEST(D3D12Override, AddedOnlyWhileTheBottleWideValueIsMissing) {
  Game a = defaultDirectX12Game("a", "A.exe");
  Game b = storeGame("b", "B.exe", Store::steam);
  b.settings.hideDX12 = true;
  const std::vector<Game> games = {a, b};
  // The last argument holds the registry entries already applied. It is empty here, so DirectX 12
  // has to be hidden through the environment until the bottle-wide value is there.
  EXPECT_EQ(ESC::withD3D12Override({}, games, kDirectX12, {}),
            (std::map<std::string, std::string>{{"WINEDLLOVERRIDES", "d3d12="}}));
  // An override that is already set is kept, and the new one is joined to it with a semicolon.
  EXPECT_EQ(ESC::withD3D12Override({{"WINEDLLOVERRIDES", "x=b"}}, games, kDirectX12, {}),
            (std::map<std::string, std::string>{{"WINEDLLOVERRIDES", "x=b;d3d12="}}));
  // Key and name are in another case than the one programRegistryFile writes. They must still
  // match, or the variable would be added although the registry already hides DirectX 12.
  const RegistryFile::Entry applied{"hkey_current_user\\software\\wine\\dlloverrides", "D3D12",
                                    Value::string("")};
  EXPECT_TRUE(ESC::hasHiddenDirectX12Entry({applied}));
  EXPECT_EQ(ESC::withD3D12Override({}, games, kDirectX12, {applied}),
            (std::map<std::string, std::string>{}));
}

TEST(BottleRegistry, StoreWindowsAndTheBottlesMakers) {
  ESC::BottleFacts facts;
  facts.store = Store::battlenet;
  facts.storeWindowsPerProgram = true;
  // LogPixels is the Windows dots-per-inch setting, where 96 means 100 percent, so 192 draws these
  // windows at twice the size. It is set for the client's three programs and not for the bottle,
  // so games keep their own scale.
  EXPECT_EQ(
      lines(ESC::bottleRegistryFile(facts)),
      (std::vector<std::string>{
          kAppDefaults + "Battle.net.exe\\Control Panel\\Desktop|LogPixels=dword:192",
          kAppDefaults + "Battle.net Launcher.exe\\Control Panel\\Desktop|LogPixels=dword:192",
          kAppDefaults + "Battle.net-Setup.exe\\Control Panel\\Desktop|LogPixels=dword:192"}));
  facts.storeWindowsPerProgram = false;
  // The store alone writes nothing: the facts left at their defaults must not produce entries.
  EXPECT_TRUE(ESC::bottleRegistryFile(facts).isEmpty()) << "automatic proxy, no script, no switch";

  facts.proxyAutoDetect = false;
  facts.playStationAsXbox = true;
  facts.cjkFonts = CJKFonts::Script::japanese;
  const RegistryFile file = ESC::bottleRegistryFile(facts);
  const auto keyed = [&](std::string_view key) {
    // This comparison is exact, unlike the registry's own rule, so an entry whose key differs in
    // case would not be counted.
    return std::count_if(file.entries().begin(), file.entries().end(),
                         [&](const RegistryFile::Entry& entry) { return entry.key == key; });
  };
  EXPECT_EQ(keyed(NetworkProxy::key), 1);
  EXPECT_EQ(keyed(ControllerMapping::sonyDevicesKey), 1);
  // The fonts take several entries under one key, so the test asks for more than one and doesn't
  // fix the number.
  EXPECT_GT(keyed(CJKFonts::key), 1);
  EXPECT_EQ(file.entries().front().key, NetworkProxy::key) << "the proxy comes first";
}

class OneBrowser final : public HostBrowsers {
 public:
  std::optional<std::vector<std::string>> command(ChinaSignInBrowser browser) const override {
    // std::nullopt makes a browser unavailable, so Firefox is the one choice that yields a
    // command.
    if (browser != ChinaSignInBrowser::firefox) return std::nullopt;
    return std::vector<std::string>{"firefox"};
  }
};

TEST(LiveRegistry, OrderAndStores) {
  // The fake takes the place of the host's browsers, so the expected value doesn't depend on what
  // is installed where the test runs.
  auto browsers = HostBrowsers::sharedHolder().override(std::make_shared<const OneBrowser>());
  ESC::BottleFacts facts;
  // This stays true for all three results below, and none of them has an entry for it.
  facts.nexonFiles = true;
  facts.defaultInput = "{mic}";
  facts.signInBrowser = ChinaSignInBrowser::firefox;
  EXPECT_EQ(
      lines(ESC::liveRegistryFile(facts)),
      (std::vector<std::string>{std::string(WineAudioInput::key) + "|DefaultInput={mic}",
                                std::string(WineAudioInput::key) + "|DefaultVoiceInput={mic}"}))
      << "without a store only the voice input";
  // The sign-in browser was set from the start, but its Browsers value appears once the store is
  // battlenetCN. With steam the file is back to the two audio values.
  facts.store = Store::battlenetCN;
  EXPECT_EQ(lines(ESC::liveRegistryFile(facts)),
            (std::vector<std::string>{
                std::string(WineAudioInput::key) + "|DefaultInput={mic}",
                std::string(WineAudioInput::key) + "|DefaultVoiceInput={mic}",
                "HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser|Browsers=firefox"}));
  facts.store = Store::steam;
  EXPECT_EQ(lines(ESC::liveRegistryFile(facts)).size(), 2u);
}

TEST(LiveKeys, RootsAndStoreWindowScaling) {
  // The lower-case key shows that the comparison ignores case.
  EXPECT_TRUE(ESC::isLiveKey("hkey_current_user\\software\\wine\\fonts\\replacements"));
  EXPECT_TRUE(ESC::isLiveKey(
      "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\winebus\\Devices\\054C"));
  // Below AppDefaults the subkey decides: the desktop key that carries a store window's LogPixels
  // is live, while a program's DllOverrides is not.
  EXPECT_TRUE(ESC::isLiveKey(kAppDefaults + "Battle.net.exe\\Control Panel\\Desktop"));
  EXPECT_FALSE(ESC::isLiveKey(kAppDefaults + "Game.exe\\DllOverrides"));
  EXPECT_FALSE(ESC::isLiveKey("HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides"));
}

}  // namespace
}  // namespace ombrel
