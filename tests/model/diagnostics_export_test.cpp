/*
 * Drives the diagnostics export from three sides: the archive writer called directly, the model
 * actions that start it, and the support mail that carries its result. The writer tests lay out
 * files under a temporary data root, call the writer, then read the zip back and compare entry
 * names, contents and what is left in the staging folder. The model tests replace the save prompt,
 * folder opener and mail sender with lambdas, start an action, and pump the main queue until the
 * runner is idle before they look at rows and cards. Text tests check titles, mail bodies and the
 * content list, with and without a bracketing string table.
 */
#include "model/diagnostics_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "base/brand.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "model/ports/file_picker.h"
#include "model/task_runner.h"
#include "model/view/view_state.h"
#include "model_fixture.h"
#include "support/logged_events.h"
#include "support/other_desktop_words.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// The archive's entries by name with their contents, read back with libarchive.
std::map<std::string, std::string> zipEntries(const fs::path& zip) {
  // The map sorts by name, so the expected lists in the tests are in byte order, not archive
  // order: "<user> 2.log" comes before "<user>.log" because a space sorts before a dot. Two
  // entries with the same name would collapse into the later one.
  std::map<std::string, std::string> entries;
  archive* reader = archive_read_new();
  // libarchive recognises only the formats enabled before the open, so this call has to come first
  // and anything but a zip fails to open.
  archive_read_support_format_zip(reader);
  // This is EXPECT rather than ASSERT because a fatal assertion returns without a value, which a
  // function returning a map can't do. After a failed open the header loop ends at once and the
  // map comes back empty.
  EXPECT_EQ(archive_read_open_filename(reader, zip.c_str(), 16384), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  // The end of the archive and an error both end the loop, so a damaged archive shows up as
  // missing entries in the caller's comparison.
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    std::string contents;
    char buffer[4096];
    // The count is signed because libarchive reports errors as negative numbers. Zero is the end
    // of the entry; either way the loop stops and the bytes read so far are kept.
    la_ssize_t got = 0;
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0)
      contents.append(buffer, static_cast<std::size_t>(got));
    entries[archive_entry_pathname(entry)] = contents;
  }
  // The reader is a plain C handle that owns the entry pointer as well, so names and contents have
  // been copied into strings before it is freed.
  archive_read_free(reader);
  return entries;
}

// The archive tests need just inputs(); the members below it serve the tests that build a model,
// whose callbacks write into them.
class DiagnosticsTest : public ModelTest {
 public:
  // Builds a new value on each call and reads the fixture's clock at that moment, so a test that
  // moves the clock on gets later inputs from then on. Staging lies inside the temporary root,
  // which lets tests check that nothing is left there. The redaction is fixed to one home folder
  // and one user name, and tests that need more change their copy.
  Diagnostics::Inputs inputs() {
    Redaction redaction;
    redaction.home = "/home/alice";
    redaction.userNames = {"alice"};
    return Diagnostics::Inputs{.dataRoot = root.path(),
                               .crashReports = std::nullopt,
                               .redaction = redaction,
                               .now = now,
                               .staging = root / "tmp",
                               .facts = {},
                               .feedState = {}};
  }

  // Tests that loop over cases build a new model for each and reset it at the end of the round, so
  // rows and cards don't carry over and callbacks holding references to the round's locals are
  // gone first.
  std::shared_ptr<AppModel> model;
  std::optional<fs::path> chosen;
  // Counts the calls to the save prompt; set back to zero for each case.
  int asked = 0;
  // Filled by the folder opener in the Show Logs test, under that test's own mutex.
  std::vector<fs::path> opened;
};

// Puts one file of each sort in the data root: settings, a log at the top, a log in a subfolder,
// and two links out of the logs folder. The exact list of names then proves both what is taken and
// what is left out.
TEST_F(DiagnosticsTest, TheArchiveHoldsTheMaskedLogsAndSettingsButNoLinkedFiles) {
  writeFile(root / "settings.json", "{\"debugLogging\": false}");
  writeFile(root / "logs/launch.log", "Started /home/alice/Games/game.exe\n");
  writeFile(root / "logs/clients/steam-client.log", "Steam started\n");
  writeFile(root / "elsewhere/private.txt", "not for the archive");
  // One link to a file and one to a folder, since a listing could skip the first and still walk
  // into the second.
  fs::create_symlink(root / "elsewhere/private.txt", root / "logs/linked.log");
  fs::create_directory_symlink(root / "elsewhere", root / "logs/linked-folder");
  const fs::path destination = root / "out/diagnostics.zip";
  // The writer doesn't make the destination's folder: a missing one fails the export, as a later
  // test shows.
  fs::create_directories(destination.parent_path());

  Diagnostics::write(inputs(), destination);

  const auto entries = zipEntries(destination);
  std::vector<std::string> names;
  for (const auto& [name, contents] : entries) names.push_back(name);
  // Only the top of the logs folder is taken, and a link there is not followed.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "diagnostics/MANIFEST.txt",
                       "diagnostics/logs/launch.log",
                       "diagnostics/settings.json",
                       "diagnostics/summary.txt",
                   }));
  // The log's text held the home path, so finding no "alice" shows that contents were masked on
  // the way in.
  EXPECT_EQ(entries.at("diagnostics/logs/launch.log").find("alice"), std::string::npos);
  EXPECT_NE(entries.at("diagnostics/summary.txt").find("Data folder: "), std::string::npos);
  // The manifest lists itself too, one name to a line, without the leading folder that the zip's
  // entries share.
  EXPECT_EQ(entries.at("diagnostics/MANIFEST.txt"),
            "MANIFEST.txt\nlogs/launch.log\nsettings.json\nsummary.txt\n");
  // is_empty throws for a path that doesn't exist, so this asks for a staging folder that is there
  // and holds nothing.
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
  EXPECT_EQ(loggedEvents("diagnostics", "export.done").size(), 1u);
}

// Covers two rules of masking file names: which name wins when one contains another, and what
// happens when two files end up with the same masked name.
TEST_F(DiagnosticsTest, EntryNamesAreMaskedAsTheirContentsAre) {
  writeFile(root / "logs/alice-desktop-installer.log", "installer\n");
  writeFile(root / "logs/bob.log", "one\n");
  writeFile(root / "logs/carol.log", "two\n");
  Diagnostics::Inputs masked = inputs();
  // The computer's name begins with the user's name. The longer one has to be replaced first:
  // "alice-desktop-installer.log" becomes "<computer>-installer.log", where masking the user first
  // would give "<user>-desktop-installer.log".
  masked.redaction.computerNames = {"alice-desktop"};
  masked.redaction.userNames = {"alice", "bob", "carol"};
  const fs::path destination = root / "diagnostics.zip";

  Diagnostics::write(masked, destination);

  const auto entries = zipEntries(destination);
  std::vector<std::string> names;
  for (const auto& [name, contents] : entries) names.push_back(name);
  // Two names that mask alike stay two entries.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "diagnostics/MANIFEST.txt",
                       "diagnostics/logs/<computer>-installer.log",
                       "diagnostics/logs/<user> 2.log",
                       "diagnostics/logs/<user>.log",
                       "diagnostics/summary.txt",
                   }));
  // bob.log and carol.log both mask to "<user>.log". The first keeps that name and the second gets
  // " 2" before its extension, so neither file's contents replace the other's.
  EXPECT_EQ(entries.at("diagnostics/logs/<user>.log"), "one\n");
  EXPECT_EQ(entries.at("diagnostics/logs/<user> 2.log"), "two\n");
}

// What the listing found is read through the folder it was found in: a log swapped for a link
// afterwards is left out, and a folder swapped for a link is not followed.
TEST_F(DiagnosticsTest, AFileOrFolderSwappedForALinkAfterTheListingIsNotFollowed) {
  // swap runs between the listing and the writing, and entries is what the zip must hold
  // afterwards, in sorted order.
  struct Case {
    std::string name;
    std::function<void(const fs::path& logs, const fs::path& outside)> swap;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"file",
       [](const fs::path& logs, const fs::path& outside) {
         // The listed name now leads outside the logs folder, so launch.log is missing from the
         // expected entries while the untouched game.log stays.
         fs::remove(logs / "launch.log");
         fs::create_symlink(outside / "game.log", logs / "launch.log");
       },
       {"file/MANIFEST.txt", "file/logs/games/game.log", "file/summary.txt"}},
      {"folder",
       [](const fs::path& logs, const fs::path& outside) {
         // The real folder lives on under another name. Its log is still expected as
         // logs/games/game.log, the name it was listed under, and the content check below shows
         // that it isn't the file behind the link.
         fs::rename(logs / "games", logs / "games-moved");
         fs::create_directory_symlink(outside, logs / "games");
       },
       {"folder/MANIFEST.txt", "folder/logs/games/game.log", "folder/logs/launch.log",
        "folder/summary.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path logs = root / "logs";
    const fs::path outside = root / "outside";
    // Both folders are rebuilt for each case. After the first case launch.log is a link, and
    // writing to it again would go through to the file outside; remove_all deletes the link itself
    // and doesn't follow it.
    fs::remove_all(logs);
    fs::remove_all(outside);
    writeFile(logs / "launch.log", "launch\n");
    writeFile(logs / "games/game.log", "game\n");
    // Has the same file name as the log in the games folder, so a reader that followed the swapped
    // folder would find a file and pick up this text.
    writeFile(outside / "game.log", "outside secret\n");
    const std::vector<Diagnostics::Member> listed = Diagnostics::members(inputs());
    // The two logs are the only members here. The summary and the manifest aren't listed; they are
    // added when the archive is written.
    ASSERT_EQ(listed.size(), 2u);
    c.swap(logs, outside);
    // The zip's stem names the folder inside it: file.zip holds file/MANIFEST.txt, folder.zip
    // holds folder/MANIFEST.txt.
    const fs::path destination = root / (c.name + ".zip");

    // This overload takes the list made before the swap. The one without a list would look at the
    // folder anew and miss the case being tested.
    Diagnostics::write(inputs(), listed, destination);

    const auto entries = zipEntries(destination);
    std::vector<std::string> names;
    for (const auto& [name, contents] : entries) {
      names.push_back(name);
      EXPECT_EQ(contents.find("outside secret"), std::string::npos) << name;
    }
    EXPECT_EQ(names, c.entries);
  }
}

TEST_F(DiagnosticsTest, AFailedExportLeavesNothingAndIsLogged) {
  writeFile(root / "logs/launch.log", "Started\n");
  // The parent folder is left unmade on purpose, which makes the export fail although its inputs
  // are fine.
  const fs::path destination = root / "missing-folder/diagnostics.zip";
  EXPECT_THROW(Diagnostics::write(inputs(), destination), std::exception);
  EXPECT_FALSE(fs::exists(destination));
  // A failed export has to clear its staged files as well, or failed tries would pile up in the
  // data root.
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
  EXPECT_EQ(loggedEvents("diagnostics", "export.failed").size(), 1u);
}

// The archive Send Diagnostics makes goes into the data root's tmp/diagnostics through that
// folder's row: a link in the folder's place is refused, and nothing lands where it leads.
TEST_F(DiagnosticsTest, AnArchiveForTheDataRootIsNeverMovedThroughALinkInItsFolder) {
  writeFile(root / "logs/launch.log", "Started\n");
  fs::create_directories(root / "tmp");
  fs::create_directories(root / "elsewhere");
  // The link stands where the archive's own folder belongs, and it leads to a real, writable
  // folder, so a plain move would succeed and put the zip there.
  fs::create_directory_symlink(root / "elsewhere", root / "tmp/diagnostics");
  EXPECT_THROW(Diagnostics::write(inputs(), root / "tmp/diagnostics/Diagnostics.zip"),
               std::exception);
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(root / "tmp")) left.push_back(entry.path());
  // Iterating tmp lists the link as an entry without entering it. It being the sole entry shows
  // that the refusal neither replaced the link nor left a staged file beside it.
  EXPECT_EQ(left, std::vector<fs::path>{root / "tmp/diagnostics"});
}

// Across volumes the archive is copied: whole under the chosen name, or, when a step of the
// copy fails (before or after its bytes are written), nothing new there and no part of it
// beside, with a file already under that name unchanged.
TEST_F(DiagnosticsTest, AnExportToAnotherVolumeReplacesTheFileWholeOrNotAtAll) {
  writeFile(root / "logs/launch.log", "Started\n");
  const fs::path folder = root / "out";
  const fs::path destination = folder / "diagnostics.zip";
  using Step = AtomicWrite::Step;
  // The empty optional stands for a copy in which no step fails; the other rounds fail one step
  // each. The order matters to the end of the test, which relies on the last round leaving the
  // older archive in place.
  for (const std::optional<Step> failing :
       {std::optional<Step>(), std::optional(Step::create), std::optional(Step::write),
        std::optional(Step::sync), std::optional(Step::rename)}) {
    SCOPED_TRACE(failing ? static_cast<int>(*failing) : -1);
    fs::remove_all(folder);
    // A file already under the chosen name tells a whole replacement from a partial one: after a
    // failure its text must be unchanged.
    writeFile(destination, "an older archive");
    Diagnostics::Inputs across = inputs();
    // EXDEV is the error a rename gives between file systems, so returning it here takes the
    // writer down its copy path although the test's folders share one volume.
    across.failures.move = [](const fs::path&) { return EXDEV; };
    // Zero lets the step go ahead and an error number fails it. An empty optional compares unequal
    // to every step, so in the first round no step fails.
    across.failures.copy = [&](Step step, const fs::path&) { return step == failing ? ENOSPC : 0; };
    if (failing) {
      EXPECT_THROW(Diagnostics::write(across, destination), OmbrelError);
      EXPECT_EQ(readFile(destination), "an older archive");
    } else {
      Diagnostics::write(across, destination);
      EXPECT_EQ(zipEntries(destination).count("diagnostics/summary.txt"), 1u);
      // The finished file is readable and writable by its owner alone, mode 0600. Masking with
      // perms::all leaves just the nine permission bits to compare.
      EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
    // A copy that is built beside the destination first must be gone by now, whether it was
    // renamed into place or given up.
    EXPECT_EQ(left, std::vector<fs::path>{destination});
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
  }

  // Any other failure of the move fails the export without a copy.
  Diagnostics::Inputs refused = inputs();
  // EACCES is a refusal that copying wouldn't cure, unlike EXDEV, so the copy hook must not be
  // reached even once.
  refused.failures.move = [](const fs::path&) { return EACCES; };
  int copySteps = 0;
  refused.failures.copy = [&](Step, const fs::path&) {
    ++copySteps;
    return 0;
  };
  EXPECT_THROW(Diagnostics::write(refused, destination), OmbrelError);
  EXPECT_EQ(copySteps, 0);
  // This text was left by the loop's last round, whose failed rename kept it.
  EXPECT_EQ(readFile(destination), "an older archive");
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

TEST_F(DiagnosticsTest, ExportRunsAsOneAppActivityOnlyWhenAPlaceIsChosen) {
  // asked is how often the save prompt may appear, written whether an archive and its activity
  // must follow. A cancelled prompt and a demo both write nothing, but the demo doesn't even ask.
  struct Case {
    std::string name;
    bool demo;
    std::optional<std::string> place;
    int asked;
    bool written;
  };
  const std::vector<Case> cases = {
      {"saved", false, "saved.zip", 1, true},
      {"cancelled", false, std::nullopt, 1, false},
      {"demo", true, "demo.zip", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = makeLive();
    // Set after the model is made and before the export starts, so the export has to look at the
    // flag when it is called.
    model->isDemo = c.demo;
    asked = 0;
    const std::optional<fs::path> place =
        c.place ? std::optional<fs::path>(root / *c.place) : std::nullopt;
    // Answers before it returns, which is why the count can be checked straight after
    // exportDiagnostics(). It captures the round's locals by reference, so the model holding it is
    // reset before they go.
    model->diagnostics.chooseDestination =
        [&](const Diagnostics::SaveRequest& request,
            std::function<void(std::optional<fs::path>)> answer) {
          ++asked;
          EXPECT_EQ(request.title, "Export Diagnostics");
          EXPECT_EQ(request.extension, "zip");
          EXPECT_TRUE(request.suggestedName.ends_with(".zip"));
          answer(place);
        };
    model->diagnostics.inputs = [this] { return inputs(); };
    model->exportDiagnostics();
    EXPECT_EQ(asked, c.asked);
    if (c.written) {
      // The row has to be there before the queue is pumped: it is added when the task starts, not
      // when it ends.
      ASSERT_EQ(model->tasks->activities.size(), 1u);
      EXPECT_EQ(model->tasks->activities.front().title, "Collecting diagnostics");
      EXPECT_TRUE(model->tasks->activities.front().scope.isApp());
      EXPECT_TRUE(model->tasks->activities.front().cancellable);
      // The archive is written by a task of the runner, so the zip can't be read until the running
      // count is back to zero.
      ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
      EXPECT_TRUE(model->tasks->issues.empty());
      EXPECT_TRUE(zipEntries(*place).contains("saved/summary.txt"));
    } else {
      EXPECT_TRUE(model->tasks->activities.empty());
    }
    model.reset();
  }
}

// Without a panel of its own the export asks the model's file picker for a save.
class SavePicker final : public FilePicker {
 public:
  // Records what was asked and answers at once with no path, as a player who cancels would.
  void choose(const Request& request, Answer answer) override {
    requests.push_back(request);
    answer(std::nullopt);
  }
  std::vector<Request> requests;
};

TEST_F(DiagnosticsTest, WithoutItsOwnPanelTheFilePickerIsAskedForASave) {
  model = makeLive();
  // A null callback is what sends the export to the model's file picker.
  model->diagnostics.chooseDestination = nullptr;
  auto picker = std::make_shared<SavePicker>();
  model->filePicker = picker;
  model->exportDiagnostics();
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].kind, FilePicker::Request::Kind::save);
  // Fatal when the name is missing, because the next line dereferences the optional.
  ASSERT_TRUE(picker->requests[0].name);
  EXPECT_TRUE(picker->requests[0].name->ends_with(".zip"));
  EXPECT_TRUE(model->tasks->activities.empty());
}

// saveRequest looks in the home folder on each call: the same day and home give the home itself at
// first, then its Desktop once that folder exists.
TEST(DiagnosticsSaveRequest, StartsOnTheDesktopWhenThereIsOne) {
  TempDir home;
  const Date day = Date::fromUnixSeconds(1'767'225'600);  // 2026-01-01
  Diagnostics::SaveRequest request = Diagnostics::saveRequest(day, home.path());
  EXPECT_EQ(request.startFolder, home.path());
  // The time is written with hyphens where a clock would have colons. The part before
  // "-Diagnostics" is left open by the check.
  EXPECT_TRUE(request.suggestedName.ends_with("-Diagnostics-2026-01-01T00-00-00Z.zip"));
  fs::create_directories(home.path() / "Desktop");
  request = Diagnostics::saveRequest(day, home.path());
  EXPECT_EQ(request.startFolder, home.path() / "Desktop");
}

TEST_F(DiagnosticsTest, ShowLogsRecreatesTheFoldersFirst) {
  model = makeLive();
  // The opener may be called from a thread other than the test's, so the list is filled and
  // counted under this lock.
  std::mutex lock;
  model->diagnostics.openFolder = [&](const fs::path& folder) {
    std::scoped_lock guard(lock);
    opened.push_back(folder);
    EXPECT_TRUE(fs::is_directory(folder));
    return true;
  };
  const auto openedCount = [&] {
    std::scoped_lock guard(lock);
    return opened.size();
  };
  // With the folder removed, the directory check inside the opener can pass only if showLogs()
  // made it again before opening it.
  fs::remove_all(Paths::logs());
  model->showLogs();
  ASSERT_TRUE(drainUntil([&] { return openedCount() == 1; }));
  EXPECT_EQ(opened, std::vector<fs::path>{Paths::logs()});
  EXPECT_TRUE(model->tasks->issues.empty()) << "the file manager opened them";

  model->isDemo = true;
  model->showLogs();
  // The count is still the one from before, so the demo's call opened nothing.
  EXPECT_EQ(openedCount(), 1u);
}

// Where no file manager opens the logs, a card says where they are and copies the path; it
// stays until the player dismisses it.
TEST_F(DiagnosticsTest, ShowLogsSaysWhereTheyAreWhenNoFileManagerOpened) {
  model = makeLive();
  // Returning false is how the opener reports that nothing opened.
  model->diagnostics.openFolder = [](const fs::path&) { return false; };
  model->showLogs();
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  const Issue& card = model->tasks->issues.front();
  EXPECT_EQ(card.title, "No file manager opened");
  // lexically_normal() tidies the path by its text alone, without reading the disk. The message
  // and the path to copy use the same form, so the player reads what the clipboard will hold.
  EXPECT_EQ(card.message, "The folder is “" + Paths::logs().lexically_normal().string() + "”.");
  EXPECT_EQ(card.recovery, Recovery::copyPathOf(Paths::logs().lexically_normal().string()));
  // Copying is the card's own: asking the model to fix it leaves it in place.
  model->resolveIssue(card.id);
  EXPECT_EQ(model->tasks->issues.size(), 1u);
  model->dismissIssue(card.id);
  EXPECT_TRUE(model->tasks->issues.empty());
}

// Makes a card that differs only in scope and message, so the mail tests can expect the same title
// and leave log and recovery empty.
Issue issueAbout(ActivityItem::Scope scope, std::string message = "It stopped.") {
  return Issue{.id = "x",
               .code = IssueCode::unexpected,
               .scope = std::move(scope),
               .title = "The game didn’t start",
               .message = std::move(message),
               .recovery = {},
               .log = std::nullopt};
}

TEST(DiagnosticsMailTest, TheSubjectIsHeadedByTheStoreOrTheListedGame) {
  ViewState view;
  GameItem game;
  game.id = "g1";
  game.title = "Hollow Tide";
  // Just g1 is listed. The scope for "gone" therefore finds no title, and its subject falls back
  // to the app's name.
  view.games = GameList({game});
  struct Case {
    const char* name;
    ActivityItem::Scope scope;
    std::string subject;
  };
  const std::string app = std::string(Brand::name) + ": The game didn’t start";
  const std::vector<Case> cases = {
      {"a store", ActivityItem::Scope::store(Store::steam), "Steam: The game didn’t start"},
      {"a listed game", ActivityItem::Scope::game("g1"), "Hollow Tide: The game didn’t start"},
      {"a game no longer listed", ActivityItem::Scope::game("gone"), app},
      {"the engine", ActivityItem::Scope::engine(), app},
      {"the app", ActivityItem::Scope::app(), app},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Issue issue = issueAbout(c.scope);
    // sender() turns the scope into a heading with the help of the view's games, and make() puts
    // it before the issue's title. With no heading the app's name stands there, as for the engine
    // and the app itself.
    const DiagnosticsMail mail = DiagnosticsMail::make(
        issue, DiagnosticsMail::sender(issue.scope, view), "1.0 (7)", Redaction{});
    EXPECT_EQ(mail.subject, c.subject);
  }
}

TEST(DiagnosticsMailTest, TheBodyListsTheArchiveAndIsMaskedButTheSubjectIsNot) {
  Redaction redaction;
  redaction.home = "/home/alice";
  redaction.userNames = {"alice"};
  Issue issue = issueAbout(ActivityItem::Scope::app(), "No file at /home/alice/Games/x.exe.");
  issue.title = "A title with /home/alice";
  const DiagnosticsMail mail = DiagnosticsMail::make(issue, std::nullopt, "1.0 (7)", redaction);
  EXPECT_EQ(mail.subject, std::string(Brand::name) + ": A title with /home/alice");
  // The expected text is built with the same scrub() the mail uses, so this comparison holds
  // whatever the masks look like. The two find() checks at the end are what prove that something
  // was masked.
  std::string expected = "\n\n\n" + redaction.scrub(issue.title) + "\n" +
                         redaction.scrub(issue.message) + "\n\nThe attached diagnostics file holds:\n";
  // An entry that ends with a full stop is a sentence and stands bare; the others get a dash, as
  // in "- Settings, library and session files".
  for (const std::string& entry : Diagnostics::contents())
    expected += (entry.ends_with(".") ? entry : "- " + entry) + "\n";
  expected += "\n" + std::string(Brand::name) + " 1.0 (7)\n";
  EXPECT_EQ(mail.body, expected);
  EXPECT_EQ(mail.body.find("/home/alice"), std::string::npos);
  EXPECT_EQ(mail.body.find("alice"), std::string::npos);
}

// The save panel's words, the mail's and the activity's are the app's texts, in its language.
TEST_F(DiagnosticsTest, ThePanelTheMailAndTheActivityGoThroughTheLocaliser) {
  // The object is kept in a variable for the length of the test, during which looked-up texts come
  // back in brackets. A text without them didn't go through the table.
  const auto texts = bracketed();
  const Diagnostics::SaveRequest request = Diagnostics::saveRequest(Date{0}, root.path());
  EXPECT_EQ(request.title, "[Export Diagnostics]");
  EXPECT_EQ(request.message,
            "[Saves logs and a short system summary to send with a support request. No account "
            "details; your home folder is masked.]");
  const DiagnosticsMail mail = DiagnosticsMail::make(issueAbout(ActivityItem::Scope::app()),
                                                     std::nullopt, "1.0 (7)", Redaction{});
  EXPECT_NE(mail.body.find("\n\n[The attached diagnostics file holds:]\n"), std::string::npos)
      << mail.body;

  model = makeLive();
  model->diagnostics.inputs = [this] { return inputs(); };
  model->diagnostics.sendMail = [](const DiagnosticsMail&, const fs::path&) {
    // Reporting both as opened gives the mail task its ordinary ending, so the row keeps the title
    // checked below.
    return DiagnosticsServices::Handover{.drafted = true, .shown = true};
  };
  model->diagnostics.chooseDestination =
      [this](const Diagnostics::SaveRequest&, std::function<void(std::optional<fs::path>)> answer) {
        answer(root / "saved.zip");
      };
  // Both ways of collecting an archive run one after the other on one model, so the newest row is
  // the one to check. Each waits for the runner to be idle before the next starts.
  for (const std::function<void()>& collect : std::vector<std::function<void()>>{
           [&] { model->exportDiagnostics(); },
           [&] { model->emailSupport(issueAbout(ActivityItem::Scope::app())); }}) {
    collect();
    ASSERT_FALSE(model->tasks->activities.empty());
    EXPECT_EQ(model->tasks->activities.back().title, "[Collecting diagnostics]");
    ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
  }
}

TEST(DiagnosticsMailerTest, PreparingTheFolderClearsOnlyEarlierArchives) {
  TempDir scratch;
  const fs::path folder = scratch.path() / "tmp" / "diagnostics";
  fs::create_directories(folder);
  // The names sit close to the rule's edge: only old.zip has exactly the extension ".zip".
  // "keep.ZIP" differs in case, and the extension of "archive.zip.part" is ".part".
  for (const char* name : {"old.zip", "notes.txt", "keep.ZIP", "archive.zip.part"})
    std::ofstream(folder / name) << "x";
  // The answer is just the path for the new archive. The file isn't created, as the listing that
  // follows shows by not holding new.zip.
  EXPECT_EQ(DiagnosticsMailer::prepareFolder(folder, "new.zip"), folder / "new.zip");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"notes.txt", "keep.ZIP", "archive.zip.part"}));
  // A folder that isn't there yet is made.
  EXPECT_EQ(DiagnosticsMailer::prepareFolder(scratch.path() / "a" / "b", "n.zip"),
            scratch.path() / "a" / "b" / "n.zip");
  EXPECT_TRUE(fs::is_directory(scratch.path() / "a" / "b"));
  // A file where the folder goes can't be made into one.
  std::ofstream(scratch.path() / "plain") << "x";
  // The regular file is in the way of the folder, and the error has to reach the caller instead of
  // a path that can't be written to.
  EXPECT_THROW(DiagnosticsMailer::prepareFolder(scratch.path() / "plain", "n.zip"),
               std::exception);
}

TEST_F(DiagnosticsTest, EmailSupportCollectsTheArchiveThenHandsOverTheMail) {
  struct Sent {
    DiagnosticsMail mail;
    fs::path zip;
  };
  std::vector<Sent> sent;
  model = makeLive();
  model->diagnostics.inputs = [this] { return inputs(); };
  model->diagnostics.sendMail = [&](const DiagnosticsMail& mail, const fs::path& zip) {
    // Checked inside the callback because the archive has to be complete on disk by the time the
    // mail is handed over, not merely by the end of the task.
    EXPECT_TRUE(fs::is_regular_file(zip));
    sent.push_back({mail, zip});
    return DiagnosticsServices::Handover{.drafted = true, .shown = true};
  };
  const Issue issue = issueAbout(ActivityItem::Scope::store(Store::battlenet));
  // Two rounds are needed to see the cleaning up: the second mail removes the archive the first
  // one left.
  for (int round = 0; round < 2; ++round) {
    model->emailSupport(issue);
    ASSERT_FALSE(model->tasks->activities.empty());
    EXPECT_EQ(model->tasks->activities.back().title, "Collecting diagnostics");
    EXPECT_TRUE(model->tasks->activities.back().scope.isApp());
    ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
    // Moves the clock on between the rounds; the two archives are required below to have different
    // names.
    now = now.adding(60);
  }
  EXPECT_TRUE(model->tasks->issues.empty());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].mail.subject, "Battle.net: The game didn’t start");
  EXPECT_EQ(sent[0].zip.parent_path(), DiagnosticsMailer::folder());
  // Were the names equal, the check that the first archive is gone would fail on the second one.
  EXPECT_NE(sent[0].zip, sent[1].zip);
  // The second mail's archive is the only one left in the folder.
  EXPECT_FALSE(fs::exists(sent[0].zip));
  EXPECT_TRUE(zipEntries(sent[1].zip).contains(sent[1].zip.stem().string() + "/summary.txt"));

  // A demo model sends nothing.
  sent.clear();
  model->isDemo = true;
  // The rows of the two earlier rounds are still listed, so the demo is judged by the count not
  // growing.
  const std::size_t before = model->tasks->activities.size();
  model->emailSupport(issue);
  // Gives a wrongly started task the time to finish, so that its mail would be caught by the
  // checks below.
  drainUntil([&] { return model->runner().runningCount() == 0; });
  EXPECT_EQ(model->tasks->activities.size(), before);
  EXPECT_TRUE(sent.empty());
}

// The task's end tells what the desktop opened: many desktops have no program for mail
// addresses, some no file manager, and a plain "Done" would leave the player waiting for a
// window that never opens. Where no file manager shows the archive, a card that stays until
// dismissed says where it is, in place of the row.
TEST_F(DiagnosticsTest, EmailSupportSaysWhatOpened) {
  // One row of the table for each combination of the two flags. Whether an archive was shown
  // decides between a finished row and a card; whether a mail was drafted picks the wording.
  struct Case {
    const char* desktop;
    DiagnosticsServices::Handover handed;
    // The finished row's title; none: a card in its place.
    std::optional<std::string> endTitle;
    std::string cardTitle;
    std::string cardMessage;
  };
  const std::string folder = DiagnosticsMailer::folder().lexically_normal().string();
  for (const Case& c : {
           Case{"a mail program and a file manager",
                {.drafted = true, .shown = true},
                "Collecting diagnostics",
                "",
                ""},
           Case{"no program for mail addresses",
                {.drafted = false, .shown = true},
                DiagnosticsServices::noMailAppTitle,
                "",
                ""},
           Case{"a mail program but no file manager",
                {.drafted = true, .shown = false},
                std::nullopt,
                "No file manager opened",
                "Your mail app has a draft to support. Attach the diagnostics file “{name}” to "
                "it, from the folder “{folder}”."},
           Case{"neither",
                {.drafted = false, .shown = false},
                std::nullopt,
                "No mail app or file manager opened",
                "The diagnostics file “{name}” is in the folder “{folder}”. Attach it to an "
                "e-mail to " +
                    std::string(Brand::supportAddress) + "."},
       }) {
    SCOPED_TRACE(c.desktop);
    model = makeLive();
    model->diagnostics.inputs = [this] { return inputs(); };
    // Counts handovers, since a second try after a failed one would open a second draft.
    int handed = 0;
    fs::path sent;
    model->diagnostics.sendMail = [&](const DiagnosticsMail&, const fs::path& zip) {
      EXPECT_TRUE(fs::is_regular_file(zip));
      ++handed;
      sent = zip;
      return c.handed;
    };
    model->emailSupport(issueAbout(ActivityItem::Scope::app()));
    ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
    EXPECT_EQ(handed, 1);
    if (c.endTitle) {
      // The model is new in each round, so the single row belongs to this mail.
      ASSERT_EQ(model->tasks->activities.size(), 1u);
      const ActivityItem& row = model->tasks->activities.front();
      EXPECT_TRUE(row.finished);
      EXPECT_EQ(row.title, *c.endTitle);
      EXPECT_TRUE(model->tasks->issues.empty());
    } else {
      EXPECT_TRUE(model->tasks->activities.empty()) << "no row says Done";
      ASSERT_EQ(model->tasks->issues.size(), 1u);
      const Issue& card = model->tasks->issues.front();
      std::string message = c.cardMessage;
      // The archive's name is known only after the run, so it is filled in here. The numbers are
      // the lengths of the placeholders, 6 for "{name}" and 8 for "{folder}"; a message without
      // one would make replace() throw.
      message.replace(message.find("{name}"), 6, sent.filename().string());
      message.replace(message.find("{folder}"), 8, folder);
      EXPECT_EQ(card.title, c.cardTitle);
      EXPECT_EQ(card.message, message);
      // The card copies the path of the archive itself, while its message names the file and the
      // folder apart.
      EXPECT_EQ(card.recovery, Recovery::copyPathOf(sent.lexically_normal().string()));
      EXPECT_TRUE(fs::is_regular_file(sent)) << "the file the card names is there";
    }
    model.reset();
  }
}

// The list names Battle.net's update-error count only when a Battle.net environment is there
// for the summary to count it in, and the summary agrees.
TEST_F(DiagnosticsTest, TheBattlenetCountIsListedOnlyWhenBattlenetIsSetUp) {
  const std::string sentence =
      "How often Battle.net logged its update error (2123), as a count only";
  // Asks for the list anew on each call, so the same check can be made before and after the
  // environment appears.
  const auto listed = [&] {
    const std::vector<std::string> texts = Diagnostics::contents();
    return std::find(texts.begin(), texts.end(), sentence) != texts.end();
  };
  // The mail builds its own copy of the list, so it is checked separately from contents().
  const auto mailed = [&] {
    return DiagnosticsMail::make(issueAbout(ActivityItem::Scope::app()), std::nullopt, "1.0 (7)",
                                 Redaction{})
               .body.find(sentence) != std::string::npos;
  };
  EXPECT_FALSE(listed());
  EXPECT_FALSE(mailed());
  // The sentence about masking closes the list even when the count is left out.
  EXPECT_EQ(Diagnostics::contents().back().ends_with("masked."), true);
  // An existing prefix folder is enough to count as set up; nothing has to be installed in it.
  fs::create_directories(Bottle(Store::battlenet).prefix());
  EXPECT_TRUE(listed());
  EXPECT_TRUE(mailed());
}

// What the save panel and the mail say the archive holds is the string table's, every line.
TEST_F(DiagnosticsTest, WhatTheArchiveHoldsIsLookedUp) {
  const auto texts = bracketed();
  // Without this folder the Battle.net line would be missing and the list would have five lines
  // instead of six.
  fs::create_directories(Bottle(Store::battlenet).prefix());
  const std::string N = Brand::name;
  EXPECT_EQ(Diagnostics::contents(),
            (std::vector<std::string>{
                "[" + N + "’s logs and the last 20 play timelines]",
                "[Settings, library and session files]",
                "[Crash reports from the last 14 days for " + N + ", Wine and games]",
                "[A summary of this computer: model, system, engine, free space]",
                "[How often Battle.net logged its update error (2123), as a count only]",
                "[Your name, your computer’s and devices’ names, e-mails, account IDs and "
                "passwords are masked.]",
            }));
}

// What the save panel and the support mail say the archive holds names only what is true here.
TEST(DiagnosticsContents, NameOnlyFactsOfThisSystem) {
  // Gathers the list, the save panel's message and the whole mail body, so that one loop can hold
  // them to the same rule. An empty result from either checker means it found nothing, and a
  // failure prints the text.
  std::vector<std::string> texts = Diagnostics::contents();
  texts.push_back(Diagnostics::saveRequest(Date{800000000}, "/home/alice").message);
  texts.push_back(DiagnosticsMail::make(issueAbout(ActivityItem::Scope::app()), std::nullopt,
                                        "1.0 (7)", Redaction{})
                      .body);
  for (const std::string& text : texts) {
    EXPECT_EQ(otherDesktopWord(text), std::nullopt) << text;
    EXPECT_EQ(otherSystemFact(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace ombrel::testing
