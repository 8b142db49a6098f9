// Frame-rate shares: queueing at most once a day per game, passes in order with their
// replies, the week-old drop, the switch, the forget request and its retry, over a scripted
// service; then the live service against the loopback web service.
#include "community/frame_rate_shares.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/community_service.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// All but the app id and the frame rate is fixed, so two payloads for one game differ only in fps.
// A test can then tell which of them the ledger kept.
FrameRatePayload payload(std::int64_t appID, std::int64_t fps = 60) {
  return FrameRatePayload{.appID = appID,
                          .chip = "M1",
                          .macOS = "15.2",
                          .engine = "ombrel-1",
                          .played = 10,
                          .fps = fps};
}

using Reply = LiveFrameRateShares::SendReply;

// The second member stays empty, and the body is copied as raw bytes, so text that isn't JSON can
// be sent back just as easily as a document.
Reply status(std::int64_t code, std::string body = "{}") {
  return Reply{code, std::nullopt, std::vector<std::uint8_t>(body.begin(), body.end())};
}

// A complete game record for one app id. A 200 with this body is what makes a pass return a
// record; the status alone only marks the share as sent.
std::string gameBody(std::int64_t appID) {
  return R"({"game":{"appID":)" + std::to_string(appID) +
         R"(,"great":1,"frames":{"chips":[{"chip":"M1","players":4,"fps":55}]}}})";
}

// The service answers from a script; a missing answer is a failed request.
struct Script {
  // Read each time an operation is asked for, so a test can flip it under a living object. False
  // yields an empty operation, meaning there is no sender at all, which differs from a request
  // that fails.
  bool available = true;
  // Used up from the front. An entry holding nullopt fails just like an exhausted script, but lets
  // the failure stand at a chosen place in the order.
  std::deque<std::optional<Reply>> replies;
  std::deque<std::optional<std::int64_t>> forgets;
  std::vector<std::int64_t> sent;
  int forgetCalls = 0;
  // Runs inside a request, after it was counted and before its answer is taken. Tests use it to
  // change the ledger while a reply is still on its way.
  std::function<void()> during;

  // The lambdas hold a pointer to this script, so it must stay in place and outlive every object
  // built on the service. The tests keep to that by making the shares after the script.
  LiveFrameRateShares::Service service() {
    return {.send =
                [this]() -> LiveFrameRateShares::SendOperation {
              if (!available) return {};
              return [this](const FrameRatePayload& share) -> std::optional<Reply> {
                // Noted before the outcome is known, so a request that fails still counts as
                // asked.
                sent.push_back(share.appID);
                if (during) during();
                if (replies.empty()) return std::nullopt;
                auto next = replies.front();
                replies.pop_front();
                return next;
              };
            },
            .forget =
                [this]() -> LiveFrameRateShares::ForgetOperation {
              if (!available) return {};
              return [this]() -> std::optional<std::int64_t> {
                ++forgetCalls;
                if (during) during();
                if (forgets.empty()) return std::nullopt;
                auto next = forgets.front();
                forgets.pop_front();
                return next;
              };
            },
            .prepare = {}};
  }
};

class FrameRateSharesTest : public ::testing::Test {
 protected:
  // Each call builds a separate object over the same file, so a second call in a test acts as a
  // relaunch that knows only what was saved.
  std::unique_ptr<LiveFrameRateShares> make() {
    return std::make_unique<LiveFrameRateShares>(script.service(),
                                                 JSONStore(root.path() / "community/frame-rates.json"));
  }
  nlohmann::json file() const {
    return nlohmann::json::parse(testing::readFile(root.path() / "community/frame-rates.json"));
  }
  bool fileExists() const { return std::filesystem::exists(root.path() / "community/frame-rates.json"); }

  testing::TempDir root;
  Script script;
};

TEST_F(FrameRateSharesTest, NoFileStartsANewLedgerAndWritesWithTheFirstChange) {
  auto shares = make();
  EXPECT_EQ(shares->ledger(), FrameRateLedger::make());
  EXPECT_FALSE(fileExists());
  EXPECT_TRUE(shares->queue(payload(440), Date{100}));
  EXPECT_EQ(file()["schema"], 1);
  EXPECT_EQ(file()["games"]["440"]["pendingSince"], 100);
}

// The day is counted from the date of the flush that sent the share, not from the date it was
// queued. A share still waiting doesn't block a new one for the same game.
TEST_F(FrameRateSharesTest, OneShareADayPerGame) {
  auto shares = make();
  shares->queue(payload(440, 50), Date{100});
  EXPECT_TRUE(shares->queue(payload(440, 70), Date{200}));
  // The later play replaces the earlier one.
  EXPECT_EQ(shares->ledger().games.at("440").pending->fps, 70);
  // The date moves along with the replacement, from 100 to 200, so the age of a waiting share is
  // that of its latest play.
  EXPECT_EQ(shares->ledger().games.at("440").pendingSince, Date{200});
  script.replies = {status(200)};
  shares->flush(Date{300});
  // Taken after the flush has saved the sent date. An unchanged time afterwards shows that a
  // refused queue call doesn't rewrite the file.
  const auto written = std::filesystem::last_write_time(root.path() / "community/frame-rates.json");
  // The share was sent at 300, so this is one second short of a day and is refused. One second
  // later, at 300 + 86,400, the game may queue again.
  EXPECT_FALSE(shares->queue(payload(440), Date{300 + 86'399}));
  EXPECT_EQ(std::filesystem::last_write_time(root.path() / "community/frame-rates.json"), written);
  EXPECT_TRUE(shares->queue(payload(440), Date{300 + 86'400}));
  auto again = make();
  again->setLedger(FrameRateLedger::make({{"570", {.sent = Date{1000}}}}));
  // A last share dated after now: the clock went back.
  EXPECT_TRUE(again->queue(payload(570), Date{500}));
}

// Each case queues the games 10, 20 and 30 and flushes once. A game can end up sent, still
// pending, or neither, when the service turned its share down for good.
TEST_F(FrameRateSharesTest, RepliesInOrder) {
  struct Case {
    std::string name;
    std::vector<std::optional<Reply>> replies;
    std::vector<std::string> sent;
    std::vector<std::string> pending;
    // Records the pass returns, which can be fewer than the shares sent: a 200 whose body isn't
    // JSON marks its share as sent but adds no record.
    std::size_t records;
    // A failed request ends the pass: nothing after it is asked.
    std::vector<std::int64_t> asked;
  };
  // A 400 or 422 clears its own share and the pass goes on; a 401, 429, 500 or missing answer
  // keeps the share and ends the pass. In the last case 10 is given up on the 400, then the 429 on
  // 20 leaves 20 and 30 waiting.
  const std::vector<Case> cases = {
      {"200, 422, 200", {status(200, gameBody(10)), status(422), status(200, gameBody(30))},
       {"10", "30"}, {}, 2, {10, 20, 30}},
      {"200 then 500", {status(200, gameBody(10)), status(500)}, {"10"}, {"20", "30"}, 1,
       {10, 20}},
      {"200 then no answer", {status(200, "not json"), std::nullopt}, {"10"}, {"20", "30"}, 0,
       {10, 20}},
      {"401 stops the pass", {status(401)}, {}, {"10", "20", "30"}, 0, {10}},
      {"400 gives up", {status(400), status(429)}, {}, {"20", "30"}, 0, {10, 20}},
  };
  for (const Case& c : cases) {
    // Must come before make(), or the new object would load the ledger the previous case saved.
    std::filesystem::remove_all(root.path() / "community");
    script.replies.assign(c.replies.begin(), c.replies.end());
    auto shares = make();
    // Queued at the same moment they go out in ascending app id order.
    shares->queue(payload(30), Date{100});
    shares->queue(payload(10), Date{100});
    shares->queue(payload(20), Date{100});
    // The script is shared by all cases, so the ids asked in the last one have to go before this
    // pass is compared.
    script.sent.clear();
    const auto records = shares->flush(Date{200});
    EXPECT_EQ(records.size(), c.records) << c.name;
    EXPECT_EQ(script.sent, c.asked) << c.name;
    const FrameRateLedger ledger = shares->ledger();
    std::vector<std::string> sent, pending;
    for (const auto& [key, game] : ledger.games) {
      if (game.sent) sent.push_back(key);
      if (game.pending) pending.push_back(key);
    }
    EXPECT_EQ(sent, c.sent) << c.name;
    EXPECT_EQ(pending, c.pending) << c.name;
    // Checked for passes that stopped early too: a flag left set would make each later exchange
    // return without doing anything.
    EXPECT_FALSE(shares->sending());
  }
}

// The limit is 604,800 seconds and reaching it counts as too old. At that moment game 1, waiting
// since 0, is dropped, while game 2, waiting since 1, is 604,799 seconds old and still goes out.
TEST_F(FrameRateSharesTest, WeekOldSharesAreDroppedOnlyWithASender) {
  auto shares = make();
  FrameRateLedger ledger = FrameRateLedger::make();
  ledger.games["1"] = {.sent = Date{5}, .pending = payload(1), .pendingSince = Date{0}};
  ledger.games["2"] = {.pending = payload(2), .pendingSince = Date{1}};
  // A pending share without a date has no known age and is dropped with the old ones.
  ledger.games["3"] = {.pending = payload(3), .pendingSince = std::nullopt};
  shares->setLedger(ledger);
  script.available = false;
  EXPECT_TRUE(shares->flush(Date{604'800}).empty());
  // With no operation to send through, the pass leaves even the overdue shares alone, so they
  // aren't lost while sending is impossible.
  EXPECT_EQ(shares->ledger(), ledger);
  script.available = true;
  script.replies = {status(200)};
  shares->flush(Date{604'800});
  EXPECT_EQ(script.sent, std::vector<std::int64_t>{2});
  const FrameRateLedger after = shares->ledger();
  EXPECT_FALSE(after.games.at("1").pending);
  // Dropping a share takes only the pending part. The earlier sent date stays, since the
  // once-a-day rule still depends on it.
  EXPECT_EQ(after.games.at("1").sent, Date{5});
  EXPECT_FALSE(after.games.at("3").pending);
  EXPECT_EQ(after.games.at("2").sent, Date{604'800});
}

TEST_F(FrameRateSharesTest, AReplyForAReplacedOrClearedShareIsIgnored) {
  auto shares = make();
  shares->queue(payload(440), Date{100});
  script.replies = {status(200, gameBody(440))};
  // Switching off clears the share while its request is out. The 200 that follows finds nothing
  // pending to match, so no sent date is written.
  script.during = [&] { shares->setSharing(false, Date{150}); };
  shares->flush(Date{200});
  EXPECT_FALSE(shares->ledger().games.at("440").sent);
  // A second exchange while one waits returns at once.
  script.during = [&] {
    // Called from inside the running request, so the object must not hold a lock across the
    // service call that these two would wait for.
    EXPECT_TRUE(shares->flush(Date{300}).empty());
    EXPECT_FALSE(shares->forgetIfAsked(Date{300}));
  };
  shares->setSharing(true, Date{250});
  shares->queue(payload(440), Date{260});
  script.replies = {status(200)};
  shares->flush(Date{300});
  EXPECT_EQ(shares->ledger().games.at("440").sent, Date{300});
}

// Switching off clears pending shares and the session under way, but keeps sent dates, so
// switching off and on again can't be used to send twice in one day.
TEST_F(FrameRateSharesTest, SwitchingOffKeepsSentDatesAndAsksToForget) {
  auto shares = make();
  shares->setLedger(FrameRateLedger::make({{"1", {.sent = Date{5}}}}));
  shares->queue(payload(2), Date{10});
  // Opens a session for the game, so that the empty takeSession below shows the switch discarded
  // it.
  shares->begin({.context = {.gameID = "steam:2"}, .conditions = {}, .lowPower = false});
  shares->setSharing(false, Date{20});
  EXPECT_FALSE(shares->takeSession("steam:2"));
  FrameRateLedger ledger = shares->ledger();
  EXPECT_EQ(ledger.forget, Date{20});
  EXPECT_EQ(ledger.games.at("1").sent, Date{5});
  EXPECT_FALSE(ledger.games.at("2").pending);
  // Switched on again before the service confirmed: it is never asked.
  shares->setSharing(true, Date{30});
  // Switching on withdrew the request dated 20, so there is nothing to ask and the call returns
  // before reaching the service.
  EXPECT_FALSE(shares->forgetIfAsked(Date{40}));
  EXPECT_EQ(script.forgetCalls, 0);
}

TEST_F(FrameRateSharesTest, AFailedForgetWaitsAnHourAndSurvivesARestart) {
  auto shares = make();
  shares->setSharing(false, Date{0});
  // The first call takes the 500 and stays unconfirmed; the 200 is left for the relaunched object.
  script.forgets = {500, 200};
  EXPECT_FALSE(shares->forgetIfAsked(Date{100}));
  // 3,599 seconds after the failed try is one second short of the hour, so the call returns
  // without a request and the count stays at one.
  EXPECT_FALSE(shares->forgetIfAsked(Date{100 + 3599}));
  EXPECT_EQ(script.forgetCalls, 1);
  // After a relaunch the open request goes at the first call.
  auto relaunched = make();
  // The request itself comes back from the file, but the hour's wait doesn't: the new object asks
  // at 200, only 100 seconds after the failure.
  EXPECT_EQ(relaunched->pendingForget(), Date{0});
  EXPECT_TRUE(relaunched->forgetIfAsked(Date{200}));
  EXPECT_EQ(script.forgetCalls, 2);
  // Once confirmed, the forget date leaves the file as well, so a later start has nothing left to
  // ask.
  EXPECT_EQ(file(), nlohmann::json::parse(R"({"games":{},"schema":1})"));
}

TEST_F(FrameRateSharesTest, AFailedSaveIsLoggedAndTheChangeKept) {
  JSONStore::Seams seams;
  // Every file step reports an I/O error, so the save can't succeed whichever step comes first.
  seams.failStep = [](JSONStore::FileStep, const std::filesystem::path&) { return EIO; };
  LiveFrameRateShares shares(script.service(),
                             JSONStore(root.path() / "community/frame-rates.json",
                                       std::make_shared<JSONStoreState>(), seams));
  // The result tells whether the share was accepted, not whether it was saved. The ledger in
  // memory keeps the share even though the file was never written.
  EXPECT_TRUE(shares.queue(payload(440), Date{1}));
  EXPECT_TRUE(shares.ledger().games.at("440").pending);
  const auto logged = testing::loggedEvents("frame-rates", "save-failed");
  ASSERT_FALSE(logged.empty());
  EXPECT_TRUE(logged[0].contains("error"));
}

// The community folder swapped for a link to a folder of the player's while a save is under
// way: the ledger lands in the folder that was held, and the player's files stay as they were.
TEST(FrameRateSharesFolder, ACommunityFolderSwappedMidSaveIsNeverWrittenThrough) {
  testing::TempDataRoot root;
  testing::TempDir players;
  // Has the same name as the ledger, so a save that followed the link would overwrite it and be
  // noticed.
  testing::writeFile(players / "frame-rates.json", "player's");
  const std::filesystem::path community = root / "community";
  // A ledger saved before, so the save refreshes its backup first: the swap comes then.
  testing::writeFile(community / "frame-rates.json", R"({"games":{},"schema":1})");
  bool swapped = false;
  JSONStore::Seams seams;
  // Used here only for its timing: returning 0 lets each step go ahead. The flag limits the swap
  // to the first step, since at the next one the path is already the link.
  seams.failStep = [&](JSONStore::FileStep, const std::filesystem::path&) {
    if (!swapped) {
      swapped = true;
      std::filesystem::rename(community, root / "held");
      std::filesystem::create_directory_symlink(players.path(), community);
    }
    return 0;
  };
  Script script;
  LiveFrameRateShares shares(script.service(), JSONStore(community / "frame-rates.json",
                                                         std::make_shared<JSONStoreState>(), seams));
  EXPECT_TRUE(shares.queue(payload(440), Date{1}));
  // Stops here if the hook never ran, because the held folder read below wouldn't exist.
  ASSERT_TRUE(swapped);
  // Comparing the whole listing also catches a temporary or backup file left in the player's
  // folder.
  EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{"frame-rates.json"});
  EXPECT_EQ(testing::readFile(players / "frame-rates.json"), "player's");
  // The backup holds the ledger from before the save and the main file the new one, so both writes
  // went to the folder that was moved away.
  EXPECT_EQ(testing::readFile(root / "held" / "frame-rates.json.bak"), R"({"games":{},"schema":1})");
  EXPECT_TRUE(nlohmann::json::parse(testing::readFile(root / "held" / "frame-rates.json"))
                  .at("games")
                  .contains("440"));
}

// A confirmation counts only for the request it answers. If that request was withdrawn or replaced
// while the reply was travelling, the ledger must stay as the later switch left it.
TEST_F(FrameRateSharesTest, AForgetConfirmedAfterSharingWasSwitchedAgainChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(LiveFrameRateShares&)> meanwhile;
    // The request expected to be open afterwards. In the second case the one dated 100 was
    // replaced by one dated 160, which the late reply must not close.
    std::optional<Date> forget;
  };
  const Case cases[] = {
      {"switched back on", [](auto& shares) { shares.setSharing(true, Date{150}); }, std::nullopt},
      {"switched on and off again",
       [](auto& shares) {
         shares.setSharing(true, Date{150});
         shares.setSharing(false, Date{160});
       },
       Date{160}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root.path() / "community");
    auto shares = make();
    shares->setLedger(FrameRateLedger::make({{"1", {.sent = Date{5}}}}));
    shares->setSharing(false, Date{100});
    script.forgets = {200};
    script.during = [&] { c.meanwhile(*shares); };
    // The service does answer 200, yet the call reports false because the request it confirmed is
    // no longer the open one.
    EXPECT_FALSE(shares->forgetIfAsked(Date{200})) << c.name;
    // The function refers to this round's shares object, which is destroyed at the end of the loop
    // body.
    script.during = {};
    const FrameRateLedger ledger = shares->ledger();
    EXPECT_EQ(ledger.forget, c.forget) << c.name;
    ASSERT_TRUE(ledger.games.contains("1")) << c.name << ": the late confirmation wiped it";
    EXPECT_EQ(ledger.games.at("1").sent, Date{5}) << c.name;
    EXPECT_EQ(make()->ledger(), ledger) << c.name;
  }
}

// The kill harness finds a lost save only now and then; here each path that changes the
// ledger is checked to have written it, by a fresh reader of the file.
TEST_F(FrameRateSharesTest, EveryChangeOfTheLedgerIsWritten) {
  struct Case {
    const char* name;
    std::function<void(LiveFrameRateShares&)> change;
  };
  const Case cases[] = {
      {"a share queued", [](auto& shares) { shares.queue(payload(30), Date{700'000}); }},
      {"a share sent", [&](auto& shares) {
         script.replies = {status(200)};
         shares.flush(Date{700'000});
       }},
      {"a share refused", [&](auto& shares) {
         script.replies = {status(422)};
         shares.flush(Date{700'000});
       }},
      {"week-old shares dropped", [&](auto& shares) {
         // With no reply scripted, a share that was sent after all would stay pending, so a
         // changed ledger here can only come from the drop.
         script.replies = {};
         shares.flush(Date{2'000'000});
       }},
      {"sharing switched off", [](auto& shares) { shares.setSharing(false, Date{700'000}); }},
      {"sharing switched on", [](auto& shares) {
         // Switching on withdraws the forget date again, but the pending share of game 20 stays
         // cleared, so the result still differs from the start.
         shares.setSharing(false, Date{700'000});
         shares.setSharing(true, Date{700'001});
       }},
      {"a forget confirmed", [&](auto& shares) {
         shares.setSharing(false, Date{700'000});
         script.forgets = {200};
         shares.forgetIfAsked(Date{700'001});
       }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root.path() / "community");
    FrameRateLedger start = FrameRateLedger::make();
    start.games["10"] = {.sent = Date{5}};
    start.games["20"] = {.pending = payload(20), .pendingSince = Date{600'000}};
    auto shares = make();
    shares->setLedger(start);
    c.change(*shares);
    const FrameRateLedger changed = shares->ledger();
    // Without a real change the comparison below would hold even if the path never saved.
    EXPECT_NE(changed, start) << c.name << ": the case changes nothing";
    EXPECT_EQ(make()->ledger(), changed) << c.name;
  }
}

TEST(FrameRateSharesLive, SendsSignedSharesAndMergesTheReturnedRecord) {
  testing::TempDir root;
  testing::LoopbackCommunityService service;
  service.answer("/v1/frame-rates", {.status = 200, .body = gameBody(440)});
  service.answer("/v1/frame-rates", {.status = 500, .body = "{}"});
  std::vector<ReportBoard::Game> merged;
  LiveFrameRateShares shares(LiveFrameRateShares::Service::live(service.link()),
                             JSONStore(root.path() / "frame-rates.json"), {},
                             [&](const ReportBoard::Game& game) { merged.push_back(game); });
  EXPECT_TRUE(shares.canSend());
  shares.queue(payload(440), Date{10});
  shares.queue(payload(570), Date{11});
  // Only the 200 for 440 yields a record. The 500 ends the pass with 570 still pending, although
  // both requests reached the service.
  const auto delivered = shares.sendPending(Date{20});
  ASSERT_EQ(delivered.size(), 1u);
  ASSERT_TRUE(delivered[0].frames);
  EXPECT_EQ(delivered[0].frames->at(0).fps, 55);
  // Sending only returns the records; passing one to the board callback is a separate step left to
  // the caller.
  shares.merge(delivered[0]);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].great, 1);
  const auto sent = service.requests("/v1/frame-rates");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].json()["session"]["appID"], 440);
  EXPECT_FALSE(sent[0].proof.empty());
  EXPECT_TRUE(shares.ledger().games.at("570").pending);

  service.answer("/v1/frame-rates/forget", {.status = 200, .body = "{}"});
  shares.setSharing(false, Date{30});
  shares.forgetIfNeeded(Date{40});
  // A confirmed forget empties the whole ledger, including the sent date of 440, and clears the
  // forget date too.
  EXPECT_EQ(shares.ledger(), FrameRateLedger::make());
  EXPECT_EQ(service.count("/v1/frame-rates/forget"), 1);
}

TEST(FrameRateSharesLive, WithoutADeviceKeyNothingCanBeSent) {
  testing::LoopbackCommunityService service;
  // No store is given, so the ledger lives in memory only. Queueing still works, and the share
  // waits there because no request can be signed.
  LiveFrameRateShares shares(LiveFrameRateShares::Service::live(service.link(false)), std::nullopt);
  EXPECT_FALSE(shares.canSend());
  shares.queue(payload(440), Date{10});
  EXPECT_TRUE(shares.sendPending(Date{20}).empty());
  EXPECT_TRUE(shares.ledger().games.at("440").pending);
  EXPECT_EQ(service.count("/v1/frame-rates"), 0);
}

}  // namespace
}  // namespace ombrel
