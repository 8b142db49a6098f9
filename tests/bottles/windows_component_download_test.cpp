// The redistributable download against a real HTTPS server on 127.0.0.1, through the
// Microsoft-only fetch with the loopback host standing in for Microsoft's: reuse, resume with
// Range and If-Range, the answers that end a part file, the size cap, redirects, the offline
// switch, a server that stalls, progress, and fixed file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "base/error.h"
#include "base/http_client.h"
#include "bottles/windows_component_failure.h"
#include "bottles/windows_component_installer.h"
#include "bottles/windows_component_ledger.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Installer = WindowsComponent::Installer;
using Reason = WindowsComponentFailure::Reason;
using Response = WindowsComponentInstaller::Response;

// Downloads a component into a temporary cache and checks what is left on disk, what the server
// was asked and what was logged. In the first fixture a request passes from the installer through
// a fetch callback to a loopback server, whose handlers record headers under a lock for the test
// to read afterwards. The second fixture has no network: its fetch hands over a made-up answer and
// feeds chunks to the body callback it gets back. Both rely on the part file and its validator
// lying beside the finished file. The generated content shifts every 251 bytes, so a piece resumed
// 256 bytes off doesn't match.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return text;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. The
// struct starts zeroed, so a path that can't be examined gives 0 and fails a comparison with 0700
// or 0600.
int mode(const fs::path& path) {
  struct stat facts {};
  ::stat(path.c_str(), &facts);
  return static_cast<int>(facts.st_mode & 07777);
}

// What the origin saw of the last request.
struct Seen {
  // Empty when the request had no such header, which is how the tests recognise a download from
  // the first byte.
  std::string range;
  std::string ifRange;
  // Set when a line break inside a validator turned into a separate request header.
  bool injected = false;
};

// Member order matters here: the client is made from the server, and the installer's fetch keeps a
// reference to the client, so each must be declared after what it uses. Tests that need other
// limits or hosts build a second client and installer on the same cache folder.
class ComponentDownload : public ::testing::Test {
 protected:
  // The handler reads the tag and the content when a request arrives, not when it is registered,
  // so a test may replace content_ before it downloads.
  ComponentDownload() {
    // An origin that honours a range only while If-Range names its entity tag.
    server_.server().Get(
        "/vcredist_x64.exe", [this](const httplib::Request& request, httplib::Response& response) {
          note(request);
          const std::string range = request.get_header_value("Range");
          response.set_header("ETag", etag_);
          // Both conditions are needed: a range with an outdated tag falls through to the 200
          // below and gets the whole file.
          if (!range.empty() && request.get_header_value("If-Range") == etag_) {
            // Skips the six characters of "bytes=", and the conversion stops at the dash, so
            // "bytes=100000-" gives 100000.
            const std::size_t start = std::stoul(range.substr(6));
            response.status = 206;
            // For that start and 300,000 bytes of content this is "bytes 100000-299999/300000";
            // the last position is inclusive, hence the minus one.
            response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                     std::to_string(content_.size() - 1) + "/" +
                                                     std::to_string(content_.size()));
            response.set_content(content_.substr(start), "application/octet-stream");
            return;
          }
          response.status = 200;
          response.set_content(content_, "application/octet-stream");
        });
  }

  // Runs on a server thread while the test's thread waits in the download, hence the lock. Each
  // call overwrites the last one, and handlers that don't call it leave the earlier values in
  // place.
  void note(const httplib::Request& request) {
    std::scoped_lock lock(seenLock_);
    seen_.range = request.get_header_value("Range");
    seen_.ifRange = request.get_header_value("If-Range");
    seen_.injected = request.has_header("X-Injected");
  }

  // Returns a copy made under the lock, so the caller can compare it without holding anything.
  Seen seen() {
    std::scoped_lock lock(seenLock_);
    return seen_;
  }

  // The path changes only the address. The file name stays the same, so whichever handler a test
  // picks, the results land at file(), part() and validator().
  Installer installer(const std::string& path = "/vcredist_x64.exe") const {
    return {WindowsComponent::Architecture::x64,
            server_.url(path),
            "vcredist_x64.exe",
            "Microsoft Corporation",
            {},
            {}};
  }

  // The client is captured by reference and has to outlive every installer that holds this fetch.
  WindowsComponentInstaller::Fetch fetchThroughServer(const HttpClient& client) const {
    return [&client](const HttpRequest& request, const WindowsComponentInstaller::Answer& answer,
                     std::stop_token stop) {
      WindowsComponentInstaller::fetchThrough(client, request, answer, stop);
    };
  }

  // Every installer built here uses the same cache folder, so a part file left by one is found by
  // the next.
  WindowsComponentInstaller makeInstaller(WindowsComponentInstaller::Fetch fetch) const {
    return WindowsComponentInstaller(root_ / "downloads/components", std::move(fetch), {}, {}, {},
                                     WindowsComponentLedger::store());
  }

  // Collects the reported fractions in progress_. A report without a fraction is stored as -1,
  // which can't be confused with a real one. With index 0 of 1 the fractions cover the full range
  // from 0 to 1.
  fs::path download(const Installer& item, std::size_t index = 0, std::size_t count = 1,
                    std::stop_token stop = {}) {
    return installer_.download(
        item, WindowsComponent::ID::visualC2013, index, count,
        [this](const std::string& text, std::optional<double> fraction) {
          EXPECT_EQ(text, "Downloading from Microsoft");
          progress_.push_back(fraction.value_or(-1));
        },
        stop);
  }

  // Catches just the component failure; any other exception leaves the helper and fails the test
  // by itself.
  Reason failureOf(const Installer& item) {
    try {
      download(item);
    } catch (const WindowsComponentFailure& failure) {
      EXPECT_EQ(failure.component(), WindowsComponent::ID::visualC2013);
      return failure.reason();
    }
    ADD_FAILURE() << "the download did not fail";
    // Reached after a download that succeeded. The value differs from the Reason::download the
    // callers expect, so their comparison fails too.
    return Reason::notOffered;
  }

  // Spelled out by hand rather than asked of the installer, so a change to the cache layout shows
  // up in the tests.
  fs::path folder() const { return root_ / "downloads/components/vc2013/x64"; }
  fs::path file() const { return folder() / "vcredist_x64.exe"; }
  fs::path part() const { return folder() / "vcredist_x64.exe.part"; }
  fs::path validator() const { return folder() / "vcredist_x64.exe.validator"; }

  // No tag means no validator file is written, while an empty tag writes an empty one. An existing
  // validator isn't removed, so a test that loops over cases clears the folder first.
  void leavePart(std::string_view bytes, std::optional<std::string> tag) {
    testing::writeFile(part(), bytes);
    if (tag) testing::writeFile(validator(), *tag);
  }

  testing::TempDataRoot root_;
  // Keeps a switch set in the surrounding environment from failing the tests that need a
  // connection.
  testing::ScopedEnv offline_{"OMBREL_OFFLINE", std::nullopt};
  testing::LoopbackHttpsServer server_;
  // Only this spelling of the loopback host is on the list. "localhost" reaches the same server
  // but counts as another host, which the redirect tests rely on.
  HttpClient client_ = server_.client({"127.0.0.1"});
  WindowsComponentInstaller installer_ = makeInstaller(fetchThroughServer(client_));
  // The resume tests take their numbers from this size: 100,000 bytes are a third of it.
  std::string content_ = pattern(300'000);
  std::string etag_ = "\"v1\"";
  // Grows over the whole test and isn't cleared between downloads.
  std::vector<double> progress_;
  std::mutex seenLock_;
  Seen seen_;
};

// A link in place of the cache folder or of a folder above it, to a folder of the player's with
// files by the download's names: the download is refused and the player's files stay.
TEST_F(ComponentDownload, ALinkInTheCachesPlaceIsRefusedNotWrittenThrough) {
  // Puts the link at the top, in the middle and at the end of the cache path, since checking the
  // last folder alone would miss the first two.
  for (const fs::path& linked : {fs::path("downloads"), fs::path("downloads/components"),
                                 fs::path("downloads/components/vc2013/x64")}) {
    SCOPED_TRACE(linked.string());
    // Removes the previous round's link itself; remove_all doesn't follow links, so it doesn't
    // reach into the linked folder.
    fs::remove_all(root_ / "downloads");
    testing::TempDir players;
    // The rest of the path below the link. With the link at "downloads/components" the files go to
    // "vc2013/x64" inside the player's folder, exactly where a download that followed the link
    // would look.
    const fs::path inside = players / fs::path("downloads/components/vc2013/x64").lexically_relative(linked);
    testing::writeFile(inside / "vcredist_x64.exe.part", "player's part");
    testing::writeFile(inside / "vcredist_x64.exe.validator", "player's validator");
    fs::create_directories((root_ / linked).parent_path());
    fs::create_directory_symlink(players.path(), root_ / linked);
    EXPECT_EQ(failureOf(installer()), Reason::download);
    EXPECT_EQ(testing::readFile(inside / "vcredist_x64.exe.part"), "player's part");
    EXPECT_EQ(testing::readFile(inside / "vcredist_x64.exe.validator"), "player's validator");
    EXPECT_FALSE(fs::exists(inside / "vcredist_x64.exe"));
  }
}

// Without a part file the request has no Range, and the part and validator are gone once the file
// is in place. The permissions are checked at each level of the cache path, because a check of the
// last folder wouldn't show a parent that others can read.
TEST_F(ComponentDownload, FreshDownloadBecomesTheFile) {
  EXPECT_EQ(download(installer()), file());
  EXPECT_EQ(testing::readFile(file()), content_);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(validator()));
  EXPECT_EQ(seen().range, "");
  EXPECT_EQ(mode(folder()), 0700);
  EXPECT_EQ(mode(root_ / "downloads/components/vc2013"), 0700);
  EXPECT_EQ(mode(root_ / "downloads/components"), 0700);
  EXPECT_EQ(mode(root_ / "downloads"), 0700);
  EXPECT_EQ(mode(file()), 0600);
  ASSERT_FALSE(progress_.empty());
  EXPECT_DOUBLE_EQ(progress_.back(), 1.0);
}

// The stored bytes differ from what the server offers, so a silent new fetch would show in the
// content as well as in the request count. The leftover part doesn't trigger a resume, and reuse
// reports no progress.
TEST_F(ComponentDownload, CompleteFileIsReusedWithoutARequest) {
  testing::writeFile(file(), "MZ done");
  leavePart("partial", "\"v1\"");
  EXPECT_EQ(download(installer()), file());
  EXPECT_EQ(testing::readFile(file()), "MZ done");
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_TRUE(progress_.empty());
}

// The part holds the true first 100,000 bytes and the tag matches, so the server sends just the
// remaining 200,000. The result equals the content only if they are appended at the right place.
TEST_F(ComponentDownload, PartWithItsValidatorResumes) {
  leavePart(std::string_view(content_).substr(0, 100'000), etag_);
  download(installer());
  EXPECT_EQ(seen().range, "bytes=100000-");
  EXPECT_EQ(seen().ifRange, etag_);
  EXPECT_EQ(testing::readFile(file()), content_);
  EXPECT_FALSE(fs::exists(validator()));
  // Progress continues from where the part file ended.
  ASSERT_FALSE(progress_.empty());
  // 100,000 of 300,000 is already 0.333. A count that began again at zero would first report about
  // 0.22, after one chunk of 65,536 bytes.
  EXPECT_GE(progress_.front(), 0.33);
}

// The old part is filled with a byte run that doesn't match the content. If the 200 were appended
// instead of replacing it, the file would be 400,000 bytes long and start with that run.
TEST_F(ComponentDownload, ChangedFileIsFetchedWholeAndReplacesThePart) {
  leavePart(std::string(100'000, 'x'), "\"old\"");
  download(installer());
  // If-Range named another tag, so the server sent the whole new file.
  EXPECT_EQ(seen().ifRange, "\"old\"");
  EXPECT_EQ(testing::readFile(file()), content_);
}

TEST_F(ComponentDownload, PartsThatCantBeResumedStartOver) {
  struct Case {
    const char* what;
    std::string part;
    std::optional<std::string> tag;
  };
  // Each case lacks something a resume needs: bytes to continue from, or a tag that can be sent as
  // a header value. The request must then go out without a Range and the old part must not reach
  // the result.
  const std::vector<Case> cases = {
      {"no validator", std::string(1000, 'x'), std::nullopt},
      {"empty part", "", "\"v1\""},
      {"empty validator", std::string(1000, 'x'), ""},
      // A validator with a line break would add a header of its own to the request.
      {"validator with a line break", std::string(1000, 'x'), "\"v1\"\r\nX-Injected: 1"},
      {"validator with a tab", std::string(1000, 'x'), "\"v1\"\t"},
      {"validator not UTF-8", std::string(1000, 'x'), "\xff\xfe"},
  };
  for (const Case& c : cases) {
    // The previous case ended with a complete file, which would be reused without a request and
    // leave this case untested.
    fs::remove_all(folder());
    leavePart(c.part, c.tag);
    download(installer());
    EXPECT_EQ(seen().range, "") << c.what;
    EXPECT_FALSE(seen().injected) << c.what;
    EXPECT_EQ(testing::readFile(file()), content_) << c.what;
  }
}

TEST_F(ComponentDownload, AnswersThatBreakTheResumeRemoveBothFiles) {
  struct Case {
    const char* what;
    int status;
    std::string contentRange;
    std::string body;
  };
  // None of these can continue a part of 1,000 bytes. The second starts at byte 5 instead of 1000,
  // the third doesn't say where it starts, and the other two carry no piece of the file.
  const std::vector<Case> cases = {
      {"416", 416, "bytes */300000", ""},
      {"206 at another byte", 206, "bytes 5-299999/300000", std::string(10, 'y')},
      {"206 without a range", 206, "", std::string(10, 'y')},
      {"500", 500, "", "oops"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A path of its own for each case, as the handlers of earlier cases stay registered.
    const std::string path = "/refusing/" + std::to_string(i);
    // Holds a reference into cases, which is const and outlives the requests made in this loop.
    server_.server().Get(path, [&c](const httplib::Request&, httplib::Response& response) {
      response.status = c.status;
      if (!c.contentRange.empty()) response.set_header("Content-Range", c.contentRange);
      response.set_content(c.body, "application/octet-stream");
    });
    fs::remove_all(folder());
    leavePart(std::string(1000, 'x'), "\"v1\"");
    EXPECT_EQ(failureOf(installer(path)), Reason::download) << c.what;
    EXPECT_FALSE(fs::exists(part())) << c.what;
    EXPECT_FALSE(fs::exists(validator())) << c.what;
    EXPECT_FALSE(fs::exists(file())) << c.what;
    // The log also holds the refusals of earlier cases, so the newest entry is the one to compare.
    auto refused = testing::loggedEvents("components", "download-refused");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back()["status"], c.status) << c.what;
    EXPECT_EQ(refused.back()["file"], "vcredist_x64.exe");
  }
  // The next attempt starts from the first byte.
  download(installer());
  EXPECT_EQ(seen().range, "");
}

// The error page has a body, which must not end up as a part file or as the installer.
TEST_F(ComponentDownload, RefusedAnswerWithoutAResumeKeepsNothingAndLeavesNothing) {
  server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/html");
  });
  EXPECT_EQ(failureOf(installer("/missing")), Reason::download);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ComponentDownload, RedirectsOffTheListOrToPlainHTTPAreNotFollowed) {
  // The first target is the same server under a name that isn't on the client's list; the second
  // is the listed host without TLS.
  const std::vector<std::string> targets = {
      server_.url("/vcredist_x64.exe", "localhost"),
      "http://127.0.0.1:" + std::to_string(server_.port()) + "/vcredist_x64.exe"};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string& target = targets[i];
    const std::string path = "/moved/" + std::to_string(i);
    server_.server().Get(path, [target](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", target);
    });
    const int before = server_.requests();
    // Counted before the download so that the check below can tell a new entry from an old one.
    const std::size_t logged = testing::loggedEvents("components", "download-refused").size();
    EXPECT_EQ(failureOf(installer(path)), Reason::download) << target;
    // One more request is the redirect itself; a second would mean the target was contacted.
    EXPECT_EQ(server_.requests(), before + 1) << target;
    // This case's own refusal, not an earlier one's.
    auto refused = testing::loggedEvents("components", "download-refused");
    ASSERT_EQ(refused.size(), logged + 1) << target;
    EXPECT_EQ(refused.back()["status"], 302) << target;
    EXPECT_FALSE(fs::exists(file()));
  }
  // To a listed host over https it is followed.
  HttpClient both = server_.client({"127.0.0.1", "localhost"});
  WindowsComponentInstaller following = makeInstaller(fetchThroughServer(both));
  server_.server().Get("/moved-ok", [this](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", server_.url("/vcredist_x64.exe", "localhost"));
  });
  // Also shows that a download works with an empty progress callback.
  following.download(installer("/moved-ok"), WindowsComponent::ID::visualC2013, 0, 1, {});
  EXPECT_EQ(testing::readFile(file()), content_);
}

// A redirect to a listed host is followed, but its own redirect off the list is not.
TEST_F(ComponentDownload, ARedirectsSecondHopOffTheListIsNotFollowed) {
  HttpClient localOnly = server_.client({"localhost"});
  WindowsComponentInstaller strict = makeInstaller(fetchThroughServer(localOnly));
  server_.server().Get("/hop/1", [this](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", server_.url("/hop/2", "localhost"));
  });
  server_.server().Get("/hop/2", [this](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", server_.url("/vcredist_x64.exe", "127.0.0.1"));
  });
  const int before = server_.requests();
  Installer item = installer();
  item.address = server_.url("/hop/1", "localhost");
  EXPECT_THROW(strict.download(item, WindowsComponent::ID::visualC2013, 0, 1, {}),
               WindowsComponentFailure);
  // The two hops were asked for and the final address was not. A check made only on the first
  // redirect would give three requests.
  EXPECT_EQ(server_.requests(), before + 2);
  auto refused = testing::loggedEvents("components", "download-refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["status"], 302);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(part()));
}

// A server that takes the request and never answers is given up at the request's limit,
// with nothing kept.
TEST_F(ComponentDownload, AServerThatNeverSendsAHeadIsGivenUp) {
  server_.server().Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
    // Blocks before any status or header is sent, so the client has no answer to judge.
    server_.waitForRelease();
    response.status = 200;
  });
  WindowsComponentInstaller patient = makeInstaller(
      [this](HttpRequest request, const WindowsComponentInstaller::Answer& answer,
             std::stop_token stop) {
        // The request is taken by value so the limit can be lowered; one second keeps the test
        // short.
        request.timeout = 1s;
        WindowsComponentInstaller::fetchThrough(client_, request, answer, stop);
      });
  EXPECT_THROW(patient.download(installer("/silent"), WindowsComponent::ID::visualC2013, 0, 1, {}),
               WindowsComponentFailure);
  // Lets the blocked handler return.
  server_.release();
  // Without an answer the event is "download-failed"; "download-stopped" is for a transfer that
  // broke off after its answer had come, as in the stalling test.
  auto failed = testing::loggedEvents("components", "download-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["file"], "vcredist_x64.exe");
  EXPECT_TRUE(testing::loggedEvents("components", "download-stopped").empty());
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ComponentDownload, OfflineSwitchMakesNoConnection) {
  // Overrides the fixture's setting and is undone when this test's body ends, before the fixture
  // goes.
  testing::ScopedEnv offline("OMBREL_OFFLINE", "1");
  leavePart("abc", "\"v1\"");
  EXPECT_EQ(failureOf(installer()), Reason::download);
  // The refusal comes before the network is touched, so the part and its validator are left as
  // they were and can still be resumed.
  EXPECT_EQ(server_.requests(), 0);
  auto failed = testing::loggedEvents("components", "download-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "-1009");
  // Nothing is lost for later.
  EXPECT_EQ(testing::readFile(part()), "abc");
  EXPECT_TRUE(fs::exists(validator()));
}

TEST_F(ComponentDownload, DeclaredSizeOverTheCapIsRefused) {
  server_.server().Get("/huge", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("ETag", "\"huge\"");
    // Declares one byte more than allowed, and the provider gives up without writing any. The
    // refusal therefore has to come from the declared length, not from counting bytes.
    response.set_content_provider(
        static_cast<std::size_t>(WindowsComponentInstaller::maxBytes) + 1,
        "application/octet-stream",
        [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
  });
  // A tag that doesn't match the answer's, so the validator's content below shows which of the two
  // was kept.
  leavePart("old", "\"v0\"");
  EXPECT_EQ(failureOf(installer("/huge")), Reason::download);
  // The 200 already replaced the part file's validator; no part file is started.
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_EQ(testing::readFile(validator()), "\"huge\"");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ComponentDownload, MoreBytesThanTheCapRemoveThePart) {
  // A sparse part file just under the cap, resumed by a server that never says how long the
  // file is and keeps sending.
  const std::int64_t offset = WindowsComponentInstaller::maxBytes - 10;
  testing::writeFile(validator(), "\"v1\"");
  testing::writeFile(part(), "");
  // Extends the empty file to its size without writing the bytes, so the test needn't store a
  // nearly full download.
  fs::resize_file(part(), static_cast<std::uintmax_t>(offset));
  server_.server().Get("/endless", [offset](const httplib::Request&, httplib::Response& response) {
    response.status = 206;
    // The range starts exactly where the part ends, so the resume is accepted. The asterisk
    // withholds the total, leaving the running count as the one way to notice the excess: ten
    // bytes fit, and the hundred sent end 90 over the cap.
    response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                             std::to_string(offset + 99) + "/*");
    response.set_content(std::string(100, 'e'), "application/octet-stream");
  });
  EXPECT_EQ(failureOf(installer("/endless")), Reason::download);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(validator()));
}

TEST_F(ComponentDownload, BodyWithoutALengthIsCompleteWhenItEnds) {
  server_.server().Get("/chunked", [this](const httplib::Request&, httplib::Response& response) {
    // Chunked transfer sends no length, so the end of the body is what marks the file as complete.
    response.set_chunked_content_provider(
        "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
          // The offset counts the bytes already sent. Six pieces of 50,000 make up the content,
          // and the seventh call finds nothing left and ends the body.
          if (offset >= content_.size()) {
            sink.done();
            return true;
          }
          const std::size_t size = std::min<std::size_t>(50'000, content_.size() - offset);
          return sink.write(content_.data() + offset, size);
        });
  });
  download(installer("/chunked"));
  EXPECT_EQ(testing::readFile(file()), content_);
  // Without a total only the end is reported.
  EXPECT_EQ(progress_, std::vector<double>{1.0});
}

TEST_F(ComponentDownload, StalledServerIsGivenUpAndThePartResumesLater) {
  server_.server().Get("/stalling", [this](const httplib::Request& request,
                                           httplib::Response& response) {
    note(request);
    response.set_header("ETag", etag_);
    // Promises all 300,000 bytes but delivers 131,072, two full chunks of 65,536, and then blocks.
    // The client gets a valid answer and a body that stops moving.
    response.set_content_provider(content_.size(), "application/octet-stream",
                                  [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0) return sink.write(content_.data(), 131'072);
                                    server_.waitForRelease();
                                    // Ends the transfer once released, without sending the rest.
                                    return false;
                                  });
  });
  HttpClient impatient = server_.client({"127.0.0.1"});
  WindowsComponentInstaller patient = makeInstaller(
      [&impatient](HttpRequest request, const WindowsComponentInstaller::Answer& answer,
                   std::stop_token stop) {
        // Short enough to give up during the stall while the first two chunks still arrive.
        request.timeout = 1s;
        WindowsComponentInstaller::fetchThrough(impatient, request, answer, stop);
      });
  EXPECT_THROW(
      patient.download(installer("/stalling"), WindowsComponent::ID::visualC2013, 0, 1, {}),
      WindowsComponentFailure);
  server_.release();
  EXPECT_EQ(testing::readFile(part()), content_.substr(0, 131'072));
  EXPECT_EQ(testing::readFile(validator()), etag_);
  auto stopped = testing::loggedEvents("components", "download-stopped");
  ASSERT_EQ(stopped.size(), 1u);
  // The logged number equals the size of the part file, from which the next attempt continues.
  EXPECT_EQ(stopped[0]["bytes"], 131'072);

  // A different installer and the ordinary address, yet it finds the part because the cache folder
  // and file name are the same. The saved tag matches, so the server answers with the rest from
  // byte 131,072.
  download(installer());
  EXPECT_EQ(seen().range, "bytes=131072-");
  EXPECT_EQ(testing::readFile(file()), content_);
}

TEST_F(ComponentDownload, InterruptedDownloadWithoutAValidatorCantResume) {
  server_.server().Get("/untagged", [this](const httplib::Request&, httplib::Response& response) {
    // Sends no entity tag and breaks off after 65,536 of the 300,000 bytes.
    response.set_content_provider(content_.size(), "application/octet-stream",
                                  [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0) return sink.write(content_.data(), 65'536);
                                    return false;
                                  });
  });
  EXPECT_EQ(failureOf(installer("/untagged")), Reason::download);
  // The bytes stay on disk, but without a tag nothing can prove that the server's file is still
  // the same, so the next request asks for all of it and replaces them.
  EXPECT_TRUE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(validator()));
  download(installer());
  EXPECT_EQ(seen().range, "");
  EXPECT_EQ(testing::readFile(file()), content_);
}

TEST_F(ComponentDownload, ProgressOncePerWholePercent) {
  content_ = pattern(100'000);
  // Chunks of 1,000 bytes, each exactly one percent of the 100,000.
  HttpClient fine = server_.client({"127.0.0.1"}, 1000);
  // This local hides the fixture's method of the same name, hence this->installer() below.
  WindowsComponentInstaller installer = makeInstaller(fetchThroughServer(fine));
  std::vector<double> fractions;
  installer.download(
      this->installer(), WindowsComponent::ID::visualC2013, 1, 2,
      [&](const std::string&, std::optional<double> fraction) { fractions.push_back(*fraction); });
  // 100 chunks of 1 %, then the end; the second of two installers runs from 0.5 to 1.
  ASSERT_EQ(fractions.size(), 101u);
  // The first percent of the second installer of two: (1 + 0.01) / 2.
  EXPECT_DOUBLE_EQ(fractions.front(), 0.505);
  // Stops before the last entry, which repeats the 1.0 of the final chunk.
  for (std::size_t i = 1; i < 100; ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
  EXPECT_DOUBLE_EQ(fractions[99], 1.0);
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

  // Chunks smaller than a percent report only when the percentage moves.
  fs::remove_all(folder());
  // Now a chunk is a tenth of a percent, so 1,000 chunks arrive but most of them leave the whole
  // percentage unchanged.
  HttpClient tiny = server_.client({"127.0.0.1"}, 100);
  WindowsComponentInstaller slow = makeInstaller(fetchThroughServer(tiny));
  fractions.clear();
  slow.download(
      this->installer(), WindowsComponent::ID::visualC2013, 0, 1,
      [&](const std::string&, std::optional<double> fraction) { fractions.push_back(*fraction); });
  // 0 % after the first chunk, then every percent up to 100, then the end.
  EXPECT_EQ(fractions.size(), 102u);
  // The fraction itself isn't rounded: the first chunk is 100 of 100,000 bytes.
  EXPECT_DOUBLE_EQ(fractions.front(), 0.001);
}

TEST_F(ComponentDownload, FileNamesFromTheServerNeverChooseThePath) {
  server_.server().Get(
      "/dl/Other Name.exe", [this](const httplib::Request&, httplib::Response& response) {
        // From the x64 folder these two steps up would put the file directly in "components",
        // which the walk below covers.
        response.set_header("Content-Disposition", "attachment; filename=\"../../evil.exe\"");
        response.set_content(content_, "application/octet-stream");
      });
  EXPECT_EQ(download(installer("/dl/Other%20Name.exe")), file());
  std::vector<std::string> names;
  // Lists the whole cache, so a stray file at any level would appear, as would a leftover part or
  // validator. Sorting is needed because the walk has no fixed order.
  for (const auto& item : fs::recursive_directory_iterator(root_ / "downloads")) {
    names.push_back(fs::relative(item.path(), root_ / "downloads").string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"components", "components/vc2013", "components/vc2013/x64",
                                      "components/vc2013/x64/vcredist_x64.exe"}));
}

TEST_F(ComponentDownload, CancellationKeepsThePartForLater) {
  std::stop_source stop;
  WindowsComponentInstaller installer =
      makeInstaller([&](const HttpRequest& request, const WindowsComponentInstaller::Answer& answer,
                        std::stop_token token) {
        WindowsComponentInstaller::fetchThrough(
            client_, request,
            [&](const Response& response) -> WindowsComponentInstaller::Body {
              WindowsComponentInstaller::Body body = answer(response);
              // Wraps the real body callback: the first chunk is written before the stop is
              // requested, so exactly one chunk is on disk when the download notices. The callback
              // is copied in because this function outlives the scope that made it.
              return [&stop, body](std::span<const std::uint8_t> chunk) {
                body(chunk);
                stop.request_stop();
              };
            },
            token);
      });
  // A cancelled download throws its own error type rather than a component failure, and isn't
  // logged as an interruption. Its part and tag stay, so a later attempt can continue.
  EXPECT_THROW(installer.download(this->installer(), WindowsComponent::ID::visualC2013, 0, 1, {},
                                  stop.get_token()),
               CancellationError);
  EXPECT_EQ(testing::readFile(part()), content_.substr(0, 65'536));
  EXPECT_EQ(testing::readFile(validator()), etag_);
  EXPECT_TRUE(testing::loggedEvents("components", "download-stopped").empty());
}

// Answers no real server gives, through a fetch of the test's own.
class ScriptedDownload : public ::testing::Test {
 protected:
  // Builds an installer whose fetch gives one answer, then the chunks in order, then throws if an
  // exception was passed. The fetch copies all three arguments, as it runs after this method has
  // returned. If the body callback throws, the remaining chunks are skipped.
  WindowsComponentInstaller installer(Response response, std::vector<std::string> chunks,
                                      std::exception_ptr after = nullptr) {
    return WindowsComponentInstaller(
        root_ / "downloads/components",
        [=](const HttpRequest&, const WindowsComponentInstaller::Answer& answer, std::stop_token) {
          WindowsComponentInstaller::Body body = answer(response);
          for (const std::string& chunk : chunks) {
            body(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
          }
          if (after) std::rethrow_exception(after);
        },
        {}, {}, {}, WindowsComponentLedger::store());
  }

  fs::path folder() const { return root_ / "downloads/components/vc2010/x86"; }
  // The address is not contacted, because the scripted fetch ignores the request.
  const Installer item_{WindowsComponent::Architecture::x86,
                        "https://host/x.exe",
                        "x.exe",
                        "Microsoft Corporation",
                        {},
                        {}};
  testing::TempDataRoot root_;
};

TEST_F(ScriptedDownload, BodyLongerThanItsTotalRemovesBothFiles) {
  // The first chunk already fills the total of 10, and the second brings it to 14. Bytes that
  // contradict their own total are not kept for a resume.
  auto longer = installer({200, "\"t\"", std::nullopt, 10}, {"0123456789", "more"});
  EXPECT_THROW(longer.download(item_, WindowsComponent::ID::visualC2010, 0, 1, {}),
               WindowsComponentFailure);
  EXPECT_FALSE(fs::exists(folder() / "x.exe.part"));
  EXPECT_FALSE(fs::exists(folder() / "x.exe.validator"));
}

TEST_F(ScriptedDownload, BodyShorterThanItsTotalKeepsBothFiles) {
  // The fetch returns normally after 5 of 10 bytes, so the shortfall is found by comparing the
  // count with the total. What did arrive is a valid beginning and stays with its tag.
  auto shorter = installer({200, "\"t\"", std::nullopt, 10}, {"01234"});
  EXPECT_THROW(shorter.download(item_, WindowsComponent::ID::visualC2010, 0, 1, {}),
               WindowsComponentFailure);
  EXPECT_EQ(testing::readFile(folder() / "x.exe.part"), "01234");
  EXPECT_EQ(testing::readFile(folder() / "x.exe.validator"), "\"t\"");
}

TEST_F(ScriptedDownload, BodyThatEndsExactlyAtItsTotalIsTheFile) {
  // The total is reached across two chunks, and a missing tag doesn't stop a complete download
  // from becoming the file.
  auto exact = installer({200, std::nullopt, std::nullopt, 10}, {"01234", "56789"});
  EXPECT_EQ(exact.download(item_, WindowsComponent::ID::visualC2010, 0, 1, {}), folder() / "x.exe");
  EXPECT_EQ(testing::readFile(folder() / "x.exe"), "0123456789");
}

TEST_F(ScriptedDownload, ErrorsAfterTheAnswerAreInterruptions) {
  // The exception is of a general type and comes after 4 bytes. It must reach the caller as a
  // component failure, with the part kept and its size logged.
  auto broken = installer({200, "\"t\"", std::nullopt, 10}, {"0123"},
                          std::make_exception_ptr(std::runtime_error("connection lost")));
  EXPECT_THROW(broken.download(item_, WindowsComponent::ID::visualC2010, 0, 1, {}),
               WindowsComponentFailure);
  EXPECT_EQ(testing::readFile(folder() / "x.exe.part"), "0123");
  auto stopped = testing::loggedEvents("components", "download-stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["bytes"], 4);
}

TEST_F(ScriptedDownload, CacheThatCantBeMadeFailsBeforeAnyRequest) {
  // A regular file under the cache's name makes it impossible to create the folders below it.
  testing::writeFile(root_ / "downloads", "a file where the cache should go");
  bool fetched = false;
  WindowsComponentInstaller blocked(
      root_ / "downloads/components",
      [&](const HttpRequest&, const WindowsComponentInstaller::Answer&, std::stop_token) {
        fetched = true;
      },
      {}, {}, {}, WindowsComponentLedger::store());
  EXPECT_THROW(blocked.download(item_, WindowsComponent::ID::visualC2010, 0, 1, {}),
               WindowsComponentFailure);
  // The flag shows that the folders are prepared before the fetch is called, so no request is
  // spent on a download with nowhere to go. The file in the way isn't removed.
  EXPECT_FALSE(fetched);
  EXPECT_EQ(testing::readFile(root_ / "downloads"), "a file where the cache should go");
}

TEST(ContentRange, ParsesFirstByteAndTotal) {
  using Range = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;
  // Each pair is the first byte and the total. They are parsed separately, so "bytes x-9/10" loses
  // the first byte and keeps the total, while a missing slash, another unit or an asterisk for the
  // range gives neither. Extra spaces are accepted.
  const std::vector<std::pair<std::string, Range>> cases = {
      {"bytes 1000-1999/5000", {1000, 5000}},         {"bytes 0-99/*", {0, std::nullopt}},
      {"bytes */5000", {std::nullopt, std::nullopt}}, {"items 0-1/2", {std::nullopt, std::nullopt}},
      {"bytes 1-2", {std::nullopt, std::nullopt}},    {"bytes  5 - 9 / 10", {5, 10}},
      {"bytes x-9/10", {std::nullopt, 10}},           {"", {std::nullopt, std::nullopt}},
  };
  for (const auto& [header, expected] : cases) {
    EXPECT_EQ(WindowsComponentInstaller::parseContentRange(header), expected) << header;
  }
}

}  // namespace
}  // namespace ombrel
