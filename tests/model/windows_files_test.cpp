// Missing Windows files: the evidence read from a game's launch log, the issues naming them
// and the component that provides them, the second look after an early close, and the
// component install with its refusals.
#include "model/windows_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/windows_component_failure.h"
#include "launch/direct_launcher.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Evidence = AppModel::WindowsFilesEvidence;

// Passes issues through the stand-in's wording and keeps every context it was asked with.
class RecordingCatalog final : public IssueCatalog {
 public:
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    std::scoped_lock guard(lock);
    contexts.push_back(context);
    return IssueCatalogStandIn().issue(code, scope, context);
  }
  // Hands back a copy made under the lock, so a later issue() can't move it while the caller
  // reads. At least one issue must have been asked for before: back() on an empty vector is
  // undefined.
  IssueContext last() const {
    std::scoped_lock guard(lock);
    return contexts.back();
  }
  // Guards contexts in both methods. The lock and the list are mutable because issue() and last()
  // are const.
  mutable std::mutex lock;
  mutable std::vector<IssueContext> contexts;
};

// A sound entry for the runtime whose library the logs name, offered from the test's host.
WindowsComponent runtime(bool digests = true) {
  // Starts from a copy of the app's own entry, so the id and the display name that the tests
  // compare stay the real ones, and only the fields set below differ.
  WindowsComponent component = *WindowsComponents::component(
      WindowsComponent::ID::visualC2015to2022, WindowsComponents::all());
  component.files = {"vcruntime140.dll"};
  component.verified = true;
  // The address's host is the one the model fixture allows, so this entry counts as offered there.
  // With digests false the SHA-256 set is empty and everything else stays the same, which isolates
  // the missing digest as the ground for a refusal.
  component.installers = {WindowsComponent::Installer{
      .architecture = WindowsComponent::Architecture::both,
      .address = "https://downloads.example/vc_redist.exe",
      .fileName = "vc_redist.exe",
      .signer = std::string(WindowsComponents::microsoftSigner),
      .sha256 = digests ? std::set<std::string>{std::string(64, 'a')} : std::set<std::string>{},
      .steps = {{.program = std::nullopt, .arguments = {"/quiet"}}}}};
  return component;
}

// The default process name is in capitals while the log lines say Game.exe, so a match also shows
// that letter case is ignored. With an empty list, the file name of the launch itself,
// Launcher.exe, is what is left to identify the game's own program.
Game directGame(std::vector<std::string> processNames = {"GAME.EXE"}) {
  return testing::gameWith({.id = GameID{"added-game"},
                            .title = "Added Game",
                            .launch = LaunchMethod::direct(
                                DirectLaunch{HostPath::external("/games/Added/Launcher.exe")}),
                            .processNames = std::move(processNames)});
}

// Replaces any earlier log of the game, since opening the stream truncates the file. The folders
// are made first because a stream doesn't create them, and the temporary stream closes at the end
// of its statement, so the text is written out before the caller goes on.
void writeLog(const Game& game, const std::string& text) {
  const fs::path log = WindowsFiles::launchLog(game);
  fs::create_directories(log.parent_path());
  std::ofstream(log) << text;
}

// The four backslashes in the source become two in the log text, as in a path printed with
// escapes. The library is in capitals here, yet the tests expect vcruntime140.dll, so the reported
// name has to come out in lower case.
const std::string missingLine =
    "0024:err:module:import_dll Library VCRUNTIME140.dll (which is needed by "
    "L\"Z:\\\\games\\\\Added\\\\Game.exe\") not found\n";
// A line saying that a program failed to load, without naming any library. Alone it yields no
// missing file; it only backs up missingLine for the stricter kinds of evidence.
std::string failedLine(const std::string& program) {
  return "0024:err:module:LdrInitializeThunk Importing dlls for L\"Z:\\\\games\\\\Added\\\\" +
         program + "\" failed, status c0000135\n";
}

// Goes through the three kinds of evidence. For example, a missing library plus a failed
// Helper.exe gives nothing for ownProgramFailed, as Helper.exe is neither GAME.EXE nor
// Launcher.exe, but gives the name for aProgramFailed. With named, the missing-library line is
// enough by itself.
TEST(WindowsFilesEvidence, TheLogMustShowWhatTheEvidenceAsks) {
  testing::TempDataRoot root;
  struct Case {
    std::string name;
    Game game;
    std::optional<std::string> log;
    Evidence evidence;
    std::vector<std::string> found;
  };
  // The store's game and the game in a store's bottle are both checked with the weakest evidence
  // and a log that would satisfy the strictest for directGame(). Their empty results can therefore
  // only come from the store or the bottle.
  Game steam = directGame();
  steam.store = Store::steam;
  Game inStoreBottle = directGame();
  inStoreBottle.bottle = BottleID(Store::steam);
  const std::vector<std::string> names = {"vcruntime140.dll"};
  const std::vector<Case> cases = {
      {"own program failed, named in capitals", directGame(), missingLine + failedLine("Game.exe"),
       Evidence::ownProgramFailed, names},
      {"the launch's own program failed", directGame({}), missingLine + failedLine("Launcher.exe"),
       Evidence::ownProgramFailed, names},
      {"only another program failed",
       directGame(),
       missingLine + failedLine("Helper.exe"),
       Evidence::ownProgramFailed,
       {}},
      {"another program failed is enough for any program", directGame(),
       missingLine + failedLine("Helper.exe"), Evidence::aProgramFailed, names},
      {"no program failed", directGame(), missingLine, Evidence::aProgramFailed, {}},
      {"named needs nothing more", directGame(), missingLine, Evidence::named, names},
      {"no missing file", directGame(), failedLine("Game.exe"), Evidence::named, {}},
      {"no log", directGame(), std::nullopt, Evidence::named, {}},
      {"a store's game", steam, missingLine + failedLine("Game.exe"), Evidence::named, {}},
      {"a game in a store's bottle",
       inStoreBottle,
       missingLine + failedLine("Game.exe"),
       Evidence::named,
       {}},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // Cases share one data root, so a log left by the case before would be read by the "no log"
    // case. The error code overload reports a failed removal without throwing.
    fs::remove(WindowsFiles::launchLog(c.game), ignored);
    if (c.log) writeLog(c.game, *c.log);
    const auto missing = WindowsFilesMissing::check(c.game, c.evidence, 250'000);
    // No result and an empty list of names compare as equal here, so an empty found means that
    // check() reported nothing.
    EXPECT_EQ(missing ? missing->names() : std::vector<std::string>{}, c.found) << c.name;
  }
}

TEST(WindowsFilesEvidence, ALongLogIsReadAtBothEndsWithinTheBudget) {
  testing::TempDataRoot root;
  const Game game = directGame();
  struct Case {
    std::string name;
    std::size_t filler;
    bool found;
  };
  // The missing-file line sits in the middle of the log: only a log read whole shows it.
  for (const Case& c :
       std::vector<Case>{{"3 MB: its middle is skipped", 1'500'000, false},
                         {"2 MB: read whole", 1'000'000 - missingLine.size(), true}}) {
    // With 1,500,000 bytes of filler on each side, the line lies outside both the first and the
    // last 1,000,000 bytes. In the smaller log it ends exactly at byte 1,000,000, and the whole
    // log stays just under 2,000,000, so the two ends together cover it. The filler is newlines,
    // which add only empty lines.
    writeLog(game, std::string(c.filler, '\n') + missingLine + std::string(c.filler, '\n') +
                       failedLine("Game.exe"));
    EXPECT_EQ(WindowsFilesMissing::check(game, Evidence::named, 1'000'000).has_value(), c.found)
        << c.name;
  }
}

// A live model whose surroundings are prepared so that an install can go all the way through the
// task runner: one offered component, one idle game, an engine that counts as unpacked and an
// install function that only records its call. Tests then spoil one of these at a time.
class WindowsFilesModelTest : public testing::ModelTest {
 protected:
  WindowsFilesModelTest() {
    catalog = std::make_shared<RecordingCatalog>();
    setup.ports.issues = catalog;
    saves = std::make_shared<testing::CountingSaves>();
    setup.ports.saves = saves;
    model = makeLive();
    // The component's installer address and the allowed host below must agree. If either is
    // changed alone, installs in this fixture are refused, as the refusal test shows.
    model->windowsComponents = {runtime()};
    model->componentHosts = {"downloads.example"};
    model->library.set(GameLibrary({directGame()}));
    model->runner().readiness =
        std::make_shared<Readiness>(ombrel::testing::roomyMachine(), root.path(), "26.5");
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
    // The last part of this folder ends up in the recorded install text, which shows that the
    // prepared engine is the one handed to the install.
    model->runner().prepareEngine = [this](std::stop_token) {
      return root / "runtimes/ombrel-9.0";
    };
    // Records the call before it may throw, so failed attempts count as well; the retry test
    // relies on that when it waits for two entries. The same lock is taken in installed().
    model->componentInstall = [this](const WindowsComponent& component, const Game& game,
                                     const fs::path& folder, const Preferences&, const Date&,
                                     const ProgressCallback&, std::stop_token) {
      std::scoped_lock guard(installsLock);
      installs.push_back(std::string(rawValue(component.id)) + " for " + game.id.rawValue +
                         " with " + folder.filename().string());
      if (installFails) throw WindowsComponentFailure(*installFails, component.id);
    };
  }

  // Copies the list under the lock, so a test can poll it while an install is still adding to it.
  std::vector<std::string> installed() {
    std::scoped_lock guard(installsLock);
    return installs;
  }
  // Looks at running tasks only. A finished install is idle even though its activity is still
  // listed with the closing title.
  bool idle() { return model->runner().runningCount() == 0; }

  std::shared_ptr<RecordingCatalog> catalog;
  std::shared_ptr<testing::CountingSaves> saves;
  std::shared_ptr<AppModel> model;
  std::mutex installsLock;
  std::vector<std::string> installs;
  // When set, the recorded install throws with this reason. Set it before starting an install and
  // reset it only after that install has thrown, since the install function reads it.
  std::optional<WindowsComponentFailure::Reason> installFails;
};

// The missing name is matched to the component whose files list has it: vcruntime140.dll leads to
// the entry from runtime(), and its id, vc2015-2022, is logged as the offer. The log path is
// passed through to the issue unchanged.
TEST_F(WindowsFilesModelTest, MissingFilesBecomeAnIssueOfferingTheirComponent) {
  IssueContext context;
  context.gameID = "added-game";
  context.component = runtime(false);
  const auto issue = model->windowsIssue(
      std::make_exception_ptr(WindowsFilesMissing({"vcruntime140.dll"})), context, "games/x.log");
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code, IssueCode::windowsFileMissing);
  EXPECT_EQ(issue->log, "games/x.log");
  EXPECT_EQ(catalog->last().missingFiles, std::vector<std::string>{"vcruntime140.dll"});
  ASSERT_TRUE(catalog->last().component);
  EXPECT_EQ(catalog->last().component->id, WindowsComponent::ID::visualC2015to2022);
  const auto logged = testing::loggedEvents("model", "windows-file.missing");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["files"], "vcruntime140.dll");
  EXPECT_EQ(logged[0]["offer"], "vc2015-2022");
}

TEST_F(WindowsFilesModelTest, FilesAlreadyInTheBottleOfferNothing) {
  const Bottle bottle(BottleID::games());
  // The file goes into every system folder listed for the bottle, so none is left where it could
  // still count as missing. The issue is still made, but with no component, and the log says
  // "none".
  for (const fs::path& folder : WindowsComponents::systemFolders(bottle)) {
    fs::create_directories(folder);
    std::ofstream(folder / "vcruntime140.dll") << "MZ";
  }
  IssueContext context;
  context.gameID = "added-game";
  const auto issue = model->windowsIssue(
      std::make_exception_ptr(WindowsFilesMissing({"vcruntime140.dll"})), context, std::nullopt);
  ASSERT_TRUE(issue);
  EXPECT_FALSE(catalog->last().component);
  EXPECT_EQ(testing::loggedEvents("model", "windows-file.missing").back()["offer"], "none");
}

// The failure carries only an id, so the entry has to be looked up in the model's list. The files
// checked below are the ones runtime() sets, which shows where it came from.
TEST_F(WindowsFilesModelTest, AFailedInstallNamesItsComponentAndOtherErrorsAreLeftAlone) {
  const auto issue = model->windowsIssue(
      std::make_exception_ptr(WindowsComponentFailure(WindowsComponentFailure::Reason::unverified,
                                                      WindowsComponent::ID::visualC2015to2022)),
      IssueContext{}, "games-installer.log");
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code, IssueCode::windowsComponentFailed);
  EXPECT_EQ(catalog->last().componentFailure, WindowsComponentFailure::Reason::unverified);
  ASSERT_TRUE(catalog->last().component);
  EXPECT_EQ(catalog->last().component->files, std::vector<std::string>{"vcruntime140.dll"});
  // An unrelated exception and a null exception pointer both give no issue.
  EXPECT_FALSE(model->windowsIssue(std::make_exception_ptr(std::runtime_error("other")),
                                   IssueContext{}, std::nullopt));
  EXPECT_FALSE(model->windowsIssue(nullptr, IssueContext{}, std::nullopt));
}

TEST_F(WindowsFilesModelTest, ATaskEndingInMissingFilesPostsTheirIssue) {
  TaskRunner::Options options;
  options.context.gameID = "added-game";
  // The return type has to be spelled out: the body only throws, so it would otherwise be deduced
  // as void.
  const auto key = model->runner().runTask(
      "Starting Added Game", ActivityItem::Scope::game("added-game"),
      [](TaskRunner::Context&) -> std::optional<AppModel::TaskEnd> {
        throw WindowsFilesMissing({"vcruntime140.dll"});
      },
      options);
  ASSERT_TRUE(key);
  // The runner turns the exception into an issue after the task has started, so the test drains
  // until one shows up instead of looking at once.
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::windowsFileMissing);
}

// Each case spoils one condition of an otherwise allowed install and expects no task and no
// activity straight after the call. The last two cases leave the model alone and ask for an
// unknown game or component.
TEST_F(WindowsFilesModelTest, TheInstallIsRefusedUnlessOfferedForAnIdleGameOfItsOwn) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string component = "vc2015-2022";
    std::string game = "added-game";
  };
  const std::vector<Case> cases = {
      {"an installer without its digest", [&] { model->windowsComponents = {runtime(false)}; }},
      {"an installer from another host", [&] { model->componentHosts = {"elsewhere.example"}; }},
      {"the game runs", [&] { model->running.set(testing::running("added-game", {10})); }},
      {"the game is starting",
       [&] { model->launches.modify([](auto& launches) { launches["added-game"] = {}; }); }},
      {"a store's game",
       [&] {
         Game steam = directGame();
         steam.store = Store::steam;
         model->library.set(GameLibrary({steam}));
       }},
      {"a game not in the library", [] {}, "vc2015-2022", "gone"},
      {"a component the app doesn't know", [] {}, "vc2099"},
  };
  for (const Case& c : cases) {
    // Everything a case may change is put back first. Otherwise the change of one case would
    // refuse the next one too, and that case would pass for the wrong reason.
    model->windowsComponents = {runtime()};
    model->componentHosts = {"downloads.example"};
    model->library.set(GameLibrary({directGame()}));
    model->running.set({});
    model->launches.set({});
    c.arrange();
    model->installComponent(c.component, c.game, std::nullopt);
    EXPECT_TRUE(idle()) << c.name;
    EXPECT_TRUE(model->tasks->activities.empty()) << c.name;
  }
  // Lets work queued for the main thread run before checking that no refused request reached the
  // install function.
  main->drain();
  EXPECT_TRUE(installed().empty());
}

TEST_F(WindowsFilesModelTest, AnOfferedComponentInstallsAfterTheSavesAndReplacesTheIssueRetry) {
  // Stands for the retry of the issue whose button started the install. Its key is given as the
  // third argument, and the entry must be gone as soon as the call returns, before anything is
  // drained.
  model->runner().retries["windowsFileMissing@game:added-game"] = [] {};
  model->installComponent("vc2015-2022", "added-game", "windowsFileMissing@game:added-game");
  EXPECT_FALSE(model->runner().retries.contains("windowsFileMissing@game:added-game"));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities[0].title,
            "Installing Microsoft Visual C++ 2015-2022 Redistributable");
  ASSERT_TRUE(drainUntil([&] { return idle(); }));
  EXPECT_EQ(installed(), std::vector<std::string>{"vc2015-2022 for added-game with ombrel-9.0"});
  EXPECT_EQ(saves->backups, 1);
  // Still a single activity: the running one has taken on the closing title and the play action,
  // with no second one added beside it.
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities[0].title,
            "Microsoft Visual C++ 2015-2022 Redistributable is installed");
  EXPECT_EQ(model->tasks->activities[0].action, ActivityAction::play("added-game"));
}

// The install's titles go through the string table, the component's name put in after the
// lookup.
TEST_F(WindowsFilesModelTest, TheInstallsTitlesAreLookedUp) {
  // The test table puts brackets around what it looks up. The component's name stands inside them
  // in the result, so the sentence as a whole went through the table, and a title that bypassed it
  // would have no brackets.
  const auto texts = testing::bracketed();
  model->installComponent("vc2015-2022", "added-game", std::nullopt);
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities[0].title,
            "[Installing Microsoft Visual C++ 2015-2022 Redistributable]");
  ASSERT_TRUE(drainUntil([&] { return idle(); }));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities[0].title,
            "[Microsoft Visual C++ 2015-2022 Redistributable is installed]");
}

TEST_F(WindowsFilesModelTest, AFailedInstallPostsTheComponentIssueWithItsRetry) {
  installFails = WindowsComponentFailure::Reason::notInstalled;
  model->installComponent("vc2015-2022", "added-game", std::nullopt);
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  const Issue issue = model->tasks->issues[0];
  EXPECT_EQ(issue.code, IssueCode::windowsComponentFailed);
  EXPECT_EQ(issue.log, "games-installer.log");
  EXPECT_EQ(catalog->last().componentFailure, WindowsComponentFailure::Reason::notInstalled);
  ASSERT_TRUE(model->runner().retries.contains(issue.id));
  // Must come before the retry runs, or the second attempt would throw as well.
  installFails.reset();
  // Clearing the issue in the task center leaves its entry in retries; the at() below would throw
  // if it were gone.
  model->tasks.modify([&](TaskCenter& tasks) { tasks.clearIssue(issue.id); });
  model->runner().retries.at(issue.id)();
  // Both conditions are needed: the second entry is recorded while the task is still running, so
  // idle() makes the test wait for its end.
  ASSERT_TRUE(drainUntil([&] { return idle() && installed().size() == 2; }));
}

// Sets up the moment after a game closed at once: the closed-at-start issue is posted, its retry
// counts calls, and the launch log is on disk.
class EarlyCloseTest : public WindowsFilesModelTest {
 protected:
  EarlyCloseTest() {
    closed = model->ports().issues->issue(IssueCode::gameClosedAtStart,
                                          ActivityItem::Scope::game("added-game"), IssueContext{});
    model->tasks.modify([&](TaskCenter& tasks) { tasks.post(closed); });
    model->runner().retries[closed.id] = [this] { ++retried; };
    // The log has no failed-program line, so the second look has to be content with a library that
    // is merely named.
    writeLog(directGame(), missingLine);
  }
  // Asks for exactly one issue, so a missing-files issue posted next to the old one doesn't count
  // as a replacement.
  bool replaced() {
    return model->tasks->issues.size() == 1 &&
           model->tasks->issues[0].code == IssueCode::windowsFileMissing;
  }
  Issue closed;
  int retried = 0;
};

TEST_F(EarlyCloseTest, TheClosedAtStartIssueBecomesTheMissingFilesOneKeepingItsRetry) {
  model->checkWindowsFilesAfterEarlyClose("added-game", closed.id);
  ASSERT_TRUE(drainUntil([&] { return replaced(); }));
  const Issue issue = model->tasks->issues[0];
  EXPECT_EQ(issue.log, DirectLauncher::gameLogPath(directGame(), "launch"));
  EXPECT_EQ(catalog->last().game, "Added Game");
  EXPECT_FALSE(model->runner().retries.contains(closed.id));
  ASSERT_TRUE(model->runner().retries.contains(issue.id));
  // Calling the entry under the new id raises retried from 0 to 1, which shows that the original
  // function was moved over and not replaced by another.
  model->runner().retries.at(issue.id)();
  EXPECT_EQ(retried, 1);
}

// What happens meanwhile, while the launch log is read. Each case has a model of its own, so
// one case's late answer can't meet the next case's issue.
enum class Meanwhile { dismissed, runningAgain, startingAgain };

class EarlyCloseMeanwhileTest : public EarlyCloseTest,
                                public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(EarlyCloseMeanwhileTest, NothingChangesOnceTheIssueIsGoneOrTheGameIsBack) {
  model->checkWindowsFilesAfterEarlyClose("added-game", closed.id);
  switch (GetParam()) {
    case Meanwhile::dismissed:
      model->tasks.modify([&](TaskCenter& t) { t.clearIssue(closed.id); });
      break;
    case Meanwhile::runningAgain:
      // The process watch sees it too, so a refresh of the running games keeps it.
      snapshot = testing::running("added-game", {10});
      model->running.set(snapshot);
      break;
    case Meanwhile::startingAgain:
      // An entry under the game's id, even a default one, is enough for the game to count as
      // starting.
      model->launches.modify([](auto& launches) { launches["added-game"] = {}; });
      break;
  }
  // The log's answer has arrived and met the change above.
  rest(*model);
  // Holds in two ways: a dismissed issue leaves the list empty, while in the other two cases the
  // closed-at-start issue is still there.
  EXPECT_FALSE(replaced());
  // The retry stays under the old id even after a dismissal, because only a replacement would move
  // it.
  EXPECT_TRUE(model->runner().retries.contains(closed.id));
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyCloseMeanwhileTest,
                         ::testing::Values(Meanwhile::dismissed, Meanwhile::runningAgain,
                                           Meanwhile::startingAgain));

}  // namespace
}  // namespace ombrel
