// Player reports against the loopback web service: the outcome of each status, the logs
// offer and its upload, the board's fetch age and cache file, and practice mode.
#include "community/player_reports.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "community/practice_list.h"
#include "support/community_service.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::LoopbackCommunityService;

// The mac text is what the sent chip and memory are read from: "AMD Ryzen 7 7840U, 32 GB" goes out
// as chip "Ryzen 7" and memoryGB 32.
PlayerReportPayload payload(std::int64_t appID = 440) {
  RunReport report;
  report.context.gameID = "steam:" + std::to_string(appID);
  report.context.steamAppID = appID;
  report.context.mac = "AMD Ryzen 7 7840U, 32 GB";
  report.verdict = RunVerdict::great;
  return PlayerReportPayload{report};
}

class PlayerReportsTest : public ::testing::Test {
 protected:
  // Answers are delivered through the manual main queue, so no callback runs until a test drains
  // it. The false turns practice mode off.
  std::shared_ptr<LivePlayerReports> make(bool withKey = true) {
    return std::make_shared<LivePlayerReports>(LivePlayerReports::Service::live(service.link(withKey)),
                                               false, cacheFile(), main);
  }
  std::filesystem::path cacheFile() const { return root.path() / "community/reports-board.json"; }

  // Waits for one answer by draining the queue. The Queued at the end is only a fallback for a
  // wait that ran out, and by then the expectation above it has already failed.
  PlayerReports::Outcome send(LivePlayerReports& reports, const PlayerReportPayload& sent) {
    std::optional<PlayerReports::Outcome> outcome;
    reports.send(sent, [&](PlayerReports::Outcome answer) { outcome = std::move(answer); });
    EXPECT_TRUE(testing::drainUntil(*main, [&] { return outcome.has_value(); }));
    return outcome.value_or(PlayerReports::Queued{});
  }
  std::pair<PlayerReports::Outcome, std::optional<PlayerReports::LogsOutcome>> sendWithLogs(
      LivePlayerReports& reports, std::string zip) {
    // Two levels of optional: the outer one stays empty until the callback has run, the inner one
    // is the callback's own way of saying it has no logs outcome.
    std::optional<std::pair<PlayerReports::Outcome, std::optional<PlayerReports::LogsOutcome>>> got;
    reports.send(payload(), ReportLogs::Package{{}, std::move(zip)},
                 [&](PlayerReports::Outcome outcome, std::optional<PlayerReports::LogsOutcome> logs) {
                   got.emplace(std::move(outcome), logs);
                 });
    EXPECT_TRUE(testing::drainUntil(*main, [&] { return got.has_value(); }));
    return got.value_or(std::pair{PlayerReports::Outcome{PlayerReports::Queued{}}, std::nullopt});
  }

  testing::TempDir root;
  LoopbackCommunityService service;
  // Shared with every object a test makes, so draining this one queue runs the callbacks of all of
  // them.
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
};

// A 200 counts as sent whatever its body says. The 4xx answers are refused with a text for the
// player, while a 5xx or a connection cut short queues the report, even if the part that arrived
// began with a 200.
TEST_F(PlayerReportsTest, OutcomeOfEachAnswer) {
  struct Case {
    std::string name;
    LoopbackCommunityService::Answer answer;
    PlayerReports::Outcome outcome;
  };
  // The text for every refusal without a wording of its own. A 422 gets its own only when the
  // error is not_a_game.
  const std::string couldnt = "Couldn’t send right now. Try again in a few minutes.";
  const std::vector<Case> cases = {
      {"200", {.status = 200, .body = "{}"}, PlayerReports::Sent{}},
      {"200 not JSON", {.status = 200, .body = "thanks"}, PlayerReports::Sent{}},
      {"422 not a game", {.status = 422, .body = R"({"error":"not_a_game"})"},
       PlayerReports::Refused{"Steam doesn’t list this as a game, so it can’t go on the list."}},
      {"422 other", {.status = 422, .body = R"({"error":"bad"})"}, PlayerReports::Refused{couldnt}},
      {"404", {.status = 404, .body = "{}"}, PlayerReports::Refused{couldnt}},
      {"401", {.status = 401, .body = "{}"}, PlayerReports::Refused{couldnt}},
      {"400", {.status = 400, .body = "{}"}, PlayerReports::Refused{couldnt}},
      {"429", {.status = 429, .body = "{}"},
       PlayerReports::Refused{"That’s a lot of reports. Try again in a few minutes."}},
      {"500", {.status = 500, .body = "{}"}, PlayerReports::Queued{}},
      {"503", {.status = 503, .body = "{}"}, PlayerReports::Queued{}},
      {"cut short", {.status = 200, .body = R"({"game":{"appID":440}})", .cut = true},
       PlayerReports::Queued{}},
  };
  auto reports = make();
  for (const Case& c : cases) {
    // One answer is set up per case just before its request, so answers and cases stay in step.
    service.answer("/v1/report", c.answer);
    EXPECT_EQ(send(*reports, payload()), c.outcome) << c.name;
  }
  const auto sent = service.requests("/v1/report");
  ASSERT_FALSE(sent.empty());
  const nlohmann::json body = sent[0].json();
  EXPECT_EQ(body["report"]["chip"], "Ryzen 7");
  EXPECT_EQ(body["report"]["memoryGB"], 32);
  // The report went out without a package, so the logs member is left out altogether.
  EXPECT_FALSE(body.contains("logs"));
  // No answer from the board request left nothing behind.
  EXPECT_FALSE(reports->board());
}

TEST_F(PlayerReportsTest, AReturnedGameJoinsTheBoardAndItsCache) {
  auto reports = make();
  service.answer("/v1/report", {.status = 200, .body = R"({"game":{"appID":440,"great":3}})"});
  EXPECT_EQ(send(*reports, payload()), PlayerReports::Outcome{PlayerReports::Sent{}});
  ASSERT_TRUE(reports->board());
  // There was no board before, so one is started from the returned game alone. Its reporters and
  // now stay 0 because only a fetched board brings those numbers.
  EXPECT_EQ(reports->board()->games.size(), 1u);
  EXPECT_EQ(reports->board()->reporters, 0);
  EXPECT_EQ(reports->board()->now, 0);
  // The cache holds the merged board, and a new object reads it back.
  LivePlayerReports again(LivePlayerReports::Service::live(service.link()), false, cacheFile(), main);
  ASSERT_TRUE(again.board());
  EXPECT_EQ(*again.board(), *reports->board());
}

// The report itself counts as sent in every case; only the logs outcome varies. Logs go up when
// the reply grants an id of exactly 43 allowed characters, so 42 are too few, and 42 plus a dot
// have the right length but a wrong character.
TEST_F(PlayerReportsTest, LogsGoUpOnlyToTheGrantedUploadId) {
  const std::string id(43, 'A');
  struct Case {
    std::string name;
    std::string reply;
    // Only 200 confirms an upload. With 201 the bytes did go out, yet the logs count as not sent.
    int uploadStatus;
    PlayerReports::LogsOutcome logs;
    // Uploads this case adds. The service's count runs across all cases, so the loop compares it
    // with a running total.
    int uploads;
  };
  const std::vector<Case> cases = {
      {"granted", R"({"logs":{"upload":")" + id + R"("}})", 200, PlayerReports::LogsOutcome::sent, 1},
      {"answered 201", R"({"logs":{"upload":")" + id + R"("}})", 201,
       PlayerReports::LogsOutcome::notSent, 1},
      {"no logs member", "{}", 200, PlayerReports::LogsOutcome::notSent, 0},
      {"no upload id", R"({"logs":{}})", 200, PlayerReports::LogsOutcome::notSent, 0},
      {"42 characters", R"({"logs":{"upload":")" + std::string(42, 'A') + R"("}})", 200,
       PlayerReports::LogsOutcome::notSent, 0},
      {"a dot", R"({"logs":{"upload":")" + std::string(42, 'A') + R"(."}})", 200,
       PlayerReports::LogsOutcome::notSent, 0},
  };
  auto reports = make();
  EXPECT_TRUE(reports->canSendLogs());
  int uploads = 0;
  for (const Case& c : cases) {
    service.answer("/v1/report", {.status = 200, .body = c.reply});
    service.answer("/v1/report/logs/", {.status = c.uploadStatus, .body = ""});
    auto [outcome, logs] = sendWithLogs(*reports, "PK zip bytes");
    EXPECT_EQ(outcome, PlayerReports::Outcome{PlayerReports::Sent{}}) << c.name;
    EXPECT_EQ(logs, c.logs) << c.name;
    uploads += c.uploads;
    EXPECT_EQ(service.count("/v1/report/logs/"), uploads) << c.name;
  }
  const auto offered = service.requests("/v1/report").front().json()["logs"];
  // "PK zip bytes" is 12 bytes long. The digest has 43 characters because 32 bytes in base64 take
  // 43 once the padding is left off.
  EXPECT_EQ(offered["bytes"], 12);
  EXPECT_EQ(offered["sha256"].get<std::string>().size(), 43u);
  EXPECT_EQ(service.requests("/v1/report/logs/").front().body, "PK zip bytes");
  // A refused report offers its logs but uploads nothing.
  service.answer("/v1/report", {.status = 429, .body = "{}"});
  auto [refused, logs] = sendWithLogs(*reports, "zip");
  EXPECT_TRUE(std::holds_alternative<PlayerReports::Refused>(refused));
  EXPECT_EQ(logs, PlayerReports::LogsOutcome::notSent);
}

TEST_F(PlayerReportsTest, TheFingerprintOfNoBytes) {
  const ReportLogsOffer::Offer offer = ReportLogsOffer::fingerprint("");
  EXPECT_EQ(offer.bytes, 0);
  // The expected text contains both - and _ and has no = at the end, which pins the URL-safe
  // alphabet without padding.
  EXPECT_EQ(offer.sha256, "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
}

// The age runs from the last attempt, successful or not. After the failure at 1000, a refresh at
// 1599 is 599 seconds later and asks nothing, while 1600 completes the ten minutes.
TEST_F(PlayerReportsTest, TheBoardIsFetchedAtMostEveryTenMinutes) {
  auto reports = make();
  // The done callback must come even when no request is made or the fetch fails, or the wait here
  // would run out.
  auto refresh = [&](bool force, double at) {
    bool done = false;
    reports->refreshBoard(force, Date{at}, [&] { done = true; });
    EXPECT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  };
  service.answer("/v1/reports/board", {.status = 500, .body = "{}"});
  refresh(false, 1000);
  EXPECT_FALSE(reports->board());
  // The failed fetch keeps the next unforced one away as well.
  refresh(false, 1599);
  EXPECT_EQ(service.count("/v1/reports/board"), 1);
  const std::string document = R"({"games":[{"appID":7,"great":1}],"reporters":3,"now":5})";
  service.always("/v1/reports/board", {.status = 200, .body = document});
  refresh(false, 1600);
  EXPECT_EQ(service.count("/v1/reports/board"), 2);
  ASSERT_TRUE(reports->board());
  EXPECT_EQ(reports->board()->reporters, 3);
  // Cached exactly as received.
  EXPECT_EQ(testing::readFile(cacheFile()), document);
  // Only one second after the last fetch, so it is force alone that lets this request through.
  refresh(true, 1601);
  EXPECT_EQ(service.count("/v1/reports/board"), 3);
  // A document that doesn't decode leaves board and cache as they were.
  service.always("/v1/reports/board", {.status = 200, .body = R"({"no":"games"})"});
  refresh(true, 1700);
  EXPECT_EQ(reports->board()->reporters, 3);
  EXPECT_EQ(testing::readFile(cacheFile()), document);
}

// Two separate conditions: without a key even a good app id can't be sent, and with a key the app
// id must still be present and above zero.
TEST_F(PlayerReportsTest, WithoutAKeyNothingCanBeSent) {
  auto reports = make(false);
  EXPECT_FALSE(reports->canSend());
  EXPECT_FALSE(reports->canSend(std::optional<std::int64_t>(440)));
  EXPECT_FALSE(reports->canSendLogs());
  auto keyed = make();
  for (std::optional<std::int64_t> appID : {std::optional<std::int64_t>(), std::optional<std::int64_t>(0),
                                            std::optional<std::int64_t>(-5)})
    EXPECT_FALSE(keyed->canSend(appID));
}

TEST(PracticeList, KeepsReportsInMemoryAndBuildsABoard) {
  testing::TempDir root;
  auto main = std::make_shared<ManualMainQueue>();
  // A fixed clock, so the boards built here don't depend on when the test runs.
  auto list = std::make_shared<PracticeList>([] { return std::int64_t{1'767'225'600}; });
  auto board = ReportBoard::decoded(*list->board());
  ASSERT_TRUE(board);
  EXPECT_TRUE(board->games.empty());
  EXPECT_EQ(board->reporters, 0);
  // The ordinary reports object runs over the list in place of the web service, so sending takes
  // its usual path. The true switches on practice mode.
  auto reports = std::make_shared<LivePlayerReports>(PracticeList::service(list), true,
                                                     root.path() / "board.json", main);
  EXPECT_FALSE(reports->canSendLogs());
  std::vector<PlayerReports::Outcome> outcomes;
  // 730 is sent twice and the ids are out of order, to exercise both replacement and sorting on
  // the board.
  for (std::int64_t appID : {730, 570, 440, 730}) {
    PlayerReportPayload sent = payload(appID);
    sent.report.verdict = RunVerdict::playable;
    // A package is passed although logs can't be sent here. The report must still go through and
    // its callback must still arrive.
    reports->send(sent, ReportLogs::Package{{}, "zip"},
                 [&](PlayerReports::Outcome outcome, std::optional<PlayerReports::LogsOutcome>) {
                   outcomes.push_back(std::move(outcome));
                 });
  }
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return outcomes.size() == 4; }));
  board = ReportBoard::decoded(*list->board());
  // Four reports give three games because the second for 730 replaces the first, so the report
  // total is 3 as well. The games come sorted by app id, which puts 440 first and 730 last.
  ASSERT_EQ(board->games.size(), 3u);
  EXPECT_EQ(board->games[0].appID, 440);
  EXPECT_EQ(board->games[2].appID, 730);
  EXPECT_EQ(board->games[0].title, "");
  EXPECT_EQ(board->games[0].playable, 1);
  EXPECT_EQ(board->games[0].reports, 1);
  EXPECT_EQ(board->games[0].chips[0].playable, 1);
  EXPECT_EQ(board->reports, 3);
  EXPECT_EQ(board->reporters, 1);
  // Nothing is cached in practice mode.
  EXPECT_FALSE(std::filesystem::exists(root.path() / "board.json"));
}

}  // namespace
}  // namespace ombrel
