/*
 * Drives a FeedScheduler against an HTTPS server on the loopback address, with time, main-queue
 * work and network state in the test's hands. A test sets what the server answers, builds the
 * scheduler's inputs, starts it and asks for a check. It then drains the main queue until the
 * check has ended, and looks at the status line, the stored state, the logged events and the
 * requests. Server handlers run on other threads, so what they share with the test is guarded by
 * one mutex, which the test must let go before it waits. History page tests call the fetch
 * directly instead.
 */
#include "feed/feed_scheduler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/json_store.h"
#include "engine/feed_failure.h"
#include "engine/runtime_folder.h"
#include "engine/runtime_manifest.h"
#include "feed/feed_index_text.h"
#include "feed/feed_trust.h"
#include "feed/sha256.h"
#include "feed_signer.h"
#include "platform/network_monitor.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/https_server.h"
#include "support/logged_events.h"
#include "support/private_bus.h"
#include "support/string_table.h"
#include "support/test_archive.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Sequence numbers are times.
constexpr std::int64_t seq0 = 1'770'000'000;

// A clock whose sleeps wait until the test lets one of them end (or the sleeper is stopped),
// and which remembers every sleep it was asked for.
class HeldClock final : public Clock {
 public:
  // Stands still at zero, so no time passes between two events of a test. Only the length of a
  // sleep shows what the scheduler meant to wait for.
  Duration now() const override { return Duration(0); }
  void sleep(Duration duration, std::stop_token stop) override {
    std::unique_lock lock(lock_);
    // The position in the list is the sleep's identity. Two sleeps of equal length are told apart
    // by it, so releasing one leaves the other waiting.
    const std::size_t id = sleeps_.size();
    sleeps_.push_back(duration);
    changed_.notify_all();
    // Ends when this sleep is released or when its stop token is triggered, so stopping a
    // scheduler doesn't hang on a sleep no test fired. The overload that takes a stop token exists
    // only on condition_variable_any. The predicate also catches a release that came before the
    // wait began.
    changed_.wait(lock, stop, [&] { return released_.contains(id); });
  }
  // Gives all sleeps asked for so far, the ended ones too, because nothing is taken out of the
  // list. Lengths are cut to whole seconds, so 300.9 s would read as 300 s.
  std::vector<std::chrono::seconds> sleeps() const {
    std::scoped_lock lock(lock_);
    std::vector<std::chrono::seconds> result;
    for (Duration d : sleeps_) result.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
    return result;
  }
  // Ends the latest sleep of that length.
  void fire(std::chrono::seconds length) {
    std::scoped_lock lock(lock_);
    // Counts down from the last index to 0 with an unsigned counter: the test comes before the
    // decrement, so it neither wraps nor reads past the end on an empty list. Sleeps already
    // released are passed over, so firing 3,600 s twice ends two different sleeps. If no sleep of
    // that length is left, nothing is released, so a test waits for the sleep to appear before it
    // fires it.
    for (std::size_t i = sleeps_.size(); i-- > 0;) {
      if (std::chrono::duration_cast<std::chrono::seconds>(sleeps_[i]) == length && !released_.contains(i)) {
        released_.insert(i);
        break;
      }
    }
    // All sleepers share one condition variable. Each wakes, looks for its own index in the
    // released set and goes back to waiting if it isn't there.
    changed_.notify_all();
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable_any changed_;
  std::vector<Duration> sleeps_;
  std::set<std::size_t> released_;
};

// What the index route sends back. The defaults let a test write just a status, such as
// Answer{304}; the body is used for status 200 alone, and the ETag header goes out only when one
// is given.
struct Answer {
  Answer(int s = 200, std::string b = {}, std::optional<std::string> e = {})
      : status(s), body(std::move(b)), etag(std::move(e)) {}
  int status;
  std::string body;
  std::optional<std::string> etag;
};

// The members are built in the order they are declared, and some need earlier ones: the base URL
// comes from the server, the state store from the temporary root, the override from the
// bookkeeping object. The scheduler comes last, as its inputs point at the clock, the queue and
// the fixture itself.
class FeedSchedulerTest : public ::testing::Test {
 public:
  FeedSchedulerTest() {
    server.server().Get("/feeds/v1/index", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      // Held while answerFor runs, and the mutex isn't recursive: an answerFor that locked it
      // again would hang the request.
      std::scoped_lock lock(mutex);
      // A request without the header is noted as an empty string, so the list shows both how many
      // times the index was asked for and which of those requests carried a tag.
      ifNoneMatch.push_back(request.get_header_value("If-None-Match"));
      Answer answer = answerFor(request.get_header_value("If-None-Match"));
      response.status = answer.status;
      if (answer.etag) response.set_header("ETag", *answer.etag);
      if (answer.status == 200) response.set_content(answer.body, "application/octet-stream");
    });
    // Serves what serveFile stored, keyed by the whole request path with its leading slash.
    // History pages are outside this pattern, so tests that need them from the server add a route
    // of their own. A path nobody stored gets a 404.
    server.server().Get(R"(/(catalog|engines|feeds/v1/compat)/(.*))", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      std::scoped_lock lock(mutex);
      const auto file = files.find(request.path);
      if (file == files.end()) {
        response.status = 404;
        return;
      }
      response.set_content(file->second, "application/octet-stream");
    });
  }

  ~FeedSchedulerTest() override {
    // The scheduler is stopped while the clock, queue and server it uses are still alive. Some
    // tests reset the pointer themselves or never fill it, hence the null check.
    if (scheduler) scheduler->stop();
    scheduler.reset();
  }

  // The lambdas read the fixture when they are called, so a test may still change now, baseURL or
  // the flags afterwards. State and monitor are copied here as shared pointers instead: a test
  // that swaps the state store must do it before calling this, or the scheduler goes on with the
  // old one.
  FeedScheduler::Inputs inputs() {
    FeedScheduler::Inputs in;
    in.state = state;
    in.ring = [this] { return testing::ringOf({&signer}); };
    in.downloader = [this] {
      FeedDownloader downloader;
      downloader.session = server.client({"127.0.0.1"});
      downloader.baseURL = baseURL;
      downloader.directory = root / "downloads" / "feeds";
      return downloader;
    };
    in.clock = &clock;
    in.now = [this] { return now; };
    in.main = &main;
    in.monitor = monitor;
    in.appVersion = "1.0 (100)";
    in.appBuild = 100;
    in.isInstalled = [this](std::string_view version) {
      std::scoped_lock lock(mutex);
      return installed.contains(std::string(version));
    };
    in.installEngineUpdates = [this] { return engineUpdates.load(); };
    in.dataRoot = root.path();
    // Runs the real pack install with build 100 and language en, so tests can look for the pack in
    // the feeds folder and for its record in the state.
    in.installPack = [this](const FeedItem& item, const FeedDownloader::Result& file,
                            const FeedIndex& index, const std::function<bool()>&, std::stop_token) {
      ProfileFeed::install(item, file.file, index, file.receipt, *state, 100, now, "en");
    };
    // Stands in for an engine install by noting the version. It unpacks nothing and adds nothing
    // to the installed set, so isInstalled still says no afterwards. The item must have a version,
    // as it is read without a test.
    in.installEngine = [this](const FeedItem& item, const FeedDownloader::Result&, const FeedIndex&,
                              const std::function<bool()>&, std::stop_token) {
      std::scoped_lock lock(mutex);
      enginesInstalled.push_back(*item.version);
    };
    return in;
  }

  void start(FeedScheduler::Inputs in) {
    scheduler = std::make_shared<FeedScheduler>(std::move(in));
    scheduler->start([this] { return playing.load(); }, [this] { return automatic.load(); });
    // The first network report: usable and not expensive, which lets engines download. It is
    // drained here so that the scheduler knows the network before the test asks for a check.
    monitor->report({true, false});
    main.drain();
  }
  void start() { start(inputs()); }

  // Runs posted work until no check runs and nothing is left to do.
  void settle() {
    // The deadline uses the real steady clock, as the held clock stands still. It only bounds a
    // hang: the loop leaves as soon as the scheduler is idle.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      main.waitForWork(20ms);
      main.drain();
      // Tested after the drain, since work that ran there may have started a check or posted more.
      // A check that is refused or put off leaves nothing running, so the loop then ends on an
      // early round. Sleeping timers and retries don't count as work, so a waiting retry doesn't
      // hold this up.
      if (!scheduler->checking() && main.pending() == 0) return;
    }
    ADD_FAILURE() << "the check did not end";
  }

  // Waits until that many sleeps of the length have been asked for since the test began. Ended
  // sleeps still count: to see the next hourly sleep after one was fired, a test must ask for a
  // count of 2. The queue is drained meanwhile, because posted work can be what leads to the
  // sleep.
  void waitForSleep(std::chrono::seconds length, std::size_t count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto sleeps = clock.sleeps();
      if (static_cast<std::size_t>(std::count(sleeps.begin(), sleeps.end(), length)) >= count) return;
      main.waitForWork(20ms);
      main.drain();
    }
    ADD_FAILURE() << "no sleep of " << length.count() << " s";
  }

  // Signs the payload and makes it the answer to index requests, whatever tag they carry. It takes
  // the mutex itself, so a caller must not hold it.
  void serveIndex(json payload, std::optional<std::string> etag = std::nullopt) {
    std::scoped_lock lock(mutex);
    indexText = signer.sign(payload);
    // The lambda keeps its own copy of the text, so a later change to indexText doesn't alter an
    // answer already set.
    answerFor = [text = indexText, etag](const std::string&) { return Answer{200, text, etag}; };
  }

  // Takes the path as an index item writes it, without a leading slash, and adds the slash the
  // request path will have. It hands the bytes back so the caller can build the item's digest and
  // size from exactly what is served. It locks the mutex, so the caller must not hold it.
  std::string serveFile(const std::string& path, const std::string& bytes) {
    std::scoped_lock lock(mutex);
    files["/" + path] = bytes;
    return bytes;
  }

  // Builds an index entry whose digest and size match the bytes. The path follows from the
  // revision: 2026030100 gives catalog/profiles-2026030100.json, and the bytes must be served
  // under that same path. Tests that want a mismatch overwrite the digest afterwards.
  json packItem(const std::string& bytes, std::int64_t revision) {
    return {{"path", "catalog/profiles-" + std::to_string(revision) + ".json"},
            {"sha256", sha256Hex(bytes)},
            {"size", bytes.size()},
            {"minimumApp", 0},
            {"releasedAt", 1'767'225'600},
            {"schema", 1},
            {"revision", revision},
            {"state", "current"}};
  }

  std::string packBytes(std::int64_t revision) {
    return json{{"schema", 1}, {"revision", revision}, {"minimumApp", 0}, {"games", json::array()}}
        .dump();
  }

  // Never empty, so a test can look at the last one.
  std::vector<std::string> events(const std::string& field) {
    std::vector<std::string> result{"(none)"};
    for (const json& entry : testing::loggedEvents("feed", "feed.skip")) {
      result.push_back(entry.value("reason", "") + ":" + entry.value(field, ""));
    }
    return result;
  }

  testing::TempDataRoot root;
  std::shared_ptr<JSONStoreState> bookkeeping = std::make_shared<JSONStoreState>();
  // Puts a fresh bookkeeping object in the place of the shared one while the fixture lives, so no
  // test sees what another left there.
  Shared<JSONStoreState>::Override bookkeepingOverride{JSONStoreState::sharedHolder(), bookkeeping};
  testing::LoopbackHttpsServer server;
  std::string baseURL = server.url("");
  testing::IndexSigner signer{1, {}};
  ManualMainQueue main;
  HeldClock clock;
  // Fixed for the whole test, so times can be compared exactly: a pause of a day ends at
  // 1,800,086,400.
  Date now = Date::fromUnixSeconds(1'800'000'000);
  std::shared_ptr<FeedStateStore> state = std::make_shared<FeedStateStore>(root / "feeds");
  std::shared_ptr<FakeNetworkMonitor> monitor = std::make_shared<FakeNetworkMonitor>();
  // The scheduler reads these three through callbacks. They are atomic so that a test can flip
  // them while a scheduler runs, without taking the mutex.
  std::atomic<bool> playing{false};
  std::atomic<bool> automatic{true};
  std::atomic<bool> engineUpdates{true};

  // Guards what the server and the fakes share with the test.
  std::mutex mutex;
  std::string indexText;
  // Until a test sets an answer, the index is a 404, so a forgotten serveIndex shows as a failed
  // check.
  std::function<Answer(const std::string&)> answerFor = [](const std::string&) { return Answer{404}; };
  std::vector<std::string> ifNoneMatch;
  std::map<std::string, std::string> files;
  std::set<std::string> installed;
  std::vector<std::string> enginesInstalled;

  std::shared_ptr<FeedScheduler> scheduler;
};

TEST_F(FeedSchedulerTest, AFullAnswerStoresTheIndexAndItsTag) {
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()), "\"v1\"");
  start();
  scheduler->check(true);
  settle();
  // The stored file must equal the signed text byte for byte, not just hold the same payload,
  // since its signature is checked again whenever it is read back.
  EXPECT_EQ(testing::readFile(root / "feeds" / "index.fix1"), indexText);
  EXPECT_EQ(state->current().etag, "\"v1\"");
  EXPECT_EQ(state->current().seq, seq0);
  EXPECT_EQ(state->current().checkedAt, now);
  EXPECT_EQ(scheduler->line(), "The engine is up to date.");
}

TEST_F(FeedSchedulerTest, NotModifiedUsesTheStoredIndex) {
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()), "\"v1\"");
  start();
  scheduler->check(true);
  settle();
  {
    std::scoped_lock lock(mutex);
    // Only the exact stored tag earns a 304; anything else gets a 500. So the up-to-date line
    // below can come only from a check that sent the tag and then read the index from disk.
    answerFor = [](const std::string& tag) { return tag == "\"v1\"" ? Answer{304} : Answer{500}; };
  }
  scheduler->check(true);
  settle();
  EXPECT_EQ(scheduler->line(), "The engine is up to date.");
  std::scoped_lock lock(mutex);
  EXPECT_EQ(ifNoneMatch, (std::vector<std::string>{"", "\"v1\""}));
}

TEST_F(FeedSchedulerTest, NotModifiedWithoutAStoredIndexAsksOnceMoreForTheWholeIndex) {
  // A tag without an index file beside it, as if the file had been lost. The first request sends
  // this tag and gets a 304 that points to nothing, so the scheduler must ask again without a tag.
  state->change(false, [](FeedState::State& s) { s.etag = "\"lost\""; });
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()), "\"v2\"");
  {
    std::scoped_lock lock(mutex);
    // Replaces the answer serveIndex just set: the whole index goes out only to a request without
    // a tag. A scheduler that kept sending its old tag would get a 304 each time and never have an
    // index.
    answerFor = [text = indexText](const std::string& tag) {
      return tag.empty() ? Answer{200, text, "\"v2\""} : Answer{304};
    };
  }
  start();
  scheduler->check(true);
  settle();
  EXPECT_EQ(state->current().etag, "\"v2\"");
  EXPECT_EQ(testing::readFile(root / "feeds" / "index.fix1"), indexText);
  std::scoped_lock lock(mutex);
  EXPECT_EQ(ifNoneMatch, (std::vector<std::string>{"\"lost\"", ""}));
}

TEST_F(FeedSchedulerTest, RefusedIndexesAreNotRetried) {
  struct Case {
    const char* name;
    std::function<void(FeedSchedulerTest&)> arrange;
    const char* label;
  };
  // The cases run in turn on one scheduler and one state, so what a case changes stays for the
  // next. The sequence case leaves the stored number at seq0 + 10, above the seq0 it serves. The
  // unsigned text after it is refused as invalid, not for its sequence.
  const std::vector<Case> table{
      {"TooLarge",
       [](FeedSchedulerTest& t) {
         std::scoped_lock lock(t.mutex);
         t.answerFor = [](const std::string&) { return Answer{200, std::string(400'000, 'x')}; };
       },
       "check-failed:feed.invalid"},
      {"LowerSequence",
       [](FeedSchedulerTest& t) {
         t.state->change(false, [](FeedState::State& s) { s.seq = seq0 + 10; });
         t.serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()));
       },
       "check-failed:feed.sequence"},
      {"NotSigned",
       [](FeedSchedulerTest& t) {
         std::scoped_lock lock(t.mutex);
         t.answerFor = [](const std::string&) { return Answer{200, "a.b.c"}; };
       },
       "check-failed:feed.invalid"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    if (!scheduler) start();
    scheduler->check(true);
    settle();
    // The log grows from case to case, so only its last entry belongs to this one.
    EXPECT_EQ(events("error").back(), c.label);
    EXPECT_FALSE(scheduler->retryWaiting());
    EXPECT_EQ(scheduler->line(),
              "Couldn’t check for engine updates. Check your internet connection and try again.");
  }
  EXPECT_FALSE(fs::exists(root / "feeds" / "index.fix1"));
}

TEST_F(FeedSchedulerTest, RefusedConnectionsRetryLaterAndAReconnectBringsTheRetryForward) {
  // Nothing listens on port 1 of the loopback address.
  baseURL = "https://127.0.0.1:1";
  start();
  scheduler->check();
  settle();
  // The wait doubles with each refused connection: 300 s after the first try, 600 s after the
  // second, 1,200 s after the third. Each fire lets one retry run, which fails in turn and asks
  // for the next sleep.
  waitForSleep(300s);
  EXPECT_EQ(scheduler->retries().cutOffs, 1);
  clock.fire(300s);
  waitForSleep(600s);
  clock.fire(600s);
  waitForSleep(1200s);
  EXPECT_EQ(scheduler->retries().cutOffs, 3);
  // Three tries give three events. The fourth place, at the front, is for the filler that events()
  // puts there.
  std::vector<std::string> expected(4, "check-failed:url.-1004");
  expected[0] = "(none)";
  EXPECT_EQ(events("error"), expected);
  // Still waiting 1,200 s; the network drops and returns: the retry comes 60 s after the try.
  monitor->report({false, true});
  monitor->report({true, false});
  // Neither the held clock nor the fixture's now has moved since the last try, so the full 60 s
  // are still to wait. With time passed, the sleep would be shorter.
  waitForSleep(60s);
  EXPECT_TRUE(scheduler->retryWaiting());
}

TEST_F(FeedSchedulerTest, ACheckAskedForDuringPlayWaitsAndRunsAsThePlayersWhenPlayEnds) {
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()));
  // Checked an hour ago: an automatic check would not run now.
  state->change(false, [this](FeedState::State& s) { s.checkedAt = now.adding(-3600); });
  playing = true;
  start();
  scheduler->check(true);
  EXPECT_EQ(scheduler->line(), "Engine updates wait until you stop playing.");
  EXPECT_TRUE(scheduler->pending());
  EXPECT_EQ(server.requests(), 0);
  // The flag goes down first, so the scheduler finds play over when playChanged makes it look. The
  // one request that follows shows that the waiting check was still the player's own, as the fresh
  // check time would have held back an automatic one.
  playing = false;
  scheduler->playChanged();
  settle();
  EXPECT_FALSE(scheduler->pending());
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(scheduler->line(), "The engine is up to date.");
}

TEST_F(FeedSchedulerTest, NeverStartsOfflineOrForAPresentation) {
  {
    // The variable is set only inside this block, so the second scheduler below is kept from
    // starting by its presentation flag alone.
    testing::ScopedEnv offline("OMBREL_OFFLINE", "1");
    FeedScheduler offlineScheduler(inputs());
    offlineScheduler.start([] { return false; }, [] { return true; });
    EXPECT_FALSE(offlineScheduler.started());
    EXPECT_FALSE(monitor->started());
  }
  FeedScheduler::Inputs in = inputs();
  in.presentation = true;
  FeedScheduler demo(in);
  demo.start([] { return false; }, [] { return true; });
  EXPECT_FALSE(demo.started());
  // Both schedulers share the fixture's clock, so an empty list shows that neither of them began a
  // timer.
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(FeedSchedulerTest, AutomaticCheckWithEngineUpdatesOffInstallsThePackOnly) {
  const std::string pack = serveFile("catalog/profiles-2026030100.json", packBytes(2026030100));
  json engine = testing::engineItem("ombrel-20260301.1");
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array({packItem(pack, 2026030100)})));
  engineUpdates = false;
  {
    std::scoped_lock lock(mutex);
    installed.insert("ombrel-20250101.1");
  }
  start();
  // The version is in the installed set, so choosing it selects it at once and asks for no
  // download. The later check must leave this choice as it is, although the index offers a newer
  // engine.
  ASSERT_TRUE(scheduler->choose("ombrel-20250101.1"));
  main.drain();
  scheduler->check();
  settle();
  EXPECT_EQ(testing::readFile(root / "feeds" / "profiles" / "current.json"), pack);
  EXPECT_TRUE(state->current().records.contains("catalog/profiles-2026030100.json"));
  EXPECT_EQ(scheduler->line(), "Engine and game updates are ready.");
  EXPECT_EQ(scheduler->selectedEngine(), "ombrel-20250101.1");
  std::scoped_lock lock(mutex);
  EXPECT_TRUE(enginesInstalled.empty());
}

TEST_F(FeedSchedulerTest, AManualCheckInstallsPackAndRequestedEngine) {
  const std::string pack = serveFile("catalog/profiles-2026030100.json", packBytes(2026030100));
  json engine = testing::engineItem("ombrel-20260301.1");
  engine["sha256"] = sha256Hex("engine archive");
  // The length of the text "engine archive", which is 14 bytes. Size and digest must both fit the
  // served bytes, or the download is refused before the install is called.
  engine["size"] = 14;
  engine["path"] = "engines/ombrel-20260301.1.tar.xz";
  serveFile("engines/ombrel-20260301.1.tar.xz", "engine archive");
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array({packItem(pack, 2026030100)})));
  start();
  // This version isn't installed, so choosing it becomes a request and starts the check by itself:
  // no check() follows, only settle(). Once the engine is installed the request is cleared and the
  // version becomes the selected one.
  ASSERT_TRUE(scheduler->choose("ombrel-20260301.1"));
  EXPECT_EQ(scheduler->requestedEngine(), "ombrel-20260301.1");
  settle();
  {
    std::scoped_lock lock(mutex);
    EXPECT_EQ(enginesInstalled, std::vector<std::string>{"ombrel-20260301.1"});
  }
  EXPECT_EQ(scheduler->selectedEngine(), "ombrel-20260301.1");
  EXPECT_EQ(scheduler->requestedEngine(), std::nullopt);
  ASSERT_TRUE(scheduler->activity());
  EXPECT_TRUE(scheduler->activity()->finished);
  EXPECT_EQ(scheduler->activity()->title, "Engine update ready");
  EXPECT_EQ(scheduler->line(), "Engine and game updates are ready.");
  // A string that is no engine version is turned down, so it never becomes a request or part of a
  // path.
  EXPECT_FALSE(scheduler->choose("../../escape"));
}

TEST_F(FeedSchedulerTest, APausedRefusalHoldsUpdatesForADay) {
  const std::string pack = serveFile("catalog/profiles-2026030100.json", packBytes(2026030100));
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array({packItem(pack, 2026030100)})));
  FeedScheduler::Inputs in = inputs();
  // The index itself downloads as usual. The refusal comes from the gate, when the scheduler asks
  // where to fetch the pack.
  in.itemSource = [](const FeedItem&) -> FeedDownloader::Gate {
    return []() -> GatedDownloads::File { throw GatedDownloads::Failure::refused("paused"); };
  };
  start(in);
  scheduler->check();
  settle();
  EXPECT_EQ(state->current().pausedUntil, now.adding(86'400));
  EXPECT_EQ(scheduler->line(), "Engine updates are paused for a day.");
  EXPECT_EQ(events("error").back(), "refused:paused");
  // An automatic check now waits for the pause.
  const int before = server.requests();
  scheduler->check();
  settle();
  EXPECT_EQ(server.requests(), before);
}

TEST_F(FeedSchedulerTest, AWrongDigestCountsAFailureAndPauses) {
  const std::string pack = serveFile("catalog/profiles-2026030100.json", packBytes(2026030100));
  json item = packItem(pack, 2026030100);
  item["sha256"] = std::string(64, '0');
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array({item})));
  start();
  scheduler->check(true);
  settle();
  // Failures are counted under the digest the index gives, not under the path, so a corrected item
  // with a new digest starts again from zero.
  EXPECT_EQ(state->current().failures.at(std::string(64, '0')), 1);
  EXPECT_EQ(state->current().pausedUntil, now.adding(86'400));
  EXPECT_EQ(events("error").back(), "install-failed:feed.mismatch");
  EXPECT_EQ(scheduler->line(),
            "Couldn’t install the engine update. Try Update Now again later. If it keeps failing, "
            "use Export Diagnostics in Settings › Support.");
}

TEST_F(FeedSchedulerTest, ADownloadCutOffResumesWithARangeOnTheRetry) {
  const std::string archive(200'000, 'z');
  json engine = testing::engineItem("ombrel-20260301.1");
  engine["sha256"] = sha256Hex(archive);
  engine["size"] = archive.size();
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array()));
  std::atomic<int> served{0};
  std::vector<std::string> ranges;
  server.server().Get("/gated/engine", [&](const httplib::Request& request, httplib::Response& response) {
    {
      std::scoped_lock lock(mutex);
      ranges.push_back(request.get_header_value("Range"));
    }
    response.set_header("ETag", "\"a1\"");
    // The first request is cut off and later ones are answered from their Range header. The
    // counter is atomic because handlers run on server threads, and it is read outside the mutex.
    if (served++ == 0) {
      // Half the body, then the connection goes.
      response.set_content_provider(archive.size(), "application/octet-stream",
                                    [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // The server asks for the body piece by piece. At offset 0
                                      // it gets 100,000 of the 200,000 bytes announced; at offset
                                      // 100,000 the provider returns false and the connection is
                                      // dropped, so the client sees a body shorter than its stated
                                      // length.
                                      if (offset >= archive.size() / 2) return false;
                                      sink.write(archive.data(), archive.size() / 2);
                                      return true;
                                    });
      return;
    }
    // Skips the six characters of "bytes=" and reads the number up to the dash. With the first
    // half kept, "bytes=100000-" gives 100000, and the answer is labelled "bytes
    // 100000-199999/200000".
    const std::size_t from = std::stoul(request.get_header_value("Range").substr(6));
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                             std::to_string(archive.size() - 1) + "/" +
                                             std::to_string(archive.size()));
    response.set_content(archive.substr(from), "application/octet-stream");
  });
  FeedScheduler::Inputs in = inputs();
  in.itemSource = [&](const FeedItem& item) -> FeedDownloader::Gate {
    // The item is copied into the gate, as the gate runs after this function has returned and the
    // reference may no longer hold.
    return [&, item] {
      return GatedDownloads::File{item.path, server.url("/gated/engine"),
                                  std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + 3600s,
                                  item.sha256, item.size, "receipt"};
    };
  };
  start(in);
  scheduler->check();
  settle();
  EXPECT_EQ(scheduler->line(),
            "The engine update download was cut off. It continues from where it stopped.");
  // A cut-off is no failure to show: the activity goes away, and the line alone tells that the
  // download will go on.
  EXPECT_EQ(scheduler->activity(), std::nullopt);
  EXPECT_EQ(events("reason").back(), "cut-off:cut-off");
  waitForSleep(300s);
  clock.fire(300s);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // settle() alone could return here before the fired retry has begun its check, as the scheduler
  // is idle until then. So this waits for the install itself. The mutex is let go at the end of
  // each round, which gives the server's handlers their turn.
  while (std::chrono::steady_clock::now() < deadline) {
    main.waitForWork(20ms);
    main.drain();
    std::scoped_lock lock(mutex);
    if (!enginesInstalled.empty()) break;
  }
  settle();
  std::scoped_lock lock(mutex);
  EXPECT_EQ(enginesInstalled, std::vector<std::string>{"ombrel-20260301.1"});
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_TRUE(ranges[1].starts_with("bytes=")) << ranges[1];
  // A range from byte 0 would mean that the first half was thrown away and the download started
  // over.
  EXPECT_NE(ranges[1], "bytes=0-");
}

TEST_F(FeedSchedulerTest, EngineInstallsWaitForPowerAndAnIdlePlayer) {
  struct Case {
    const char* name;
    PowerState power;
    double idle;
    bool manual;
    bool installs;
  };
  using T = PowerState::Thermal;
  // On battery an engine waits while the player is active (idle for 10 s) and installs once the
  // player is away (180 s). On mains it installs at 0 s. Serious heat stops even a check by hand
  // with a player idle for 999 s.
  const std::vector<Case> table{
      {"BatteryBusyPlayer", {true, false, T::nominal}, 10, false, false},
      {"BatteryAwayPlayer", {true, false, T::nominal}, 180, false, true},
      {"Mains", {false, false, T::nominal}, 0, false, true},
      {"HotEvenByHand", {false, false, T::serious}, 999, true, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    // Each case gets an empty feeds folder and its own state, so neither a check time nor a pause
    // from an earlier case decides the outcome. The state is replaced before inputs() copies the
    // pointer.
    testing::TempDir feeds;
    state = std::make_shared<FeedStateStore>(feeds.path());
    json engine = testing::engineItem("ombrel-20260301.1");
    engine["sha256"] = sha256Hex("engine archive");
    engine["size"] = 14;
      serveFile("engines/ombrel-20260301.1.tar.xz", "engine archive");
    engine["path"] = "engines/ombrel-20260301.1.tar.xz";
    serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array()));
    FeedScheduler::Inputs in = inputs();
    in.power = [power = c.power] { return power; };
    in.idleSeconds = [idle = c.idle] { return idle; };
    {
      std::scoped_lock lock(mutex);
      enginesInstalled.clear();
    }
    // The scheduler of the previous case is stopped before the next one starts, since both would
    // use the same clock, queue and monitor.
    if (scheduler) scheduler->stop();
    scheduler.reset();
    start(in);
    scheduler->check(c.manual);
    settle();
    std::scoped_lock lock(mutex);
    EXPECT_EQ(enginesInstalled.size(), c.installs ? 1u : 0u);
    // An engine held back stays pending, so the scheduler can take it up again when conditions
    // change. An installed one leaves nothing pending.
    EXPECT_EQ(scheduler->pending(), !c.installs);
    if (!c.installs && c.manual) {
      EXPECT_EQ(
          scheduler->line(),
          "The engine update installs once the power-saver profile is off and your computer has "
          "cooled down.");
    }
  }
}

TEST_F(FeedSchedulerTest, TooLittleSpaceIsToldWithTheSizeNeeded) {
  json engine = testing::engineItem("ombrel-20260301.1");
  engine["size"] = 900'000'000;
  engine["installedBytes"] = 2'000'000'000;
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array()));
  std::int64_t asked = 0;
  FeedScheduler::Inputs in = inputs();
  in.hasRoom = [&](std::int64_t needed) {
    asked = needed;
    return false;
  };
  start(in);
  scheduler->check(true);
  settle();
  // The archive's 900,000,000 bytes and the installed 2,000,000,000 come to 2.9 GB; a further
  // 1,000,000,000 is asked for on top. The line shows the same sum as 3.9 GB.
  EXPECT_EQ(asked, 3'900'000'000);
  EXPECT_EQ(scheduler->line(), "Not enough space for the engine update. It needs about 3.9 GB free.");
  // Lack of space is told to the player but is not logged as a skipped item.
  EXPECT_TRUE(testing::loggedEvents("feed", "feed.skip").empty());
}

// A check that fails because the disk is full says so, not that the network failed, and waits
// for no reconnection.
TEST_F(FeedSchedulerTest, ACheckThatFindsTheDiskFullSaysSo) {
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()));
  FeedScheduler::Inputs in = inputs();
  // The index is served correctly, so the check can fail only through this exception. The
  // scheduler must tell ENOSPC apart from a network error by the error code it carries.
  in.prepare = [] {
    throw std::filesystem::filesystem_error("write", "/data/feeds/index",
                                            std::error_code(ENOSPC, std::generic_category()));
  };
  start(in);
  scheduler->check(true);
  settle();
  EXPECT_EQ(scheduler->line(),
            "Couldn’t check for engine updates because the disk is full. Free some space and try "
            "again.");
  EXPECT_TRUE(events("error").back().starts_with("disk-full:")) << events("error").back();
  EXPECT_FALSE(scheduler->retryWaiting());
}

// Writes down every status line the scheduler hands the app, in order.
class LineObserver final : public FeedSchedulerObserver {
 public:
  void lineChanged(const std::string& line) override { lines.push_back(line); }
  void activityChanged(const std::optional<FeedActivity>&) override {}
  void selectedEngineChanged(const std::optional<std::string>&) override {}
  std::vector<std::string> lines;
};

// Each of the scheduler's own texts is looked up in the string table under its English text:
// a second language shows in every one.
TEST_F(FeedSchedulerTest, ItsLinesAndTitlesComeFromTheStringTable) {
  const std::map<std::string, std::string> french{
      {"Engine updates wait until you stop playing.",
       "Les mises à jour du moteur attendent la fin de la partie."},
      {"Checking for engine updates…", "Recherche des mises à jour du moteur…"},
      {"Couldn’t check for engine updates. Check your internet connection and try again.",
       "Impossible de chercher les mises à jour du moteur. Vérifiez la connexion et réessayez."},
      {"Engine update ready", "Mise à jour du moteur prête"},
      {"Couldn’t install the engine update. You can keep playing on your current engine.",
       "Impossible d’installer la mise à jour du moteur. Le moteur actuel reste là."},
      {"The engine update installs once the power-saver profile is off and your computer has "
       "cooled down.",
       "La mise à jour du moteur s’installe une fois l’économie d’énergie coupée et "
       "l’ordinateur refroidi."},
      {"Not enough space for the engine update. It needs about %@ free.",
       "Pas assez de place pour la mise à jour du moteur : il faut environ %@ de libre."},
  };
  // Kept in a variable so that the French table stays in place until the test ends.
  const auto spoken = Localizer::sharedHolder().override(
      std::make_shared<const testing::StringTable>(french));
  // An engine to install by hand; with a digest its archive doesn't have, it fails.
  const auto serveEngine = [this](bool rightDigest) {
    json engine = testing::engineItem("ombrel-20260301.1");
    engine["sha256"] = rightDigest ? sha256Hex("engine archive") : std::string(64, '0');
    engine["size"] = 14;
    engine["path"] = "engines/ombrel-20260301.1.tar.xz";
    serveFile("engines/ombrel-20260301.1.tar.xz", "engine archive");
    serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array()));
  };
  // Both readers take an observer they don't use, so they fit the one signature in Case::read.
  const auto lastLine = [](const FeedScheduler& s, const LineObserver&) { return s.line(); };
  const auto title = [](const FeedScheduler& s, const LineObserver&) {
    return s.activity() ? s.activity()->title : std::string("(no activity)");
  };
  struct Case {
    const char* name;
    std::function<void(FeedScheduler::Inputs&)> arrange;
    bool playing;
    std::function<std::string(const FeedScheduler&, const LineObserver&)> read;
    std::string shown;
  };
  // Expected texts are looked up in the French map by their English key, and at() throws if a key
  // is missing. A text changed in the table above must therefore be changed here too. The last
  // case is written out, as its %@ has been filled with a size.
  const Case cases[] = {
      {"asked for during play", [](FeedScheduler::Inputs&) {}, true, lastLine,
       french.at("Engine updates wait until you stop playing.")},
      {"a check by hand starts",
       [&](FeedScheduler::Inputs&) {
         serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()));
       },
       false,
       [](const FeedScheduler&, const LineObserver& seen) {
         // Reads the first line the observer saw, not the scheduler's current one: by the time
         // settle() returns, the result of the check has replaced it.
         return seen.lines.empty() ? std::string("(no line)") : seen.lines.front();
       },
       french.at("Checking for engine updates…")},
      {"the check fails",
       [](FeedScheduler::Inputs& in) {
         // Wraps the downloader already in the inputs and changes its address alone. The old
         // function is copied into the lambda, as calling in.downloader from inside would call the
         // wrapper itself without end.
         in.downloader = [previous = in.downloader] {
           FeedDownloader downloader = previous();
           // Nothing listens on port 1 of the loopback address.
           downloader.baseURL = "https://127.0.0.1:1";
           return downloader;
         };
       },
       false, lastLine,
       french.at("Couldn’t check for engine updates. Check your internet connection and try "
                 "again.")},
      {"the engine installs", [&](FeedScheduler::Inputs&) { serveEngine(true); }, false, title,
       french.at("Engine update ready")},
      {"the engine fails", [&](FeedScheduler::Inputs&) { serveEngine(false); }, false, title,
       french.at("Couldn’t install the engine update. You can keep playing on your current "
                 "engine.")},
      {"the engine waits for the heat",
       [&](FeedScheduler::Inputs& in) {
         serveEngine(true);
         in.power = [] { return PowerState{false, false, PowerState::Thermal::serious}; };
       },
       false, lastLine,
       french.at("The engine update installs once the power-saver profile is off and your "
                 "computer has cooled down.")},
      {"the engine doesn't fit",
       [&](FeedScheduler::Inputs& in) {
         serveEngine(true);
         in.hasRoom = [](std::int64_t) { return false; };
       },
       false, lastLine,
       "Pas assez de place pour la mise à jour du moteur : il faut environ 1 GB de libre."},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    testing::TempDir feeds;
    state = std::make_shared<FeedStateStore>(feeds.path());
    if (scheduler) scheduler->stop();
    scheduler.reset();
    auto observer = std::make_shared<LineObserver>();
    FeedScheduler::Inputs in = inputs();
    in.observer = observer;
    // Runs after inputs() has filled everything in, so a case overrides only what it needs, and
    // before the scheduler is made from the result.
    each.arrange(in);
    playing = each.playing;
    start(in);
    scheduler->check(true);
    settle();
    EXPECT_EQ(each.read(*scheduler, *observer), each.shown);
  }
}

TEST_F(FeedSchedulerTest, ACountedPackFailureStillTriesTheEngineAndThreeCountsAreSkipped) {
  json pack = packItem("pack bytes", 2026030100);
  // A digest the served bytes don't have, so the pack fails on each try while the engine beside it
  // is intact.
  pack["sha256"] = std::string(64, '1');
  serveFile("catalog/profiles-2026030100.json", "pack bytes");
  json engine = testing::engineItem("ombrel-20260301.1");
  engine["sha256"] = sha256Hex("engine archive");
  engine["size"] = 14;
  engine["path"] = "engines/ombrel-20260301.1.tar.xz";
  serveFile("engines/ombrel-20260301.1.tar.xz", "engine archive");
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array({pack})));
  start();
  scheduler->check(true);
  settle();
  EXPECT_EQ(state->current().failures.at(std::string(64, '1')), 1);
  {
    std::scoped_lock lock(mutex);
    EXPECT_EQ(enginesInstalled.size(), 1u);
  }
  // Three counts: an automatic check passes the pack over, a manual one tries it again.
  state->change(false, [](FeedState::State& s) {
    s.failures[std::string(64, '1')] = 3;
    // The failure above set a pause and the check set its time. Either would keep the automatic
    // check from running, and the test would then pass without having shown that the count of
    // three makes it skip the pack.
    s.pausedUntil.reset();
    s.checkedAt.reset();
  });
  const std::size_t before = testing::loggedEvents("feed", "feed.skip").size();
  scheduler->check();
  settle();
  // The pack is passed over silently: a second failure would have added a skip event.
  EXPECT_EQ(testing::loggedEvents("feed", "feed.skip").size(), before);
  scheduler->check(true);
  settle();
  // A check by hand ignores the limit of three, tries the pack again and adds to the same count,
  // from 3 to 4.
  EXPECT_EQ(state->current().failures.at(std::string(64, '1')), 4);
}

TEST_F(FeedSchedulerTest, AFailedDeltaFallsBackToTheFullArchive) {
  json engine = testing::engineItem("ombrel-20260301.1");
  engine["sha256"] = sha256Hex("engine archive");
  engine["size"] = 14;
  engine["path"] = "engines/ombrel-20260301.1.tar.xz";
  serveFile("engines/ombrel-20260301.1.tar.xz", "engine archive");
  // A delta is of use only when the engine it starts from is installed, which is why that version
  // goes into the installed set below. Its path falls under the engines route, so serveFile can
  // serve it.
  engine["deltas"] = json::array({{{"from", "ombrel-20250101.1"},
                                   {"path", "engines/deltas/a-to-b.delta"},
                                   {"sha256", sha256Hex("delta")},
                                   {"size", 5},
                                   {"installedBytes", 10}}});
  serveFile("engines/deltas/a-to-b.delta", "delta");
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array()));
  {
    std::scoped_lock lock(mutex);
    installed.insert("ombrel-20250101.1");
  }
  int deltas = 0;
  FeedScheduler::Inputs in = inputs();
  // An empty record is enough for the scheduler to try the delta. The outcome depends on
  // installDelta alone, which throws.
  in.installedRecord = [](std::string_view) { return FeedState::Record{}; };
  in.installDelta = [&](const FeedItem&, const FeedItem::Delta&, const FeedDownloader::Result&,
                        const FeedState::Record&, const FeedIndex&, const std::function<bool()>&,
                        std::stop_token) {
    ++deltas;
    throw FeedFailureError(FeedFailure::mismatch);
  };
  start(in);
  scheduler->check(true);
  settle();
  EXPECT_EQ(deltas, 1);
  // Index 0 is the filler, so this is the first event logged: the fallback is noted before the
  // full archive is installed.
  EXPECT_EQ(events("error").at(1), "delta-fallback:feed.mismatch");
  std::scoped_lock lock(mutex);
  EXPECT_EQ(enginesInstalled, std::vector<std::string>{"ombrel-20260301.1"});
}

TEST_F(FeedSchedulerTest, TheCompatibilityListUpdatesEvenOnAnExpensiveNetwork) {
  const std::string list = R"({"revision":20260302,"games":[]})";
  json compat = {{"path", "feeds/v1/compat/compat-20260302.json"}, {"sha256", sha256Hex(list)},
                 {"size", list.size()}, {"minimumApp", 0}, {"releasedAt", 1'767'225'600},
                 {"revision", 20260302}};
  serveFile("feeds/v1/compat/compat-20260302.json", list);
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array(), compat));
  std::vector<std::string> compatInstalled;
  FeedScheduler::Inputs in = inputs();
  // One below the revision in the index, so the offered list counts as newer.
  in.compatRevisionInUse = [] { return std::int64_t{20260301}; };
  in.installCompat = [&](const FeedItem& item, const FeedDownloader::Result& file, const FeedIndex&,
                         const std::function<bool()>&, std::stop_token) {
    // The file is read inside the callback, while the scheduler still has the download in hand.
    compatInstalled.push_back(testing::readFile(file.file));
    EXPECT_EQ(item.revision, 20260302);
  };
  start(in);
  // Replaces the report start() made: usable still, but expensive. It is drained before the check
  // so that the check runs under this network.
  monitor->report({true, true});
  main.drain();
  scheduler->check();
  settle();
  EXPECT_EQ(compatInstalled, std::vector<std::string>{list});
}

TEST_F(FeedSchedulerTest, TheTimerChecksTwoMinutesAfterStartThenHourlyWhenAllowed) {
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()));
  automatic = false;
  start();
  waitForSleep(120s);
  clock.fire(120s);
  waitForSleep(3600s);
  main.drain();
  // The timer went off but automatic checks are turned off, so nothing was asked of the server.
  // The timer still went on to its hourly sleep, which is what lets the setting take effect later
  // without a restart.
  EXPECT_EQ(server.requests(), 0);
  automatic = true;
  clock.fire(3600s);
  // The count of 2 is needed because the fired hourly sleep stays in the list: a count of 1 would
  // be met at once, before the timer had come round.
  waitForSleep(3600s, 2);
  settle();
  EXPECT_EQ(server.requests(), 1);
  // The check just stored its time: the next tick finds the feed fresh.
  clock.fire(3600s);
  waitForSleep(3600s, 3);
  settle();
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(FeedSchedulerTest, AFinishedActivityIsClearedFiveSecondsLater) {
  json engine = testing::engineItem("ombrel-20260301.1");
  engine["sha256"] = sha256Hex("engine archive");
  engine["size"] = 14;
  // The item keeps the path that engineItem gave it, so the archive has to be served under exactly
  // this one.
  serveFile("engines/ombrel-20260301.1.tar.xz", "engine archive");
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array()));
  start();
  scheduler->check(true);
  settle();
  ASSERT_TRUE(scheduler->activity());
  EXPECT_EQ(scheduler->activity()->fraction, 1.0);
  waitForSleep(5s);
  clock.fire(5s);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The activity is cleared by work that runs on the main queue, so the queue must be drained
  // here. settle() might return before that work is posted.
  while (scheduler->activity() && std::chrono::steady_clock::now() < deadline) {
    main.waitForWork(20ms);
    main.drain();
  }
  EXPECT_EQ(scheduler->activity(), std::nullopt);
}

// Tests the walk through the history pages by itself: fetchHistory is static, so no scheduler is
// started. It needs just a parsed index, a folder, the keys and a downloader.
class FeedHistoryFetchTest : public FeedSchedulerTest {
 public:
  // The link an index or page uses to name an older page. Digest and size come from the page's
  // signed text, so a page must be signed before anything can link to it: chains are built from
  // the oldest page to the newest.
  json pageLink(const std::string& text, const std::string& name) {
    return {{"path", "feeds/v1/history/" + name}, {"sha256", sha256Hex(text)}, {"size", text.size()}};
  }
  FeedDownloader downloader() { return inputs().downloader(); }
};

TEST_F(FeedHistoryFetchTest, PagesAreFetchedOnceAndKeptInTheFeedsFolder) {
  const std::string older = signer.sign(testing::indexPayload(1, seq0 - 20, json::array(), json::array()));
  json middlePayload = testing::indexPayload(1, seq0 - 10, json::array(), json::array());
  middlePayload["archives"] = json::array({pageLink(older, "index-1.fix1")});
  const std::string middle = signer.sign(middlePayload);
  std::atomic<int> fetched{0};
  for (const auto& [name, text] : {std::pair{"index-1.fix1", older}, std::pair{"index-2.fix1", middle}}) {
    server.server().Get("/feeds/v1/history/" + std::string(name),
                        [&fetched, text = text](const httplib::Request&, httplib::Response& response) {
                          ++fetched;
                          response.set_content(text, "application/octet-stream");
                        });
  }
  json payload = testing::indexPayload(1, seq0, json::array(), json::array());
  // The index links the middle page twice, and the middle page links the older one. Three links
  // lead to two pages, so two downloads show that a page already seen isn't fetched again.
  payload["archives"] = json::array({pageLink(middle, "index-2.fix1"), pageLink(middle, "index-2.fix1")});
  std::optional<FeedIndex> index =
      parseFeedIndex(signer.sign(payload), testing::ringOf({&signer}), KeyAcceptance::strict);
  ASSERT_TRUE(index);
  const fs::path feeds = root / "feeds";
  FeedScheduler::fetchHistory(*index, feeds, testing::ringOf({&signer}), downloader(), {}, {});
  EXPECT_EQ(fetched.load(), 2);
  // Pages are kept under the feeds folder by their whole link path, which itself begins with
  // feeds/. That is why the folder name appears twice on disk.
  EXPECT_EQ(testing::readFile(feeds / "feeds/v1/history/index-1.fix1"), older);
  EXPECT_EQ(testing::readFile(feeds / "feeds/v1/history/index-2.fix1"), middle);
  FeedScheduler::fetchHistory(*index, feeds, testing::ringOf({&signer}), downloader(), {}, {});
  // The second walk found both pages on disk and asked the server for nothing.
  EXPECT_EQ(fetched.load(), 2);
  try {
    // The callback says that a game is being played. The walk stops as busy even though both pages
    // are already on disk and nothing would be downloaded.
    FeedScheduler::fetchHistory(*index, feeds, testing::ringOf({&signer}), downloader(),
                                [] { return true; }, {});
    ADD_FAILURE() << "fetched while a game plays";
  } catch (const FeedFailureError& error) {
    EXPECT_EQ(error.failure(), FeedFailure::busy);
  }
}

TEST_F(FeedHistoryFetchTest, APageOtherThanItsLinkIsAMismatch) {
  const std::string page = signer.sign(testing::indexPayload(1, seq0 - 20, json::array(), json::array()));
  server.server().Get("/feeds/v1/history/index-1.fix1", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("something else", "application/octet-stream");
  });
  json payload = testing::indexPayload(1, seq0, json::array(), json::array());
  payload["archives"] = json::array({pageLink(page, "index-1.fix1")});
  std::optional<FeedIndex> index =
      parseFeedIndex(signer.sign(payload), testing::ringOf({&signer}), KeyAcceptance::strict);
  ASSERT_TRUE(index);
  try {
    FeedScheduler::fetchHistory(*index, root / "feeds", testing::ringOf({&signer}), downloader(), {}, {});
    ADD_FAILURE() << "a wrong page was kept";
  } catch (const FeedFailureError& error) {
    EXPECT_EQ(error.failure(), FeedFailure::mismatch);
  }
  // The page was refused before it reached its place, so a later walk can't take it for one
  // already fetched.
  EXPECT_FALSE(fs::exists(root / "feeds/feeds/v1/history/index-1.fix1"));
}

TEST_F(FeedHistoryFetchTest, APageLargerThanAnyPageMayBeIsAMismatch) {
  const std::string page = signer.sign(testing::indexPayload(1, seq0 - 20, json::array(), json::array()));
  server.server().Get("/feeds/v1/history/index-1.fix1", [](const httplib::Request&, httplib::Response& response) {
    // One byte over the limit. The link's small size and its digest don't fit this body either,
    // but the outcome must still be a mismatch and not some other kind of failure.
    response.set_content(std::string(FeedDownloader::maxIndexBytes + 1, 'p'), "application/octet-stream");
  });
  json payload = testing::indexPayload(1, seq0, json::array(), json::array());
  payload["archives"] = json::array({pageLink(page, "index-1.fix1")});
  std::optional<FeedIndex> index =
      parseFeedIndex(signer.sign(payload), testing::ringOf({&signer}), KeyAcceptance::strict);
  ASSERT_TRUE(index);
  try {
    FeedScheduler::fetchHistory(*index, root / "feeds", testing::ringOf({&signer}), downloader(), {}, {});
    ADD_FAILURE() << "an oversized page was taken";
  } catch (const FeedFailureError& error) {
    EXPECT_EQ(error.failure(), FeedFailure::mismatch);
  }
  EXPECT_FALSE(fs::exists(root / "feeds/feeds/v1/history/index-1.fix1"));
}

TEST_F(FeedHistoryFetchTest, AWalkVisitsFourThousandNinetySixPagesAndNoMore) {
  constexpr int bound = 4'096;
  const std::vector<testing::HistoryPage> pages = testing::historyChain(signer, bound + 1, seq0 - 1, false);
  const fs::path feeds = root / "feeds";
  // Every page but the last two is on disk; the last page within the bound comes from the
  // server, the one past it from nowhere.
  for (int k = 0; k < bound - 1; ++k) testing::writeFile(feeds / pages[k].path, pages[k].text);
  std::atomic<int> fetched{0};
  server.server().Get("/" + pages[bound - 1].path,
                      [&fetched, text = pages[bound - 1].text](const httplib::Request&,
                                                               httplib::Response& response) {
                        ++fetched;
                        response.set_content(text, "application/octet-stream");
                      });
  json payload = testing::indexPayload(1, seq0, json::array(), json::array());
  payload["archives"] = json::array({testing::pageLink(pages[0])});
  std::optional<FeedIndex> index =
      parseFeedIndex(signer.sign(payload), testing::ringOf({&signer}), KeyAcceptance::strict);
  ASSERT_TRUE(index);
  EXPECT_NO_THROW(
      FeedScheduler::fetchHistory(*index, feeds, testing::ringOf({&signer}), downloader(), {}, {}));
  // The served page proves that the walk reached the bound, and the total of one request proves
  // that it didn't go past it. Reaching the bound is no error: the walk just ends.
  EXPECT_EQ(fetched.load(), 1);
  EXPECT_EQ(server.requests(), 1);
  EXPECT_TRUE(fs::exists(feeds / pages[bound - 1].path));
  EXPECT_FALSE(fs::exists(feeds / pages[bound].path));
}

TEST_F(FeedSchedulerTest, NotModifiedNeverBringsBackAStoredIndexTheFloorRevokes) {
  serveIndex(testing::indexPayload(1, seq0, json::array(), json::array()), "\"v1\"");
  std::atomic<bool> revoked{false};
  FeedScheduler::Inputs in = inputs();
  in.ring = [this, &revoked] {
    // The same key stays in the ring but is marked compromised. The floor below is seq0 - 1, one
    // under the stored index's number, so that index no longer counts.
    return revoked ? testing::ringOf({&signer}, KeyRing::Statuses{{1, KidStatus::compromised}})
                   : testing::ringOf({&signer});
  };
  in.floor = [] { return seq0 - 1; };
  start(std::move(in));
  scheduler->check(true);
  settle();
  // Must hold before going on: without an index stored by this first check, the second would fail
  // for a different reason.
  ASSERT_EQ(scheduler->line(), "The engine is up to date.");
  // The key is compromised now, and the server answers as if nothing changed.
  revoked = true;
  {
    std::scoped_lock lock(mutex);
    // A 304 to any request, with a tag or without, so the scheduler can't get a whole index
    // either. What remains is to fail the check and not fall back on the index it has stored.
    answerFor = [](const std::string&) { return Answer{304}; };
  }
  scheduler->check(true);
  settle();
  EXPECT_NE(scheduler->line(), "The engine is up to date.");
  EXPECT_EQ(events("error").back(), "check-failed:feed.invalid");
}

// Whether a pack listed by a history page is still installed once the page's key turns out
// compromised while the pack downloads.
struct VouchCase {
  const char* name;
  // The floor relative to the page's sequence number.
  std::int64_t floorBelowPage;
  bool installed;
};

class FeedSchedulerVouch : public FeedSchedulerTest,
                           public ::testing::WithParamInterface<VouchCase> {};

TEST_P(FeedSchedulerVouch, APageKeyCompromisedDuringTheDownloadCountsOnlyUpToTheFloor) {
  const VouchCase& c = GetParam();
  const testing::IndexSigner older{2, {}};
  // Below the index's own number, as a history page is older: 1,769,999,990 against 1,770,000,000.
  constexpr std::int64_t pageSeq = seq0 - 10;
  const std::string pack = serveFile("catalog/profiles-2026030100.json", packBytes(2026030100));
  const std::string pageText = older.sign(testing::indexPayload(
      2, pageSeq, json::array(), json::array({packItem(pack, 2026030100)})));
  const testing::HistoryPage page{"feeds/v1/history/index-1.fix1", pageText};
  // The page is already on disk, so the walk reads it without a request. The index names no pack,
  // which leaves this page as the one place that lists it.
  testing::writeFile(root / "feeds" / page.path, page.text);
  json payload = testing::indexPayload(1, seq0, json::array(), json::array());
  payload["archives"] = json::array({testing::pageLink(page)});
  serveIndex(payload);

  std::atomic<bool> revoked{false};
  FeedScheduler::Inputs in = inputs();
  in.ring = [this, &older, &revoked] {
    if (!revoked) return testing::ringOf({&signer, &older});
    return testing::ringOf({&signer, &older},
                           KeyRing::Statuses{{1, KidStatus::active}, {2, KidStatus::compromised}});
  };
  // With 0 the floor equals the page's number and the page still counts; with 1 it is one lower,
  // the page lies above it and its pack is dropped.
  in.floor = [floor = pageSeq - c.floorBelowPage] { return floor; };
  // Asked for the item's source once the history is merged, just before the download.
  in.itemSource = [&revoked](const FeedItem&) {
    revoked = true;
    // An empty gate sends the download down the ordinary path, to the file served above. The call
    // is used only for its timing.
    return FeedDownloader::Gate{};
  };
  engineUpdates = false;
  start(std::move(in));
  scheduler->check(true);
  settle();
  // Shows that the key changed at the intended moment. Without this, a pack never reached at all
  // would look like one rightly refused.
  EXPECT_TRUE(revoked.load());
  EXPECT_EQ(state->current().records.contains("catalog/profiles-2026030100.json"), c.installed);
}

INSTANTIATE_TEST_SUITE_P(Floors, FeedSchedulerVouch,
                         ::testing::Values(VouchCase{"PageAtTheFloor", 0, true},
                                           VouchCase{"PageAboveTheFloor", 1, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Writes down the stale-index notices the scheduler hands the app.
class NoticeObserver final : public FeedSchedulerObserver {
 public:
  void lineChanged(const std::string&) override {}
  void activityChanged(const std::optional<FeedActivity>&) override {}
  void selectedEngineChanged(const std::optional<std::string>&) override {}
  void staleIndexChanged(const std::optional<std::string>& notice) override {
    notices.push_back(notice);
  }
  std::vector<std::optional<std::string>> notices;
};

TEST_F(FeedSchedulerTest, AnIndexOlderThanFourteenDaysIsToldOnceUntilANewerOneComes) {
  auto observer = std::make_shared<NoticeObserver>();
  FeedScheduler::Inputs in = inputs();
  in.observer = observer;
  const std::int64_t nowSeconds = static_cast<std::int64_t>(now.unixSeconds());
  constexpr std::int64_t fourteenDays = 14 * 86'400;
  const auto serveIssued = [this](std::int64_t seq, std::int64_t issuedAt) {
    json payload = testing::indexPayload(1, seq, json::array(), json::array());
    // Overwrites the issue time in the payload before it is signed. Each new index also takes a
    // higher sequence number, as a lower one would be refused before its age mattered.
    payload["iat"] = issuedAt;
    serveIndex(payload);
  };
  const std::string notice = FeedScheduler::staleIndexNotice;
  start(std::move(in));

  // Issued at 1,798,790,400, exactly 1,209,600 s before now. Fourteen days to the second isn't
  // stale yet; the next index, one second older, is.
  serveIssued(seq0, nowSeconds - fourteenDays);
  scheduler->check(true);
  settle();
  EXPECT_TRUE(observer->notices.empty());
  EXPECT_EQ(scheduler->staleNotice(), std::nullopt);

  serveIssued(seq0 + 1, nowSeconds - fourteenDays - 1);
  scheduler->check(true);
  settle();
  // The same old index again, and a check that fails: still the one notice and log line.
  scheduler->check(true);
  settle();
  {
    std::scoped_lock lock(mutex);
    answerFor = [](const std::string&) { return Answer{500}; };
  }
  scheduler->check(true);
  settle();
  EXPECT_EQ(observer->notices, (std::vector<std::optional<std::string>>{notice}));
  EXPECT_EQ(scheduler->staleNotice(), notice);
  EXPECT_EQ(testing::loggedEvents("feed", "index.stale").size(), 1u);

  serveIssued(seq0 + 2, nowSeconds - 86'400);
  scheduler->check(true);
  settle();
  // The newer index withdraws the notice by reporting an empty one. The list shows one change each
  // way and nothing for the checks in between.
  EXPECT_EQ(observer->notices, (std::vector<std::optional<std::string>>{notice, std::nullopt}));
  EXPECT_EQ(scheduler->staleNotice(), std::nullopt);
}

TEST_F(FeedSchedulerTest, APackAndAnEngineArchiveInstallThroughTheLiveInstalls) {
  // An engine made now, with the runtime.json digest its item names.
  const std::string version = "ombrel-20260301.1";
  const fs::path staging = root / "staging";
  const fs::path engineFolder = staging / version;
  fs::create_directories(engineFolder / "bin");
  std::ofstream(engineFolder / "bin" / "wine") << "wine " << version;
  testing::FakeEngine::writeManifest(engineFolder, version, {});
  const fs::path archive = staging / "engine.tar.gz";
  testing::packFolder(engineFolder, archive);
  const std::string archiveBytes = testing::readFile(archive);
  json engine = testing::engineItem(version);
  engine["sha256"] = sha256Hex(archiveBytes);
  engine["size"] = archiveBytes.size();
  // The digest is taken from the manifest as written to disk, so the item names exactly the engine
  // that is in the archive.
  engine["runtimeSHA256"] = ombrel::sha256(RuntimeManifest::file(engineFolder));
  serveFile("engines/" + version + ".tar.xz", archiveBytes);
  const std::string pack = serveFile("catalog/profiles-2026030100.json", packBytes(2026030100));
  serveIndex(testing::indexPayload(1, seq0, json::array({engine}), json::array({packItem(pack, 2026030100)})));

  // The live installs aren't given the fixture's state store, so it takes the place of the shared
  // one. Otherwise the records looked for below would land elsewhere.
  auto stateOverride = FeedState::sharedHolder().override(state);
  FeedScheduler::Inputs live = FeedScheduler::liveInputs(&main, nullptr, false);
  FeedScheduler::Inputs in = inputs();
  // Just the two installs are live; downloader, clock, queue and monitor remain the fixture's, so
  // the test still reaches no real server and controls time.
  in.installPack = live.installPack;
  in.installEngine = live.installEngine;
  // Makes the served pack newer than the one in use, whatever pack this build carries.
  in.packRevisionInUse = [] { return std::int64_t{0}; };
  std::vector<std::optional<FeedActivity>> activities;
  struct Recorder final : FeedSchedulerObserver {
    std::vector<std::optional<FeedActivity>>* activities;
    void lineChanged(const std::string&) override {}
    void activityChanged(const std::optional<FeedActivity>& activity) override {
      activities->push_back(activity);
    }
    void selectedEngineChanged(const std::optional<std::string>&) override {}
  };
  auto recorder = std::make_shared<Recorder>();
  recorder->activities = &activities;
  in.observer = recorder;
  start(in);
  scheduler->check(true);
  settle();
  EXPECT_NO_THROW(RuntimeFolder::verify(root / "runtimes" / version, version, nullptr));
  EXPECT_TRUE(state->current().records.contains("engines/" + version + ".tar.xz"));
  EXPECT_EQ(testing::readFile(root / "feeds" / "profiles" / "current.json"), pack);
  EXPECT_EQ(scheduler->line(), "Engine and game updates are ready.");
  // A lower bound, not an exact number, since a download may report its progress more than once.
  // The stages are at least downloading, preparing and ready.
  ASSERT_GE(activities.size(), 3u);
  EXPECT_EQ(activities.front()->title, "Downloading the engine update");
  bool preparing = false;
  for (const auto& activity : activities) {
    // Preparing has no measurable progress, so its activity carries no fraction. It is looked for
    // anywhere in the list, as the number of download reports before it isn't fixed.
    preparing = preparing || (activity && activity->title == "Getting the engine update ready" &&
                              !activity->fraction);
  }
  EXPECT_TRUE(preparing);
  EXPECT_EQ(activities.back()->title, "Engine update ready");
  EXPECT_TRUE(activities.back()->finished);
}

TEST_F(FeedSchedulerTest, AnUnknownKeyIdMayBringANewerEpochBeforeTheIndexIsReadAgain) {
  const testing::IndexSigner newer{2, {}};
  {
    std::scoped_lock lock(mutex);
    indexText = newer.sign(testing::indexPayload(2, seq0, json::array(), json::array()));
    answerFor = [text = indexText](const std::string&) { return Answer{200, text}; };
  }
  std::atomic<bool> refreshed{false};
  std::atomic<int> refreshes{0};
  FeedScheduler::Inputs in = inputs();
  // The newer key joins the ring only after the refresh, so the index can be accepted only if the
  // ring is asked for again after the callback.
  in.ring = [&] {
    return refreshed ? testing::ringOf({&signer, &newer}) : testing::ringOf({&signer});
  };
  in.refreshForUnknownKid = [&] {
    ++refreshes;
    refreshed = true;
  };
  start(in);
  scheduler->check(true);
  settle();
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(state->current().kid, 2);
  EXPECT_EQ(scheduler->line(), "The engine is up to date.");

  // A known key whose signature fails asks for nothing.
  {
    std::scoped_lock lock(mutex);
    std::string forged = signer.sign(testing::indexPayload(1, seq0 + 1, json::array(), json::array()));
    // Swaps the last character for one that surely differs from it: A becomes B, anything else
    // becomes A. The key id is untouched, so the key is still a known one.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    answerFor = [forged](const std::string&) { return Answer{200, forged}; };
  }
  scheduler->check(true);
  settle();
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(events("error").back(), "check-failed:feed.invalid");
}

TEST_F(FeedSchedulerTest, EnginesOnDiskWithoutARecordAreAdopted) {
  json onDisk = testing::engineItem("ombrel-20260201.1");
  json recorded = testing::engineItem("ombrel-20260202.1");
  json absent = testing::engineItem("ombrel-20260203.1");
  serveIndex(testing::indexPayload(1, seq0, json::array({onDisk, recorded, absent}), json::array()));
  {
    std::scoped_lock lock(mutex);
    installed = {"ombrel-20260201.1", "ombrel-20260202.1"};
  }
  state->change(false, [](FeedState::State& s) {
    // Records are kept under the item's path, so this entry marks the second engine as known. Of
    // the three in the index, one is on disk without a record, one has both and one has neither;
    // only the first is to be adopted.
    s.records["engines/ombrel-20260202.1.tar.xz"] = {"i", "engines/ombrel-20260202.1.tar.xz", Date{1},
                                                     std::nullopt, false, {}};
  });
  std::vector<std::string> adopted;
  FeedScheduler::Inputs in = inputs();
  in.adopt = [&](const FeedItem& item, const FeedIndex&, std::stop_token) { adopted.push_back(*item.version); };
  // Without an install function no engine can be installed, so whatever the check does with these
  // engines comes from adoption alone.
  in.installEngine = nullptr;
  in.engineInUse = [] { return std::optional<std::string>("ombrel-20260301.1"); };
  start(in);
  scheduler->check(true);
  settle();
  EXPECT_EQ(adopted, std::vector<std::string>{"ombrel-20260201.1"});
}

// The start, on the interface thread, waits on no answer of NetworkManager's: until its first
// answer the network counts as usable and expensive (engines wait, a check still runs), and
// the answers and changes reach the scheduler when they come.
TEST_F(FeedSchedulerTest, NetworkManagerReachesTheSchedulerWithoutHoldingItsStart) {
  testing::PrivateBus bus;
  if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  testing::StandInNetworkManager manager(bus.address());
  ASSERT_TRUE(manager.ready());
  FeedScheduler::Inputs in = inputs();
  in.monitor = std::make_shared<NetworkManagerMonitor>(DBusConnection::openAddress(bus.address()));
  // Made and started by hand: the fixture's start() would report a network through the fake
  // monitor, and this test needs the first answer to come over the bus.
  scheduler = std::make_shared<FeedScheduler>(in);
  {
    const auto silent = manager.hold();
    scheduler->start([] { return false; }, [] { return true; });
    // Returned while the stand-in can answer nothing.
    EXPECT_TRUE(scheduler->started());
    main.drain();
    EXPECT_EQ(scheduler->network(), (NetworkPath{true, true}));
  }
  // One deadline for all three waits, 20 s together. A loop that runs out of time just ends, and
  // the check after it shows which path the scheduler had.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (scheduler->network() != NetworkPath{true, false} && std::chrono::steady_clock::now() < deadline) {
    main.waitForWork(20ms);
    main.drain();
  }
  EXPECT_EQ(scheduler->network(), (NetworkPath{true, false}));
  // The connection stays usable but becomes expensive. The wait that follows needs the queue
  // drained, as changes reach the scheduler through posted work.
  manager.set(4, 70, 1);
  while (scheduler->network() != NetworkPath{true, true} && std::chrono::steady_clock::now() < deadline) {
    main.waitForWork(20ms);
    main.drain();
  }
  EXPECT_EQ(scheduler->network(), (NetworkPath{true, true}));
  manager.set(1, 20, 2);
  while (scheduler->network() != NetworkPath{false, true} && std::chrono::steady_clock::now() < deadline) {
    main.waitForWork(20ms);
    main.drain();
  }
  EXPECT_EQ(scheduler->network(), (NetworkPath{false, true}));
}

}  // namespace
}  // namespace ombrel
