/*
 * Checks the command lines that open a store's client, alone or with a request to start or install
 * a game, and the smaller decisions around a client start. Helpers build games whose launch method
 * and tuning profile carry different ids, so the expected arguments show which one won. Add-on
 * stores get their switches and requests from a fake command source set in for one test. The rest
 * covers silent starts, the trimming of client logs, and the fingerprint saved for a session.
 */
#include "stores/store_client.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/paths.h"
#include "stores/add_on_store_commands.h"
#include "stores/store_game.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

using Args = std::vector<std::string>;

// Carries neither a Steam id nor a Battle.net code, so an id can only come from the profile.
LaunchMethod directLaunch() {
  return LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/game.exe")});
}

Game makeGame(std::optional<LaunchMethod> launch, std::optional<TuningProfile> profile = {}) {
  return testing::storeBottleGame(std::move(launch), std::move(profile), std::nullopt);
}

// The order of the ids and codes matters, since the first one is used.
TuningProfile profile(std::vector<std::int64_t> ids, std::vector<std::string> codes,
                      std::vector<std::string> arguments = {}) {
  TuningProfile profile;
  profile.match.steamAppIDs = std::move(ids);
  profile.match.battlenetCodes = std::move(codes);
  profile.launchArguments = std::move(arguments);
  return profile;
}

// The leading "C" is the client path that the tests pass in; it comes first in each command line.
const Args steamBase{"C", "-cef-disable-gpu", "-cef-disable-gpu-compositing",
                     "-cef-in-process-gpu"};
const Args battlenetBase{"C",
                         "--disable-gpu-compositing",
                         "--from-launcher",
                         "--in-process-gpu",
                         "--use-gl=angle",
                         "--use-angle=swiftshader"};

// Takes the base by value, so the shared constants stay as they are.
Args plus(Args base, const Args& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

struct ArgumentCase {
  std::string name;
  Store store;
  // Empty when the client is opened by itself; the test then passes a null pointer.
  std::optional<Game> game;
  bool install;
  bool silent;
  Args expected;
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ClientArgumentsTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ClientArgumentsTest, BuildsTheStoresCommandLine) {
  const auto& c = GetParam();
  EXPECT_EQ(
      StoreClient::clientArguments(c.store, "C", c.game ? &*c.game : nullptr, c.install, c.silent),
      c.expected);
}

// The two stores rank their sources differently: a Steam launch id (10) beats the profile's (20),
// while a Battle.net profile code (Prof) beats the launch's. The profile's launch arguments are
// added even when its id loses. An install request to Steam takes the place of both -applaunch and
// -silent, whereas Battle.net gets the same --exec for install and launch. The last argument turns
// each case's name into a test name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Stores, ClientArgumentsTest,
    ::testing::Values(
        ArgumentCase{"SteamAlone", Store::steam, std::nullopt, true, true, steamBase},
        ArgumentCase{"SteamGameWithoutId", Store::steam, makeGame(LaunchMethod::battlenet("Pro")),
                     false, false, steamBase},
        ArgumentCase{"SteamLaunchIdBeatsProfile", Store::steam,
                     makeGame(LaunchMethod::steam(10), profile({20}, {}, {"-dx11", "-x"})), false,
                     false, plus(steamBase, {"-applaunch", "10", "-dx11", "-x"})},
        ArgumentCase{"SteamDirectUsesProfile", Store::steam,
                     makeGame(directLaunch(), profile({20, 30}, {})), false, true,
                     plus(steamBase, {"-silent", "-applaunch", "20"})},
        ArgumentCase{"SteamInstallIgnoresSilent", Store::steam, makeGame(LaunchMethod::steam(10)),
                     true, true, plus(steamBase, {"steam://install/10"})},
        ArgumentCase{"BattlenetProfileCodeFirst", Store::battlenet,
                     makeGame(LaunchMethod::battlenet("Launch"), profile({}, {"Prof"})), true, true,
                     plus(battlenetBase, {"--exec=launch Prof"})},
        ArgumentCase{"BattlenetChinaSame", Store::battlenetCN,
                     makeGame(LaunchMethod::battlenet("WTCG")), false, false,
                     plus(battlenetBase, {"--exec=launch WTCG"})},
        ArgumentCase{"BattlenetAlone", Store::battlenet, std::nullopt, false, false, battlenetBase},
        // A code from the agent's database that would add a switch of its own is dropped.
        ArgumentCase{"BattlenetCodeWithSwitch", Store::battlenet,
                     makeGame(LaunchMethod::battlenet("Pro --exec=evil")), false, false,
                     battlenetBase},
        ArgumentCase{"BattlenetCodeWithQuote", Store::battlenet,
                     makeGame(LaunchMethod::battlenet("Pro\"")), false, false, battlenetBase}),
    [](const auto& testCase) { return testCase.param.name; });

class FakeCommands : public AddOnStoreCommandSource {
 public:
  std::optional<AddOnStoreCommands> commands(Store store) const override {
    // Stores other than these two have no description at all, which differs from GOG below, whose
    // description has switches but a request that gives nothing.
    if (store != Store::epic && store != Store::gog) return std::nullopt;
    AddOnStoreCommands commands;
    commands.clientSwitches = {"-a", "-b"};
    // The store is captured by value because the function is called after commands() has returned.
    commands.request = [store](const StoreApp& app, bool install) -> std::optional<Args> {
      if (store == Store::gog) return std::nullopt;
      return Args{(install ? "install:" : "launch:") + app.id};
    };
    return commands;
  }
};

TEST(ClientArgumentsAddOn, SwitchesAndRequestOfTheGamesOwnStoreOnly) {
  // Set in only for this scope, so other tests do not see the fake source.
  auto scope = AddOnStoreCommandSource::sharedHolder().override(std::make_shared<FakeCommands>());
  auto epicGame = makeGame(LaunchMethod::storeApp(
      {.store = Store::epic, .id = "fn", .namespace_ = std::nullopt, .item = std::nullopt}));
  EXPECT_EQ(StoreClient::clientArguments(Store::epic, "C", &epicGame, true, false),
            (Args{"C", "-a", "-b", "install:fn"}));
  // The silent flag is set here and adds nothing: an add-on store's line holds only the client,
  // its switches and the request.
  EXPECT_EQ(StoreClient::clientArguments(Store::epic, "C", &epicGame, false, true),
            (Args{"C", "-a", "-b", "launch:fn"}));
  // Another store's app, and a request that gives nothing: the client is only opened.
  auto gogGame = makeGame(LaunchMethod::storeApp(
      {.store = Store::gog, .id = "1", .namespace_ = std::nullopt, .item = std::nullopt}));
  // The switches stay although the game's request is left out, because the app belongs to GOG and
  // the client asked for is Epic's.
  EXPECT_EQ(StoreClient::clientArguments(Store::epic, "C", &gogGame, false, false),
            (Args{"C", "-a", "-b"}));
  EXPECT_EQ(StoreClient::clientArguments(Store::gog, "C", &gogGame, false, false),
            (Args{"C", "-a", "-b"}));
  // An id with a line break in it is refused rather than handed to the description.
  auto broken = makeGame(LaunchMethod::storeApp(
      {.store = Store::epic, .id = "fn\n-x", .namespace_ = std::nullopt, .item = std::nullopt}));
  EXPECT_EQ(StoreClient::clientArguments(Store::epic, "C", &broken, false, false),
            (Args{"C", "-a", "-b"}));
}

TEST(StoreClientIds, SteamAndBattlenetOrder) {
  // A profile with empty lists must give no id, just like a launch method that has none.
  auto game = makeGame(directLaunch(), profile({}, {}));
  EXPECT_EQ(StoreClient::steamAppID(game), std::nullopt);
  EXPECT_EQ(StoreClient::battlenetCode(game), std::nullopt);
  auto battlenet = makeGame(LaunchMethod::battlenet("OSI"));
  EXPECT_EQ(StoreClient::battlenetCode(battlenet), "OSI");
  // Without a launch method the profile decides, and the first of its ids, 7, is taken.
  EXPECT_EQ(StoreClient::steamAppID(makeGame(std::nullopt, profile({7, 8}, {}))), 7);
}

// Either flag alone is enough to prevent a silent start, and so is the absence of a game.
TEST(StoreClientSilent, OnlyAGameStartWithoutARunningClient) {
  auto game = makeGame(LaunchMethod::steam(1));
  EXPECT_TRUE(StoreClient::silentStart(&game, false, false));
  EXPECT_FALSE(StoreClient::silentStart(&game, true, false));
  EXPECT_FALSE(StoreClient::silentStart(&game, false, true));
  EXPECT_FALSE(StoreClient::silentStart(nullptr, false, false));
}

TEST(StoreClientLogs, TrimsOnlyRunningStoresNotExcepted) {
  testing::TempDataRoot root;
  std::filesystem::create_directories(Paths::logs());
  // Writes whole lines of 1000 bytes, so a size is rounded up to the next thousand. Opening the
  // stream empties an existing file, so a second write replaces the log instead of adding to it.
  auto write = [](const std::string& name, std::int64_t size) {
    std::ofstream out(Paths::logs() / name, std::ios::binary);
    std::string line(999, 'x');
    line += '\n';
    for (std::int64_t written = 0; written < size; written += 1000) out << line;
  };
  write("battlenet-client.log", 1000);
  write("steam-client.log", StoreClient::clientLogLimit + 1000);
  // Nothing is trimmed for two different reasons: the Battle.net log is small, and the Steam log
  // is over the limit but its store is excepted.
  EXPECT_TRUE(
      StoreClient::trimClientLogs({Store::steam, Store::battlenet}, {Store::steam}).empty());
  EXPECT_EQ(std::filesystem::file_size(Paths::logs() / "steam-client.log"),
            static_cast<std::uintmax_t>(StoreClient::clientLogLimit + 1000));
  write("battlenet-client.log", StoreClient::clientLogLimit + 1000);
  // With both logs over the limit and no exception both stores are reported, Battle.net first
  // although Steam is named first in the call.
  EXPECT_EQ(StoreClient::trimClientLogs({Store::steam, Store::battlenet}, {}),
            (std::vector<Store>{Store::battlenet, Store::steam}));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// When the environment stays as it was, the given fingerprint is reused and only the registry part
// is added under "reg".
TEST(StoreSession, AnUnchangedEnvironmentKeepsItsFingerprintAndGainsTheRegistry) {
  EnvironmentMap environment{{"WINEPREFIX", "/p"}};
  Session::Fingerprint fingerprint{{"env:WINEPREFIX", "abc"}};
  RegistryFile applied;
  applied.set("HKEY_CURRENT_USER\\Software\\Wine", "Version", RegistryFile::Value::string("win10"));
  int computed = 0;
  auto result = StoreClient::session(
      environment, {}, EngineFeatures::none(), {}, fingerprint,
      [&](const EnvironmentMap&) {
        // Counts the calls, which must stay at 0. The empty fingerprint returned here would also
        // show in the result, since env:WINEPREFIX would then be missing from it.
        ++computed;
        return Session::Fingerprint{};
      },
      applied);
  EXPECT_EQ(result.env, environment);
  EXPECT_EQ(computed, 0);
  EXPECT_EQ(result.saved, Session::withRegistry(applied, fingerprint));
  EXPECT_TRUE(result.saved.contains("reg"));
}

}  // namespace
}  // namespace ombrel
