// The HTTP client against a real HTTPS server on 127.0.0.1: streaming in fixed chunks, the
// host list on the request and on every redirect hop, certificate checks, the offline switch,
// a server that stops sending, and errors of the caller passed through.
#include "base/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

#include "base/error.h"
#include "base/http_piece_stream.h"
#include "support/http_testing.h"
#include "support/https_server.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::LoopbackHttpsServer;
using namespace std::chrono_literals;

// What one exchange handed to its callbacks. The number of answers is kept beside the head so that
// a test can see whether a redirect or a restarted download showed the caller more than one head.
struct Received {
  std::optional<HttpResponse> head;
  // Sizes in order of arrival, which lets a test check how the body was cut and not just what it
  // held.
  std::vector<std::size_t> chunks;
  std::string body;
  int answers = 0;
};

// Collects the head and every chunk of one exchange.
Received fetch(const HttpClient& client, const std::string& url,
               std::vector<std::pair<std::string, std::string>> headers = {},
               std::chrono::milliseconds timeout = 10s, std::stop_token stop = {}) {
  // Both callbacks write here by reference, which works because the exchange is over when get()
  // returns. If get() throws, what was collected is lost with this object; tests that need the
  // partial body call get() themselves.
  Received received;
  client.get(
      {.url = url, .headers = std::move(headers), .timeout = timeout},
      [&](const HttpResponse& head) -> HttpClient::Body {
        ++received.answers;
        received.head = head;
        // The head callback chooses the receiver of the body by returning it, so the head is known
        // before the first chunk is handled.
        return [&](std::span<const std::uint8_t> chunk) {
          received.chunks.push_back(chunk.size());
          received.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        };
      },
      stop);
  return received;
}

// Turns an expected HttpError into its code for a plain comparison. An exception of another type
// isn't caught here and fails the test on its own.
HttpError::Code codeOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const HttpError& error) {
    return error.code();
  }
  // FAIL() would need a function that returns void, so the failure is recorded and a code is still
  // returned.
  ADD_FAILURE() << "no HttpError was thrown";
  return HttpError::Code::unknown;
}

// Gives each test a server of its own, so request counts start from nothing and handlers of one
// test don't reach another.
class HttpClientTest : public ::testing::Test {
 protected:
  // A setting of OMBREL_OFFLINE in the tester's environment would otherwise have requests refused
  // before they reach the server.
  HttpClientTest() : offline_("OMBREL_OFFLINE", std::nullopt) {}

  void serve(const std::string& path, std::string body, int status = 200,
             std::vector<std::pair<std::string, std::string>> headers = {}) {
    // The handler outlives this call and runs on the server's side, so it owns copies of the body
    // and headers instead of referring to the arguments.
    server_.server().Get(path, [body = std::move(body), status, headers](
                                   const httplib::Request&, httplib::Response& response) {
      response.status = status;
      for (const auto& [name, value] : headers) response.set_header(name, value);
      response.set_content(body, "application/octet-stream");
    });
  }

  void redirect(const std::string& path, const std::string& location) {
    server_.server().Get(path, [location](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", location);
      // The redirect carries a body of its own. A test that receives "moved" knows that the
      // redirect was handed over as the answer and not followed.
      response.set_content("moved", "text/plain");
    });
  }

  testing::ScopedEnv offline_;
  LoopbackHttpsServer server_{{"mirror.test"}};
  // Built from server_, so it has to be declared after it; members are initialized in the order of
  // declaration.
  HttpClient client_ = server_.client({"127.0.0.1", "localhost", "mirror.test"});
};

TEST_F(HttpClientTest, BodyArrivesInWholeChunks) {
  // The expected cut of a body of the given size. 200,000 bytes make three chunks of 65,536 and a
  // rest of 200,000 - 196,608 = 3,392, while an empty body makes no chunk at all rather than an
  // empty one.
  struct Case {
    std::size_t size;
    std::vector<std::size_t> chunks;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {1}},
      {65'536, {65'536}},
      {65'537, {65'536, 1}},
      {200'000, {65'536, 65'536, 65'536, 3'392}},
  };
  for (const Case& c : cases) {
    std::string body(c.size, 'a');
    // The letters repeat every 26 bytes, which doesn't divide the chunk size: 65,536 % 26 = 16, so
    // the second chunk starts with 'q'. A chunk that is swapped or delivered twice therefore
    // breaks the pattern, which a body of equal letters would hide.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    const std::string path = "/size/" + std::to_string(c.size);
    serve(path, body);
    Received received = fetch(client_, server_.url(path));
    ASSERT_TRUE(received.head) << c.size;
    EXPECT_EQ(received.answers, 1);
    EXPECT_EQ(received.head->status, 200);
    EXPECT_EQ(received.head->contentLength(), static_cast<std::int64_t>(c.size));
    EXPECT_EQ(received.chunks, c.chunks) << c.size;
    EXPECT_EQ(received.body, body) << c.size;
  }
}

TEST_F(HttpClientTest, HeadersAreReadWithoutRegardToCase) {
  serve("/tagged", "x", 200, {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Jan 2030"}});
  Received received = fetch(client_, server_.url("/tagged"));
  ASSERT_TRUE(received.head);
  // The names differ from what the server sent in case alone. The value keeps its quotes, which
  // belong to the tag and must go back unchanged in If-Range.
  EXPECT_EQ(received.head->header("etag"), "\"v1\"");
  EXPECT_EQ(received.head->header("LAST-MODIFIED"), "Tue, 01 Jan 2030");
  EXPECT_FALSE(received.head->header("Content-Range"));
  EXPECT_EQ(received.head->url, server_.url("/tagged"));
}

TEST_F(HttpClientTest, RequestHeadersReachTheServer) {
  std::string range;
  server_.server().Get("/echo", [&](const httplib::Request& request, httplib::Response& response) {
    // The separator keeps the two values apart, so a missing header shows as an empty side.
    range = request.get_header_value("Range") + "|" + request.get_header_value("If-Range");
    response.set_content("ok", "text/plain");
  });
  fetch(client_, server_.url("/echo"), {{"Range", "bytes=5-"}, {"If-Range", "\"v1\""}});
  EXPECT_EQ(range, "bytes=5-|\"v1\"");
}

TEST_F(HttpClientTest, AddressesOutsideTheRulesMakeNoConnection) {
  serve("/file", "x");
  const std::vector<std::string> refused = {
      // Not on the list, or only ending like a listed host.
      server_.url("/file", "www.localhost"),
      "https://example.invalid/file",
      // Plain HTTP, or the scheme not written exactly "https".
      "http://127.0.0.1:" + std::to_string(server_.port()) + "/file",
      "HTTPS://127.0.0.1:" + std::to_string(server_.port()) + "/file",
      "ftp://127.0.0.1/file",
      "not an address",
      "",
  };
  for (const std::string& url : refused) {
    // A refused address gives the same code as being offline. The code alone therefore doesn't
    // prove that nothing was sent; the request count below does.
    EXPECT_EQ(codeOf([&] { fetch(client_, url); }), HttpError::Code::notConnectedToInternet) << url;
  }
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_FALSE(client_.allows(server_.url("/file", "127.0.0.2")));
  EXPECT_TRUE(client_.allows(server_.url("/file")));
}

TEST_F(HttpClientTest, HeaderWithALineBreakIsRefusedBeforeConnecting) {
  serve("/file", "x");
  // A line break in a value would let it start a header of its own, here X-Injected. The value
  // with a NUL needs its length of 3, since a string built from the bare literal would end at "a".
  // The last two cases have names that no header can have.
  for (const auto& header :
       std::vector<std::pair<std::string, std::string>>{{"If-Range", "\"v1\"\r\nX-Injected: 1"},
                                                        {"If-Range", std::string("a\0b", 3)},
                                                        {"Bad Name:", "x"},
                                                        {"", "x"}}) {
    EXPECT_EQ(codeOf([&] { fetch(client_, server_.url("/file"), {header}); }),
              HttpError::Code::notConnectedToInternet);
  }
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(HttpClientTest, OfflineSwitchIsExactlyOne) {
  serve("/file", "x");
  {
    // Set while client_ already exists, so the refusal below shows that the switch is read per
    // request and not when the client is built. The block ends this setting before the loop
    // starts.
    testing::ScopedEnv offline("OMBREL_OFFLINE", "1");
    EXPECT_TRUE(HttpClient::isOffline());
    EXPECT_EQ(codeOf([&] { fetch(client_, server_.url("/file")); }),
              HttpError::Code::notConnectedToInternet);
    EXPECT_EQ(server_.requests(), 0);
  }
  // None of these is exactly "1": "1 " fails by its trailing space, and "true" has no special
  // meaning.
  for (const char* value : {"true", "0", "", "1 "}) {
    testing::ScopedEnv offline("OMBREL_OFFLINE", value);
    EXPECT_FALSE(HttpClient::isOffline()) << value;
    EXPECT_EQ(fetch(client_, server_.url("/file")).body, "x") << value;
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToListedHttpsHosts) {
  serve("/target", "arrived");
  redirect("/to-mirror", server_.url("/target", "mirror.test"));
  redirect("/relative", "/target");
  redirect("/to-http", "http://127.0.0.1:" + std::to_string(server_.port()) + "/target");
  redirect("/to-stranger", server_.url("/target", "stranger.test"));
  redirect("/to-subdomain", server_.url("/target", "cdn.mirror.test"));

  Received followed = fetch(client_, server_.url("/to-mirror"));
  EXPECT_EQ(followed.head->status, 200);
  // The address in the head is the one that answered, not the one asked for. A caller can tell
  // from it where a redirect led.
  EXPECT_EQ(followed.head->url, server_.url("/target", "mirror.test"));
  EXPECT_EQ(followed.body, "arrived");
  // The redirect's own head is not shown when the hop is followed, so the caller sees a single
  // answer.
  EXPECT_EQ(followed.answers, 1);

  // A Location without scheme and host is resolved against the address that sent it, and so stays
  // on a listed host.
  EXPECT_EQ(fetch(client_, server_.url("/relative")).body, "arrived");

  // A hop that breaks the rules is not requested: the redirect itself is the answer.
  for (const char* path : {"/to-http", "/to-stranger", "/to-subdomain"}) {
    // The count runs on through the whole test, so each path is measured from its own start.
    const int before = server_.requests();
    Received stopped = fetch(client_, server_.url(path));
    ASSERT_TRUE(stopped.head) << path;
    // The caller gets status 302 instead of an exception here, so code that wants a file has to
    // check the status.
    EXPECT_EQ(stopped.head->status, 302) << path;
    EXPECT_EQ(stopped.head->url, server_.url(path)) << path;
    EXPECT_EQ(stopped.body, "moved") << path;
    EXPECT_EQ(server_.requests(), before + 1) << path;
  }
}

TEST_F(HttpClientTest, EndlessRedirectsEnd) {
  redirect("/loop", "/loop");
  EXPECT_EQ(codeOf([&] { fetch(client_, server_.url("/loop")); }),
            HttpError::Code::tooManyRedirects);
  // The first request isn't a redirect, hence the extra one: a limit of 5 would make 6 requests.
  EXPECT_EQ(server_.requests(), client_.policy().maxRedirects + 1);
}

TEST_F(HttpClientTest, CertificatesAreAlwaysChecked) {
  serve("/file", "x");
  // The system's authorities don't know the test authority.
  HttpClient untrusting({.hosts = {"127.0.0.1"}});
  // The host is on the list and the server is up, so the missing authority is what remains to
  // fail.
  EXPECT_EQ(codeOf([&] { fetch(untrusting, server_.url("/file")); }),
            HttpError::Code::serverCertificateUntrusted);
  // A name the certificate doesn't carry, though it reaches the same server.
  HttpClient wrongName({.hosts = {"other.test"}});
  HttpClientTesting::trust(wrongName, server_.authorityFile(),
                           {"other.test:" + std::to_string(server_.port()) + ":127.0.0.1"});
  EXPECT_EQ(codeOf([&] { fetch(wrongName, server_.url("/file", "other.test")); }),
            HttpError::Code::serverCertificateUntrusted);
}

TEST_F(HttpClientTest, ServerThatStopsSendingIsGivenUp) {
  server_.server().Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
    // Promises 100,000 bytes, sends 70,000 and then holds the connection open. The client sees
    // neither an end nor an error and has to give up by its own clock.
    response.set_content_provider(100'000, "application/octet-stream",
                                  [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // The provider is called again with the offset reached so far,
                                    // so an offset of 0 marks its first call.
                                    if (offset == 0) {
                                      const std::string first(70'000, 'z');
                                      return sink.write(first.data(), first.size());
                                    }
                                    server_.waitForRelease();
                                    return false;
                                  });
  });
  const auto started = std::chrono::steady_clock::now();
  Received received;
  const HttpError::Code code = codeOf([&] {
    // Calls get() directly, since fetch() would lose the partial body with the exception.
    client_.get({.url = server_.url("/stall"), .timeout = 1s},
                [&](const HttpResponse& head) -> HttpClient::Body {
                  received.head = head;
                  return [&](std::span<const std::uint8_t> chunk) {
                    received.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                  };
                });
  });
  EXPECT_EQ(code, HttpError::Code::timedOut);
  // Its 1 s, with room for a loaded machine; a client waiting out the stall takes 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  // Everything that arrived before the stall was handed over.
  EXPECT_EQ(received.body.size(), 70'000u);
  // The provider waits on the server's side until this call.
  server_.release();
}

TEST_F(HttpClientTest, StopRequestEndsTheTransferAsCancellation) {
  server_.server().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1'000'000, "application/octet-stream",
                                  [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0) {
                                      // Exactly one full chunk, so the body callback gets its call
                                      // and can ask for the stop. After that the server is silent,
                                      // and no further data can help the client to notice the
                                      // request.
                                      const std::string first(65'536, 'z');
                                      return sink.write(first.data(), first.size());
                                    }
                                    server_.waitForRelease();
                                    return false;
                                  });
  });
  std::stop_source stop;
  int chunks = 0;
  EXPECT_THROW(client_.get(
                   {.url = server_.url("/slow")},
                   [&](const HttpResponse&) -> HttpClient::Body {
                     return [&](std::span<const std::uint8_t>) {
                       ++chunks;
                       // Asked from inside the callback: the client must end the transfer after
                       // returning from it, without another chunk.
                       stop.request_stop();
                     };
                   },
                   stop.get_token()),
               CancellationError);
  EXPECT_EQ(chunks, 1);
  server_.release();

  std::stop_source already;
  // A token that is stopped before the call must give the same exception as one stopped during the
  // transfer.
  already.request_stop();
  EXPECT_THROW(fetch(client_, server_.url("/slow"), {}, 10s, already.get_token()),
               CancellationError);
}

TEST_F(HttpClientTest, ErrorsOfTheCallerPassThroughAndEndDelivery) {
  serve("/big", std::string(300'000, 'b'));
  // A type that the client can't know. Catching exactly this type shows that the client neither
  // wraps the caller's exceptions nor turns them into an HttpError.
  struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
  };
  EXPECT_THROW(client_.get({.url = server_.url("/big")},
                           [](const HttpResponse&) -> HttpClient::Body { throw Refused(); }),
               Refused);
  int chunks = 0;
  EXPECT_THROW(client_.get({.url = server_.url("/big")},
                           [&](const HttpResponse&) -> HttpClient::Body {
                             return [&](std::span<const std::uint8_t>) {
                               // 300,000 bytes would make five chunks. The count staying at 2
                               // shows that nothing more is delivered once the callback has
                               // thrown.
                               if (++chunks == 2) throw Refused();
                             };
                           }),
               Refused);
  EXPECT_EQ(chunks, 2);
  // No body wanted: the exchange still completes.
  int answers = 0;
  client_.get({.url = server_.url("/big")}, [&](const HttpResponse&) -> HttpClient::Body {
    ++answers;
    // An empty function says that the body isn't wanted, and the client must not try to call it.
    return {};
  });
  EXPECT_EQ(answers, 1);
}

TEST_F(HttpClientTest, UnreachableHostIsAConnectionError) {
  // A port nothing listens on (the server's own port, after it is gone, is not safe to reuse;
  // port 1 is never a test server's).
  HttpClient client = server_.client({"127.0.0.1"});
  // Port 1 is on a listed host and the scheme is right, so the address passes the rules and the
  // failure comes from the connection itself.
  EXPECT_EQ(codeOf([&] { fetch(client, "https://127.0.0.1:1/file", {}, 5s); }),
            HttpError::Code::cannotConnectToHost);
}

TEST_F(HttpClientTest, PostAndPutSendTheirBodyAndMethod) {
  std::vector<std::string> seen;
  // Writes what arrived into one line, so a single comparison covers method, body, content type
  // and Expect. A header that wasn't sent leaves its place empty.
  auto record = [&](const httplib::Request& request, httplib::Response& response) {
    seen.push_back(request.method + " " + request.body + " " +
                   request.get_header_value("Content-Type") +
                   " expect=" + request.get_header_value("Expect"));
    response.set_content("done", "text/plain");
  };
  server_.server().Post("/in", record);
  server_.server().Put("/in", record);
  const std::string text = "{\"a\":1}";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  for (HttpRequest::Method method : {HttpRequest::Method::post, HttpRequest::Method::put}) {
    Received received;
    client_.send({.url = server_.url("/in"),
                  .headers = {{"Content-Type", "application/json"}},
                  .method = method,
                  .body = bytes},
                 [&](const HttpResponse& head) -> HttpClient::Body {
                   received.head = head;
                   return [&](std::span<const std::uint8_t> chunk) {
                     received.body.append(reinterpret_cast<const char*>(chunk.data()),
                                          chunk.size());
                   };
                 });
    EXPECT_EQ(received.body, "done");
  }
  // A large body goes at once, without waiting for a 100 Continue.
  const std::vector<std::uint8_t> large(2'000'000, 'q');
  client_.send({.url = server_.url("/in"), .method = HttpRequest::Method::post, .body = large},
               [](const HttpResponse&) -> HttpClient::Body { return {}; });
  // Stops here if a request is missing, since the lines below index into the list.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "POST {\"a\":1} application/json expect=");
  EXPECT_EQ(seen[1], "PUT {\"a\":1} application/json expect=");
  // No Content-Type was given for this request, so the value shown is the one it gets by default.
  EXPECT_EQ(seen[2], "POST " + std::string(large.begin(), large.end()) +
                         " application/octet-stream expect=");
}

TEST_F(HttpClientTest, RedirectsOfPostAndPutAreTheAnswer) {
  serve("/target", "arrived");
  auto moved = [this](const httplib::Request&, httplib::Response& response) {
    // 307 asks for the same method and body at the new address, and that address is on a listed
    // host. Even so the client must not send the body a second time; following is for GET.
    response.status = 307;
    response.set_header("Location", server_.url("/target"));
    response.set_content("moved", "text/plain");
  };
  server_.server().Post("/signed", moved);
  server_.server().Put("/signed", moved);
  for (HttpRequest::Method method : {HttpRequest::Method::post, HttpRequest::Method::put}) {
    const int before = server_.requests();
    Received received;
    client_.send({.url = server_.url("/signed"), .method = method, .body = {'x'}},
                 [&](const HttpResponse& head) -> HttpClient::Body {
                   received.head = head;
                   return {};
                 });
    ASSERT_TRUE(received.head);
    EXPECT_EQ(received.head->status, 307);
    // One more request is the POST or PUT itself. A second one would mean that the redirect was
    // followed.
    EXPECT_EQ(server_.requests(), before + 1);
  }
}

TEST_F(HttpClientTest, HeaderMapIsLowerCasedAndJoinsRepeatedNames) {
  server_.server().Get("/many", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Thing", "one");
    response.set_header("x-thing", "two");
    response.set_header("ETag", "\"v\"");
    response.set_content("x", "text/plain");
  });
  Received received = fetch(client_, server_.url("/many"));
  ASSERT_TRUE(received.head);
  const std::map<std::string, std::string> map = received.head->headerMap();
  // The two spellings meet under one key, and their values are joined in the order sent.
  EXPECT_EQ(map.at("x-thing"), "one, two");
  EXPECT_EQ(map.at("etag"), "\"v\"");
  // A lookup in the map is an exact comparison, unlike header(), so callers have to ask for the
  // lower-case name.
  EXPECT_FALSE(map.contains("ETag"));
}

TEST_F(HttpClientTest, BodyCapEndsTheExchangeWhileItArrives) {
  serve("/sized", std::string(5'000, 's'));
  // No Content-Length: the body is counted as it comes.
  server_.server().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
    // Sends pieces without end. The provider stops when a write fails, which happens once the
    // client has closed the connection.
    response.set_chunked_content_provider("application/octet-stream",
                                          [](std::size_t, httplib::DataSink& sink) {
                                            const std::string piece(16'384, 'e');
                                            return sink.write(piece.data(), piece.size());
                                          });
  });
  struct Case {
    const char* path;
    std::size_t cap;
    bool refused;
  };
  // The cap is inclusive: 5,000 bytes pass a cap of 5,000 and fail one of 4,999.
  for (const Case& c : {Case{"/sized", 5'000, false}, Case{"/sized", 4'999, true},
                        Case{"/endless", 100'000, true}}) {
    std::size_t delivered = 0;
    // Kept as a function because one branch expects it to throw and the other needs it to return.
    auto work = [&] {
      client_.get({.url = server_.url(c.path), .maxBodyBytes = c.cap},
                  [&](const HttpResponse&) -> HttpClient::Body {
                    return [&](std::span<const std::uint8_t> chunk) { delivered += chunk.size(); };
                  });
    };
    if (c.refused) {
      EXPECT_EQ(codeOf(work), HttpError::Code::dataLengthExceedsMaximum) << c.path << c.cap;
      // The cap also bounds what the callback has seen, so a caller that stores the chunks doesn't
      // hold more than it allowed, even when the exchange fails.
      EXPECT_LE(delivered, c.cap) << c.path;
    } else {
      work();
      EXPECT_EQ(delivered, 5'000u);
    }
  }
}

TEST_F(HttpClientTest, TotalLimitEndsASlowButSteadyAnswer) {
  // Bytes keep coming, so the idle limit never fires; only the total limit can end it.
  server_.server().Get("/steady", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [](std::size_t, httplib::DataSink& sink) {
                                            // One piece of 2,048 bytes every 50 ms is at most
                                            // 40,960 bytes a second. That is well above the
                                            // default minimum of 1,024, so the rate limit stays
                                            // out of the way too.
                                            std::this_thread::sleep_for(50ms);
                                            const std::string piece(2'048, 'd');
                                            return sink.write(piece.data(), piece.size());
                                          });
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(codeOf([&] {
              client_.get({.url = server_.url("/steady"), .timeout = 30s, .totalLimit = 1s},
                          [](const HttpResponse&) -> HttpClient::Body {
                            return [](std::span<const std::uint8_t>) {};
                          });
            }),
            HttpError::Code::timedOut);
  // The bound lies below the idle limit of 30 s, so passing it means that the total limit did the
  // work.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(HttpClientTest, TrickleBelowTheMinimumRateIsEnded) {
  server_.server().Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [](std::size_t, httplib::DataSink& sink) {
                                            std::this_thread::sleep_for(100ms);
                                            // One byte every 100 ms is at most 10 bytes a second.
                                            // The gaps are far too short for the idle limit of 30
                                            // s, so the rate is the one limit it breaks.
                                            return sink.write("t", 1);
                                          });
  });
  HttpClient client = server_.client({"127.0.0.1"});
  // The defaults are checked by value here because the client used below replaces the window.
  EXPECT_EQ(client.policy().minimumBytesPerSecond, 1'024);
  EXPECT_EQ(client.policy().minimumRateWindow, 60s);
  // With the default window the test would have to run for a minute. The minimum rate itself is
  // left as it is.
  HttpClient strict({.hosts = {"127.0.0.1"}, .minimumRateWindow = 1s});
  // This client was built from a policy instead of by the server, so it has to be told to trust
  // the test authority.
  server_.trustIn(strict);
  const auto started = std::chrono::steady_clock::now();
  std::size_t delivered = 0;
  EXPECT_EQ(codeOf([&] {
              strict.get({.url = server_.url("/trickle"), .timeout = 30s},
                         [&](const HttpResponse&) -> HttpClient::Body {
                           return [&](std::span<const std::uint8_t> c) { delivered += c.size(); };
                         });
            }),
            HttpError::Code::timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(HttpClientTest, ResumeAnsweredWithAnotherVersionStartsAgain) {
  std::vector<std::string> asked;
  server_.server().Get("/file", [&](const httplib::Request& request, httplib::Response& response) {
    // Each request leaves its Range and If-Range, which shows whether the second one still asked
    // for a part.
    asked.push_back(request.get_header_value("Range") + "|" + request.get_header_value("If-Range"));
    // This server ignores If-Range and sends a part under the tag "new" whatever tag the request
    // names. A caller holding 5 bytes of "old" would end up with a mix of two versions if it
    // appended them.
    if (request.has_header("Range")) {
      response.status = 206;
      response.set_header("ETag", "\"new\"");
      response.set_header("Content-Range", "bytes 5-9/10");
      response.set_content("NEWER", "application/octet-stream");
    } else {
      response.set_header("ETag", "\"new\"");
      response.set_content("whole-new!", "application/octet-stream");
    }
  });
  Received restarted =
      fetch(client_, server_.url("/file"), {{"Range", "bytes=5-"}, {"If-Range", "\"old\""}});
  ASSERT_TRUE(restarted.head);
  // The part that didn't match was dropped before the caller saw its head; the caller learns of
  // the restart from status 200 and must then replace what it had.
  EXPECT_EQ(restarted.answers, 1);
  EXPECT_EQ(restarted.head->status, 200);
  EXPECT_EQ(restarted.body, "whole-new!");
  // The first request carries both headers and the second neither, which leaves just the
  // separator.
  EXPECT_EQ(asked, (std::vector<std::string>{"bytes=5-|\"old\"", "|"}));

  // The same tag continues the file.
  asked.clear();
  Received resumed =
      fetch(client_, server_.url("/file"), {{"Range", "bytes=5-"}, {"If-Range", "\"new\""}});
  // With equal tags the part goes to the caller as it is. Bytes 5 to 9 of 10 are the five letters
  // of "NEWER".
  EXPECT_EQ(resumed.head->status, 206);
  EXPECT_EQ(resumed.body, "NEWER");
  EXPECT_EQ(resumed.head->contentRange(), (HttpParse::ContentRange{5, 9, 10}));
  // A single request: a matching tag causes no restart.
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(HttpClientTest, APartAnsweringTheRestartIsRefused) {
  // A server that answers every request with a part of another version, whatever it was asked.
  server_.server().Get("/parts", [](const httplib::Request&, httplib::Response& response) {
    // The restart asks for the whole file, so a part can't be its answer. The client reports a bad
    // response instead of handing over 5 of 10 bytes or asking again.
    response.status = 206;
    response.set_header("ETag", "\"new\"");
    response.set_header("Content-Range", "bytes 5-9/10");
    response.set_content("NEWER", "application/octet-stream");
  });
  EXPECT_EQ(
      codeOf([&] {
        fetch(client_, server_.url("/parts"), {{"Range", "bytes=5-"}, {"If-Range", "\"old\""}});
      }),
      HttpError::Code::badServerResponse);
}

TEST_F(HttpClientTest, CookiesAreNeitherKeptNorSent) {
  std::vector<std::string> cookies;
  server_.server().Get("/cookie",
                       [&](const httplib::Request& request, httplib::Response& response) {
                         cookies.push_back(request.get_header_value("Cookie"));
                         // Path=/ covers the address asked next, so a client that kept cookies
                         // would send this one with the second request.
                         response.set_header("Set-Cookie", "session=abc; Path=/");
                         response.set_content("x", "text/plain");
                       });
  fetch(client_, server_.url("/cookie"));
  fetch(client_, server_.url("/cookie"));
  EXPECT_EQ(cookies, (std::vector<std::string>{"", ""}));
}

// One status line and the code it should yield; an empty status means that the line must be
// refused.
struct StatusLineCase {
  const char* name;
  std::string_view line;
  std::optional<int> status;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const StatusLineCase& c, std::ostream* out) { *out << c.name; }

class StatusLineTest : public ::testing::TestWithParam<StatusLineCase> {};

TEST_P(StatusLineTest, Reads) {
  EXPECT_EQ(HttpParse::statusLine(GetParam().line), GetParam().status);
}

// A code has three plain digits: 20 and 2000 fail by length, +20 by its sign, and 099 and 600 by
// value although their length is right. A reason after the code is optional. The names become part
// of the test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    HttpParse, StatusLineTest,
    ::testing::Values(StatusLineCase{"Ok", "HTTP/1.1 200 OK", 200},
                      StatusLineCase{"NoReason", "HTTP/2 204", 204},
                      StatusLineCase{"Partial", "HTTP/1.1 206 Partial Content", 206},
                      StatusLineCase{"TwoDigits", "HTTP/1.1 20 OK", std::nullopt},
                      StatusLineCase{"FourDigits", "HTTP/1.1 2000 OK", std::nullopt},
                      StatusLineCase{"Signed", "HTTP/1.1 +20 OK", std::nullopt},
                      StatusLineCase{"BelowRange", "HTTP/1.1 099 X", std::nullopt},
                      StatusLineCase{"AboveRange", "HTTP/1.1 600 X", std::nullopt},
                      StatusLineCase{"NotHttp", "ICY 200 OK", std::nullopt},
                      StatusLineCase{"NoCode", "HTTP/1.1", std::nullopt},
                      StatusLineCase{"Empty", "", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HttpParse, HeaderLines) {
  using Header = std::optional<std::pair<std::string_view, std::string_view>>;
  EXPECT_EQ(HttpParse::headerLine("ETag: \"v1\""), (Header{{"ETag", "\"v1\""}}));
  // The split is at the first colon, so the later ones stay in the value. The space after the
  // colon is optional.
  EXPECT_EQ(HttpParse::headerLine("Location:https://a/b:c"),
            (Header{{"Location", "https://a/b:c"}}));
  // A value of nothing but spaces is an empty value and not a bad line.
  EXPECT_EQ(HttpParse::headerLine("X-Empty:   "), (Header{{"X-Empty", ""}}));
  // In order: no colon, an empty name, a space inside the name, a leading space as in a folded
  // line, and a control character in the name.
  for (std::string_view bad : {"no colon", ": value", "Bad Name: x", " Folded: x", "A\x01: x"}) {
    EXPECT_FALSE(HttpParse::headerLine(bad)) << bad;
  }
}

TEST(HttpParse, ContentRanges) {
  using Range = HttpParse::ContentRange;
  struct Case {
    std::string_view text;
    std::optional<Range> range;
  };
  // Both ends are inclusive, so a total of 10 allows 9 at most and "0-10/10" is refused. A "*" as
  // total means that it is unknown, while a "*" in place of the range gives nothing to read. Eight
  // billion doesn't fit 32 bits, and the number of twenty nines overflows 64 bits and must be
  // refused instead of wrapping around.
  const std::vector<Case> cases = {
      {"bytes 0-99/100", Range{0, 99, 100}},
      {"bytes 1024-2047/*", Range{1024, 2047, std::nullopt}},
      {"bytes 7999999999-7999999999/8000000000",
       Range{7'999'999'999, 7'999'999'999, 8'000'000'000}},
      {"bytes 5-4/10", std::nullopt},
      {"bytes 0-10/10", std::nullopt},
      {"bytes */100", std::nullopt},
      {"bytes -1-5/10", std::nullopt},
      {"bytes +1-5/10", std::nullopt},
      {"items 0-1/2", std::nullopt},
      {"bytes 0-1", std::nullopt},
      {"bytes 0-1/2/3", std::nullopt},
      {"bytes 99999999999999999999-1/2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpParse::contentRange(c.text), c.range) << c.text;
}

TEST(URLParts, SchemeAndHost) {
  EXPECT_EQ(urlParts("https://download.example.com/a/b.exe"),
            (URLParts{"https", "download.example.com"}));
  // The port isn't part of the host, so a host list needs no entry for each port.
  EXPECT_EQ(urlParts("https://host:8443/x"), (URLParts{"https", "host"}));
  EXPECT_FALSE(urlParts("/relative/path"));
  EXPECT_FALSE(urlParts(""));
}

// An answer whose body is cut short, and how the connection under it ends.
struct CutCase {
  const char* name;
  // The raw bytes that the server sends, status line included, so a case can break rules that a
  // proper server library would keep.
  std::string answer;
  testing::RawTlsServer::Ending ending;
  // The body the caller gets when the answer counts as complete; none: an error.
  std::optional<std::string> complete;
};

// Builds the head of an answer. The final line break closes it, so each extra header must bring
// its own; with an empty extra the blank line follows directly.
std::string head(std::string_view extra) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" +
         std::string(extra) + "\r\n";
}

// Its 40 bytes are the number that the cases below rely on: 40 as a length, and 28 in hexadecimal
// as a chunk size.
const std::string wholeBody(40, 'w');

// An end is known in one of three ways: the promised length has arrived, the last chunk of a
// chunked body was seen, or, with no length given, the connection closed in order. So 40 of 40
// bytes are complete even when the connection drops, while 40 of 100 are an error even after an
// orderly close.
std::vector<CutCase> cutCases() {
  using Ending = testing::RawTlsServer::Ending;
  return {
      {"NoLengthOrderlyClose", head("") + wholeBody, Ending::orderly, wholeBody},
      {"NoLengthDropped", head("") + wholeBody, Ending::abrupt, std::nullopt},
      {"ShortOfItsLengthOrderlyClose", head("Content-Length: 100\r\n") + wholeBody,
       Ending::orderly, std::nullopt},
      {"ShortOfItsLengthDropped", head("Content-Length: 100\r\n") + wholeBody, Ending::abrupt,
       std::nullopt},
      {"WholeLengthDropped", head("Content-Length: 40\r\n") + wholeBody, Ending::abrupt,
       wholeBody},
      {"ChunksWithoutTheirEnd", head("Transfer-Encoding: chunked\r\n") + "28\r\n" + wholeBody +
                                    "\r\n",
       Ending::orderly, std::nullopt},
      // A length that can't be read is no "length unknown": the orderly close proves nothing.
      {"UnreadableLengthOrderlyClose", head("Content-Length: 4O\r\n") + wholeBody,
       Ending::orderly, std::nullopt},
      {"NegativeLengthOrderlyClose", head("Content-Length: -40\r\n") + wholeBody,
       Ending::orderly, std::nullopt},
      {"StatusBeyond599", "HTTP/1.1 700 Odd\r\nConnection: close\r\n\r\n" + wholeBody,
       Ending::orderly, std::nullopt},
  };
}

// Runs each case against a server of its own, which sends the prepared bytes and ends the
// connection in the given way.
class HttpCutShort : public ::testing::TestWithParam<CutCase> {
 protected:
  testing::ScopedEnv offline_{"OMBREL_OFFLINE", std::nullopt};
};

TEST_P(HttpCutShort, IsAnErrorUnlessTheEndIsKnown) {
  const CutCase& c = GetParam();
  testing::RawTlsServer server(c.answer, c.ending);
  const HttpClient client = server.client();
  std::string body;
  bool failed = false;
  try {
    // The body is assigned only if fetch() returns, so after an error it stays empty.
    body = fetch(client, server.url("/cut")).body;
  } catch (const HttpError&) {
    failed = true;
  }
  if (c.complete) {
    EXPECT_FALSE(failed);
    EXPECT_EQ(body, *c.complete);
  } else {
    // Counting a cut body as complete would let a caller keep a broken file as if it were whole.
    EXPECT_TRUE(failed) << "a cut body counted as complete: " << body.size() << " bytes";
  }
}

// The same cases again for a caller that pulls the pieces itself. The error has to reach it
// through next(), since there is no callback here.
TEST_P(HttpCutShort, IsAnErrorUnlessTheEndIsKnownInPieces) {
  const CutCase& c = GetParam();
  testing::RawTlsServer server(c.answer, c.ending);
  const HttpClient client = server.client();
  DataPieces pieces(client, {.url = server.url("/cut"), .timeout = 10s});
  std::string body;
  bool failed = false;
  try {
    // No value means that the body ended completely, and a cut one must throw instead. A loop that
    // merely stopped would look like success.
    while (std::optional<std::vector<std::uint8_t>> piece = pieces.next()) {
      body.append(piece->begin(), piece->end());
      // Reported for each piece after it was copied, with the piece's full size.
      pieces.consumed(piece->size());
    }
  } catch (const HttpError&) {
    failed = true;
  }
  if (c.complete) {
    EXPECT_FALSE(failed);
    // On success the joined pieces must equal the whole body, whatever sizes they came in.
    EXPECT_EQ(body, *c.complete);
  } else {
    EXPECT_TRUE(failed) << "a cut body counted as complete: " << body.size() << " bytes";
  }
}

// Both tests above run for each case, and the case's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Answers, HttpCutShort, ::testing::ValuesIn(cutCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
