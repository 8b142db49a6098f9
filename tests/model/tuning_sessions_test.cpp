// Tuning sessions: arming in memory, the live session and its owner-only raw folder, dropping
// a session whose start came to nothing, finishing with the folder write, discarding at quit,
// and the stand-in writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/paths.h"
#include "launch/session_plan.h"
#include "model/windows_files.h"
#include "model_fixture.h"
#include "platform/online_displays.h"
#include "platform/power_state.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Lists paths only, so comparing two results shows files added or removed, not changed contents.
// Links to folders are listed but not entered.
std::set<fs::path> tree(const fs::path& folder) {
  std::set<fs::path> found;
  for (const auto& item : fs::recursive_directory_iterator(folder)) found.insert(item.path());
  return found;
}

// Looks at the path itself rather than a link's target, and keeps only the permission bits. A
// missing path gives 0, which cannot pass for 0700.
unsigned mode(const fs::path& path) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) return 0;
  return facts.st_mode & 07777;
}

TEST(TuningPlaces, RawFoldersAreNamedBySlugAndLocalStartTime) {
  testing::ScopedEnv zone("TZ", "UTC");
  // Makes the C library read TZ again; the folder name uses local time and would otherwise depend
  // on the machine's zone.
  tzset();
  struct Case {
    std::string id;
    std::string slug;
  };
  // Capitals become small, and the colon and the space become hyphens. The ü, two bytes in UTF-8,
  // gives one hyphen, and an empty id still gets a usable name.
  for (const Case& c : std::vector<Case>{{"steam:1245620", "steam-1245620"},
                                         {"User:Big Game", "user-big-game"},
                                         {"über", "-ber"},
                                         {"", "game"}}) {
    EXPECT_EQ(TuningSession::slug(c.id), c.slug) << c.id;
  }
  // 2026-12-28 00:01:02 UTC.
  const Date start = Date::fromUnixSeconds(1798416062);
  EXPECT_EQ(TuningSession::rawFolder("steam:1", start, "/r"),
            fs::path("/r/steam-1-20261228-000102"));
}

// Keeps what it was asked to write; fails when told to.
class RecordingWriter final : public TuningSessionWriter {
 public:
  fs::path write(const TuningSession::Inputs& inputs) const override {
    std::scoped_lock guard(lock);
    // Recorded before the failure is thrown, so a test of a failed write can still see what was
    // asked for.
    written.push_back(inputs);
    if (fails) throw std::runtime_error("The disk is full.");
    // Names a folder that is never made; the model only has to pass the path on.
    return inputs.root / "written";
  }
  // Mutable because write is const, and locked so that a write from another thread cannot collide
  // with a second one.
  mutable std::mutex lock;
  mutable std::vector<TuningSession::Inputs> written;
  bool fails = false;
};

class TuningTest : public testing::ModelTest {
 protected:
  TuningTest() {
    // Reads the member at each call, so a test can change the power in the middle of a session.
    setup.power = [this] { return power; };
    model = makeLive();
    writer = std::make_shared<RecordingWriter>();
    model->tuningWriter = writer;
    model->library.set(GameLibrary({direct, steam}));
  }

  // The session starts at 1000 unless a test says otherwise. The engine folder need not exist for
  // a session to begin.
  bool begin(const Game& game, const Date& at = Date{1000}) {
    return model->beginTuningSession(game, root / "runtimes/ombrel-9.0", false, at);
  }
  // Returns a copy, which tests take while the session is live: once it ends its entry is gone and
  // at() would throw.
  fs::path rawOf(const std::string& id) { return model->tuningSessions.at(id).plan.raw; }

  Game direct = testing::gameWith(
      {.id = GameID{"user:direct"},
       .launch = LaunchMethod::direct(DirectLaunch{HostPath::external("/games/d/d.exe")})});
  Game steam = testing::gameWith({.id = GameID{"steam:20"},
                                  .bottle = BottleID(Store::steam),
                                  .launch = LaunchMethod::steam(20),
                                  .store = Store::steam,
                                  .steamAppID = 20});
  // What the model reads as the computer's power and heat.
  PowerState power;
  std::shared_ptr<AppModel> model;
  std::shared_ptr<RecordingWriter> writer;
};

TEST_F(TuningTest, ArmingLivesInMemoryOnly) {
  fs::create_directories(root / "logs");
  const auto before = tree(root.path());
  model->setTuning(true, "user:direct");
  // A game the library does not hold cannot be armed; the call leaves the set as it was.
  model->setTuning(true, "not-in-library");
  EXPECT_EQ(model->armedTuning, std::set<std::string>{"user:direct"});
  EXPECT_EQ(tree(root.path()), before);
  // A model made again over the same data root knows of no armed game.
  EXPECT_TRUE(makeLive()->armedTuning.empty());
  model->setTuning(false, "user:direct");
  EXPECT_TRUE(model->armedTuning.empty());
}

TEST_F(TuningTest, ASessionBeginsOnlyForAnArmedGameWhileNoneIsLive) {
  // Nothing is armed yet, so the game is turned down.
  EXPECT_FALSE(begin(direct));
  model->setTuning(true, "user:direct");
  model->setTuning(true, "steam:20");
  ASSERT_TRUE(begin(direct));
  // This game is armed as well; it is turned down only because another session is live.
  EXPECT_FALSE(begin(steam));
  EXPECT_EQ(model->tuningSessions.size(), 1u);
  // Beginning a session does not disarm its game. That happens when the session is finished.
  EXPECT_EQ(model->armedTuning, (std::set<std::string>{"steam:20", "user:direct"}));
  // Read back from the file, since the plan has to be on disk and agree with the live session.
  const auto plan = TuningSession::Plan::load(TuningSession::Plan::file());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->game, "user:direct");
  EXPECT_EQ(plan->raw, rawOf("user:direct"));
  EXPECT_EQ(plan->raw.parent_path(), Paths::logs() / "tuning");
  EXPECT_EQ(testing::loggedEvents("tuning", "session.begin").size(), 1u);
}

TEST_F(TuningTest, ASessionThatFellBackToAnotherEngineRecordsThatEnginesFeatures) {
  // The engine the session fell back to declares its own features, out of order.
  const fs::path used = root / "runtimes/ombrel-8.0";
  fs::create_directories(used);
  std::ofstream(used / "runtime.json")
      << R"({"version": "ombrel-8.0", "features": ["zeta", "pipeline-cache", "alpha"]})";
  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(direct));

  SessionPlan::Look look;
  look.engine = {.used = used, .requested = root / "runtimes/ombrel-9.0", .joined = true};
  // The session began with ombrel-9.0 as its engine; this call replaces what the live session
  // recorded with the facts of the folder really used.
  model->noteSessionEngine("user:direct", look);
  const TuningSession::Machine& machine = model->tuningSessions.at("user:direct").machine;
  // Both come from the runtime.json of the used folder. The features are sorted, and low-latency
  // is among them although that file does not list it.
  EXPECT_EQ(machine.engine, "ombrel-8.0");
  EXPECT_EQ(machine.features,
            (std::vector<std::string>{"alpha", "low-latency", "pipeline-cache", "zeta"}));
}

// Displays and power are the session's start: what changes during play is not what the
// saved folder says.
TEST_F(TuningTest, TheDisplaysAndThePowerAreThoseOfTheStart) {
  // Nine displays, one more than a session records. The fractional sizes and the missing rate of
  // the first must come through unchanged.
  std::vector<OnlineDisplay> nine;
  nine.push_back(OnlineDisplay{.id = 1, .isMain = true, .x = 0, .y = 0, .width = 2560.7,
                               .height = 1440.2, .pixelWidth = 2560, .pixelHeight = 1440,
                               .mirrors = 0, .refreshHz = 0});
  nine.push_back(OnlineDisplay{.id = 2, .isMain = false, .x = 2560, .y = 0, .width = 1920,
                               .height = 1080, .pixelWidth = 1920, .pixelHeight = 1080,
                               .mirrors = 0, .refreshHz = 143.98});
  for (std::uint32_t id = 3; id <= 9; ++id)
    nine.push_back(OnlineDisplay{.id = id, .width = 800, .height = 600, .pixelWidth = 800,
                                 .pixelHeight = 600, .refreshHz = 60});
  auto displays = std::make_shared<const Session::FixedDisplaySource>(nine);
  // The override must stay in scope while the session begins, as that is when the displays are
  // read.
  auto scope = Session::DisplaySource::sharedHolder().override(displays);
  power = PowerState{
      .onBattery = true, .lowPowerMode = true, .thermal = PowerState::Thermal::serious};
  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(direct));

  // Plugged in, cooled down and a display taken away before the game ends.
  power = PowerState{};
  // Put on top of the first override, so anything that asked for displays at the end of the
  // session would get none.
  auto later = Session::DisplaySource::sharedHolder().override(
      std::make_shared<const Session::FixedDisplaySource>(std::vector<OnlineDisplay>{}));
  model->finishTuningSession("user:direct", std::nullopt, Date{1100});
  ASSERT_TRUE(drainUntil([&] { return model->tuningWrites == 1; }));
  ASSERT_EQ(writer->written.size(), 1u);
  const TuningSession::Machine& machine = writer->written[0].machine;
  EXPECT_EQ(machine.power, (PowerState{.onBattery = true,
                                       .lowPowerMode = true,
                                       .thermal = PowerState::Thermal::serious}));
  ASSERT_EQ(machine.displays.size(), 8u) << "at most eight displays";
  EXPECT_EQ(machine.displays[0], nine[0]) << "no rate and no answer for it: 0";
  EXPECT_EQ(machine.displays[1], nine[1]);
  // The ninth is the one left out: the order is kept, and index 7 holds id 8.
  EXPECT_EQ(machine.displays[7].id, 8u);
}

TEST_F(TuningTest, TheRawFolderIsOwnerOnlyEvenWhenItWasThereBefore) {
  model->setTuning(true, "user:direct");
  // Built from the same id, start time and root that begin will use, so the session finds this
  // very folder in its place.
  const fs::path raw =
      TuningSession::rawFolder("user:direct", Date{1000}, TuningSession::rawRoot());
  fs::create_directories(raw);
  fs::permissions(raw, fs::perms::all);
  ASSERT_TRUE(begin(direct));
  // The folder was open to everyone; beginning the session narrows it instead of accepting it as
  // found.
  EXPECT_EQ(mode(raw), 0700u);
}

// A store's game is logged in the client log shared by that store, a direct one in its own launch
// log. Both exist before the session begins, so each has a position to mark.
TEST_F(TuningTest, TheClientLogIsTheStoresOrTheGamesOwnMarkedWhereItStood) {
  struct Case {
    Game game;
    fs::path log;
  };
  for (const Case& c : std::vector<Case>{{steam, Paths::logs() / "steam-client.log"},
                                         {direct, WindowsFiles::launchLog(direct)}}) {
    fs::create_directories(c.log.parent_path());
    std::ofstream(c.log) << "twelve bytes";
    model->setTuning(true, c.game.id.rawValue);
    ASSERT_TRUE(begin(c.game));
    const TuningLive& live = model->tuningSessions.at(c.game.id.rawValue);
    EXPECT_EQ(live.clientLog, c.log);
    ASSERT_TRUE(live.logMark);
    // The text is 12 characters with no newline, so the mark stands at the end of what was already
    // there. Lines after it belong to this session.
    EXPECT_EQ(live.logMark->offset, 12);
    // An offset means something only in the file it was taken from, and the inode identifies that
    // file.
    EXPECT_TRUE(live.logMark->inode);
    // Only one session may be live, so without this the second case could not begin.
    model->discardTuningSessions();
  }
}

TEST_F(TuningTest, AStartThatCameToNothingIsDroppedAtTheNextPollAndStaysArmed) {
  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(direct));
  // Taken now because the drop removes the session that knows the path.
  const fs::path raw = rawOf("user:direct");
  // A link in the raw folder to a folder elsewhere: dropping the session must not reach it.
  fs::create_directories(root / "elsewhere/kept");
  std::ofstream(root / "elsewhere/kept/file") << "x";
  fs::create_directory_symlink(root / "elsewhere/kept", raw / "link");

  // Launching, then playing: kept.
  model->launches.modify([](auto& launches) { launches["user:direct"] = {}; });
  // The game counts as launching here, which alone is enough to keep the session. Each following
  // step takes one reason away and puts the next in its place.
  model->dropStaleTuningSessions();
  model->launches.set({});
  model->playingSince.modify([](auto& playing) { playing["user:direct"] = Date{1001}; });
  model->dropStaleTuningSessions();
  EXPECT_EQ(model->tuningSessions.size(), 1u);

  model->playingSince.set({});
  // A capture recorder still held: the game's end is still to come and finishes the session.
  model->captures["user:direct"] = std::make_shared<CaptureRecorderStandIn>(root / "capture");
  model->dropStaleTuningSessions();
  EXPECT_EQ(model->tuningSessions.size(), 1u);
  EXPECT_TRUE(fs::exists(raw));

  model->captures.clear();
  // With the last reason gone, the session, its plan file and its raw folder all go in this one
  // call.
  model->dropStaleTuningSessions();
  EXPECT_TRUE(model->tuningSessions.empty());
  EXPECT_FALSE(fs::exists(TuningSession::Plan::file()));
  // Asks about the path itself, so a leftover link would count as still there even if its target
  // were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(raw)));
  EXPECT_TRUE(fs::exists(root / "elsewhere/kept/file"));
  // Unlike finishing, dropping leaves the game armed: nothing was recorded yet.
  EXPECT_TRUE(model->armedTuning.contains("user:direct"));
  EXPECT_EQ(testing::loggedEvents("tuning", "session.dropped").size(), 1u);
  // Armed still, so the next start begins a new session.
  EXPECT_TRUE(begin(direct, Date{2000}));
}

// The game's settings and the app's are those the game started with: changing either during
// play changes nothing of what the session says it ran with.
TEST_F(TuningTest, TheSettingsAreThoseOfTheStart) {
  // The app's settings first: a change of them builds the library again from its file.
  Preferences atStart = model->settings();
  atStart.shaderCacheSize = ShaderCacheSize::gb8;
  model->setSettings(atStart);
  Game limited = direct;
  limited.settings.frameRateLimit = 60;
  // Set after the settings, since the rebuild they cause would put the library from the file in
  // place of this one.
  model->library.set(GameLibrary({limited, steam}));
  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(limited));

  Preferences later = atStart;
  later.shaderCacheSize = ShaderCacheSize::gb2;
  model->setSettings(later);
  Game changed = limited;
  changed.settings.frameRateLimit = 30;
  // The library now says 30, so a session that looked the game up at its end would report the
  // wrong limit.
  model->library.set(GameLibrary({changed, steam}));
  model->finishTuningSession("user:direct", std::nullopt, Date{1100});
  ASSERT_TRUE(drainUntil([&] { return model->tuningWrites == 1; }));
  ASSERT_EQ(writer->written.size(), 1u);
  const TuningSession::Inputs& inputs = writer->written[0];
  // Settings reach the writer as lines of text, and this one still has the 60 of the start.
  EXPECT_EQ(inputs.settings, std::vector<std::string>{"Frame rate limit: 60"});
  ASSERT_TRUE(inputs.preferences);
  EXPECT_EQ(inputs.preferences->shaderCacheSize, ShaderCacheSize::gb8);
}

TEST_F(TuningTest, FinishingWritesTheFolderAndPublishesTheNotice) {
  // Finishing a game with no live session is harmless and asks for no write.
  model->finishTuningSession("user:direct", std::nullopt, Date{1100});
  EXPECT_TRUE(writer->written.empty());

  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(direct, Date{1000}));
  const fs::path raw = rawOf("user:direct");
  model->finishTuningSession("user:direct", std::nullopt, Date{1100});
  // The session, the arming and the plan file are checked before the write is waited for, so a
  // slow write does not hold up the next session.
  EXPECT_TRUE(model->tuningSessions.empty());
  EXPECT_FALSE(model->armedTuning.contains("user:direct"));
  EXPECT_FALSE(fs::exists(TuningSession::Plan::file()));
  // Counts writes that are over, so reaching 1 means that the result has been handed back to the
  // model.
  ASSERT_TRUE(drainUntil([&] { return model->tuningWrites == 1; }));
  ASSERT_EQ(writer->written.size(), 1u);
  const TuningSession::Inputs& inputs = writer->written[0];
  // No start of play was given, so the time the session began, 1000, stands in for it.
  EXPECT_EQ(inputs.started, Date{1000});
  EXPECT_EQ(inputs.ended, Date{1100});
  EXPECT_EQ(inputs.raw, raw);
  EXPECT_EQ(inputs.keep, 10);
  EXPECT_EQ(inputs.root, root / "Tuning sessions");
  EXPECT_EQ(model->tuningSaved.get(),
            (TuningSaved{.gameID = "user:direct", .folder = root / "Tuning sessions/written"}));
  model->dismissTuningSaved();
  EXPECT_FALSE(model->tuningSaved.get());
}

TEST_F(TuningTest, AFailedWriteStillPublishesANoticeWithoutAFolder) {
  writer->fails = true;
  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(direct));
  // Here a start of play is given, and 1050 replaces the 1000 at which the session began.
  model->finishTuningSession("user:direct", Date{1050}, Date{1100});
  // A failed write counts as well; otherwise this wait would not end in success.
  ASSERT_TRUE(drainUntil([&] { return model->tuningWrites == 1; }));
  EXPECT_EQ(writer->written[0].started, Date{1050});
  // The notice still names the game, and the empty folder is what tells a failed write from a good
  // one.
  EXPECT_EQ(model->tuningSaved.get(),
            (TuningSaved{.gameID = "user:direct", .folder = std::nullopt}));
  const auto failed = testing::loggedEvents("tuning", "session.write-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "The disk is full.");
}

TEST_F(TuningTest, QuittingDiscardsLiveSessionsWithoutWriting) {
  model->setTuning(true, "user:direct");
  ASSERT_TRUE(begin(direct));
  const fs::path raw = rawOf("user:direct");
  model->discardTuningSessions();
  EXPECT_TRUE(model->tuningSessions.empty());
  EXPECT_FALSE(fs::exists(raw));
  EXPECT_FALSE(fs::exists(TuningSession::Plan::file()));
  // Serves whatever the discard may have queued, so that a write started by mistake has a chance
  // to show.
  main->drain();
  EXPECT_TRUE(writer->written.empty());
}

TEST_F(TuningTest, TheSwitchShowsOnlyWithAnEngineThatCanRecord) {
  model->setTuning(true, "steam:20");
  // The fixture's model has no engine that can record, so there is no switch at all, even for an
  // armed game.
  EXPECT_FALSE(model->tuningSwitch(steam));
  setup.engineFeatures = [] { return std::set<std::string>{"game-env"}; };
  // A second model is made because the changed setup is meant for models made after it; the
  // fixture's own keeps what it was built with.
  auto recording = makeLive();
  recording->library.set(GameLibrary({direct, steam}));
  recording->setTuning(true, "steam:20");
  ASSERT_TRUE(recording->beginTuningSession(steam, {}, false, Date{1000}));
  // The session has begun but the game is not playing yet, so the switch is armed without
  // recording. It turns to recording once a playing time exists.
  EXPECT_EQ(recording->tuningSwitch(steam),
            (TuningSwitch{.armed = true, .recording = false, .store = "Steam"}));
  recording->playingSince.modify([](auto& playing) { playing["steam:20"] = Date{1001}; });
  EXPECT_TRUE(recording->tuningSwitch(steam)->recording);
  // A game that is neither armed nor from a store still gets a switch, with no store name on it.
  EXPECT_EQ(recording->tuningSwitch(direct),
            (TuningSwitch{.armed = false, .recording = false, .store = std::nullopt}));
  recording->discardTuningSessions();
}

TEST(TuningStandInWriter, WritesAnOwnerOnlyFolderOfTheRawFilesAndKeepsTen) {
  testing::TempDataRoot root;
  const fs::path sessions = root / "Tuning sessions";
  // Ten folders, each an hour older than the one before: old-0 is 24 hours old and old-9, the
  // oldest, 33 hours.
  for (int i = 0; i < 10; ++i) {
    const fs::path old = sessions / ("old-" + std::to_string(i));
    fs::create_directories(old);
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 + i));
  }
  const fs::path raw = root / "logs/tuning/user-game-20261228-000102";
  fs::create_directories(raw);
  std::ofstream(raw / "shaders.log") << "compiled";
  std::ofstream(root / "secret") << "outside";
  // A link to a file outside the raw folder, named like a log so that its name alone gives no
  // reason to leave it out.
  fs::create_symlink(root / "secret", raw / "leak.log");
  const TuningSession::Inputs inputs{.game = testing::gameWith({.id = GameID{"user:game"}}),
                                     .settings = {},
                                     .machine = {},
                                     .cacheAtStart = std::nullopt,
                                     .cacheAtEnd = std::nullopt,
                                     .clientLog = std::nullopt,
                                     .logMark = std::nullopt,
                                     .dxmtConfig = {},
                                     .redaction = {},
                                     .root = sessions,
                                     .frameSummaries = {},
                                     .started = Date{1000},
                                     .ended = Date{1100},
                                     .raw = raw,
                                     .capture = std::nullopt,
                                     .keep = 10,
                                     .preferences = std::nullopt};
  const fs::path folder = TuningSessionWriter::standIn()->write(inputs);
  // The saved folder takes over the name of the raw one, which already holds the game and the
  // start time.
  EXPECT_EQ(folder, sessions / raw.filename());
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_TRUE(fs::exists(folder / "shaders.log"));
  EXPECT_TRUE(fs::exists(folder / "session.json"));
  // The link is neither copied nor followed, so nothing from outside gets into the saved folder.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "leak.log")));
  // Writing uses the raw folder up: its files live on only in the saved one.
  EXPECT_FALSE(fs::exists(raw));
  EXPECT_TRUE(fs::exists(root / "secret"));
  std::size_t kept = 0;
  for (const auto& item : fs::directory_iterator(sessions)) kept += item.is_directory() ? 1 : 0;
  // Ten old folders and the new one make 11, and keep is 10, so one has to go. The checks below
  // show that it is the oldest, not the one just written.
  EXPECT_EQ(kept, 10u);
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(sessions / "old-9"));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(TuningRemoveTree, NeverReachesWhatALinkPointsAt) {
  testing::TempDataRoot root;
  const fs::path outside = root / "outside";
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "inner/file") << "kept";
  // The session folders it removes lie in the performance logs' folder.
  const fs::path perf = root / "logs/perf";
  fs::create_directories(perf);
  // Each case builds its layout only when its turn comes, and returns the path to remove.
  struct Case {
    std::string name;
    std::function<fs::path()> make;
  };
  const std::vector<Case> cases = {
      {"a link in the folder's place",
       [&] {
         // Here the folder to remove is itself a link, so the link must go and its target must
         // stay.
         fs::create_directory_symlink(outside, perf / "raw-link");
         return perf / "raw-link";
       }},
      {"links to a folder and a file inside",
       [&] {
         // The links lie at two depths, so the walk has to treat a link as a link at each level,
         // for folders and for files.
         fs::create_directories(perf / "raw/deep");
         fs::create_directory_symlink(outside, perf / "raw/deep/folder-link");
         fs::create_symlink(outside / "inner/file", perf / "raw/file-link");
         return perf / "raw";
       }},
      {"a folder that is gone", [&] { return perf / "never-made"; }},
  };
  for (const Case& c : cases) {
    const fs::path folder = c.make();
    TuningSession::removeTree(folder);
    // The link itself is looked at; a plain exists would follow it and answer for the target. For
    // the folder that was never made, it is enough that the removal does not throw.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << c.name;
    EXPECT_TRUE(fs::exists(outside / "inner/file")) << c.name;
  }
}

}  // namespace
}  // namespace ombrel
