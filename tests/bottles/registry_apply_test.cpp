/*
 * Drives the import of registry values into a bottle with a fake engine and a runner that records
 * each program run, so no real Wine is needed. An application compares the wanted values with the
 * bottle's JSON record, writes a .reg file that also deletes recorded values no longer wanted,
 * runs reg.exe on it, waits for the wineserver and then rewrites the record. The tests read those
 * files back, along with the recorded runs and the logged events. The regular and the live track
 * keep separate files and records, and only the regular one is held back by a running server.
 */
#include "bottles/registry_apply.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "engine_doubles.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Value = RegistryFile::Value;
using testing::FakeEngine;
using testing::RecordingRunner;

// A failed stat is reported as a test failure but does not stop the test; the zeroed struct then
// makes the result 0.
std::uint64_t inodeOf(const fs::path& path) {
  struct stat facts {};
  EXPECT_EQ(::stat(path.c_str(), &facts), 0);
  return facts.st_ino;
}

// Entries go in through set, so one that breaks a registry rule is dropped without notice and a
// repeated identity replaces the earlier entry.
RegistryFile fileOf(std::initializer_list<RegistryFile::Entry> entries) {
  RegistryFile file;
  for (const auto& entry : entries) file.set(entry.key, entry.name, entry.value);
  return file;
}

// Turns the UTF-16LE file into bytes that can be searched. It skips the two-byte mark and keeps
// the low byte of each unit whose high byte is 0, so 22 00 becomes a quote. Units above U+00FF
// vanish, which makes this fit for finding ASCII text but not for comparing whole files.
std::string regText(const fs::path& file) {
  std::string bytes = testing::readFile(file);
  EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
  std::string text;
  // The bound i + 1 keeps the read of the high byte inside the string when the length is odd.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i + 1] == 0) text += bytes[i];
  }
  return text;
}

// Gives each test a fresh data root with a ready games bottle, a fake engine and a recording
// runner. Members are built in the order they are declared, so root has to stay ahead of the
// bottle and the engine, whose folders lie under it.
class RegistryApply : public ::testing::Test {
 protected:
  RegistryApply() {
    fs::create_directories(bottle.prefix());
    // The marker file is what makes the bottle count as ready; a test that removes it or replaces
    // the folder loses that state.
    testing::writeFile(bottle.prefix() / "ombrel-ready", "");
  }

  // The runner answers reg.exe with this status (the scripts answer everything else), after
  // adding importOutput to its log when there is any.
  std::int32_t importStatus = 0;
  // When this is not empty it also decides that the import is answered here and not by the
  // engine's script, even with a status of 0.
  std::string importOutput;

  // Shorthand for the regular track; the live track and the bottle settings are called on Registry
  // directly.
  Registry::Outcome apply(const RegistryFile& file, const Shell::Environment& extra = {}) {
    return Registry::apply(file, bottle, engine.folder(), extra, {}, runner.runner());
  }

  testing::TempDataRoot root;
  Bottle bottle{BottleID::games()};
  FakeEngine engine{root / "runtimes/test"};
  // The handler captures this and reads importStatus and importOutput at the time of each run, so
  // a test can change them between two applications. Returning nullopt hands the run on to the
  // fake engine's script.
  RecordingRunner runner{[this](const ProgramRun& run) -> std::optional<std::int32_t> {
    if (run.arguments.empty() || run.arguments[0] != "reg.exe") return std::nullopt;
    if (!importOutput.empty()) {
      // Appending keeps what earlier runs wrote to the same log, as a test of several applications
      // needs. The temporary stream closes at the end of the statement, so the text is on disk
      // before the status is returned.
      std::ofstream(Shell::logFile(run.log).value(), std::ios::app) << importOutput;
      return importStatus;
    }
    if (importStatus != 0) return importStatus;
    return std::nullopt;
  }};

  // The usual starting point of the tests: two values of different kinds under one key, so that a
  // later file can drop or change one of them.
  const RegistryFile two = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(1)},
                                   {"HKEY_CURRENT_USER\\Software\\A", "two", Value::string("x")}});
};

// All three ways of applying must turn back before their first side effect: no program runs and
// not even the registry folder is made.
TEST_F(RegistryApply, BottleThatIsNotReadyGetsNothing) {
  fs::remove(bottle.prefix() / "ombrel-ready");
  ASSERT_FALSE(bottle.isReady());
  EXPECT_EQ(apply(two), Registry::Outcome::noEnvironment);
  EXPECT_EQ(Registry::applyLive(two, bottle, engine.folder(), {}, {}, runner.runner()),
            Registry::Outcome::noEnvironment);
  EXPECT_EQ(Registry::applyBottleSettings(two, bottle, engine.folder(), {}, {}, runner.runner()),
            Registry::Outcome::noEnvironment);
  EXPECT_TRUE(runner.runs().empty());
  EXPECT_FALSE(fs::exists(root / "registry"));
}

TEST_F(RegistryApply, ImportsThroughRegExeThenWaitsAndRecords) {
  // The extra entry is there to show below that it reaches both the import and the wait.
  ASSERT_EQ(apply(two, {{"WINEDEBUG", "+loaddll"}}), Registry::Outcome::applied);

  const fs::path reg = root / "registry/games.reg";
  std::vector<ProgramRun> runs = runner.runs();
  ASSERT_EQ(runs.size(), 2u);
  // Wine sees the Unix root as drive Z:, so the path given to reg.exe is the Unix path with that
  // prefix and its slashes turned round.
  std::string windowsPath = "Z:" + reg.string();
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  EXPECT_EQ(runs[0].program, engine.folder() / "bin/wine");
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"reg.exe", "import", windowsPath}));
  EXPECT_EQ(runs[0].log, "games-registry.log");
  EXPECT_EQ(runs[0].timeout, std::chrono::seconds(60));
  EXPECT_EQ(runs[0].label, "Saving game settings in Windows games");
  EXPECT_EQ(runs[1].program, engine.folder() / "bin/wineserver");
  EXPECT_EQ(runs[1].arguments, (std::vector<std::string>{"-w"}));
  EXPECT_EQ(runs[1].log, "games-registry-wait.log");
  EXPECT_EQ(runs[1].timeout, std::chrono::seconds(30));
  EXPECT_EQ(runs[1].label, runs[0].label);
  // The base layer with the extra entries laid over it, nothing of the app's own.
  Shell::Environment expected = bottle.baseEnvironment(engine.folder());
  expected["WINEDEBUG"] = "+loaddll";
  // The whole map is compared, so a variable added to either run beyond the base layer and the
  // extra entries makes this fail.
  EXPECT_EQ(runs[0].environment, expected);
  EXPECT_EQ(runs[1].environment, expected);
  // The runner's handler returned nullopt for both runs, so the fake engine's own scripts must
  // have seen the same two commands in the same order.
  EXPECT_EQ(testing::commandsOf(engine),
            (std::vector<std::string>{"wine reg.exe import " + windowsPath, "wineserver -w"}));

  std::string bytes = testing::readFile(reg);
  std::vector<std::uint8_t> wanted = two.fileData();
  EXPECT_EQ(bytes, std::string(wanted.begin(), wanted.end()));
  struct stat facts {};
  // The folder must be open to its owner alone, with no rights for group or others.
  ASSERT_EQ(::stat((root / "registry").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);

  std::string recordText = testing::readFile(root / "registry/games.json");
  // The line break and the two spaces before the name show that the record is written indented,
  // one field to a line.
  EXPECT_NE(recordText.find("\n  \"bottleInode\""), std::string::npos) << recordText;
  json record = json::parse(recordText);
  EXPECT_EQ(record.at("schema"), 1);
  // The inode ties the record to this very prefix folder, so that values recorded for a folder
  // since replaced are not taken as present in the new one.
  EXPECT_EQ(record.at("bottleInode"), inodeOf(bottle.prefix()));
  EXPECT_EQ(record.at("file"), json(two));
  EXPECT_EQ(Registry::appliedEntries(bottle), two.entries());
  EXPECT_TRUE(Registry::liveAppliedEntries(bottle).empty());

  std::vector<json> events = testing::engineEvents("registry.applied");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("cat"), "engine");
  EXPECT_EQ(events[0].at("bottle"), "games");
  EXPECT_EQ(events[0].at("values"), 2);
  EXPECT_EQ(events[0].at("removed"), 0);
}

// Keys and names are compared without regard to case and order, but the text of a value is
// compared exactly. Changing "x" to "X" is therefore a new application, while respelling the key
// is none.
TEST_F(RegistryApply, SameValuesInAnotherOrderAndCaseRunNothing) {
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  RegistryFile again = fileOf({{"HKEY_CURRENT_USER\\SOFTWARE\\a", "TWO", Value::string("x")},
                               {"HKEY_CURRENT_USER\\software\\A", "One", Value::dword(1)}});
  EXPECT_EQ(apply(again), Registry::Outcome::unchanged);
  // Each full application makes two runs, the import and the wait. Two here means the second call
  // ran nothing, and four below means the third ran in full.
  EXPECT_EQ(runner.runs().size(), 2u);

  RegistryFile textCase = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(1)},
                                  {"HKEY_CURRENT_USER\\Software\\A", "two", Value::string("X")}});
  EXPECT_EQ(apply(textCase), Registry::Outcome::applied);
  EXPECT_EQ(runner.runs().size(), 4u);
}

// A value that was recorded but is missing from the new file is written as a deletion. The record
// then holds only what is still set, so later files no longer mention it.
TEST_F(RegistryApply, ValuesLeftOutAreDeletedOnce) {
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  RegistryFile one = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(1)}});
  ASSERT_EQ(apply(one), Registry::Outcome::applied);
  EXPECT_NE(regText(root / "registry/games.reg").find("\"two\"=-\r\n"), std::string::npos);
  EXPECT_EQ(Registry::appliedEntries(bottle), one.entries());
  std::vector<json> events = testing::engineEvents("registry.applied");
  ASSERT_EQ(events.size(), 2u);
  // The deletion is counted under removed and not under values: one value set, one taken out.
  EXPECT_EQ(events[1].at("values"), 1);
  EXPECT_EQ(events[1].at("removed"), 1);

  EXPECT_EQ(apply(one), Registry::Outcome::unchanged);
  // A changed value is needed to get a new .reg file at all, since applying the same values again
  // writes nothing.
  RegistryFile changed = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(2)}});
  ASSERT_EQ(apply(changed), Registry::Outcome::applied);
  EXPECT_EQ(regText(root / "registry/games.reg").find("\"two\"=-"), std::string::npos);
}

// A record belongs to the folder whose inode it names. Once the prefix is made anew, the old
// values count as unknown, so the next import has nothing to delete and records the new inode.
TEST_F(RegistryApply, RecordOfAFolderMadeAgainIsIgnored) {
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  const std::uint64_t before = inodeOf(bottle.prefix());
  // Made while the old folder still exists, so the inode can't be reused.
  fs::rename(bottle.prefix(), root / "old-prefix");
  fs::create_directories(bottle.prefix());
  fs::remove_all(root / "old-prefix");
  testing::writeFile(bottle.prefix() / "ombrel-ready", "");
  // If both folders had the same inode the old record would still match and the checks below would
  // prove nothing.
  ASSERT_NE(inodeOf(bottle.prefix()), before);

  EXPECT_TRUE(Registry::appliedEntries(bottle).empty());
  RegistryFile one = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(1)}});
  ASSERT_EQ(apply(one), Registry::Outcome::applied);
  EXPECT_EQ(regText(root / "registry/games.reg").find("=-"), std::string::npos);
  EXPECT_EQ(json::parse(testing::readFile(root / "registry/games.json")).at("bottleInode"),
            inodeOf(bottle.prefix()));
  EXPECT_EQ(testing::engineEvents("registry.applied").back().at("removed"), 0);
}

// Each damaged record reads as empty instead of raising an error, and a later application still
// goes through and replaces it.
TEST_F(RegistryApply, DamagedRecordsCountAsNoRecordedValues) {
  const std::pair<const char*, std::string> cases[] = {
      {"damaged file", R"({"schema":1,"bottleInode":INODE,"file":"broken"})"},
      {"not JSON", "{"},
      {"not an object", "[1,2]"},
      {"other inode", R"({"schema":1,"bottleInode":1,"file":FILE})"},
      {"inode absent, folder present", R"({"schema":1,"file":FILE})"},
  };
  for (const auto& [what, pattern] : cases) {
    std::string text = pattern;
    // The search minds case, so it finds the placeholder INODE and passes over the field name
    // bottleInode, which comes first.
    if (auto at = text.find("INODE"); at != std::string::npos) {
      text.replace(at, 5, std::to_string(inodeOf(bottle.prefix())));
    }
    if (auto at = text.find("FILE"); at != std::string::npos) text.replace(at, 4, json(two).dump());
    testing::writeFile(root / "registry/games.json", text);
    EXPECT_TRUE(Registry::appliedEntries(bottle).empty()) << what;
  }
  // Lenient fields: an unreadable schema reads as 0 and the entries still count.
  testing::writeFile(root / "registry/games.json", R"({"schema":"x","bottleInode":)" +
                                                       std::to_string(inodeOf(bottle.prefix())) +
                                                       R"(,"file":)" + json(two).dump() + "}");
  // Only the schema was unreadable here. The matching inode and the intact file are enough for the
  // entries to count.
  EXPECT_EQ(Registry::appliedEntries(bottle), two.entries());

  testing::writeFile(root / "registry/games.json", R"({"schema":1,"file":"broken"})");
  RegistryFile one = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(1)}});
  ASSERT_EQ(apply(one), Registry::Outcome::applied);
  // Nothing could be read from the damaged record, so nothing is deleted, although the values
  // applied before it may differ.
  EXPECT_EQ(testing::engineEvents("registry.applied").back().at("removed"), 0);
}

// With the folder missing there is no inode to compare, and a record without one matches that
// state. The same record is refused while the folder exists.
TEST_F(RegistryApply, RecordForAFolderThatIsGoneCountsWithoutAnInode) {
  testing::writeFile(root / "registry/games.json",
                     R"({"schema":1,"file":)" + json(two).dump() + "}");
  fs::remove_all(bottle.prefix());
  EXPECT_EQ(Registry::appliedEntries(bottle), two.entries());
}

// A record edited or damaged so that its entries carry registry lines of their own must not
// get them into the file that reg.exe imports through the deletions.
TEST_F(RegistryApply, RecordEntriesThatBreakTheRulesNeverReachTheImport) {
  // In the raw string \r\n is a JSON escape, so after parsing the first two entries hold real line
  // breaks that could end a line of the .reg file and begin another. Only the third entry keeps
  // the rules.
  json file = json::parse(R"({"entries":[
      {"key":"HKEY_CURRENT_USER\\Software\\A]\r\n[HKEY_LOCAL_MACHINE\\Injected","name":"v","kind":"dword","number":1},
      {"key":"HKEY_CURRENT_USER\\Software\\A","name":"v\"=-\r\n\"Injected","kind":"dword","number":1},
      {"key":"HKEY_CURRENT_USER\\Software\\A","name":"kept","kind":"dword","number":1}]})");
  testing::writeFile(
      root / "registry/games.json",
      json{{"schema", 1}, {"bottleInode", inodeOf(bottle.prefix())}, {"file", file}}.dump());
  ASSERT_EQ(Registry::appliedEntries(bottle).size(), 1u);
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  std::string text = regText(root / "registry/games.reg");
  EXPECT_EQ(text.find("Injected"), std::string::npos) << text;
  // The valid entry is still handled as usual: it was recorded, the new file does not set it, and
  // so it is deleted.
  EXPECT_NE(text.find("\"kept\"=-"), std::string::npos) << text;
}

// The record is rewritten only after a successful import. After a failure it still tells what was
// last applied, so the next call sees a difference and tries again.
TEST_F(RegistryApply, FailedImportKeepsTheRecordAndNamesTheBottle) {
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  const std::string recordBefore = testing::readFile(root / "registry/games.json");
  importStatus = 1;
  RegistryFile one = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(5)}});
  try {
    apply(one);
    // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Couldn’t save the game settings in Windows games.");
    EXPECT_EQ(error.code(), IssueCode::environmentFailed);
  }
  // The wait still ran after the failed import.
  std::vector<std::string> commands = runner.commands();
  // The first application made two of the commands, the failed import and its wait the other two.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[3], "wineserver -w");
  EXPECT_EQ(testing::readFile(root / "registry/games.json"), recordBefore);
  // The .reg file, unlike the record, already holds the failed attempt: "one" set to 5 and "two"
  // deleted.
  std::vector<std::uint8_t> attempted = one.addingDeletions(two.entries()).fileData();
  EXPECT_EQ(testing::readFile(root / "registry/games.reg"),
            std::string(attempted.begin(), attempted.end()));
}

// reg.exe exits with 0 when it couldn't import a key but says so; such an import is a failed
// one, and only what this run said counts. (Keys it is known to skip never reach it: below.)
TEST_F(RegistryApply, KeyTheImportReportsItCouldntImportFailsItThoughItExitsWithZero) {
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  const std::string recordBefore = testing::readFile(root / "registry/games.json");
  // The key has a real root and components of ordinary length, so it passes the check made before
  // any run and the failure has to come from the output.
  RegistryFile reportedKey =
      fileOf({{"HKEY_CURRENT_USER\\Software\\Refused", "one", Value::dword(5)}});
  for (const char* output : {
           "reg: Unable to import the registry key 'HKEY_CURRENT_USER\\Software\\Refused'\r\n",
           // Another language, and no line end at all.
           "0024:err:module:x\nreg: Impossible d'importer la cl\xC3\xA9",
       }) {
    SCOPED_TRACE(output);
    importOutput = output;
    // Without this the last command could be one of an earlier run, and the check for the wait
    // would pass by itself.
    runner.clear();
    try {
      apply(reportedKey);
      FAIL() << "no error";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), "Couldn’t save the game settings in Windows games.");
      EXPECT_EQ(error.code(), IssueCode::environmentFailed);
    }
    // The server is waited for even though the import is treated as failed.
    EXPECT_EQ(runner.commands().back(), "wineserver -w");
    EXPECT_EQ(testing::readFile(root / "registry/games.json"), recordBefore);
    EXPECT_EQ(Registry::appliedEntries(bottle), two.entries());
  }

  // Engine messages that are not reg.exe's, after the earlier run's report, fail nothing.
  importOutput = "0024:fixme:reg:something\r\n  reg: indented\r\n";
  // In the output set above, "reg:" stands in the middle of one line and behind blanks in the
  // other. A report counts only where the line starts with it.
  RegistryFile one = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(5)}});
  ASSERT_EQ(apply(one), Registry::Outcome::applied);
  EXPECT_EQ(Registry::appliedEntries(bottle), one.entries());
  // The key that failed before is accepted now, which shows that the output decided and not the
  // key.
  EXPECT_EQ(Registry::applyLive(reportedKey, bottle, engine.folder(), {}, {}, runner.runner()),
            Registry::Outcome::applied);

  importOutput = "reg: Unable to import the registry key 'HKEY_'\r\n";
  EXPECT_THROW(Registry::applyLive(one, bottle, engine.folder(), {}, {}, runner.runner()),
               OmbrelError);
  // The live record obeys the same rule as the regular one: the failed call leaves the values of
  // the last successful one in place.
  EXPECT_EQ(Registry::liveAppliedEntries(bottle), reportedKey.entries());
}

// Keys reg.exe skips without a report in every setting (its output mixed with the engine's
// debug lines, say): refused before anything is written or run, on both tracks.
TEST_F(RegistryApply, KeysRegExeWouldSkipFailTheApplicationBeforeAnyRun) {
  // A regular record must exist first, so that the loop can show it is left untouched.
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  const std::string recordBefore = testing::readFile(root / "registry/games.json");
  for (const std::string& key :
       {std::string("HKEY_"), std::string("HKEY_BOGUS\\x"), std::string("HKEY_DYN_DATA\\x"),
        "HKEY_CURRENT_USER\\Software\\" + std::string(300, 'K'),
        "HKEY_CURRENT_USER\\" + std::string(256, 'K') + "\\Sub"}) {
    // Some keys are some 300 characters long; the first 40 are enough to tell the cases apart in a
    // failure message.
    SCOPED_TRACE(key.substr(0, 40));
    RegistryFile refused = two;
    refused.set(key, "A", Value::dword(1));
    // The file itself takes these keys, since set checks only their form. The refusal must
    // therefore come from applying, and one such key fails the whole file, including the two good
    // values.
    ASSERT_EQ(refused.entries().size(), 3u);
    runner.clear();
    EXPECT_THROW(apply(refused), OmbrelError);
    EXPECT_THROW(Registry::applyLive(refused, bottle, engine.folder(), {}, {}, runner.runner()),
                 OmbrelError);
    EXPECT_TRUE(runner.commands().empty());
    EXPECT_EQ(testing::readFile(root / "registry/games.json"), recordBefore);
    EXPECT_EQ(Registry::appliedEntries(bottle), two.entries());
    EXPECT_TRUE(Registry::liveAppliedEntries(bottle).empty());
  }
  // The longest component the registry holds still goes in.
  RegistryFile longest = two;
  // A component may have 255 characters; the loop above fails with 256 in the middle of a key and
  // with 300 at its end.
  longest.set("HKEY_CURRENT_USER\\Software\\" + std::string(255, 'K'), "A", Value::dword(1));
  EXPECT_EQ(apply(longest), Registry::Outcome::applied);
}

// A timeout is passed on as it is, with the run's label in its message, and is not turned into the
// message of a failed import.
TEST_F(RegistryApply, ImportThatRunsOutOfTimeEndsTheApplication) {
  RecordingRunner slow([](const ProgramRun& run) -> std::optional<std::int32_t> {
    throw OmbrelError::tookTooLong(run.label);
  });
  try {
    Registry::apply(two, bottle, engine.folder(), {}, {}, slow.runner());
    FAIL() << "no error";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Saving game settings in Windows games took too long.");
    EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
  }
  // The exception leaves before the wait, unlike an import that ends with a bad status, after
  // which the wait still runs.
  EXPECT_EQ(slow.runs().size(), 1u);
  EXPECT_FALSE(fs::exists(root / "registry/games.json"));
}

// While the server holds its lock the regular track must change nothing on disk and run nothing.
// The live track goes on, and its record stays apart so that the regular one still tells what the
// idle bottle was given.
TEST_F(RegistryApply, RunningServerHoldsBackTheRegularTrackButNotTheLiveOne) {
  ASSERT_EQ(apply(two), Registry::Outcome::applied);
  const std::string regBefore = testing::readFile(root / "registry/games.reg");
  const std::string recordBefore = testing::readFile(root / "registry/games.json");
  std::optional<fs::path> lockPath = bottle.serverLockPath();
  ASSERT_TRUE(lockPath);
  // Holding the server's lock file is enough to make the bottle look as if its server were
  // running.
  testing::HeldLock server(*lockPath);
  ASSERT_TRUE(bottle.serverRunning());

  RegistryFile changed = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(2)}});
  EXPECT_EQ(apply(changed), Registry::Outcome::waitingForIdle);
  // These are the two runs of the first application; the call that was held back added none.
  EXPECT_EQ(runner.runs().size(), 2u);
  EXPECT_EQ(testing::readFile(root / "registry/games.reg"), regBefore);
  EXPECT_EQ(testing::readFile(root / "registry/games.json"), recordBefore);
  EXPECT_FALSE(fs::exists(root / "registry/games-live.reg"));
  EXPECT_FALSE(fs::exists(root / "registry/games-live.json"));

  // The live track imports into the running session without waiting for its server.
  ASSERT_EQ(Registry::applyLive(changed, bottle, engine.folder(), {}, {}, runner.runner()),
            Registry::Outcome::applied);
  std::vector<std::string> commands = runner.commands();
  // The live import adds one command only. Waiting here would last until the running session
  // ended.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_TRUE(commands[2].starts_with("wine reg.exe import Z:")) << commands[2];
  EXPECT_TRUE(commands[2].ends_with("\\registry\\games-live.reg")) << commands[2];
  EXPECT_EQ(Registry::liveAppliedEntries(bottle), changed.entries());
  // The regular record still says 1 for "one", so this change remains to be applied once the
  // bottle is idle.
  EXPECT_EQ(Registry::appliedEntries(bottle), two.entries());
  std::vector<json> events = testing::engineEvents("registry.live-applied");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("running"), true);
  EXPECT_EQ(events[0].at("values"), 1);

  // With the lock given up the same live call ends with a wait, as on the regular track.
  server.release();
  RegistryFile again = fileOf({{"HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(3)}});
  ASSERT_EQ(Registry::applyLive(again, bottle, engine.folder(), {}, {}, runner.runner()),
            Registry::Outcome::applied);
  EXPECT_EQ(runner.commands().back(), "wineserver -w");
  EXPECT_EQ(testing::engineEvents("registry.live-applied").back().at("running"), false);
}

// Settings for the whole bottle replace the recorded values except those a launch set for one
// program. Of the three values here "Decorated" stays, while "MS Gothic" and "LogPixels" are
// deleted. Lying below appDefaultsKey is thus not enough to be kept: the Control Panel\Desktop
// value does so and still goes.
TEST_F(RegistryApply, BottleSettingsKeepPerProgramValuesAndReplaceBottleWideOnes) {
  const std::string perProgram =
      std::string(RegistryFile::appDefaultsKey) + "\\game.exe\\X11 Driver";
  const std::string desktop =
      std::string(RegistryFile::appDefaultsKey) + "\\store.exe\\Control Panel\\Desktop";
  const std::string fonts = "HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements";
  RegistryFile launch = fileOf({{perProgram, "Decorated", Value::string("N")},
                                {desktop, "LogPixels", Value::dword(192)},
                                {fonts, "MS Gothic", Value::string("Noto Sans CJK JP")}});
  ASSERT_EQ(apply(launch), Registry::Outcome::applied);

  RegistryFile bottleWide = fileOf({{fonts, "SimSun", Value::string("Noto Serif CJK SC")}});
  ASSERT_EQ(
      Registry::applyBottleSettings(bottleWide, bottle, engine.folder(), {}, {}, runner.runner()),
      Registry::Outcome::applied);
  std::vector<RegistryFile::Entry> recorded = Registry::appliedEntries(bottle);
  // The kept value comes first and the new one after it; the two deletions leave no entry in the
  // record.
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].key, perProgram);
  EXPECT_EQ(recorded[1].name, "SimSun");
  std::string text = regText(root / "registry/games.reg");
  EXPECT_NE(text.find("\"MS Gothic\"=-"), std::string::npos) << text;
  EXPECT_NE(text.find("\"LogPixels\"=-"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"Decorated\"=-"), std::string::npos) << text;
}

// The live names only add "-live", so both tracks share one folder without sharing a file. In
// windowsPath the blank stays as it is, with no quotes added.
TEST(RegistryApplyPaths, FilesAreNamedByTheBottleID) {
  testing::TempDataRoot root;
  EXPECT_EQ(Registry::fileURL(BottleID::steam()), root / "registry/steam.reg");
  EXPECT_EQ(Registry::recordURL(BottleID::steam()), root / "registry/steam.json");
  EXPECT_EQ(Registry::liveFileURL(BottleID::steam()), root / "registry/steam-live.reg");
  EXPECT_EQ(Registry::liveRecordURL(BottleID::steam()), root / "registry/steam-live.json");
  EXPECT_EQ(Registry::windowsPath("/Users/a/b c.reg"), "Z:\\Users\\a\\b c.reg");
}

}  // namespace
}  // namespace ombrel
