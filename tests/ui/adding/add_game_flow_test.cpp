/*
 * Drives the add-a-game flow from step to step with a scripted service, and checks the step,
 * title, message and recorded service calls along the way. The harness queues the background work
 * that the flow spawns; settle() runs it and then drains the main queue, where the answers are
 * applied. Between a call and settle() a test sees the busy state, and there it can go back, start
 * a newer job or drop the flow. The last test covers the texts that name a chosen folder.
 */
#include "ui/adding/add_game_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "base/brand.h"
#include "base/error.h"
#include "support/string_table.h"
#include "support/test_support.h"
#include "ui/adding/bring_folder_copy.h"

namespace ombrel {
namespace {

using testing::sourceDir;
using testing::TempDir;

namespace fs = std::filesystem;
using Kind = AddGameFlow::StepKind;

// Answers as a test scripts it and keeps what it was asked.
class ScriptedService final : public AddGameService {
 public:
  std::vector<ImportCandidateItem> importCandidates() const override { return found; }
  std::vector<ProgramCandidate> programs(const fs::path& folder, std::stop_token) override {
    scanned.push_back(folder);
    // The folder is recorded before the throw, so a failed scan still shows up as asked.
    if (scanError) std::rethrow_exception(scanError);
    return scan;
  }
  std::vector<ProgramCandidate> runInstaller(const fs::path& installer, const std::string& name,
                                             std::stop_token) override {
    // Recorded ahead of any error, so a test can check the name that was passed even for a run
    // that fails.
    installed.push_back({installer, name});
    if (installError) std::rethrow_exception(installError);
    return install;
  }
  std::string addGame(const std::string& name, const fs::path& program, const fs::path& folder,
                      bool copy, std::stop_token) override {
    adds.push_back({name, program, folder, copy});
    if (addError) std::rethrow_exception(addError);
    return "game-1";
  }
  // No test here scripts or checks this call, so it does nothing and keeps no record.
  void bringOver(const std::vector<std::string>&) override {}
  ImportFolderItems lookInFolder(const fs::path& folder, const std::optional<std::string>& app,
                                 std::stop_token) override {
    looked.push_back({folder, app});
    if (lookError) std::rethrow_exception(lookError);
    return look;
  }

  struct Add {
    std::string name;
    fs::path program, folder;
    bool copy;
  };
  std::vector<ImportCandidateItem> found;
  std::vector<ProgramCandidate> scan, install;
  // A null pointer lets the call return its scripted answer; a set one is rethrown in its place,
  // inside the background job.
  std::exception_ptr scanError, installError, addError;
  std::vector<fs::path> scanned;
  std::vector<std::pair<fs::path, std::string>> installed;
  std::vector<Add> adds;
  ImportFolderItems look;
  std::exception_ptr lookError;
  std::vector<std::pair<fs::path, std::optional<std::string>>> looked;
};

// The id doubles as the title. A game with inOmbrel set is one that a folder look must list
// without ticking it.
ImportCandidateItem foundGame(std::string id, bool inOmbrel = false) {
  ImportCandidateItem game;
  game.id = std::move(id);
  game.title = game.id;
  game.inOmbrel = inOmbrel;
  return game;
}

// Every candidate gets the same figures, so only its path, its hidden flag and its place in the
// list can decide which one is chosen.
ProgramCandidate program(fs::path url, bool hidden = false) {
  return ProgramCandidate{std::move(url), 100, 10, std::nullopt, hidden};
}

// One flow whose background work waits until the test runs it.
struct Harness {
  Harness() {
    // Both .exe files are copies of one real program, so they pass a check of the file's bytes,
    // while readme.txt is there to fail it.
    fs::copy_file(sourceDir() / "tests/fixtures/pe/game.exe", dir / "game.exe");
    fs::copy_file(sourceDir() / "tests/fixtures/pe/game.exe", dir / "setup_my_game_v1.2.exe");
    std::ofstream(dir / "readme.txt") << "not a program";
    fs::create_directories(dir / "My_Game");
    fs::create_directories(dir / "data");
    // The flow gets its service through the actions handed to its calls, not through its
    // environment, so this must be set before a test starts anything.
    actions.service = service;
    flow = make();
  }
  // The installer callback is copied as it stands at this moment, so a test that sets one must
  // make a new flow. The writable flag is read through the harness at each question and can change
  // at any time.
  std::shared_ptr<AddGameFlow> make() {
    AddGameFlow::Environment env;
    env.main = &main;
    env.spawn = [this](std::function<void(std::stop_token)> work) {
      // The work only waits here, and its stop token is fetched when it runs. The job keeps a
      // pointer to the harness, so the harness must stay where it is while jobs are queued.
      jobs.push_back([this, work = std::move(work)] { work(workerStop.get_token()); });
    };
    env.dataRoot = dir / "data";
    env.writable = [this](const fs::path&) { return writable; };
    env.installer = installer;
    // A fixed clock, so a start time can be compared with an exact value.
    env.now = [] { return std::int64_t{1000}; };
    return AddGameFlow::make({Kind::chooser}, env);
  }
  // Runs the waiting work and applies its answers.
  void settle() {
    // The loop also runs work that a job queues itself. Each job is taken off the queue before it
    // runs, so new entries can't disturb it. Work spawned while the main queue drains waits for
    // the next settle().
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
    main.drain();
  }
  // A folder source scanned to its programs.
  void atPrograms(std::vector<ProgramCandidate> found) {
    // The list is read when the job runs inside settle(), so it has to be in place by then. An
    // empty list or a scripted error ends on another step than the programs.
    service->scan = std::move(found);
    flow->useFolder(dir / "My_Game", actions);
    settle();
  }

  TempDir dir;
  // Members go in reverse order, so the harness lets go of the flow first, while the queue, the
  // job list and the stop source that its environment points to still exist.
  ManualMainQueue main;
  std::deque<std::function<void()>> jobs;
  // The worker's own stop, as the app's model requests it when it goes.
  std::stop_source workerStop;
  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  AddGameActions actions;
  bool writable = true;
  // Whether a file is an installer, for a flow made after it is set; the file's bytes if empty.
  std::function<bool(const fs::path&)> installer;
  std::shared_ptr<AddGameFlow> flow;
};

TEST(AddGameFlow, StartValuesLeadToTheirSteps) {
  Harness h;
  // One blank candidate is enough to show that start() fills the list from the service at once,
  // before any job has run.
  h.service->found = {ImportCandidateItem{}};
  h.flow->start(AddGameStart::named("Knights"), h.actions);
  EXPECT_EQ(h.flow->step, (AddGameFlow::Step{Kind::chooser}));
  EXPECT_EQ(h.flow->title, "Knights");
  EXPECT_EQ(h.flow->searchTerm, "Knights");
  EXPECT_EQ(h.flow->candidates.size(), 1u);

  // The given title wins over the file name and the product name.
  h.flow->useInstaller(h.dir / "setup_my_game_v1.2.exe");
  EXPECT_EQ(h.flow->step, (AddGameFlow::Step{Kind::installerName}));
  EXPECT_EQ(h.flow->title, "Knights");
  // A title given at the start counts as edited, and that keeps the product name, read in the
  // background, from replacing it.
  EXPECT_TRUE(h.flow->titleEdited);
  h.settle();
  EXPECT_EQ(h.flow->title, "Knights");

  Harness other;
  other.flow->start(AddGameStart::installer(other.dir / "setup_my_game_v1.2.exe"), other.actions);
  EXPECT_EQ(other.flow->step, (AddGameFlow::Step{Kind::installerName}));
  // The file name alone gives this: "setup_my_game_v1.2" loses the setup word and the version, and
  // "my_game" becomes "My Game". No job has run yet.
  EXPECT_EQ(other.flow->title, "My Game");
  EXPECT_FALSE(other.flow->titleEdited);
  // The installer's own product name replaces the file-name suggestion once read.
  other.settle();
  EXPECT_EQ(other.flow->title, "Shadow Game");

  Harness folder;
  folder.flow->start(AddGameStart::folder(folder.dir / "My_Game"), folder.actions);
  // Nothing is settled here, so the scan is still queued, while the title already comes from the
  // folder's name.
  EXPECT_EQ(folder.flow->step, (AddGameFlow::Step{Kind::scanning}));
  EXPECT_EQ(folder.flow->title, "My Game");
}

TEST(AddGameFlow, ScanAnswersChooseTheNextStep) {
  struct Case {
    const char* what;
    std::vector<ProgramCandidate> found;
    std::exception_ptr error;
    Kind step;
    std::optional<std::string> chosen;
    std::optional<std::string> message;
  };
  // The first program that isn't hidden is chosen: with a.exe hidden that is b.exe, and with both
  // hidden it falls back to the first, a.exe. A cancelled scan changes nothing, so the step stays
  // on scanning without a message.
  const Case cases[] = {
      {"programs", {program("/g/a.exe", true), program("/g/b.exe")}, nullptr, Kind::programs,
       "/g/b.exe", std::nullopt},
      {"all hidden", {program("/g/a.exe", true), program("/g/b.exe", true)}, nullptr,
       Kind::programs, "/g/a.exe", std::nullopt},
      {"nothing", {}, nullptr, Kind::nothingFound, std::nullopt, std::nullopt},
      {"failure", {}, std::make_exception_ptr(OmbrelError("The folder went away.")), Kind::chooser,
       std::nullopt, "The folder went away."},
      {"cancellation", {}, std::make_exception_ptr(CancellationError()), Kind::scanning,
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service->scanError = c.error;
    h.atPrograms(c.found);
    EXPECT_EQ(h.flow->step.kind, c.step) << c.what;
    EXPECT_EQ(h.flow->chosen, c.chosen ? std::optional<fs::path>(*c.chosen) : std::nullopt)
        << c.what;
    EXPECT_EQ(h.flow->message, c.message) << c.what;
  }
}

TEST(AddGameFlow, InstallerRunsAndItsAnswersChooseTheNextStep) {
  struct Case {
    const char* what;
    std::vector<ProgramCandidate> found;
    std::exception_ptr error;
    Kind step;
    std::optional<std::string> message;
  };
  // A run that the service cancels returns to the name step without a message, so the player can
  // start it again. A cancelled scan, in contrast, stays on its step.
  const Case cases[] = {
      {"programs", {program("/p/game.exe")}, nullptr, Kind::programs, std::nullopt},
      {"nothing", {}, nullptr, Kind::nothingFound, std::nullopt},
      {"failure", {}, std::make_exception_ptr(OmbrelError("The installer stopped.")),
       Kind::installerName, "The installer stopped."},
      {"stopped by the service", {}, std::make_exception_ptr(CancellationError()),
       Kind::installerName, std::nullopt},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service->install = c.found;
    h.service->installError = c.error;
    h.flow->useInstaller(h.dir / "setup_my_game_v1.2.exe");
    // Lets the product name arrive first, so the title typed next is the last one set.
    h.settle();
    // The spaces around the name must be gone by the time it reaches the service, which is checked
    // at the end of the loop.
    h.flow->editTitle("  My Game  ");
    h.flow->runInstaller(h.actions);
    // The run is only queued at this point, so the running step, the busy flag and the start time
    // must all be set by the call itself.
    EXPECT_EQ(h.flow->step.kind, Kind::installerRunning) << c.what;
    EXPECT_TRUE(h.flow->isBusy()) << c.what;
    EXPECT_EQ(h.flow->startedAt, 1000) << c.what;
    h.settle();
    EXPECT_EQ(h.flow->step.kind, c.step) << c.what;
    EXPECT_EQ(h.flow->message, c.message) << c.what;
    // Stops the test here if there was no call, before the entry is read below. It also proves
    // that the installer ran only once.
    ASSERT_EQ(h.service->installed.size(), 1u) << c.what;
    EXPECT_EQ(h.service->installed[0].second, "My Game") << c.what;
  }
}

TEST(AddGameFlow, AnInstalledProgramIsAddedWithoutTheNameStep) {
  Harness h;
  std::vector<std::string> selected;
  h.actions.select = [&](const std::string& id) { selected.push_back(id); };
  h.service->install = {program(h.dir / "Games/Knights/knights.exe")};
  h.flow->useInstaller(h.dir / "setup_my_game_v1.2.exe");
  h.flow->runInstaller(h.actions);
  h.settle();
  h.flow->continueWithProgram(h.actions);
  // The test never calls addGame(): for an installed program, continuing starts the add directly.
  EXPECT_TRUE(h.flow->working);
  h.settle();
  // The second value of the done step is the id that the service returned.
  EXPECT_EQ(h.flow->step, (AddGameFlow::Step{Kind::done, "game-1"}));
  ASSERT_EQ(h.service->adds.size(), 1u);
  // An installer source has no folder picked by the player, so the program's own folder is used:
  // Games/Knights/knights.exe gives Games/Knights. The game already lies where it was installed,
  // so no copy is asked for.
  EXPECT_EQ(h.service->adds[0].folder, h.dir / "Games/Knights");
  EXPECT_FALSE(h.service->adds[0].copy);
  // The home moves to the game just added.
  EXPECT_EQ(selected, std::vector<std::string>{"game-1"});
}

TEST(AddGameFlow, AFolderGameIsNamedThenAdded) {
  Harness h;
  // The folder now answers as not writable. That must show in readOnly, but it doesn't turn
  // copying on; the player decides that.
  h.writable = false;
  h.atPrograms({program(h.dir / "My_Game/game.exe")});
  h.flow->continueWithProgram(h.actions);
  EXPECT_EQ(h.flow->step.kind, Kind::name);
  EXPECT_TRUE(h.flow->readOnly);
  EXPECT_FALSE(h.flow->copy);

  // Back keeps the list and the choice.
  h.flow->back();
  EXPECT_EQ(h.flow->step.kind, Kind::programs);
  EXPECT_EQ(h.flow->programs.size(), 1u);
  EXPECT_EQ(h.flow->chosen, h.dir / "My_Game/game.exe");

  h.flow->continueWithProgram(h.actions);
  h.flow->copy = true;
  h.flow->addGame(h.actions);
  EXPECT_TRUE(h.flow->isCopying());
  // A second add while the first works, and going back, do nothing.
  h.flow->addGame(h.actions);
  h.flow->back();
  EXPECT_EQ(h.flow->step.kind, Kind::name);
  h.settle();
  // One entry, although addGame() was called twice: the second call came while the first was still
  // working.
  ASSERT_EQ(h.service->adds.size(), 1u);
  EXPECT_EQ(h.service->adds[0].name, "My Game");
  EXPECT_EQ(h.service->adds[0].folder, h.dir / "My_Game");
  EXPECT_TRUE(h.service->adds[0].copy);
  EXPECT_EQ(h.flow->step, (AddGameFlow::Step{Kind::done, "game-1"}));
  EXPECT_FALSE(h.flow->working);
}

TEST(AddGameFlow, AFailedAddStaysOnItsStepWithTheServicesWords) {
  Harness h;
  int selects = 0;
  // Counts the selections, since a failed add must leave the home where it is.
  h.actions.select = [&](const std::string&) { ++selects; };
  // The words of an OmbrelError reach the player unchanged, so the whole sentence is compared
  // below.
  h.service->addError = std::make_exception_ptr(OmbrelError("A folder named My Game is already there."));
  h.atPrograms({program(h.dir / "My_Game/game.exe")});
  h.flow->continueWithProgram(h.actions);
  h.flow->addGame(h.actions);
  h.settle();
  EXPECT_EQ(h.flow->step.kind, Kind::name);
  EXPECT_EQ(h.flow->message, "A folder named My Game is already there.");
  EXPECT_FALSE(h.flow->working);
  EXPECT_EQ(selects, 0);
}

TEST(AddGameFlow, AnInstallerAnswerGivenByTheEnvironmentDecidesInPlaceOfTheFile) {
  struct Case {
    const char* what;
    bool answer;
    const char* file;
    Kind step;
    std::optional<std::string> message;
  };
  // Hollow_Lantern_Setup.exe is never created on disk, so only the given answer can let it pass.
  // The real program game.exe is refused all the same. The advice to choose an .exe or .msi file
  // is left out for a name that already ends in .exe.
  const Case cases[] = {
      {"a made-up installer taken", true, "Hollow_Lantern_Setup.exe", Kind::installerName,
       std::nullopt},
      {"a real program refused", false, "game.exe", Kind::chooser,
       "“game.exe” isn’t a Windows installer."},
      {"a text file refused", false, "readme.txt", Kind::chooser,
       "“readme.txt” isn’t a Windows installer. Choose an .exe or .msi file."},
  };
  for (const Case& c : cases) {
    Harness h;
    std::vector<fs::path> asked;
    h.installer = [&](const fs::path& url) {
      asked.push_back(url);
      return c.answer;
    };
    // The harness made its first flow before the callback was set, so that flow wouldn't ask it.
    h.flow = h.make();
    h.flow->useInstaller(h.dir / c.file);
    // The callback is asked exactly once, with the full path of the picked file.
    EXPECT_EQ(asked, std::vector<fs::path>{h.dir / c.file}) << c.what;
    EXPECT_EQ(h.flow->step.kind, c.step) << c.what;
    EXPECT_EQ(h.flow->message, c.message) << c.what;
  }
}

TEST(AddGameFlow, BadInputIsASentenceOnItsStepAndAddsNothing) {
  struct Case {
    const char* what;
    std::function<void(Harness&)> act;
    Kind step;
    // Only a part of the sentence has to match, so the cases whose text carries the product's name
    // can leave it out.
    const char* message;
  };
  // The data root is given with a slash at its end. The last part of such a path is empty, yet the
  // sentence must still say “data”, and the root must count as inside itself.
  const Case cases[] = {
      {"a text file as installer",
       [](Harness& h) { h.flow->useInstaller(h.dir / "readme.txt"); }, Kind::chooser,
       "“readme.txt” isn’t a Windows installer. Choose an .exe or .msi file."},
      // Named .exe, so the sentence doesn't ask for one.
      {"a file named .exe that is no program",
       [](Harness& h) {
         // The extension is in capitals, so it must be recognised in either case, while the text
         // inside fails the check of the bytes.
         std::ofstream(h.dir / "Setup.EXE") << "not a program";
         h.flow->useInstaller(h.dir / "Setup.EXE");
       },
       Kind::chooser, "“Setup.EXE” isn’t a Windows program."},
      {"a folder that can't be read",
       [](Harness& h) { h.flow->useFolder(h.dir / "gone", h.actions); }, Kind::chooser,
       " can’t read the folder “gone”."},
      {"a folder inside the data root",
       [](Harness& h) {
         // The folder has to exist, or the complaint would be that it can't be read.
         fs::create_directories(h.dir / "data/bottles");
         h.flow->useFolder(h.dir / "data/bottles", h.actions);
       },
       Kind::chooser, "“bottles” is inside "},
      {"the data root itself",
       [](Harness& h) { h.flow->useFolder(h.dir / "data/", h.actions); }, Kind::chooser,
       "“data” is inside "},
      {"a text file as program",
       [](Harness& h) {
         h.atPrograms({program(h.dir / "My_Game/game.exe")});
         // A refused pick leaves the flow on the programs step that the scan had reached.
         h.flow->pickProgram(h.dir / "readme.txt");
       },
       Kind::programs, "“readme.txt” isn’t a Windows program. Choose the game’s .exe file."},
      {"a name of spaces for the installer",
       [](Harness& h) {
         h.flow->useInstaller(h.dir / "setup_my_game_v1.2.exe");
         // Only spaces are left after the edit, so the trimmed name is empty, just like the
         // cleared one in the next case.
         h.flow->editTitle("   ");
         h.flow->runInstaller(h.actions);
       },
       Kind::installerName, "Type a name for the game."},
      {"an empty name for a folder",
       [](Harness& h) {
         h.atPrograms({program(h.dir / "My_Game/game.exe")});
         h.flow->continueWithProgram(h.actions);
         h.flow->editTitle("");
         h.flow->addGame(h.actions);
       },
       Kind::name, "Type a name for the game."},
  };
  for (const auto& c : cases) {
    Harness h;
    c.act(h);
    // Runs whatever was queued, so an add or an installer run that got past the checks would
    // appear in the service's lists below.
    h.settle();
    EXPECT_EQ(h.flow->step.kind, c.step) << c.what;
    // The message is dereferenced in the next check, so a missing one has to end the test here.
    ASSERT_TRUE(h.flow->message) << c.what;
    EXPECT_NE(h.flow->message->find(c.message), std::string::npos) << *h.flow->message;
    EXPECT_TRUE(h.service->adds.empty()) << c.what;
    EXPECT_TRUE(h.service->installed.empty()) << c.what;
  }
}

TEST(AddGameFlow, AProgramPickedByHandComesFirstOnce) {
  Harness h;
  h.atPrograms({});
  EXPECT_EQ(h.flow->step.kind, Kind::nothingFound);
  // Picking by hand has to lead out of the step that found nothing, with the picked file as the
  // list's choice.
  h.flow->pickProgram(h.dir / "game.exe");
  EXPECT_EQ(h.flow->step.kind, Kind::programs);
  EXPECT_EQ(h.flow->chosen, h.dir / "game.exe");

  Harness listed;
  listed.atPrograms({program("/g/a.exe"), program(listed.dir / "game.exe")});
  // The picked program is already second in the list. It must move to the front and not appear
  // twice, which leaves two entries and puts a.exe behind it.
  listed.flow->pickProgram(listed.dir / "game.exe");
  ASSERT_EQ(listed.flow->programs.size(), 2u);
  EXPECT_EQ(listed.flow->programs[0].url, listed.dir / "game.exe");
  // The scanned entry carried a made-up size. The real size of the file shows that the picked file
  // was read and its entry replaced, not just moved.
  EXPECT_EQ(listed.flow->programs[0].size, static_cast<std::int64_t>(fs::file_size(listed.dir / "game.exe")));
  EXPECT_FALSE(listed.flow->programs[0].hidden);
  EXPECT_EQ(listed.flow->programs[1].url, "/g/a.exe");
}

TEST(AddGameFlow, BackAndCancelStopTheRunningJob) {
  struct Case {
    const char* what;
    std::function<void(Harness&)> leave;
    Kind step;
  };
  const Case cases[] = {
      {"back from scanning", [](Harness& h) { h.flow->back(); }, Kind::chooser},
      {"cancel while scanning", [](Harness& h) { h.flow->cancel(); }, Kind::scanning},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service->scan = {program("/g/a.exe")};
    h.flow->useFolder(h.dir / "My_Game", h.actions);
    // The scan is still queued when the player leaves. settle() then runs it and it may well find
    // a.exe, but its answer must change neither the step nor the list.
    c.leave(h);
    EXPECT_FALSE(h.flow->hasJob()) << c.what;
    h.settle();
    EXPECT_EQ(h.flow->step.kind, c.step) << c.what;
    EXPECT_TRUE(h.flow->programs.empty()) << c.what;
  }

  // A failed installer run the player already left doesn't pull the sheet back.
  Harness late;
  late.service->installError = std::make_exception_ptr(OmbrelError("The installer stopped."));
  late.flow->useInstaller(late.dir / "setup_my_game_v1.2.exe");
  late.flow->runInstaller(late.actions);
  // Leaves while the run is queued, so its error arrives when the flow is already on the chooser
  // and must leave no message there.
  late.flow->back();
  late.settle();
  EXPECT_EQ(late.flow->step.kind, Kind::chooser);
  EXPECT_EQ(late.flow->message, std::nullopt);

  // Answers for a flow that is gone are dropped.
  Harness closed;
  closed.flow->useFolder(closed.dir / "My_Game", closed.actions);
  // The queued job outlives the harness's hold on the flow. Nothing is checked afterwards, as it
  // is enough that running the job and draining the queue does no harm.
  closed.flow.reset();
  closed.settle();
}

TEST(AddGameFlow, AnOlderInstallersProductNameNeverReplacesANewerTitle) {
  Harness h;
  h.flow->useInstaller(h.dir / "setup_my_game_v1.2.exe");
  // The read of the installer's product name is still queued when the folder takes over. Its late
  // answer, "Shadow Game", must not replace the title that came from the folder.
  h.flow->useFolder(h.dir / "My_Game", h.actions);
  h.settle();
  EXPECT_EQ(h.flow->title, "My Game");
}

TEST(AddGameFlow, TheCoverMatchLandsOnlyOnItsDoneStep) {
  struct Case {
    const char* what;
    std::vector<TitleMatch> matches;
    // Whether the player goes back before the answer arrives.
    bool moveOn;
    std::optional<std::int64_t> cover;
  };
  // With two matches, the one flagged true and named like the game is expected, here 7. The same
  // match is dropped when the step has moved on before the answer.
  const Case cases[] = {
      {"a match", {{7, "My Game", true}, {8, "My Game 2", false}}, false, 7},
      {"no match", {}, false, std::nullopt},
      {"step moved on", {{7, "My Game", true}}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    Harness h;
    std::vector<std::string> asked;
    AppModel::Answer<std::vector<TitleMatch>> answer;
    h.actions.coverMatches = [&](const std::string& title,
                                 AppModel::Answer<std::vector<TitleMatch>> reply) {
      asked.push_back(title);
      // The reply is kept instead of being answered at once, so the test can change the step
      // between the question and the answer.
      answer = std::move(reply);
    };
    std::vector<std::pair<std::int64_t, std::string>> used;
    h.actions.useCover = [&](std::int64_t appID, const std::string& gameID) {
      used.emplace_back(appID, gameID);
    };
    h.atPrograms({program(h.dir / "My_Game/game.exe")});
    h.flow->continueWithProgram(h.actions);
    h.flow->addGame(h.actions);
    h.settle();
    // The question goes out once, with the game's title, as soon as the add is done. Without it
    // there would be no reply to call below.
    ASSERT_EQ(asked, std::vector<std::string>{"My Game"}) << c.what;
    if (c.moveOn) h.flow->back();
    answer(c.matches, nullptr);
    EXPECT_EQ(h.flow->coverMatch ? std::optional(h.flow->coverMatch->appID) : std::nullopt,
              c.cover)
        << c.what;
    if (h.flow->coverMatch) {
      // The flow only passes the match's app id and the game's id on to the action, and notes that
      // the cover was used.
      h.flow->useCover(*h.flow->coverMatch, "game-1", h.actions);
      EXPECT_TRUE(h.flow->coverUsed);
      EXPECT_EQ(used, (std::vector<std::pair<std::int64_t, std::string>>{{7, "game-1"}}));
    }
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(AddGameFlow, SteamSearchesAnswerInTurnAndAnAddSelectsEvenAfterTheSheetWent) {
  Harness h;
  std::vector<std::string> terms;
  std::vector<AppModel::Answer<std::vector<SteamGameResult>>> pending;
  h.actions.findSteamGames = [&](const std::string& term,
                                 AppModel::Answer<std::vector<SteamGameResult>> answer) {
    terms.push_back(term);
    pending.push_back(std::move(answer));
  };
  // A term of nothing but spaces is empty once trimmed, so no request goes out and the flow
  // doesn't become busy.
  h.flow->searchTerm = "   ";
  h.flow->searchSteam(h.actions);
  EXPECT_TRUE(terms.empty());
  EXPECT_FALSE(h.flow->working);

  h.flow->searchTerm = "  Knights ";
  h.flow->searchSteam(h.actions);
  // A second search doesn't wait for the first: both requests go out, each with the trimmed term,
  // and both replies are open at once.
  h.flow->searchSteam(h.actions);
  ASSERT_EQ(terms, (std::vector<std::string>{"Knights", "Knights"}));
  EXPECT_TRUE(h.flow->working);
  // The newer search wins; the older one's answer is dropped.
  pending[1](std::vector<SteamGameResult>{{7, "Knights", std::nullopt}, {8, "Knights II", std::nullopt}},
             nullptr);
  // The older answer comes last and carries another game, so taking it would show up in the count
  // and in the pick.
  pending[0](std::vector<SteamGameResult>{{9, "Old", std::nullopt}}, nullptr);
  ASSERT_TRUE(h.flow->results.has_value());
  EXPECT_EQ(h.flow->results->size(), 2u);
  // The first result is picked for the player.
  EXPECT_EQ(h.flow->steamPick, 7);
  EXPECT_FALSE(h.flow->working);

  h.flow->searchSteam(h.actions);
  // An error whose text is only spaces would tell the player nothing, so a general sentence takes
  // its place.
  pending[2](std::nullopt, std::make_exception_ptr(std::runtime_error("  ")));
  // The results become an empty list, not a missing one, and the earlier pick goes with them.
  EXPECT_EQ(h.flow->results, std::vector<SteamGameResult>{});
  EXPECT_EQ(h.flow->steamPick, std::nullopt);
  EXPECT_EQ(h.flow->searchFailure, "Couldn’t reach Steam. Check your connection and try again.");

  std::vector<std::string> selected;
  AppModel::Answer<std::string> adding;
  h.actions.select = [&](const std::string& id) { selected.push_back(id); };
  h.actions.addSteamGame = [&](std::int64_t, AppModel::Answer<std::string> answer) {
    adding = std::move(answer);
  };
  // The failed search cleared the pick, so it is set by hand here.
  h.flow->steamPick = 8;
  bool done = false;
  h.flow->addSteamGame(h.actions, [&] { done = true; });
  EXPECT_TRUE(h.flow->working);
  // The flow goes while Steam's answer is open. The selection and the done callback must therefore
  // be reached through the answer itself and not through the flow.
  h.flow.reset();
  adding(std::string("steam-8"), nullptr);
  EXPECT_EQ(selected, std::vector<std::string>{"steam-8"});
  EXPECT_TRUE(done);
}

TEST(AddGameFlow, AFolderLookEndsOnTheStepItsAnswerChooses) {
  struct Case {
    const char* what;
    fs::path folder;  // under the harness folder
    ImportFolderItems answer;
    std::exception_ptr error;
    Kind step;
    std::set<std::string> ticked;
    std::optional<std::string> refusal;  // a part of it
  };
  // Games that are already here aren't ticked, so of a, b and c only a and c are. The last two
  // cases script a game that must never show, because the folder is refused before the service is
  // asked.
  const Case cases[] = {
      {"games, some already here", "My_Game",
       {{foundGame("a"), foundGame("b", true), foundGame("c")}, true}, nullptr,
       Kind::bringOverFolder, {"a", "c"}, std::nullopt},
      {"no game", "My_Game", {{}, true}, nullptr, Kind::nothingInFolder, {}, std::nullopt},
      {"a refusal", "My_Game", {}, std::make_exception_ptr(OmbrelError("Not that one.")),
       Kind::nothingInFolder, {}, "Not that one."},
      {"a cancellation shows nothing", "My_Game", {}, std::make_exception_ptr(CancellationError()),
       Kind::lookingInFolder, {}, std::nullopt},
      {"a folder that can't be read", "gone", {{foundGame("a")}, false}, nullptr,
       Kind::nothingInFolder, {}, " can’t read the folder “gone”."},
      {"a folder inside the data root", "data", {{foundGame("a")}, false}, nullptr,
       Kind::nothingInFolder, {}, "“data” is inside "},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service->look = c.answer;
    h.service->lookError = c.error;
    // An old message and an old selection are planted to show that a new look clears both at once,
    // before its answer is in.
    h.flow->message = "An old failure.";
    h.flow->selected = {"stale"};
    h.flow->lookInFolder(h.dir / c.folder, h.actions);
    // Even a folder that will be refused shows the looking step first; the refusal comes only with
    // settle().
    EXPECT_EQ(h.flow->step.kind, Kind::lookingInFolder) << c.what;
    EXPECT_EQ(h.flow->message, std::nullopt) << c.what;
    EXPECT_TRUE(h.flow->selected.empty()) << c.what;
    h.settle();
    EXPECT_EQ(h.flow->step.kind, c.step) << c.what;
    EXPECT_EQ(h.flow->selected, c.ticked) << c.what;
    // The chosen folder is kept in every case, a refused or cancelled look included, so a later
    // step can still name it.
    ASSERT_TRUE(h.flow->chosenFolder) << c.what;
    EXPECT_EQ(h.flow->chosenFolder->url, h.dir / c.folder) << c.what;
    EXPECT_EQ(h.flow->chosenFolder->refusal.has_value(), c.refusal.has_value()) << c.what;
    if (c.refusal && h.flow->chosenFolder->refusal) {
      EXPECT_NE(h.flow->chosenFolder->refusal->find(*c.refusal), std::string::npos)
          << *h.flow->chosenFolder->refusal;
    }
    // Only a look that got an answer can say whether it was partial; a refused or cancelled one
    // has nothing to compare.
    if (c.step != Kind::lookingInFolder && !c.refusal) {
      EXPECT_EQ(h.flow->chosenFolder->partial, c.answer.partial) << c.what;
    }
    // A refused folder is never handed to the service.
    if (c.refusal && !c.error) {
      EXPECT_TRUE(h.service->looked.empty()) << c.what;
    }
    EXPECT_TRUE(h.service->adds.empty()) << c.what;
  }
}

TEST(AddGameFlow, AFolderLookTakesTheHintsAppAndANewerLookDropsTheOlder) {
  Harness h;
  h.flow->chooseGamesFolder(ImportFolderHint::all()[1]);
  EXPECT_EQ(h.flow->picking, AddGameFlow::Picking::gamesFolder);
  h.service->look = {{foundGame("old")}, false};
  h.flow->lookInFolder(h.dir / "My_Game", h.actions);
  // The second look starts before the first answers; only its answer counts.
  auto first = std::move(h.jobs.front());
  h.jobs.pop_front();
  h.flow->chooseGamesFolder(std::nullopt);
  // This path starts with the data root but leads out of it again to My_Game, so it must not be
  // refused as a folder inside the data root.
  h.flow->lookInFolder(h.dir / "data/../My_Game", h.actions);
  // The older job still reaches the service, which is why two looks are recorded below, but its
  // answer "old" must not end the newer look.
  first();
  h.main.drain();
  EXPECT_EQ(h.flow->step.kind, Kind::lookingInFolder);
  h.service->look = {{foundGame("new")}, false};
  h.settle();
  EXPECT_EQ(h.flow->selected, std::set<std::string>{"new"});
  ASSERT_EQ(h.service->looked.size(), 2u);
  // The hint was cleared before this job ran, yet its look still carries the hint's app: each look
  // takes the hint at the moment it is started.
  EXPECT_EQ(h.service->looked[0].second, "Heroic");
  EXPECT_EQ(h.service->looked[1].second, std::nullopt);
  // Back from a look goes to the chooser and keeps the hint of the last panel.
  h.flow->back();
  EXPECT_EQ(h.flow->step.kind, Kind::chooser);
  EXPECT_EQ(h.flow->folderHint, std::nullopt);
}

TEST(BringFolderCopy, NamesTheFolderAndItsNotes) {
  using Folder = AddGameFlow::ChosenFolder;
  struct Case {
    Folder folder;
    const char* appName;
    const char* folderName;
    std::vector<std::string> notes;
  };
  // Without a hint the app's name is the folder's name, less an .app ending in either case; a
  // folder called just ".app" keeps its name, as nothing would be left. A hint wins over the
  // folder's name, so Stuff is shown as Heroic. The Epic note appears for the hint as well as for
  // a folder named heroic anywhere along the path.
  const Case cases[] = {
      {{"/home/p/Bottles", std::nullopt}, "Bottles", "Bottles", {}},
      {{"/Applications/Porting Kit.APP", std::nullopt}, "Porting Kit", "Porting Kit", {}},
      {{"/home/p/Games/heroic/x", std::nullopt}, "x", "x", {BringFolderCopy::needsEpicStore()}},
      {{"/home/p/Stuff/", "Heroic", {}, true},
       "Heroic",
       "Stuff",
       {BringFolderCopy::stoppedEarly(), BringFolderCopy::needsEpicStore()}},
      {{"/home/p/.app", std::nullopt}, ".app", ".app", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.folder.appName(), c.appName) << c.folder.url;
    EXPECT_EQ(c.folder.folderName(), c.folderName) << c.folder.url;
    EXPECT_EQ(BringFolderCopy::notes(c.folder), c.notes) << c.folder.url;
  }
  EXPECT_EQ(BringFolderCopy::title(std::nullopt), "Bring games over");
  EXPECT_EQ(BringFolderCopy::title(Folder{"/x/Bottles"}), "Bring games from Bottles");
  // The expected texts are built from the brand's name, so they don't have to change with it.
  const std::string name = Brand::name;
  EXPECT_EQ(BringFolderCopy::nothingFound(std::nullopt),
            name + " looked for Windows Steam and Battle.net games and found none. " +
                BringFolderCopy::otherWayHint());
  EXPECT_EQ(BringFolderCopy::nothingFound(Folder{"/x/Wine.app"}),
            name + " looked for Windows Steam and Battle.net games in “Wine” and found none. " +
                BringFolderCopy::otherWayHint());
  EXPECT_EQ(BringFolderCopy::otherWayHint(),
            "A game installed any other way can be added from its own folder with Add a Game "
            "Folder.");
  EXPECT_EQ(BringFolderCopy::stoppedEarly(),
            "This folder holds a lot, so " + name +
                " stopped looking early. Choose a folder closer to your games to look again.");
  EXPECT_EQ(
      BringFolderCopy::needsEpicStore(),
      "Games from the Epic Games Store need that store, which " + name + " doesn’t offer yet.");
  // The English checks come first, since the texts are looked up in this table from here on. The
  // German sentence names the folder before the product, so the arguments must be filled by
  // number: 2 is Wine and 1 is the product. The sentence and the hint after it are translated
  // separately and then joined.
  const auto german = testing::speak(
      {"de"}, {{"%@ looked for Windows Steam and Battle.net games in “%@” and found none.",
                "In „%2$@“ hat %1$@ keine Spiele gefunden."},
               {"A game installed any other way can be added from its own folder with Add a "
                "Game Folder.",
                "Andere Spiele fügst du aus ihrem Ordner hinzu."}});
  EXPECT_EQ(BringFolderCopy::nothingFound(Folder{"/x/Wine.app"}),
            "In „Wine“ hat " + name +
                " keine Spiele gefunden. Andere Spiele fügst du aus ihrem "
                "Ordner hinzu.");
}

}  // namespace
}  // namespace ombrel
