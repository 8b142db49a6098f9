/*
 * Runs the first setup of a bottle against a fake engine under a temporary data root, and checks
 * which programs run, in what order and environment, what the player is told, and what is left on
 * disk. Each run is noted by the RecordingRunner, then offered to the test's answer, which can end
 * it with a status or throw; otherwise actLikeWine writes the registry files and the engine's
 * script is started. Tests that go through several cases remove the bottles folder and clear the
 * runner in between, so that each case begins without a prefix. The last tests cover the store's
 * text size, read from user.reg and changed on bottles that already exist.
 */
#include "bottles/first_setup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "bottles/registry_apply.h"
#include "core/preferences.h"
#include "engine_doubles.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::FakeEngine;
using testing::RecordingRunner;
using testing::writeFile;
using Commands = std::vector<std::string>;

// Gives the same registry file for any bottle, engine and preferences, so a test decides exactly
// which bottle-wide values the setup has to apply.
class FixedSettings final : public BottleSettingsCompiler {
 public:
  explicit FixedSettings(RegistryFile file) : file_(std::move(file)) {}
  RegistryFile bottleRegistryFile(const Bottle&, const fs::path&,
                                  const Preferences&) const override {
    return file_;
  }

 private:
  RegistryFile file_;
};

// These lines have the form RecordingRunner::commands() gives: the program's file name and its
// arguments, joined by single spaces.
const std::string boot = "wine wineboot.exe -u";
const std::string wait = "wineserver -w";
// The two spaces before /f are the trace of an empty argument between them, the override's data.
const std::string menus =
    "wine reg.exe add HKCU\\Software\\Wine\\DllOverrides /v winemenubuilder.exe /t REG_SZ /d  /f";

// Members are built in the order they are declared, and the order matters: the data root comes
// before the engine placed inside it, and the answer before the runner whose lambda reads it.
class FirstSetupTest : public ::testing::Test {
 protected:
  void prepare(const Bottle& of, const BottleSettingsCompiler* compiler = nullptr) {
    FirstSetup::Tools tools{runner.runner(), compiler ? compiler : &BottleSettingsCompiler::live()};
    FirstSetup::prepare(
        of, engine.folder(), preferences, services,
        [this](const std::string& message, std::optional<double> fraction) {
          progress.emplace_back(message, fraction);
        },
        {}, tools);
  }

  // Answers the runs whose arguments contain `word` with `status`.
  void failWhere(std::string word, std::int32_t status) {
    // The word has to equal a whole argument, not a part of one. An answered run reaches neither
    // actLikeWine nor the script, so a failed wineboot leaves no registry files behind.
    answer = [word, status](const ProgramRun& run) -> std::optional<std::int32_t> {
      for (const std::string& argument : run.arguments) {
        if (argument == word) return status;
      }
      return std::nullopt;
    };
  }

  void expectFailure(const Bottle& of, const std::string& message, IssueCode code) {
    try {
      prepare(of);
      // Only notes the failure and goes on, so a test looping over cases still shows the others.
      // An exception of another type isn't caught here and ends the test.
      ADD_FAILURE() << "no error, expected " << message;
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), message);
      EXPECT_EQ(error.code(), code);
    }
  }

  testing::TempDataRoot root;
  Bottle games{BottleID::games()};
  FakeEngine engine{root / "runtimes/test"};
  Preferences preferences;
  const BottleServices services = testing::FakeServices().services();
  std::vector<std::pair<std::string, std::optional<double>>> progress;
  std::function<std::optional<std::int32_t>(const ProgramRun&)> answer;
  RecordingRunner runner{[this](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The answer is looked up at each run, so a test may set or replace it after the fixture is
    // built. Returning nullopt at the end makes the recorder go on to the engine's script.
    if (answer) {
      if (std::optional<std::int32_t> status = answer(run)) return status;
    }
    testing::actLikeWine(run);
    return std::nullopt;
  }};
};

TEST_F(FirstSetupTest, SharedBottleIsBuiltStepByStepAndMarkedReady) {
  // The app runs on a desktop, whose display the prefix build must not reach.
  const testing::AppOnADesktop desktop;
  ASSERT_FALSE(games.isReady());
  prepare(games);

  // Each wine program is followed by "wineserver -w", which waits for the server to end. Wine
  // writes its registry to disk by then, so the next step finds the files complete.
  EXPECT_EQ(runner.commands(), (Commands{boot, wait, menus, wait}));
  // Matched with the runs by position. Wineboot gets 300 seconds and the shorter steps 120 each.
  const struct {
    const char* log;
    std::chrono::seconds timeout;
    const char* label;
  } expected[] = {
      {"games-wineboot.log", std::chrono::seconds(300), "Building the Windows games environment"},
      {"games-wineboot-wait.log", std::chrono::seconds(120),
       "Building the Windows games environment"},
      {"games-menus.log", std::chrono::seconds(120), "Building the Windows games environment"},
      {"games-menus-wait.log", std::chrono::seconds(120), "Building the Windows games environment"},
  };
  std::vector<ProgramRun> runs = runner.runs();
  // Has to end the test on a mismatch, as the loop below uses one index for both lists.
  ASSERT_EQ(runs.size(), std::size(expected));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].log, expected[i].log);
    EXPECT_EQ(runs[i].timeout, expected[i].timeout) << runs[i].log;
    EXPECT_EQ(runs[i].label, expected[i].label) << runs[i].log;
    // The wineboot step alone is headless: nothing else of the bottle's environment goes.
    const Shell::Environment withDisplay =
        i == 0 ? testing::AppOnADesktop::withTheDesktop(runs[i].environment) : runs[i].environment;
    // With the two display variables put back, the first step must equal the bottle's full
    // environment, which shows that they were all it lacked. The later steps must match without
    // any change.
    EXPECT_EQ(withDisplay, games.environment(engine.folder(), preferences, services)) << runs[i].log;
  }
  // The empty data of the menu builder's override is an argument of its own.
  EXPECT_EQ(runs[2].arguments.size(), 10u);
  // The arguments count from "reg.exe" at 0: /d is at 7, its empty data at 8 and /f at 9. Were the
  // empty one dropped, reg.exe would take /f for the data.
  EXPECT_EQ(runs[2].arguments[8], "");
  // The engine keeps its own list of runs, so four here means that each recorded run really
  // started a script.
  EXPECT_EQ(testing::commandsOf(engine).size(), 4u);
  // Nothing of the Mac driver reaches a Linux bottle.
  for (const ProgramRun& run : runs)
    for (const std::string& argument : run.arguments)
      EXPECT_EQ(argument.find("Mac Driver"), std::string::npos) << run.log;

  EXPECT_EQ(progress, (std::vector<std::pair<std::string, std::optional<double>>>{
                          {"Preparing the Windows space for your games", std::nullopt}}));
  EXPECT_TRUE(fs::is_regular_file(games.prefix() / "ombrel-ready"));
  // The marker is an empty file; that it exists is all that isReady needs.
  EXPECT_EQ(fs::file_size(games.prefix() / "ombrel-ready"), 0u);
  EXPECT_TRUE(games.isReady());
  // The shared bottle belongs to no store, so no store folder may appear for it.
  EXPECT_FALSE(fs::exists(root / "stores/games"));
}

TEST_F(FirstSetupTest, StoreBottleGetsItsShaderCacheAndTextSizeButKeepsItsMenus) {
  const struct {
    const char* what;
    bool largeWindows;
    std::vector<std::string> features;
    // The commands expected after the first boot and wait; empty where the text size stays at 96
    // and nothing has to be written.
    Commands tail;
  } cases[] = {
      {"large windows, engine without per-program sizes",
       true,
       {},
       {"wine reg.exe add HKCU\\Control Panel\\Desktop /v LogPixels /t REG_DWORD /d 192 /f", wait}},
      {"large windows, engine with per-program sizes", true, {"per-program-dpi"}, {}},
      {"normal windows", false, {}, {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / "bottles");
    runner.clear();
    preferences.largeStoreWindows = c.largeWindows;
    // The features are read from the engine's manifest, so it is written anew for each case before
    // the setup starts.
    FakeEngine::writeManifest(engine.folder(), "test", c.features);
    Bottle steam(BottleID::steam());
    progress.clear();
    prepare(steam);
    // The menu builder's step is absent from the expected lines for a store bottle, in every case.
    Commands expected{boot, wait};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(runner.commands(), expected) << c.what;
    // Runs 2 and 3 exist only where the text size is set, the change itself and the wait after it.
    if (!c.tail.empty()) {
      std::vector<ProgramRun> runs = runner.runs();
      EXPECT_EQ(runs[2].log, "steam-dpi.log");
      EXPECT_EQ(runs[2].timeout, std::chrono::seconds(120));
      EXPECT_EQ(runs[2].label, "Setting the Steam window size");
      EXPECT_EQ(runs[3].log, "steam-dpi-wait.log");
      EXPECT_EQ(runs[3].label, "Setting the Steam window size");
    }
    // The shader cache folder is made whether or not the text size step runs.
    EXPECT_TRUE(fs::is_directory(root / "stores/steam/cache")) << c.what;
    EXPECT_EQ(progress.at(0).first, "Preparing Steam’s Windows space");
    EXPECT_TRUE(steam.isReady()) << c.what;
  }
}

// A link in place of the store's folders or the bottle's, to a folder of the player's: the
// setup is refused before any program runs, and nothing is made or marked in the player's folder.
TEST_F(FirstSetupTest, ALinkInPlaceOfItsFoldersIsRefusedBeforeAnythingRuns) {
  Bottle steam(BottleID::steam());
  // Covers the link at both depths, the bottle's or store's own folder and the one above it, as a
  // check of the last folder alone would miss the outer link.
  for (const char* linked : {"stores", "stores/steam", "bottles", "bottles/steam"}) {
    SCOPED_TRACE(linked);
    // Removing the tree deletes a link left by the previous round as a link, without following it
    // to its target.
    fs::remove_all(root / "bottles");
    fs::remove_all(root / "stores");
    runner.clear();
    testing::TempDir players;
    writeFile(players / "notes.txt", "player's");
    // Makes the folder that is to hold the link; for "stores" and "bottles" that is the data root
    // itself.
    fs::create_directories((root / linked).parent_path());
    fs::create_directory_symlink(players.path(), root / linked);
    EXPECT_THROW(prepare(steam), fs::filesystem_error);
    EXPECT_TRUE(runner.runs().empty());
    // The note is still the only entry, so the setup made no folder or marker through the link
    // before it gave up.
    EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{"notes.txt"});
  }
}

TEST_F(FirstSetupTest, StoreWhoseInstallerCantBeCheckedCreatesNothing) {
  Bottle china(BottleID::battlenetCN());
  // The test rests on this store being one whose installer can't be verified. If that changes, it
  // stops here and needs another store.
  ASSERT_FALSE(store::installerCanBeVerified(Store::battlenetCN));
  try {
    prepare(china);
    FAIL() << "no error";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::installerSignerUnknown);
  }
  EXPECT_TRUE(runner.runs().empty());
  // Even the prefix is missing, so the refusal comes before any folder is made.
  EXPECT_FALSE(fs::exists(china.prefix()));
}

// The run counts show that nothing follows a failed step. When wineboot fails it is the only run;
// when the menu override fails, the runs are boot, wait and that one, without the wait that would
// come after it.
TEST_F(FirstSetupTest, EachFailingStepEndsTheSetupWithoutTheMarker) {
  const struct {
    const char* word;
    std::string message;
    std::size_t runs;
  } cases[] = {
      {"wineboot.exe", "Couldn’t build the Windows environment.", 1},
      {"winemenubuilder.exe", "Couldn’t build the Windows environment.", 3},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / "bottles");
    runner.clear();
    failWhere(c.word, 1);
    expectFailure(games, c.message, IssueCode::environmentFailed);
    EXPECT_EQ(runner.runs().size(), c.runs) << c.word;
    EXPECT_FALSE(fs::exists(games.prefix() / "ombrel-ready")) << c.word;
    EXPECT_FALSE(games.isReady()) << c.word;
  }
}

// Each text of the setup is looked up in the string table under its English text, a text
// around a name as one pattern: a second language shows in every one.
TEST_F(FirstSetupTest, ItsTextsComeFromTheStringTable) {
  // The keys are the English texts, with %@ where a name goes: "Preparing %@’s Windows space" for
  // Steam has to come out as "Préparation de l’espace Windows de Steam". A name joined on in code
  // would find no entry here.
  const std::map<std::string, std::string> french{
      {"Preparing the Windows space for your games",
       "Préparation de l’espace Windows de vos jeux"},
      {"Preparing %@’s Windows space", "Préparation de l’espace Windows de %@"},
      {"Building the %@ environment", "Construction de l’environnement %@"},
      {"Setting the %@ window size", "Réglage de la taille des fenêtres de %@"},
      {"Couldn’t build the Windows environment.",
       "Impossible de construire l’environnement Windows."},
      {"The Windows environment is incomplete.", "L’environnement Windows est incomplet."},
      {"Couldn’t set the store window size.",
       "Impossible de régler la taille des fenêtres de la boutique."},
  };
  const auto spoken = Localizer::sharedHolder().override(
      std::make_shared<const testing::StringTable>(french));
  // A store bottle that needs its text size: every step's label shows.
  preferences.largeStoreWindows = true;
  const Bottle steam(BottleID::steam());
  struct Case {
    const char* name;
    // Held by reference, so the bottles have to outlive the table of cases; one is a member of the
    // fixture and the other is declared above.
    const Bottle& bottle;
    std::function<std::optional<std::int32_t>(const ProgramRun&)> answer;
    // What the setup said first, each step's label, and its failure.
    std::string progress;
    // A set, because steps share labels: the four runs of the shared bottle come down to one
    // entry.
    std::set<std::string> labels;
    std::optional<std::string> failure;
  };
  // Looks for the word anywhere inside an argument, where failWhere wants the whole argument to
  // match.
  const auto failing = [](const char* word) {
    return [word](const ProgramRun& run) -> std::optional<std::int32_t> {
      for (const std::string& argument : run.arguments)
        if (argument.find(word) != std::string::npos) return 1;
      return std::nullopt;
    };
  };
  const Case cases[] = {
      {"the shared bottle", games, {}, "Préparation de l’espace Windows de vos jeux",
       {"Construction de l’environnement Windows games"}, std::nullopt},
      {"a store bottle", steam, {}, "Préparation de l’espace Windows de Steam",
       {"Construction de l’environnement Steam", "Réglage de la taille des fenêtres de Steam"},
       std::nullopt},
      {"Wine fails to build it", games, failing("wineboot.exe"),
       "Préparation de l’espace Windows de vos jeux",
       {"Construction de l’environnement Windows games"},
       "Impossible de construire l’environnement Windows."},
      {"Wine leaves it incomplete", games,
       [](const ProgramRun& run) -> std::optional<std::int32_t> {
         // Reports success without going through actLikeWine, so system.reg is never written and
         // the setup has to notice that by itself.
         if (run.arguments[0] == "wineboot.exe") return 0;
         return std::nullopt;
       },
       "Préparation de l’espace Windows de vos jeux",
       {"Construction de l’environnement Windows games"},
       "L’environnement Windows est incomplet."},
      {"the text size fails", steam, failing("LogPixels"),
       "Préparation de l’espace Windows de Steam",
       {"Construction de l’environnement Steam", "Réglage de la taille des fenêtres de Steam"},
       "Impossible de régler la taille des fenêtres de la boutique."},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(root / "bottles");
    runner.clear();
    progress.clear();
    // An empty function here also clears the answer left by the case before.
    answer = each.answer;
    std::optional<std::string> failure;
    try {
      prepare(each.bottle);
    } catch (const OmbrelError& error) {
      failure = error.message();
    }
    // Nullopt on both sides stands for a setup that ended without an error, so one comparison
    // covers success and failure.
    EXPECT_EQ(failure, each.failure);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().first, each.progress);
    std::set<std::string> labels;
    // A run is recorded before it is answered, so the label of the failing step is among these
    // too.
    for (const ProgramRun& run : runner.runs()) labels.insert(run.label);
    EXPECT_EQ(labels, each.labels);
  }
}

// The text size comes after the prefix is built, so Wine's files are in place by then; the bottle
// still must not count as ready.
TEST_F(FirstSetupTest, StoreTextSizeFailureEndsTheSetup) {
  failWhere("LogPixels", 1);
  Bottle steam(BottleID::steam());
  expectFailure(steam, "Couldn’t set the store window size.", IssueCode::environmentFailed);
  EXPECT_FALSE(steam.isReady());
}

TEST_F(FirstSetupTest, WinebootThatLeavesNoSystemRegistryIsIncomplete) {
  answer = [](const ProgramRun& run) -> std::optional<std::int32_t> {
    if (run.arguments[0] == "wineboot.exe") return 0;
    return std::nullopt;
  };
  expectFailure(games, "The Windows environment is incomplete.", IssueCode::environmentFailed);
  // The check for system.reg comes after the wait, when the server has had its chance to write it,
  // and before the menu step, which never runs.
  EXPECT_EQ(runner.commands(), (Commands{boot, wait}));
}

TEST_F(FirstSetupTest, StepThatRunsOutOfTimeIsPassedOn) {
  answer = [](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The recorder doesn't catch what an answer throws, so the setup sees this as it would a real
    // time limit. The message is built from the step's label.
    if (run.arguments[0] == "wineboot.exe") throw OmbrelError::tookTooLong(run.label);
    return std::nullopt;
  };
  // The code stays stepTimedOut: the setup passes the error on instead of turning it into its
  // general environmentFailed.
  expectFailure(games, "Building the Windows games environment took too long.",
                IssueCode::stepTimedOut);
  EXPECT_FALSE(games.isReady());
}

// Wine's own files land long before the later steps; a setup that fails after them must not
// leave a bottle that counts as ready, or it would never be set up completely.
TEST_F(FirstSetupTest, SetupThatFailsPartWayLeavesTheBottleNotReady) {
  failWhere("winemenubuilder.exe", 1);
  expectFailure(games, "Couldn’t build the Windows environment.", IssueCode::environmentFailed);
  // Makes sure the failure came after Wine's files were written; without them the check below
  // would prove nothing.
  ASSERT_TRUE(fs::exists(games.prefix() / "system.reg"));
  EXPECT_FALSE(games.isReady());

  // The next caller runs the whole setup again, on the same prefix.
  answer = nullptr;
  runner.clear();
  // The prefix still holds system.reg and user.reg from the failed attempt. The setup must neither
  // stumble over them nor take them for a finished bottle.
  prepare(games);
  EXPECT_TRUE(games.isReady());
  // A finished setup clears the note that one is in progress, as well as writing the ready marker.
  EXPECT_FALSE(fs::exists(games.setupMarker()));
}

TEST_F(FirstSetupTest, ReadyMarkerThatCantBeWrittenIsAFailure) {
  // A folder in the marker's place can't be replaced by a file.
  writeFile(games.prefix() / "ombrel-ready" / "in-the-way", "");
  expectFailure(games, "Couldn’t build the Windows environment.", IssueCode::environmentFailed);
  // All four steps ran, so the marker is written last and only its own writing failed.
  EXPECT_EQ(runner.commands().size(), 4u);
}

TEST_F(FirstSetupTest, BottleWideValuesAreAppliedAndTheirFailureOnlyLogged) {
  RegistryFile proxy;
  proxy.set(
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
      "Settings\\Connections",
      "DefaultConnectionSettings", RegistryFile::Value::binary({0x46, 0, 0, 0}));
  FixedSettings compiler(proxy);
  prepare(games, &compiler);
  Commands commands = runner.commands();
  // The four usual steps, then the import of the registry file and the wait after it.
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_TRUE(commands[4].starts_with("wine reg.exe import Z:")) << commands[4];
  EXPECT_EQ(commands[5], wait);
  // After a successful import the applied values are on record for the bottle, equal to what the
  // compiler gave.
  EXPECT_EQ(Registry::appliedEntries(games), proxy.entries());
  EXPECT_TRUE(games.isReady());

  // The second round starts with neither the prefix nor anything kept in the registry folder, so
  // the values have to be applied afresh.
  fs::remove_all(root / "bottles");
  fs::remove_all(root / "registry");
  // "import" is an argument of its own in reg.exe's command, so only that run fails.
  failWhere("import", 1);
  prepare(games, &compiler);
  std::vector<json> events = testing::engineEvents("registry.bottle-failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("lvl"), "error");
  EXPECT_EQ(events[0].at("cat"), "engine");
  EXPECT_EQ(events[0].at("bottle"), "games");
  EXPECT_EQ(events[0].at("error"), "Couldn’t save the game settings in Windows games.");
  // These values are not needed for a working prefix: their failure is logged and the bottle is
  // marked ready, unlike a failure of the menu or text size step.
  EXPECT_TRUE(games.isReady());
}

// A cancellation must not be treated like the failed import above, which is logged and passed
// over. It has to leave prepare as it is, and before the ready marker is written.
TEST_F(FirstSetupTest, CancelledRegistryApplicationCancelsTheSetup) {
  RegistryFile proxy;
  proxy.set("HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements", "A",
            RegistryFile::Value::string("B"));
  FixedSettings compiler(proxy);
  answer = [](const ProgramRun& run) -> std::optional<std::int32_t> {
    // The second argument is looked at only once the first is known to be reg.exe, whose runs here
    // have more than one.
    if (run.arguments[0] == "reg.exe" && run.arguments[1] == "import") throw CancellationError();
    return std::nullopt;
  };
  EXPECT_THROW(prepare(games, &compiler), CancellationError);
  EXPECT_FALSE(games.isReady());
}

TEST_F(FirstSetupTest, StoreTextSizeFollowsTheSettingOnExistingBottles) {
  Bottle steam(BottleID::steam());
  // The registry file keeps the number in hex: c0 is 12 × 16 = 192.
  writeFile(steam.prefix() / "user.reg",
            "[Control Panel\\\\Desktop] 1700000000\n\"LogPixels\"=dword:000000c0\n");
  EXPECT_EQ(FirstSetup::currentLogPixels(steam), 192);
  preferences.largeStoreWindows = false;
  // With large windows off the store wants 96 while user.reg says 192, so the value is written and
  // the server waited for.
  FirstSetup::applyStoreLogPixels(steam, engine.folder(), preferences, services, {},
                                  runner.runner());
  EXPECT_EQ(runner.commands(),
            (Commands{"wine reg.exe add HKCU\\Control Panel\\Desktop /v LogPixels /t REG_DWORD /d "
                      "96 /f",
                      wait}));
  runner.clear();
  preferences.largeStoreWindows = true;
  FirstSetup::applyStoreLogPixels(steam, engine.folder(), preferences, services, {},
                                  runner.runner());
  // actLikeWine writes only RetinaMode entries, so user.reg still says 192 after the first call.
  // That is again the wanted size, and nothing has to run.
  EXPECT_TRUE(runner.runs().empty());
  // The shared bottle always wants 96, which a missing user.reg already gives.
  FirstSetup::applyStoreLogPixels(games, engine.folder(), preferences, services, {},
                                  runner.runner());
  EXPECT_TRUE(runner.runs().empty());
}

TEST_F(FirstSetupTest, StoreTextSizeIsNeverReadThroughALink) {
  Bottle steam(BottleID::steam());
  writeFile(root / "elsewhere.reg",
            "[Control Panel\\\\Desktop] 1700000000\n\"LogPixels\"=dword:000000c0\n");
  fs::create_directories(steam.prefix());
  fs::create_symlink(root / "elsewhere.reg", steam.prefix() / "user.reg");
  // The file behind the link says 192, so the normal 96 shows that it was not read.
  EXPECT_EQ(FirstSetup::currentLogPixels(steam), 96);
}

TEST(CurrentLogPixels, ReadsTheDesktopSectionOfUserRegistry) {
  // The number is hex without a prefix: 78 is 7 × 16 + 8 = 120 and a short 90 is 144. An
  // unreadable entry is skipped and the next one tried, while the first readable one wins over
  // later ones. Another section, a subkey such as Colors, another value type or a number too large
  // for 32 bits leaves the default of 96.
  const std::pair<const char*, int> cases[] = {
      {"", 96},
      {"[Control Panel\\\\Desktop] 1700000000\n\"LogPixels\"=dword:000000c0\n", 192},
      {"[Control Panel\\\\Desktop]\n#time=1\n\"LogPixels\"=dword:00000078\n", 120},
      {"[Software\\\\Wine\\\\Fonts]\n\"LogPixels\"=dword:000000c0\n", 96},
      {"[Control Panel\\\\Desktop]\n\"LogPixels\"=dword:zz\n\"LogPixels\"=dword:90\n", 144},
      {"[Control Panel\\\\Desktop]\n\"LogPixels\"=dword:\n", 96},
      {"[Control Panel\\\\Desktop]\n[Other]\n\"LogPixels\"=dword:000000c0\n", 96},
      {"[Control Panel\\\\Desktop\\\\Colors]\n\"LogPixels\"=dword:000000c0\n", 96},
      {"[Control Panel\\\\Desktop]\n\"LogPixels\"=dword:1000000000\n", 96},
      // Registry names ignore case, and a file may end its lines with carriage returns.
      {"[Control Panel\\\\Desktop]\n\"logpixels\"=dword:000000c0\n", 192},
      {"[CONTROL PANEL\\\\desktop] 1700000000\n\"LogPixels\"=dword:000000c0\n", 192},
      {"[Control Panel\\\\Desktop]\r\n\"LogPixels\"=dword:000000c0\r\n", 192},
      {"[Control Panel\\\\Desktop]\n\"LogPixels\"=dword:00000078\n\"LogPixels\"=dword:000000c0\n",
       120},
      {"[Control Panel\\\\Desktop]\n\"LogPixels\"=\"192\"\n\"LogPixels\"=hex:c0,00,00,00\n", 96},
  };
  for (const auto& [text, pixels] : cases) {
    // This overload takes the file's text itself, so the cases need no bottle or data root.
    EXPECT_EQ(FirstSetup::currentLogPixels(text), pixels) << text;
  }
}

}  // namespace
}  // namespace ombrel
