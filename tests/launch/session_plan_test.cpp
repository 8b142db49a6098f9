// The session plan: its decision table, the fingerprint's texts, the reasons, the look at a
// bottle and the record in sessions.json.
#include "launch/session_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/brand.h"
#include "base/error.h"
#include "base/paths.h"
#include "bottles/bottle_services.h"
#include "launch/launch_services.h"
#include "launch/placement_world.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Session::Fingerprint;

// The cases below compare these values for equality or look at which keys exist. The keys "env",
// "displays" and "dpi" cover the whole session, while an "env:" key covers one variable.
Fingerprint base() { return {{"env", "e"}, {"displays", "d"}, {"dpi", "96"}, {"env:A", "1"}}; }

// One row of the decision table. An unset `saved` means no record exists, which is not the same as
// a record holding an empty fingerprint, and the table has a row for each.
struct PlanCase {
  const char* name;
  std::optional<Fingerprint> saved;
  Fingerprint current;
  bool busy;
  bool running;
  SessionPlan expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

// The whole decision comes from the four arguments, so a row needs no bottle, file or clock.
TEST_P(PlanTable, DecidesByTheFirstMatchingRow) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(SessionPlan::decide(c.saved, c.current, c.busy, c.running), c.expected);
}

// Changes one variable's entry but leaves "env" as it was, to show that decide ignores the
// per-variable entries when it compares two fingerprints.
Fingerprint otherVariable() {
  Fingerprint f = base();
  f["env:A"] = "2";
  return f;
}

// Changes a key that covers the whole session, which is enough to make two fingerprints unequal.
Fingerprint otherDisplays() {
  Fingerprint f = base();
  f["displays"] = "x";
  return f;
}

// A busy bottle comes out as three false flags even with nothing saved, so busy is decided before
// the fingerprints count. An equal fingerprint with nothing running clears just the first flag. An
// empty saved entry gives the same result as no entry. The names become part of the test names, so
// googletest needs them unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlanTable,
    ::testing::Values(
        PlanCase{"BusyJoins", std::nullopt, base(), true, true, {false, false, false}},
        PlanCase{"NothingSaved", std::nullopt, base(), false, true, {true, true, true}},
        PlanCase{"EqualAndRunning", base(), base(), false, true, {false, false, false}},
        PlanCase{"EqualNotRunning", base(), base(), false, false, {false, true, true}},
        PlanCase{"NotEqual", base(), otherDisplays(), false, true, {true, true, true}},
        PlanCase{
            "OnlyAVariableDiffers", base(), otherVariable(), false, true, {false, false, false}},
        PlanCase{"EmptySavedEntry", Fingerprint{}, base(), false, true, {true, true, true}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The text feeds a digest, so a change in order, decimals or line breaks would make an unchanged
// set of displays look changed.
TEST(SessionFingerprint, DisplayLineIsWrittenByteForByte) {
  Session::Display main{1, true, 0, 0, 1512, 982, 3024, 1964, 0};
  Session::Display other{7, false, -1920.5, 0, 1920, 1080, 1920, 1080, 1};
  // Display 7 is passed first but written second: lines are ordered by id. Positions and sizes in
  // points carry one decimal, so -1920.5 keeps its half, while pixel sizes are whole numbers.
  EXPECT_EQ(Session::displayText({other, main}),
            "1 main 0.0,0.0 1512.0x982.0 pixels 3024x1964 mirror 0\n"
            "7 other -1920.5,0.0 1920.0x1080.0 pixels 1920x1080 mirror 1");
  std::vector<Session::Display> many;
  for (std::uint32_t i = 0; i < 20; ++i) many.push_back({i, false, 0, 0, 1, 1, 1, 1, 0});
  std::string text = Session::displayText(many);
  // Fifteen line breaks separate sixteen lines, as no break follows the last one. Of the twenty
  // displays, four are left out.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
}

TEST(SessionFingerprint, EnvironmentAndSectionsAreDigestsOfTheirTexts) {
  RegistryFile registry;
  // B is passed before A, yet the digested text below has A first, so the order in which variables
  // arrive does not change the fingerprint.
  Fingerprint f = Session::fingerprint({{"B", "2"}, {"A", "/home/pat/x:/home/pat/y"}}, "disp", 192,
                                       registry, "/home/pat");
  // "env" digests the values as they are, with the full home path, and joins the lines without a
  // break at the end.
  EXPECT_EQ(f.at("env"), Session::digest("A=/home/pat/x:/home/pat/y\nB=2"));
  EXPECT_EQ(f.at("displays"), Session::digest("disp"));
  EXPECT_EQ(f.at("dpi"), Session::digest("192"));
  // An empty registry leaves the key out altogether instead of storing the digest of an empty
  // text.
  EXPECT_FALSE(f.contains("reg"));
  // The per-variable entry replaces the home folder with "~" before digesting, and keeps the first
  // 16 characters of the digest. The name is in the key, so the value alone is digested.
  EXPECT_EQ(f.at("env:A"), Session::digest("~/x:~/y").substr(0, 16));
  EXPECT_EQ(f.at("env:B").size(), 16u);
  EXPECT_EQ(Session::digest(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SessionFingerprint, AHomeOfOneCharacterIsNotReplaced) {
  // With "/" as home each separator would match, and "/a/b" would turn into "~a~b".
  EXPECT_EQ(Session::replacingHome("/a/b", "/"), "/a/b");
  // Home is replaced wherever it stands in a colon-separated list, including at the very end with
  // nothing after it.
  EXPECT_EQ(Session::replacingHome("/h/u/a:/h/u", "/h/u"), "~/a:~");
}

TEST(SessionFingerprint, RegistryTextFoldsCaseAndKeepsTheLaterEntry) {
  RegistryFile file;
  // This entry and the next differ in case alone, so they fold to one line and the later value
  // "new" wins over "old".
  file.set("HKEY_CURRENT_USER\\Software\\Wine", "Value", RegistryFile::Value::string("old"));
  file.set("HKEY_CURRENT_USER\\software\\WINE", "VALUE", RegistryFile::Value::string("new"));
  file.set("HKEY_CURRENT_USER\\A", "n", RegistryFile::Value::dword(7));
  file.set("HKEY_CURRENT_USER\\B", "b", RegistryFile::Value::binary({0x0a, 0xff}));
  // UTF-16LE with a terminator per item and one at the end.
  file.set("HKEY_CURRENT_USER\\C", "m", RegistryFile::Value::multiString({"a", "b"}));
  // A deletion is written as "-", so a value that is to be removed still counts in the text and
  // differs from one that was not mentioned.
  file.set("HKEY_CURRENT_USER\\D", "gone", RegistryFile::Value::deletion());
  // Built by count because a "\0" literal would be read as a C string and end before its first
  // character, leaving the separator out.
  const std::string nul(1, '\0');
  // Lines are sorted by folded key, not by the order of the calls above: the Software key was set
  // first and comes last. The letter before the colon gives the type, so a string "7" and a dword
  // 7 stay apart.
  std::string expected = "hkey_current_user\\a" + nul + "n=d:7\n" + "hkey_current_user\\b" + nul +
                         "b=b:0aff\n" + "hkey_current_user\\c" + nul +
                         "m=m:61000000620000000000\n" + "hkey_current_user\\d" + nul + "gone=-\n" +
                         "hkey_current_user\\software\\wine" + nul + "value=s:new";
  EXPECT_EQ(Session::registryText(file), expected);
  ASSERT_TRUE(Session::registryLines(file));
  EXPECT_EQ(*Session::registryLines(file), Session::digest(expected));
  // No entries means no digest at all, which is how the "reg" key comes to be absent from a
  // fingerprint.
  EXPECT_FALSE(Session::registryLines(RegistryFile()));

  Fingerprint f = Session::withRegistry(file, base());
  EXPECT_EQ(f.at("reg"), *Session::registryLines(file));
  // `f` already holds "reg" here, so an empty registry must remove the old entry and not merely
  // skip adding one.
  EXPECT_FALSE(Session::withRegistry(RegistryFile(), f).contains("reg"));
}

TEST(SessionReasons, NameWhatChanged) {
  // With nothing to compare against there is nothing to name, although decide asks for all three
  // flags in both of these cases.
  EXPECT_TRUE(SessionPlan::reasons(std::nullopt, base()).empty());
  EXPECT_TRUE(SessionPlan::reasons(Fingerprint{}, base()).empty());
  Fingerprint saved = base();
  Fingerprint current = base();
  current["env"] = "other";
  current["env:A"] = "changed";
  // Both "env" and "env:A" differ, but just the variable is named, because it tells more than the
  // digest of the whole environment.
  EXPECT_EQ(SessionPlan::reasons(saved, current), std::vector<std::string>{"env:A"});
  Fingerprint old{{"env", "e"}, {"displays", "d"}, {"dpi", "96"}};
  // A saved record without per-variable entries cannot tell which variable changed. Naming "env:A"
  // would be wrong, as it is merely missing from the old record, so the answer falls back to
  // "env".
  EXPECT_EQ(SessionPlan::reasons(old, current), std::vector<std::string>{"env"});
  current["displays"] = "x";
  current["reg"] = "r";
  // "reg" exists on one side only and still counts as a change.
  EXPECT_EQ(SessionPlan::reasons(saved, current),
            (std::vector<std::string>{"displays", "env:A", "reg"}));
}

TEST(SessionFingerprintMatches, AnswersYesNoOrUnknown) {
  // The saved side is made by the real fingerprint function, so both sides must agree on home
  // replacement and digest length for a match.
  Fingerprint saved = Session::fingerprint({{"WINEDEBUG", "-all"}, {"CONF", "/home/pat/c"}}, "", 96,
                                           RegistryFile(), "/home/pat");
  EXPECT_EQ(SessionPlan::fingerprintMatches("WINEDEBUG", "-all", saved, "/home/pat"), true);
  EXPECT_EQ(SessionPlan::fingerprintMatches("WINEDEBUG", "+seh", saved, "/home/pat"), false);
  // The record has per-variable entries but none for this name, so the session is known to have
  // started without it. The answer is no, not unknown.
  EXPECT_EQ(SessionPlan::fingerprintMatches("MTL_HUD_ENABLED", "1", saved, "/home/pat"), false);
  // Another account with the same setting.
  EXPECT_EQ(SessionPlan::fingerprintMatches("CONF", "/home/sam/c", saved, "/home/sam"), true);
  EXPECT_EQ(SessionPlan::fingerprintMatches("WINEDEBUG", "-all", base(), "/h"), false);
  // Without a single "env:" entry the record says nothing about variables, so the answer stays
  // unset, just as with no record.
  EXPECT_EQ(SessionPlan::fingerprintMatches("WINEDEBUG", "-all", Fingerprint{{"env", "e"}}, "/h"),
            std::nullopt);
  EXPECT_EQ(SessionPlan::fingerprintMatches("WINEDEBUG", "-all", std::nullopt, "/h"), std::nullopt);
}

TEST(SessionEngine, DiffersByVersionFolderOnly) {
  EXPECT_TRUE((SessionPlan::Engine{"/r/runtimes/1.2", "/r/runtimes/1.3", true}.differs()));
  // A trailing slash and a "." step do not make another folder: both paths name /r/runtimes/1.2.
  EXPECT_FALSE((SessionPlan::Engine{"/r/runtimes/1.2/", "/r/runtimes/./1.2", true}.differs()));
}

// The look ------------------------------------------------------------------------------

struct LookWorld {
  // Handed out one per call, and the last one is repeated after that. At least one is needed,
  // because the index is worked out from size() - 1.
  std::vector<Processes::Snapshot> snapshots;
  // Counts the calls, even those past the end of the list, so a test can tell how often the look
  // took a snapshot.
  std::size_t taken = 0;
  // The settle wait passes on this clock, so tests can measure it without waiting for real.
  FakeClock clock{};
  std::optional<fs::path> lockHolder{};

  std::pair<SessionPlan::Look, Processes::Snapshot> look(std::optional<Store> store,
                                                         std::stop_token stop = {}) {
    return SessionPlan::look(
        BottleID::games(), store, "/r/runtimes/1.3", GameLibrary(), SessionPlan::settle,
        [this] { return snapshots.at(std::min(taken++, snapshots.size() - 1)); },
        [this] { return lockHolder; }, stop, clock);
  }
};

// Lists leftover programs without marking the bottle busy. That is the state that makes the look
// wait.
Processes::Snapshot withLeftover(std::vector<std::string> programs) {
  Processes::Snapshot s;
  s.leftoverSessions[BottleID::games()] = std::move(programs);
  return s;
}

TEST(SessionLook, AnEmptyBottleIsNotJoined) {
  testing::TempDataRoot root;
  LookWorld world{{Processes::Snapshot{}}};
  auto [look, snapshot] = world.look(std::nullopt);
  // With no lock holder, the engine in use is taken to be the wanted one, and the unset leftover
  // list says that no leftovers were seen.
  EXPECT_EQ(look, (SessionPlan::Look{
                      false, false, std::nullopt, {"/r/runtimes/1.3", "/r/runtimes/1.3", false}}));
  EXPECT_EQ(world.taken, 1u);
  EXPECT_EQ(world.clock.now(), Clock::Duration(0));
}

TEST(SessionLook, ABusyBottleIsJoinedOnTheLockHoldersEngineWithoutWaiting) {
  testing::TempDataRoot root;
  // The bottle is busy and has leftovers at once. Busy wins, so the look does not wait for the
  // leftovers to go.
  Processes::Snapshot busy = withLeftover({"Helper.exe"});
  busy.busyBottles.insert(BottleID::games());
  LookWorld world{{busy}};
  world.lockHolder = fs::path("/r/runtimes/1.2");
  auto [look, snapshot] = world.look(std::nullopt);
  EXPECT_TRUE(look.busy);
  EXPECT_FALSE(look.leftover);
  // The session runs on 1.2, as its lock holder shows, while 1.3 was asked for. Joining must use
  // the first.
  EXPECT_EQ(look.engine, (SessionPlan::Engine{"/r/runtimes/1.2", "/r/runtimes/1.3", true}));
  EXPECT_EQ(world.clock.now(), Clock::Duration(0));
  auto events = testing::loggedEvents("launch", "session.leftover");
  ASSERT_EQ(events.size(), 1u);
  // The leftovers are still logged, but as unconfirmed, since the look did not settle on them.
  EXPECT_EQ(events[0]["confirmed"], "no");
}

TEST(SessionLook, LeftoversThatGoWithinTheSettleTimeGiveAnEmptyList) {
  testing::TempDataRoot root;
  LookWorld world{{withLeftover({"A.exe", "B.exe"}), Processes::Snapshot{}}};
  auto [look, snapshot] = world.look(std::nullopt);
  EXPECT_FALSE(look.busy);
  // A list that is set but empty differs from an unset one: leftovers were seen and are gone by
  // now.
  EXPECT_EQ(look.leftover, std::vector<std::string>{});
  EXPECT_EQ(world.clock.now(), std::chrono::seconds(3));
  auto events = testing::loggedEvents("launch", "session.leftover");
  ASSERT_EQ(events.size(), 1u);
  // The event names the programs from the first snapshot, as the second no longer has them.
  EXPECT_EQ(events[0]["programs"], "A.exe,B.exe");
  EXPECT_EQ(events[0]["confirmed"], "yes");
}

TEST(SessionLook, AClientThatOpensDuringTheSettleTimeIsJoined) {
  testing::TempDataRoot root;
  // busyBottles stays empty here, so it is the open client alone that makes the look report busy.
  Processes::Snapshot later;
  later.clients.insert(Store::epic);
  LookWorld world{{withLeftover({"A.exe"}), later}};
  auto [look, snapshot] = world.look(Store::epic);
  EXPECT_TRUE(look.busy);
  EXPECT_TRUE(look.clientOpen);
  EXPECT_EQ(testing::loggedEvents("launch", "session.leftover").at(0)["confirmed"], "no");
}

TEST(SessionLook, ACancelledSettleWaitEndsTheLook) {
  testing::TempDataRoot root;
  LookWorld world{{withLeftover({"A.exe"})}};
  std::stop_source source;
  // The stop is requested before the look begins, and the leftovers make it reach the wait, where
  // it throws instead of returning a half-finished look.
  source.request_stop();
  EXPECT_THROW(world.look(std::nullopt, source.get_token()), CancellationError);
}

TEST(SessionStartedMeanwhile, NamesWhatStarted) {
  Game game = Processes::game("user:a", BottleID(Store::epic), {});
  game.title = "A";
  Processes::Snapshot s;
  EXPECT_FALSE(
      SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", Store::epic, false, {game}));
  // From here on several things are true at once, and the cases check which one the message names:
  // a game before the store's client, and the client before "another program".
  s.busyBottles.insert(BottleID(Store::epic));
  s.clients.insert(Store::epic);
  std::string tail = std::string(" while ") + Brand::name + " was getting it ready. Try again.";
  EXPECT_EQ(
      SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", Store::epic, false, {game}),
      "Epic Games Store opened" + tail);
  // The client is still open, but no store was asked about, so the general wording is used.
  EXPECT_EQ(
      SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", std::nullopt, false, {game}),
      "Another program started in Epic" + tail);
  s.games.insert("user:a");
  EXPECT_EQ(
      SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", Store::epic, false, {game}),
      "A game started in Epic" + tail);
  {
    // Stays in force until the block ends. One pair of brackets must enclose the whole sentence,
    // and a text joined from separately marked parts would show brackets in its middle.
    const auto shown = testing::bracketed();
    EXPECT_EQ(
        SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", Store::epic, false, {game}),
        "[A game started in Epic" + tail + "]");
    s.games.clear();
    EXPECT_EQ(
        SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", Store::epic, false, {game}),
        "[Epic Games Store opened" + tail + "]");
    EXPECT_EQ(SessionPlan::startedMeanwhile(s, BottleID(Store::epic), "Epic", std::nullopt, false,
                                            {game}),
              "[Another program started in Epic" + tail + "]");
    s.games.insert("user:a");
  }
  // The bottle is not marked busy and no games are passed, yet a message comes back when the fifth
  // argument is true.
  Processes::Snapshot notBusy;
  notBusy.clients.insert(Store::epic);
  EXPECT_TRUE(
      SessionPlan::startedMeanwhile(notBusy, BottleID(Store::epic), "Epic", Store::epic, true, {}));
}

TEST(SessionStopEngine, TakesTheFirstKnown) {
  // The last argument is a plain path, so there is an answer even when the first two are unset.
  EXPECT_EQ(SessionPlan::stopEngine(fs::path("/a"), fs::path("/b"), "/c"), "/a");
  EXPECT_EQ(SessionPlan::stopEngine(std::nullopt, fs::path("/b"), "/c"), "/b");
  EXPECT_EQ(SessionPlan::stopEngine(std::nullopt, std::nullopt, "/c"), "/c");
}

// sessions.json ------------------------------------------------------------------------

TEST(SessionRecord, ReadsWhatWasSavedAndToleratesDamage) {
  testing::TempDataRoot root;
  const fs::path file = SessionPlan::sessionsFile();
  EXPECT_EQ(file, root / "sessions.json");
  EXPECT_FALSE(SessionPlan::savedSession(BottleID::games(), file));
  // Valid JSON, but not an object. It reads as nothing saved, and the next save replaces it
  // instead of failing.
  testing::writeFile(file, R"([1,2])");
  EXPECT_FALSE(SessionPlan::savedSession(BottleID::games(), file));
  SessionPlan::saveSession(BottleID::games(), base(), file);
  EXPECT_EQ(SessionPlan::savedSession(BottleID::games(), file), base());
  nlohmann::json expected = {{"games", base()}};
  // Compares the exact bytes: one object keyed by bottle, written without spaces or line breaks.
  EXPECT_EQ(testing::readFile(file), expected.dump());
  testing::writeFile(file, R"({"games": 5, "steam": {"env": 1}, "other": "x"})");
  // An entry of the wrong shape reads as an empty fingerprint, not as unset. For decide both come
  // to the same result.
  EXPECT_EQ(SessionPlan::savedSession(BottleID::games(), file), Fingerprint{});
  EXPECT_EQ(SessionPlan::savedSession(BottleID::steam(), file), Fingerprint{});
  SessionPlan::saveSession(BottleID::games(), base(), file);
  auto json = nlohmann::json::parse(testing::readFile(file));
  // A save rewrites its own bottle's entry and carries the others over, even one it could not read
  // as a fingerprint.
  EXPECT_EQ(json["other"], "x");
  EXPECT_EQ(json["games"], base());
}

// A save reads the file, changes one entry and writes it all back. If two saves overlapped, the
// later write would drop the other's entry, and fewer than 16 would be left.
TEST(SessionRecord, SavesOfManyBottlesSideBySideLoseNoEntry) {
  testing::TempDataRoot root;
  const fs::path file = SessionPlan::sessionsFile();
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([i, &file] {
      for (int round = 0; round < 5; ++round) {
        SessionPlan::saveSession(*BottleID::game("g" + std::to_string(i)), base(), file);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto json = nlohmann::json::parse(testing::readFile(file));
  EXPECT_EQ(json.size(), 16u);
}

TEST(SessionRecord, AFailedSaveIsLoggedNotThrown) {
  testing::TempDataRoot root;
  fs::create_directories(root / "blocked");
  // A path below a regular file cannot be created by any user, so the save fails even when the
  // tests run as root.
  testing::writeFile(root / "blocked/file", "");
  EXPECT_NO_THROW(SessionPlan::saveSession(BottleID::games(), base(), root / "blocked/file/x"));
  auto events = testing::loggedEvents("launch", "session.save-failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["bottle"], "games");
}

TEST(SessionRecord, IsWhatBottlesAskThroughTheirService) {
  testing::TempDataRoot root;
  // Takes the installed service away. `sessions` must still be there to call, and must answer that
  // nothing is saved.
  auto installed = SessionPlanService::sharedHolder().override(nullptr);
  EXPECT_FALSE(BottleServices::fromShared().sessions->savedSession(BottleID::games(),
                                                                   SessionPlan::sessionsFile()));
  LaunchServices::install();
  SessionPlan::saveSession(BottleID::steam(), base(), SessionPlan::sessionsFile());
  EXPECT_EQ(BottleServices::fromShared().sessions->savedSession(BottleID::steam(),
                                                                SessionPlan::sessionsFile()),
            base());
  SessionRecordService service;
  SessionPlan::saveSession(BottleID::games(), base(), SessionPlan::sessionsFile());
  EXPECT_EQ(service.savedSession(BottleID::games(), SessionPlan::sessionsFile()), base());
  // base() has an "env:" entry for A, so the answer is a definite no and not unknown.
  EXPECT_EQ(service.fingerprintMatches("A", "x", base()), false);
}

}  // namespace
}  // namespace ombrel
