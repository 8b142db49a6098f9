// The service client: the signed POSTs with their retries and body members over a scripted
// transport, and the live transport against a loopback HTTPS server (certificates, redirects,
// caps, time limits, cookies, the offline switch).
#include "service/service_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/base64.h"
#include "service/device_identity.h"
#include "service/request_proof.h"
#include "service/scripted_transport.h"
#include "support/https_server.h"
#include "support/p256_check.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpsServer;
using testing::ScriptedTransport;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// Splits "v1;ts=T;sig=S" into T and the signature bytes.
std::pair<std::int64_t, std::vector<std::uint8_t>> proofParts(const std::string& proof) {
  // Both marks are skipped by their length. In "v1;ts=1800000000;sig=AB", ts is 6 and sig is 16,
  // so the time is the 10 characters from 6 and the signature starts at 21. The proof must hold
  // both marks: an empty header makes substr throw instead of giving a time.
  const std::size_t ts = proof.find("ts=") + 3;
  const std::size_t sig = proof.find(";sig=");
  return {std::stoll(proof.substr(ts, sig - ts)), *Base64URL::decode(proof.substr(sig + 5))};
}

// Each test gets a fresh fixture, but the clients made within one test share its transport, epoch,
// nonce counter and list of epoch texts. A test can therefore call client() for each step and
// still read one continuous record.
class ServiceClientTest : public ::testing::Test {
 protected:
  ServiceClientTest() : offline_("OMBREL_OFFLINE", std::nullopt) {}

  // The callbacks hold this, so a client must not outlive the fixture. They read epoch_ and
  // nonces_ when called, not when the client is made.
  ServiceClient client(std::string base = "https://service.test") {
    return ServiceClient(
        std::move(base), transport_, "Ombrel/1.0 (7)", [this] { return epoch_; },
        [this](const std::string& token) { epochs_.push_back(token); },
        [] { return std::chrono::system_clock::time_point(1'800'000'000s + 900ms); },
        [this] { return "nonce-" + std::to_string(++nonces_); });
  }

  testing::ScopedEnv offline_;
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  DeviceKeyMaker::Made key_ = DeviceKeyMaker::system().make();
  std::int64_t epoch_ = 4;
  std::vector<std::string> epochs_;
  int nonces_ = 0;
};

TEST_F(ServiceClientTest, SignedPostCarriesItsProofOverTheExactBytesSent) {
  transport_->answer(200, "{\"ok\":true}");
  ServiceClient::Outcome outcome = client().downloads({"engines/a/b.tar"}, key_.key);
  auto* reply = std::get_if<ServiceClient::Reply>(&outcome);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The reply names the nonce its request carried, so a caller can match the two.
  EXPECT_EQ(reply->nonce, "nonce-1");
  ASSERT_TRUE(reply->json);
  EXPECT_TRUE(reply->json->contains("ok"));

  ASSERT_EQ(transport_->requests.size(), 1u);
  const ServiceRequest& sent = transport_->requests[0];
  EXPECT_EQ(sent.url, "https://service.test/v1/downloads");
  EXPECT_EQ(sent.method, HttpRequest::Method::post);
  // 1 << 20 is 1,048,576 bytes, the cap on the reply to a signed POST.
  EXPECT_EQ(sent.maxReplyBytes, 1u << 20);
  EXPECT_LE(sent.totalLimit, 30s);
  EXPECT_EQ(transport_->header(0, "Content-Type"), "application/json");
  EXPECT_EQ(transport_->header(0, "User-Agent"), "Ombrel/1.0 (7)");
  // Sorted keys, slashes as they are.
  EXPECT_EQ(text(sent.body), "{\"ep\":4,\"files\":[\"engines/a/b.tar\"],\"nonce\":\"nonce-1\"}");
  // The signed message is rebuilt here from the method, the path without the host, the time in the
  // header and the body as sent. Signing another serialization of the same JSON would fail this
  // check.
  auto [time, signature] = proofParts(transport_->header(0, "X-Ombrel-Proof"));
  EXPECT_EQ(time, 1'800'000'000);
  EXPECT_TRUE(testing::verifiesP256(
      key_.key.publicKey, proofMessage("POST", "/v1/downloads", time, sent.body), signature));
}

// Each case lists just the members of its own endpoint; the loop adds "ep" and "nonce", which all
// of them share. The bodies are compared whole, so a member too many fails as surely as one
// missing.
TEST_F(ServiceClientTest, EveryEndpointSendsItsOwnMembers) {
  struct Case {
    const char* name;
    std::function<ServiceClient::Outcome(const ServiceClient&, const DeviceKey&)> call;
    std::string url;
    nlohmann::json members;
  };
  // An empty ballot and no ballot are different requests: the first sends "votes" as [], the
  // second leaves the member out. In the expected JSON, {"votes", {70, 10}} is a name and its
  // value because it starts with a string, while {70, 10} stays an array.
  const std::vector<Case> cases = {
      {"vote with a ballot",
       [](auto& c, auto& k) {
         return c.vote(std::vector<std::int64_t>{70, 10}, k);
       },
       "https://service.test/v1/vote",
       {{"votes", {70, 10}}}},
      {"vote with an empty ballot",
       [](auto& c, auto& k) { return c.vote(std::vector<std::int64_t>{}, k); },
       "https://service.test/v1/vote",
       {{"votes", nlohmann::json::array()}}},
      {"vote without a ballot", [](auto& c, auto& k) { return c.vote(std::nullopt, k); },
       "https://service.test/v1/vote", nlohmann::json::object()},
      {"report with logs",
       [](auto& c, auto& k) {
         // The two log facts go out under a "logs" member beside the report, 1234 as "bytes" and
         // "ab" as "sha256". Without them, as in the next case, the member is absent and not null.
         return c.report({{"game", "g"}}, ServiceClient::LogFacts{1234, "ab"}, k);
       },
       "https://service.test/v1/report",
       {{"report", {{"game", "g"}}}, {"logs", {{"bytes", 1234}, {"sha256", "ab"}}}}},
      {"report without logs",
       [](auto& c, auto& k) {
         return c.report({{"game", "g"}}, std::nullopt, k);
       },
       "https://service.test/v1/report",
       {{"report", {{"game", "g"}}}}},
      {"frame rates",
       [](auto& c, auto& k) {
         return c.shareFrameRates({{"fps", 60}}, k);
       },
       "https://service.test/v1/frame-rates",
       {{"session", {{"fps", 60}}}}},
      {"forget frame rates", [](auto& c, auto& k) { return c.forgetFrameRates(k); },
       "https://service.test/v1/frame-rates/forget", nlohmann::json::object()},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that index 0 is the request of this case.
    transport_->requests.clear();
    transport_->answer(200, "{}");
    c.call(client(), key_.key);
    ASSERT_EQ(transport_->requests.size(), 1u) << c.name;
    EXPECT_EQ(transport_->requests[0].url, c.url) << c.name;
    nlohmann::json expected = c.members;
    expected["ep"] = 4;
    // Read after the call, when nonces_ holds the number that this request took.
    expected["nonce"] = "nonce-" + std::to_string(nonces_);
    EXPECT_EQ(transport_->body(0), expected) << c.name;
  }
}

TEST_F(ServiceClientTest, ClockAndReplayAreRepairedOnceEach) {
  // Clock: the same nonce and body bytes, the service's time in the proof.
  transport_->answer(401, "{\"error\":\"clock\",\"serverTime\":1800000500}");
  // A second clock refusal is not repaired again: two requests go out, and the caller gets this
  // 401. The time in the second proof comes from the first refusal, 1800000500, not from this one.
  transport_->answer(401, "{\"error\":\"clock\",\"serverTime\":1800000600}");
  ServiceClient::Outcome outcome = client().forgetFrameRates(key_.key);
  ASSERT_EQ(transport_->requests.size(), 2u);
  EXPECT_EQ(transport_->requests[1].body, transport_->requests[0].body);
  EXPECT_EQ(proofParts(transport_->header(1, "X-Ombrel-Proof")).first, 1'800'000'500);
  EXPECT_EQ(std::get<ServiceClient::Reply>(outcome).status, 401);

  // Replay: a new nonce and a new body, the time kept.
  transport_->requests.clear();
  // The new client starts from the fixture's clock again, so the time expected in both proofs is
  // 1800000000 and not the one corrected above.
  transport_->answer(409, "{\"error\":\"replay\"}");
  transport_->answer(200, "{}");
  outcome = client().forgetFrameRates(key_.key);
  ASSERT_EQ(transport_->requests.size(), 2u);
  EXPECT_NE(transport_->body(1)["nonce"], transport_->body(0)["nonce"]);
  EXPECT_EQ(std::get<ServiceClient::Reply>(outcome).nonce, transport_->body(1)["nonce"]);
  EXPECT_EQ(proofParts(transport_->header(1, "X-Ombrel-Proof")).first, 1'800'000'000);

  // Both, then a third refusal: three requests and the last answer.
  transport_->requests.clear();
  // The two repairs add up. The second request carries time 5, the third has a new nonce and must
  // still carry 5, and the last refusal, with time 6, is returned since the clock was already
  // repaired once.
  transport_->answer(401, "{\"error\":\"clock\",\"serverTime\":5}");
  transport_->answer(409, "{\"error\":\"replay\"}");
  transport_->answer(401, "{\"error\":\"clock\",\"serverTime\":6}");
  outcome = client().forgetFrameRates(key_.key);
  EXPECT_EQ(transport_->requests.size(), 3u);
  EXPECT_EQ(std::get<ServiceClient::Reply>(outcome).status, 401);
  EXPECT_EQ(proofParts(transport_->header(2, "X-Ombrel-Proof")).first, 5);
}

TEST_F(ServiceClientTest, RefusalsThatDontFitAreReturnedWithoutARetry) {
  // None of these gives a usable time: a string, a fraction, 18e8 (which the parser reads as a
  // floating-point number though its value is whole), no time at all, an error name in the wrong
  // case, an array, and text that isn't JSON. The caller gets the 401 itself, not an Unreachable.
  for (const char* body : {"{\"error\":\"clock\",\"serverTime\":\"1800000500\"}",
                           "{\"error\":\"clock\",\"serverTime\":1800000500.5}",
                           "{\"error\":\"clock\",\"serverTime\":18e8}", "{\"error\":\"clock\"}",
                           "{\"error\":\"Clock\",\"serverTime\":1}", "[\"clock\"]", "not json"}) {
    transport_->requests.clear();
    transport_->answer(401, body);
    ServiceClient::Outcome outcome = client().forgetFrameRates(key_.key);
    EXPECT_EQ(transport_->requests.size(), 1u) << body;
    EXPECT_EQ(std::get<ServiceClient::Reply>(outcome).status, 401) << body;
  }
  // The status alone doesn't bring a retry: a 409 has to name the error "replay".
  transport_->requests.clear();
  transport_->answer(409, "{\"error\":\"other\"}");
  client().forgetFrameRates(key_.key);
  EXPECT_EQ(transport_->requests.size(), 1u);
}

// The epoch text is passed on whatever the status, here from a 403. An "epoch" that isn't a string
// is ignored, so the 7 leaves the list at one entry.
TEST_F(ServiceClientTest, EpochTextsInRepliesAreHandedOver) {
  transport_->answer(403, "{\"epoch\":\"ep1.a.b\",\"error\":\"no\"}");
  client().forgetFrameRates(key_.key);
  transport_->answer(200, "{\"epoch\":7}");
  client().forgetFrameRates(key_.key);
  EXPECT_EQ(epochs_, (std::vector<std::string>{"ep1.a.b"}));
}

TEST_F(ServiceClientTest, FailuresAreUnreachableAndSomeSendNothing) {
  // A transport failure.
  transport_->answers.push_back({-1, {}, {}});
  // The transport's exception doesn't reach the caller; it becomes an Unreachable. This is the one
  // failure here that does hand a request to the transport.
  EXPECT_TRUE(
      std::holds_alternative<ServiceClient::Unreachable>(client().forgetFrameRates(key_.key)));

  // From here to the end of the test nothing may be sent, and the last check relies on this being
  // the only clear. The outcomes alone wouldn't prove it: with no answer scripted, a request that
  // did go out would fail in the transport, but it would be on record.
  transport_->requests.clear();
  // A body that isn't UTF-8 can't be sent as JSON: nothing goes out, not even "{}".
  EXPECT_TRUE(std::holds_alternative<ServiceClient::Unreachable>(
      client().report({{"title", "\xFF"}}, std::nullopt, key_.key)));
  // A key that can't sign.
  DeviceKey broken{key_.key.publicKey, "software", [](std::span<const std::uint8_t>) {
                     throw DeviceKeyError("refused");
                     // Gives the lambda its return type; with the throw alone it would be deduced
                     // as void.
                     return std::vector<std::uint8_t>();
                   }};
  EXPECT_TRUE(
      std::holds_alternative<ServiceClient::Unreachable>(client().vote(std::nullopt, broken)));
  // No service address, or not an https one.
  for (const char* base : {"", "http://service.test", "service.test"}) {
    // The address given to the client decides for all its calls. The fetch is refused although its
    // own address is a full https one, and the upload although its id has the right length and
    // characters.
    ServiceClient none = client(base);
    EXPECT_TRUE(
        std::holds_alternative<ServiceClient::Unreachable>(none.forgetFrameRates(key_.key)));
    EXPECT_FALSE(none.voteBoard());
    EXPECT_FALSE(none.fetchText("https://service.test/keys/epoch"));
    EXPECT_FALSE(none.uploadLogs(std::string(43, 'a'), {}));
  }
  // The offline switch.
  {
    // Set over the fixture's own setting and for this block only. The client is made with a good
    // https address, so the switch is the only reason left to refuse.
    testing::ScopedEnv offline("OMBREL_OFFLINE", "1");
    EXPECT_TRUE(
        std::holds_alternative<ServiceClient::Unreachable>(client().forgetFrameRates(key_.key)));
    EXPECT_FALSE(client().reportsBoard());
  }
  EXPECT_TRUE(transport_->requests.empty());
}

TEST_F(ServiceClientTest, BoardsUploadsAndTexts) {
  transport_->answer(200, "[1,2]");
  EXPECT_EQ(client().voteBoard(), bytes("[1,2]"));
  EXPECT_EQ(transport_->requests.back().url, "https://service.test/v1/vote/board");
  EXPECT_EQ(transport_->requests.back().method, HttpRequest::Method::get);
  // Boards are read without a proof; the helper gives an empty string for a header that isn't
  // there.
  EXPECT_EQ(transport_->header(0, "X-Ombrel-Proof"), "");
  // Each of these answers has a body, so it is the status that rules it out, even the 204 that
  // counts as a success in HTTP.
  for (std::int64_t status : {204, 304, 500}) {
    transport_->answer(status, "x");
    EXPECT_FALSE(client().reportsBoard()) << status;
  }
  EXPECT_EQ(transport_->requests.back().url, "https://service.test/v1/reports/board");

  transport_->requests.clear();
  const std::string id(43, 'A');
  transport_->answer(201, "");
  EXPECT_EQ(client().uploadLogs(id, bytes("PK")), 201);
  EXPECT_EQ(transport_->requests[0].url, "https://service.test/v1/report/logs/" + id);
  EXPECT_EQ(transport_->requests[0].method, HttpRequest::Method::put);
  EXPECT_EQ(transport_->header(0, "Content-Type"), "application/zip");
  // The first two ids are one character short and one too long. The others are 43 bytes long, the
  // last one because its accented letter takes two bytes after 41 others, so they pass a length
  // check and fail on their characters alone.
  for (std::string bad : {std::string(42, 'a'), std::string(44, 'a'), std::string(42, 'a') + "+",
                          std::string(42, 'a') + "/", std::string(42, 'a') + "=",
                          std::string(41, 'a') + "\xC3\xA9"}) {
    EXPECT_FALSE(client().uploadLogs(bad, {})) << bad;
  }
  // Still the one good upload: a bad id is refused before anything is sent.
  EXPECT_EQ(transport_->requests.size(), 1u);

  transport_->requests.clear();
  transport_->answer(200, " ep1.x.y\n");
  // The address is used as given, even on a host other than the client's own, and the white space
  // around the text is removed.
  EXPECT_EQ(client().fetchText("https://downloads.test/keys/epoch"), "ep1.x.y");
  EXPECT_EQ(transport_->requests[0].url, "https://downloads.test/keys/epoch");
  // 16 << 10 is 16,384 bytes, far below the cap for signed POSTs.
  EXPECT_EQ(transport_->requests[0].maxReplyBytes, 16u << 10);
  // A text must be valid UTF-8, which a lone 0xFF byte never is. Below, a 404 is refused although
  // its body would pass.
  transport_->answer(200, "\xFF");
  EXPECT_FALSE(client().fetchText("https://downloads.test/keys/epoch"));
  transport_->answer(404, "ep1");
  EXPECT_FALSE(client().fetchText("https://downloads.test/keys/epoch"));
}

TEST(ServiceClientNonce, SixteenRandomBytes) {
  const std::string a = ServiceClient::randomNonce();
  // 16 bytes are 128 bits; at 6 bits a character that takes 22 characters without padding.
  EXPECT_EQ(a.size(), 22u);
  EXPECT_EQ(Base64URL::decode(a)->size(), 16u);
  EXPECT_NE(ServiceClient::randomNonce(), a);
}

// The live transport against a real HTTPS server.
class LiveTransportTest : public ::testing::Test {
 protected:
  LiveTransportTest() : offline_("OMBREL_OFFLINE", std::nullopt) {}

  // Unlike the scripted fixture, this one uses the real clock and random nonces, so its tests
  // can't expect fixed values in a proof or a body.
  ServiceClient client(std::shared_ptr<ServiceTransport> transport) {
    return ServiceClient(
        server_.url(""), std::move(transport), "Ombrel/1.0 (7)", [] { return std::int64_t{0}; },
        [](const std::string&) {}, [] { return std::chrono::system_clock::now(); },
        &ServiceClient::randomNonce);
  }
  std::shared_ptr<ServiceTransport> trusted(URLSessionTransport::Limits limits = {}) {
    return std::make_shared<URLSessionTransport>(server_.client({"127.0.0.1"}), limits);
  }

  testing::ScopedEnv offline_;
  LoopbackHttpsServer server_;
  DeviceKeyMaker::Made key_ = DeviceKeyMaker::system().make();
};

TEST_F(LiveTransportTest, SignedPostReachesTheServerAndItsProofVerifies) {
  std::string proof, body, agent, cookie;
  // The handler runs on the server's side and writes to the test's locals, so they are read only
  // once the call has returned. Each request overwrites the values of the one before.
  server_.server().Post("/v1/vote",
                        [&](const httplib::Request& request, httplib::Response& response) {
                          proof = request.get_header_value("X-Ombrel-Proof");
                          agent = request.get_header_value("User-Agent");
                          cookie = request.get_header_value("Cookie");
                          body = request.body;
                          response.set_header("Set-Cookie", "s=1; Path=/");
                          response.set_content("{\"ballot\":[1]}", "application/json");
                        });
  ServiceClient service = client(trusted());
  ServiceClient::Outcome outcome = service.vote(std::vector<std::int64_t>{1}, key_.key);
  ASSERT_TRUE(std::holds_alternative<ServiceClient::Reply>(outcome));
  EXPECT_EQ(std::get<ServiceClient::Reply>(outcome).status, 200);
  EXPECT_EQ(agent, "Ombrel/1.0 (7)");
  auto [time, signature] = proofParts(proof);
  // Checks the body and the proof as the server received them, so a change to either on the way
  // through the HTTP client would show.
  EXPECT_TRUE(testing::verifiesP256(
      key_.key.publicKey, proofMessage("POST", "/v1/vote", time, bytes(body)), signature));
  // The cookie it was given is not sent back.
  service.vote(std::vector<std::int64_t>{1}, key_.key);
  EXPECT_EQ(cookie, "");
}

TEST_F(LiveTransportTest, ASelfSignedServerIsRefused) {
  // The route would answer with a good reply, so an Unreachable means that the exchange itself was
  // refused.
  server_.server().Post("/v1/vote", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  // The system's authorities only.
  auto untrusting = std::make_shared<URLSessionTransport>(std::set<std::string>{"127.0.0.1"});
  EXPECT_TRUE(std::holds_alternative<ServiceClient::Unreachable>(
      client(untrusting).vote(std::nullopt, key_.key)));
  EXPECT_FALSE(client(untrusting).voteBoard());
}

TEST_F(LiveTransportTest, RedirectsOfSignedPostsAndUploadsAreNotFollowed) {
  int followed = 0;
  // 307 and 308 ask the client to repeat the same method and body at the new address. A client
  // that followed would therefore arrive at /elsewhere with a POST or a PUT, and both are counted
  // there.
  server_.server().Post("/v1/downloads", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 307;
    response.set_header("Location", server_.url("/elsewhere"));
  });
  server_.server().Put(R"(/v1/report/logs/.*)",
                       [&](const httplib::Request&, httplib::Response& response) {
                         response.status = 308;
                         response.set_header("Location", server_.url("/elsewhere"));
                       });
  auto counted = [&](const httplib::Request&, httplib::Response& response) {
    ++followed;
    response.set_content("{}", "application/json");
  };
  server_.server().Post("/elsewhere", counted);
  server_.server().Put("/elsewhere", counted);
  ServiceClient service = client(trusted());
  ServiceClient::Outcome outcome = service.downloads({"a"}, key_.key);
  // The redirect is handed to the caller as the answer, with its own status.
  EXPECT_EQ(std::get<ServiceClient::Reply>(outcome).status, 307);
  EXPECT_EQ(service.uploadLogs(std::string(43, 'z'), bytes("PK")), 308);
  EXPECT_EQ(followed, 0);
}

TEST_F(LiveTransportTest, OversizedRepliesAreCutWhileTheyArrive) {
  server_.server().Get("/v1/vote/board", [](const httplib::Request&, httplib::Response& response) {
    // A chunked reply announces no length, so the client can't refuse it from its headers and has
    // to count the bytes as they come. The provider never says it is done; it goes on in 64 KiB
    // pieces until a write fails because the client has gone.
    response.set_chunked_content_provider("application/json",
                                          [](std::size_t, httplib::DataSink& sink) {
                                            const std::string piece(65'536, ' ');
                                            return sink.write(piece.data(), piece.size());
                                          });
  });
  server_.server().Get("/epoch", [](const httplib::Request&, httplib::Response& response) {
    // One byte over the cap, 16,385, is refused, while the 16,384 of the next route are accepted:
    // the cap itself is still allowed.
    response.set_content(std::string(16 * 1024 + 1, 'e'), "text/plain");
  });
  server_.server().Get("/small-epoch", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(16 * 1024, 'e'), "text/plain");
  });
  ServiceClient service = client(trusted());
  EXPECT_FALSE(service.voteBoard());
  EXPECT_FALSE(service.fetchText(server_.url("/epoch")));
  EXPECT_EQ(service.fetchText(server_.url("/small-epoch"))->size(), 16u * 1024);
}

// The server answers after 12 s, within the transport's own limits of 15 s and 30 s: a client
// that didn't keep its limits of 0.5 s and 1 s takes the answer, however busy the machine.
TEST_F(LiveTransportTest, AStalledServerIsCutAtTheLimit) {
  server_.server().Get("/v1/reports/board",
                       [this](const httplib::Request&, httplib::Response& response) {
                         server_.waitForRelease(12s);
                         response.set_content("[]", "application/json");
                       });
  // The server sends nothing while it waits, so both limits are running; the failure shows as a
  // board that isn't there.
  EXPECT_FALSE(client(trusted({.idle = 500ms, .total = 1s})).reportsBoard())
      << "the client waited past its limits for the stalled server's answer";
  // Lets the handler that is still waiting go on now, since the client has already given up.
  server_.release();
}

TEST(ServiceClientLive, WithoutAServiceAddressNothingIsSent) {
  ServiceClient service = ServiceClient::live([] { return std::int64_t{0}; }, {});
  // The address depends on the build. Where there is one, the call below would send a real request
  // to it, so the test stops first.
  if (!service.base().empty()) GTEST_SKIP() << "This build names a service address.";
  // A working key, so that the missing address is the only thing that can make the call fail.
  DeviceKeyMaker::Made key = DeviceKeyMaker::system().make();
  EXPECT_TRUE(
      std::holds_alternative<ServiceClient::Unreachable>(service.forgetFrameRates(key.key)));
}

}  // namespace
}  // namespace ombrel
