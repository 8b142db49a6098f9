/*
 * Tests FeedDownloader, which brings a feed item into a part file named after its digest and keeps
 * the server's ETag beside it. Plain items are fetched from the base address, gated ones from the
 * address a gate callback returns, and only the gated ones resume from a saved part. The fixture
 * runs a loopback HTTPS server whose handlers note the request headers, and tests replace the
 * write, progress, isPlaying and clock hooks to bring about faults at a chosen moment. Failures
 * fall into two groups: those that keep the part file for later and those that remove it.
 */
#include "feed/feed_downloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "base/error.h"
#include "engine/feed_failure.h"
#include "feed/sha256.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/logged_events.h"
#include "support/test_support.h"
#include "support/thrown_errors.h"

namespace ombrel {
namespace {

using testing::readFile;
using testing::writeFile;

// Readable bytes that differ by position. Since 31 % 26 is 5, neighbours are five letters apart:
// a, f, k. The division shifts the run by one letter every 997 bytes, so index 997 gives u instead
// of t and a piece written at the wrong place changes the digest.
std::string body(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 31 + i / 997) % 26);
  return bytes;
}

// The digest and size describe the given bytes, so a test that wants a mismatch changes the item
// or serves something else.
FeedItem itemOf(const std::string& bytes, const std::string& path = "engines/spring.tar.xz") {
  FeedItem item;
  item.path = path;
  item.sha256 = sha256Hex(bytes);
  item.size = static_cast<std::int64_t>(bytes.size());
  return item;
}

// Other exceptions, such as HttpError or CancellationError, are not caught here and fail the test;
// tests that expect those catch them on their own.
FeedFailure failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const FeedFailureError& error) {
    return error.failure();
  }
  ADD_FAILURE() << "no feed failure";
  return FeedFailure::invalid;
}

// The size is a parameter of its own, apart from the item's, so that a gate can answer with a file
// that is not the item. The expiry lies an hour ahead, cut to whole seconds.
GatedDownloads::File gatedFile(const std::string& url, const FeedItem& item, std::int64_t size,
                               std::optional<std::string> receipt) {
  return {.path = item.path,
          .url = url,
          .expires = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) +
                     std::chrono::hours(1),
          .sha256 = item.sha256,
          .size = size,
          .receipt = std::move(receipt)};
}

// What a handler saw of one request.
struct Seen {
  std::string range;
  std::string ifRange;
  std::string userAgent;
};

class FeedDownloaderTest : public ::testing::Test {
 protected:
  testing::TempDataRoot root_;
  testing::LoopbackHttpsServer server_;
  FeedDownloader downloader_;
  // Guards seen_.
  std::mutex mutex_;
  std::vector<Seen> seen_;

  FeedDownloaderTest() {
    downloader_.session = server_.client({"127.0.0.1"});
    // Only named here, not created. Several tests check that a download refused early has not made
    // this folder.
    downloader_.directory = root_ / "downloads" / "feeds";
    downloader_.baseURL = server_.url("");
  }

  // Both files take their name from the digest, so a part saved for other content is never found
  // under this item's name.
  std::filesystem::path part(const FeedItem& item) const {
    return downloader_.directory / (item.sha256 + ".part");
  }
  std::filesystem::path tag(const FeedItem& item) const {
    return downloader_.directory / (item.sha256 + ".etag");
  }

  // Runs on the server's threads while the test's thread may be reading, hence the lock here and
  // the copy that seen() returns.
  void record(const httplib::Request& request) {
    std::scoped_lock lock(mutex_);
    seen_.push_back({request.get_header_value("Range"), request.get_header_value("If-Range"),
                     request.get_header_value("User-Agent")});
  }
  std::vector<Seen> seen() {
    std::scoped_lock lock(mutex_);
    return seen_;
  }

  // Serves the bytes whole with the tag, or the asked range as a 206 when the If-Range tag
  // matches (or is absent); a resume against another tag gets the whole file.
  void serveResumable(const std::string& path, const std::string& bytes, const std::string& etag) {
    // The handler captures its own copies of bytes and tag, because it is called long after this
    // function has returned.
    server_.server().Get(path, [this, bytes, etag](const httplib::Request& request,
                                                  httplib::Response& response) {
      record(request);
      response.set_header("ETag", etag);
      const std::string range = request.get_header_value("Range");
      const std::string ifRange = request.get_header_value("If-Range");
      if (range.starts_with("bytes=") && (ifRange.empty() || ifRange == etag)) {
        // stoul stops at the dash, so "bytes=150000-" gives 150000. For a body of 400,000 bytes
        // the answer is then "bytes 150000-399999/400000": the last position counts from zero and
        // is one less than the size.
        const std::size_t from = std::stoul(range.substr(6));
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                 std::to_string(bytes.size() - 1) + "/" +
                                                 std::to_string(bytes.size()));
        response.set_content(bytes.substr(from), "application/octet-stream");
        return;
      }
      response.set_content(bytes, "application/octet-stream");
    });
  }

  // Gives a gate that always answers with the right file. The optional counter tells how often it
  // was asked, which shows restarts, and has to outlive the gate since only its address is kept.
  FeedDownloader::Gate gateTo(const FeedItem& item, const std::string& path, int* asked = nullptr) {
    return [this, item, path, asked] {
      if (asked) ++*asked;
      return gatedFile(server_.url(path), item, item.size, "receipt-1");
    };
  }
};

TEST_F(FeedDownloaderTest, PlainItemArrivesVerifiedWithTheAppsUserAgent) {
  const std::string bytes = body(300'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  std::vector<double> reported;
  downloader_.progress = [&](double fraction) { reported.push_back(fraction); };
  const FeedDownloader::Result result = downloader_.download(item);
  // The result holds the part file's own path, as the file is not moved after it has been
  // verified. A plain item has no receipt.
  EXPECT_EQ(result, (FeedDownloader::Result{part(item), std::nullopt}));
  EXPECT_EQ(readFile(part(item)), bytes);
  EXPECT_EQ(readFile(tag(item)), "\"v1\"");
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].userAgent, FeedDownloader::userAgent());
  EXPECT_TRUE(seen()[0].userAgent.starts_with(std::string(Brand::name) + "/"));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 1.0);
}

TEST_F(FeedDownloaderTest, CompletePartFileIsReusedWithoutARequest) {
  const std::string bytes = body(5'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), bytes);
  std::vector<double> reported;
  downloader_.progress = [&](double fraction) { reported.push_back(fraction); };
  EXPECT_EQ(downloader_.download(item).file, part(item));
  int asked = 0;
  // The gate is asked even though the file is complete, because the receipt comes from nowhere
  // else. No request follows, and each of the two downloads reports 1.0 once.
  const FeedDownloader::Result gated = downloader_.download(item, gateTo(item, "/gated", &asked));
  EXPECT_EQ(gated.receipt, "receipt-1");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_EQ(reported, (std::vector<double>{1.0, 1.0}));
}

TEST_F(FeedDownloaderTest, PlainItemStartsAgainFromTheFirstByte) {
  const std::string bytes = body(20'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), bytes.substr(0, 5'000));
  writeFile(tag(item), "\"v1\"");
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  downloader_.download(item);
  ASSERT_EQ(seen().size(), 1u);
  // The saved part and tag would both fit the server's file, yet no Range is sent: without a gate
  // the first 5,000 bytes are thrown away and fetched again.
  EXPECT_EQ(seen()[0].range, "");
  EXPECT_EQ(readFile(part(item)), bytes);
}

TEST_F(FeedDownloaderTest, GatedResumeContinuesUnderTheSameTag) {
  const std::string bytes = body(400'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), bytes.substr(0, 150'000));
  writeFile(tag(item), "\"v1\"");
  serveResumable("/gated", bytes, "\"v1\"");
  std::vector<double> reported;
  downloader_.progress = [&](double fraction) { reported.push_back(fraction); };
  const FeedDownloader::Result result = downloader_.download(item, gateTo(item, "/gated"));
  EXPECT_EQ(result.receipt, "receipt-1");
  EXPECT_EQ(readFile(part(item)), bytes);
  ASSERT_EQ(seen().size(), 1u);
  // The resume starts at the size of the saved part and sends the saved tag as If-Range, so that a
  // server whose file has changed answers with the whole file instead of a tail that does not fit.
  EXPECT_EQ(seen()[0].range, "bytes=150000-");
  EXPECT_EQ(seen()[0].ifRange, "\"v1\"");
  // Gated requests go to the manifest's address alone.
  EXPECT_EQ(seen()[0].userAgent, "");
  ASSERT_FALSE(reported.empty());
  // Progress counts the bytes already there: 150,000 of 400,000 is 0.375, so no report may start
  // lower.
  EXPECT_GE(reported.front(), 0.375);
}

TEST_F(FeedDownloaderTest, GatedResumeAnsweredWholeStartsFromZero) {
  const std::string bytes = body(100'000);
  const FeedItem item = itemOf(bytes);
  // The saved bytes are wrong on purpose. The answer is the whole file under a new tag, so
  // appending to them instead of starting over would spoil the result.
  writeFile(part(item), std::string(60'000, 'x'));
  writeFile(tag(item), "\"old\"");
  serveResumable("/gated", bytes, "\"new\"");
  std::vector<double> reported;
  downloader_.progress = [&](double fraction) { reported.push_back(fraction); };
  downloader_.download(item, gateTo(item, "/gated"));
  EXPECT_EQ(readFile(part(item)), bytes);
  EXPECT_EQ(readFile(tag(item)), "\"new\"");
  ASSERT_EQ(seen().size(), 1u);
  // Counting on from the old part would begin at 60,000 of 100,000, which is 0.6. A lower first
  // report shows that the count went back to zero.
  EXPECT_LT(reported.front(), 0.6);
}

// One way in which a 206 answer does not fit the saved part of 10,000 bytes: the tags differ, just
// one side has a tag, or the range begins elsewhere.
struct RefusedResume {
  std::string name;
  std::string savedTag;  // empty: no tag file
  std::string serverTag;  // empty: no ETag header
  std::string rangeStart;
};

void PrintTo(const RefusedResume& c, std::ostream* out) { *out << c.name; }

class FeedDownloaderRefusedResume : public FeedDownloaderTest,
                                    public ::testing::WithParamInterface<RefusedResume> {};

// The server always answers 206 as the case says: the download restarts once, then gives up.
TEST_P(FeedDownloaderRefusedResume, RestartsOnceThenMismatch) {
  const std::string bytes = body(50'000);
  const FeedItem item = itemOf(bytes);
  const RefusedResume param = GetParam();
  writeFile(part(item), bytes.substr(0, 10'000));
  if (!param.savedTag.empty()) writeFile(tag(item), param.savedTag);
  server_.server().Get("/gated", [&, param](const httplib::Request& request,
                                            httplib::Response& response) {
    record(request);
    // Answers 206 even to the second request, which asks for no range. That makes the restart fail
    // as well and shows that there is no third try.
    response.status = 206;
    if (!param.serverTag.empty()) response.set_header("ETag", param.serverTag);
    response.set_header("Content-Range", "bytes " + param.rangeStart + "-49999/50000");
    response.set_content(bytes.substr(10'000), "application/octet-stream");
  });
  int asked = 0;
  EXPECT_EQ(failureOf([&] { downloader_.download(item, gateTo(item, "/gated", &asked)); }),
            FeedFailure::mismatch);
  // The gate is asked again for the restart instead of its first address being used twice.
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[1].range, "");
  EXPECT_FALSE(std::filesystem::exists(part(item)));
}

// Matching tags alone are not enough: RangeElsewhere agrees on the tag but starts at 0 instead of
// 10000, and appending it would repeat the first 10,000 bytes. A tag that just one side has cannot
// prove that both mean the same file.
INSTANTIATE_TEST_SUITE_P(
    FeedDownloader, FeedDownloaderRefusedResume,
    ::testing::Values(RefusedResume{"OtherTag", "\"v1\"", "\"v2\"", "10000"},
                      RefusedResume{"RangeElsewhere", "\"v1\"", "\"v1\"", "0"},
                      RefusedResume{"OnlyTheServerHasATag", "", "\"v1\"", "10000"},
                      RefusedResume{"OnlyWeHaveATag", "\"v1\"", "", "10000"}),
    [](const auto& param) { return param.param.name; });

TEST_F(FeedDownloaderTest, RefusedResumeThenWholeFileSucceeds) {
  const std::string bytes = body(50'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), bytes.substr(0, 10'000));
  writeFile(tag(item), "\"v1\"");
  server_.server().Get("/gated", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_header("ETag", "\"v2\"");
    // Only the ranged request gets the unfitting 206. The restart comes without a Range, receives
    // the whole file and succeeds, so one refused resume costs one extra request and no failure.
    if (!request.get_header_value("Range").empty()) {
      response.status = 206;
      response.set_header("Content-Range", "bytes 10000-49999/50000");
      response.set_content(bytes.substr(10'000), "application/octet-stream");
      return;
    }
    response.set_content(bytes, "application/octet-stream");
  });
  downloader_.download(item, gateTo(item, "/gated"));
  EXPECT_EQ(readFile(part(item)), bytes);
  EXPECT_EQ(seen().size(), 2u);
}

TEST_F(FeedDownloaderTest, RangeNotSatisfiableRemovesBothFilesAndRestartsOnce) {
  const std::string bytes = body(30'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), bytes.substr(0, 1'000));
  writeFile(tag(item), "\"v1\"");
  server_.server().Get("/gated", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    // 416 means the server cannot serve the asked range, so the saved part is of no use. Both
    // files go before the one restart; the server repeats its answer, and the second 416 ends in a
    // mismatch.
    response.status = 416;
  });
  int asked = 0;
  EXPECT_EQ(failureOf([&] { downloader_.download(item, gateTo(item, "/gated", &asked)); }),
            FeedFailure::mismatch);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(seen().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(part(item)));
  EXPECT_FALSE(std::filesystem::exists(tag(item)));
}

TEST_F(FeedDownloaderTest, GatedUnauthorizedAsksTheGateOnceMore) {
  const std::string bytes = body(10'000);
  const FeedItem item = itemOf(bytes);
  server_.server().Get("/gated", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.status = 401;
  });
  int asked = 0;
  EXPECT_EQ(failureOf([&] { downloader_.download(item, gateTo(item, "/gated", &asked)); }),
            FeedFailure::unavailable);
  // A gated address may be refused while a new one would work, so a 401 is worth one more question
  // to the gate. A plain item has nobody to ask and fails after a single request: two plus one
  // make the three counted below.
  EXPECT_EQ(asked, 2);
  server_.server().Get("/engines/spring.tar.xz",
                       [&](const httplib::Request& request, httplib::Response& response) {
                         record(request);
                         response.status = 401;
                       });
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::unavailable);
  EXPECT_EQ(seen().size(), 3u);
}

TEST_F(FeedDownloaderTest, OtherStatusesAreUnavailableAndKeepTheFiles) {
  const std::string bytes = body(10'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), bytes.substr(0, 10));
  // The handler reads this through a reference, so one registration serves all three statuses.
  int status = 0;
  server_.server().Get("/engines/spring.tar.xz",
                       [&](const httplib::Request&, httplib::Response& response) {
                         response.status = status;
                       });
  for (int answer : {304, 404, 500}) {
    status = answer;
    EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::unavailable) << answer;
  }
  // A bad status says nothing about the bytes already saved, so unlike a mismatch it leaves the
  // part file in place.
  EXPECT_TRUE(std::filesystem::exists(part(item)));
}

TEST_F(FeedDownloaderTest, LongerBodyIsCutAsSoonAsItPassesTheSize) {
  const std::string bytes = body(100'000);
  const FeedItem item = itemOf(bytes);
  server_.server().Get("/engines/spring.tar.xz", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(bytes + std::string(2'000'000, 'z'), "application/octet-stream");
  });
  std::int64_t wrote = 0;
  downloader_.write = [&](int fd, std::span<const std::uint8_t> piece) {
    // Counts what is handed over for writing and then does the real write, so the check below sees
    // bytes that went to disk. The body is 2,100,000 bytes long, but no more than the item's
    // 100,000 may be written.
    wrote += static_cast<std::int64_t>(piece.size());
    FeedDownloader::appendAll(fd, piece);
  };
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::mismatch);
  EXPECT_LE(wrote, item.size);
  EXPECT_FALSE(std::filesystem::exists(part(item)));
}

TEST_F(FeedDownloaderTest, ShortBodyIsUnavailableAndWrongDigestMismatch) {
  const std::string bytes = body(10'000);
  FeedItem item = itemOf(bytes);
  server_.server().Get("/engines/spring.tar.xz", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(bytes.substr(0, 9'000), "application/octet-stream");
  });
  // A body that ends early may still be completed later, so the failure is unavailable and the
  // 9,000 bytes stay.
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::unavailable);
  EXPECT_EQ(readFile(part(item)), bytes.substr(0, 9'000));

  // Now the size fits the 9,000 bytes while the digest is still that of all 10,000, so the digest
  // alone decides. More bytes cannot mend that, and the part is removed.
  item.size = 9'000;
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::mismatch);
  EXPECT_FALSE(std::filesystem::exists(part(item)));
}

TEST_F(FeedDownloaderTest, DigestThatIsNoLowerCaseHexNamesNoFile) {
  FeedItem item = itemOf("x");
  // The digest becomes a file name, so it is checked before any path is built from it: exactly 64
  // lower-case hex digits. The three cases are a path that climbs out of the folder, upper case,
  // and one digit too few.
  for (std::string digest : {std::string("../../escape"), std::string(64, 'A'), std::string(63, 'a')}) {
    item.sha256 = digest;
    EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::mismatch) << digest;
  }
  EXPECT_FALSE(std::filesystem::exists(downloader_.directory));
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(FeedDownloaderTest, GateFileOtherThanTheItemIsAMismatch) {
  const std::string bytes = body(1'000);
  const FeedItem item = itemOf(bytes);
  writeFile(part(item), "partial");
  FeedDownloader::Gate gate = [&] {
    // The digest and path agree and only the size is one byte off, which is enough to refuse the
    // gate's file and remove the saved part.
    return gatedFile(server_.url("/gated"), item, item.size + 1, std::nullopt);
  };
  EXPECT_EQ(failureOf([&] { downloader_.download(item, gate); }), FeedFailure::mismatch);
  EXPECT_FALSE(std::filesystem::exists(part(item)));
}

TEST_F(FeedDownloaderTest, PlayingAtTheStartChangesNothing) {
  const FeedItem item = itemOf("x");
  downloader_.isPlaying = [] { return true; };
  // The check comes before the folder is made, so a download refused because of a running game
  // leaves no trace on disk.
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::busy);
  EXPECT_FALSE(std::filesystem::exists(downloader_.directory));
}

TEST_F(FeedDownloaderTest, PlayingMidTransferStopsAtTheFirstPieceAfterAMebibyte) {
  const std::string bytes = body(6'000'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  std::int64_t wrote = 0;
  std::vector<std::int64_t> checkedAt;
  downloader_.write = [&](int fd, std::span<const std::uint8_t> piece) {
    wrote += static_cast<std::int64_t>(piece.size());
    FeedDownloader::appendAll(fd, piece);
  };
  int calls = 0;
  // Call one is the check at the start and is not recorded, since calls is still 0. Calls two and
  // three note the bytes written so far, and only the third returns true, as 3 > 2.
  downloader_.isPlaying = [&] {
    // The start, then the first check mid-transfer passes; the second finds a game.
    if (calls > 0) checkedAt.push_back(wrote);
    return ++calls > 2;
  };
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::busy);
  ASSERT_EQ(checkedAt.size(), 2u);
  EXPECT_GE(checkedAt[0], FeedDownloader::playingCheckBytes);
  // Measured from the previous check, not from the start: the game is looked for again only after
  // another playingCheckBytes have been written.
  EXPECT_GE(checkedAt[1] - checkedAt[0], FeedDownloader::playingCheckBytes);
  // Everything written up to that piece stays.
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(part(item))), wrote);
  EXPECT_EQ(readFile(part(item)), bytes.substr(0, static_cast<std::size_t>(wrote)));
}

TEST_F(FeedDownloaderTest, StopRequestKeepsTheFiles) {
  const std::string bytes = body(3'000'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/gated", bytes, "\"v1\"");
  std::stop_source stop;
  downloader_.progress = [&](double fraction) {
    // The stop is requested from inside the progress report, after more than a tenth of the body,
    // so there is certainly something in the part file when the download ends.
    if (fraction > 0.1) stop.request_stop();
  };
  EXPECT_THROW(downloader_.download(item, gateTo(item, "/gated"), stop.get_token()),
               CancellationError);
  EXPECT_TRUE(std::filesystem::exists(part(item)));
  EXPECT_GT(std::filesystem::file_size(part(item)), 0u);
  // The tag is already on disk although the body never finished. Without it a later resume could
  // not show which version the saved bytes belong to.
  EXPECT_EQ(readFile(tag(item)), "\"v1\"");
}

TEST_F(FeedDownloaderTest, ProgressIsReportedOncePerWholePercent) {
  const std::string bytes = body(1'000'000);
  const FeedItem item = itemOf(bytes);
  server_.server().Get("/engines/spring.tar.xz", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(bytes.size(), "application/octet-stream",
                           [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // 2,500 bytes are a quarter of a percent of 1,000,000, so pieces can
                             // come about four to a percent and reporting every one of them would
                             // break the checks below.
                             const std::size_t take = std::min<std::size_t>(2'500, bytes.size() - offset);
                             return sink.write(bytes.data() + offset, take);
                           });
  });
  std::vector<double> reported;
  downloader_.progress = [&](double fraction) { reported.push_back(fraction); };
  downloader_.download(item);
  ASSERT_GE(reported.size(), 2u);
  EXPECT_EQ(reported.back(), 1.0);
  std::vector<std::int64_t> percents;
  for (std::size_t i = 0; i + 1 < reported.size(); ++i) {
    // Turns a fraction back into its whole percent with integer division: 0.0125 becomes 12,500,
    // then 1,250,000, then 1. The last report is left out of the loop because the closing 1.0 may
    // repeat a percent already reported.
    percents.push_back(static_cast<std::int64_t>(reported[i] * 1'000'000) * 100 / 1'000'000);
  }
  for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
  // Strictly rising percents from 0 to 100 are at most 101 reports, and the closing 1.0 makes 102.
  EXPECT_LE(reported.size(), 102u);
}

// The error is made by a function because it names the part file, whose path is known only once
// the test has its temporary folder.
struct DiskFull {
  std::string name;
  std::function<std::exception_ptr(const std::filesystem::path&)> error;
};

void PrintTo(const DiskFull& c, std::ostream* out) { *out << c.name; }

class FeedDownloaderDiskFull : public FeedDownloaderTest,
                               public ::testing::WithParamInterface<DiskFull> {};

TEST_P(FeedDownloaderDiskFull, RemovesBothFilesWithOneLogLine) {
  const std::string bytes = body(200'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  std::int64_t offered = 0;
  int writes = 0;
  downloader_.write = [&](int fd, std::span<const std::uint8_t> piece) {
    offered += static_cast<std::int64_t>(piece.size());
    // The first piece is really written and the second fails, so there is a part file to remove.
    // This needs the body to arrive in at least two pieces.
    if (++writes == 2) std::rethrow_exception(GetParam().error(part(item)));
    FeedDownloader::appendAll(fd, piece);
  };
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::space);
  EXPECT_FALSE(std::filesystem::exists(part(item)));
  EXPECT_FALSE(std::filesystem::exists(tag(item)));
  const std::vector<nlohmann::json> lines = testing::loggedEvents("feed", "download.disk-full");
  ASSERT_EQ(lines.size(), 1u);
  // The logged count includes the piece that could not be written, because offered is raised
  // before the error is thrown.
  EXPECT_EQ(lines[0]["bytes"], offered);
}

// The second case hides the quota error beneath a runtime_error, so the downloader has to look
// through the wrapped errors and not just at the outermost one.
INSTANTIATE_TEST_SUITE_P(
    FeedDownloader, FeedDownloaderDiskFull,
    ::testing::Values(
        DiskFull{"NoSpace", [](const auto& path) { return testing::fileError(ENOSPC, path); }},
        DiskFull{"QuotaUnderAnotherError",
                 [](const auto& path) {
                   return testing::wrapping(std::runtime_error("write"),
                                            testing::fileError(EDQUOT, path));
                 }}),
    [](const auto& param) { return param.param.name; });

TEST(FeedDownloaderDiskFullTest, OnlyNoSpaceAndQuotaCount) {
  const std::filesystem::path path = "/x";
  EXPECT_TRUE(FeedDownloader::isDiskFull(testing::fileError(ENOSPC, path)));
  EXPECT_TRUE(FeedDownloader::isDiskFull(testing::fileError(EDQUOT, path)));
  EXPECT_TRUE(FeedDownloader::isDiskFull(std::make_exception_ptr(
      std::system_error(ENOSPC, std::system_category()))));
  // 69 is the quota error's number elsewhere, not here.
  EXPECT_FALSE(FeedDownloader::isDiskFull(testing::fileError(69, path)));
  EXPECT_FALSE(FeedDownloader::isDiskFull(testing::fileError(EIO, path)));
  // The message is not read: a text that says "full" does not make an error a full disk, only the
  // error code does. A null pointer counts as no such error.
  EXPECT_FALSE(FeedDownloader::isDiskFull(std::make_exception_ptr(std::runtime_error("full"))));
  EXPECT_FALSE(FeedDownloader::isDiskFull(nullptr));
}

TEST_F(FeedDownloaderTest, TwoDownloadsOfOneItemLeaveOneGoodFile) {
  const std::string bytes = body(4'000'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  std::atomic<int> done{0};
  auto run = [&] {
    // Each thread works on its own copy of the downloader, so the two meet at the part file and
    // its lock and not in shared members.
    FeedDownloader copy = downloader_;
    EXPECT_EQ(copy.download(item).file, part(item));
    ++done;
  };
  std::thread first(run);
  std::thread second(run);
  first.join();
  second.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(sha256Hex(readFile(part(item))), item.sha256);
  // The one that waited found the other's file and asked for nothing.
  EXPECT_EQ(seen().size(), 1u);
}

TEST_F(FeedDownloaderTest, RequestOfTheIndexNamesItsTagAndCapsTheBody) {
  // The base ends in a slash here, and the joined address must still have just one between base
  // and path.
  const HttpRequest plain = FeedDownloader::request("feeds/v1/index", std::nullopt, "https://dl.test/");
  EXPECT_EQ(plain.url, "https://dl.test/feeds/v1/index");
  EXPECT_EQ(plain.timeout, std::chrono::seconds(60));
  EXPECT_EQ(plain.headers, (std::vector<std::pair<std::string, std::string>>{
                               {"User-Agent", FeedDownloader::userAgent()}}));
  const HttpRequest tagged = FeedDownloader::request("feeds/v1/index", "\"e1\"", "https://dl.test");
  // If-None-Match is added after the User-Agent and only when a tag is known; the server can then
  // answer that the index has not changed.
  EXPECT_EQ(tagged.headers.back(), (std::pair<std::string, std::string>{"If-None-Match", "\"e1\""}));

  server_.server().Get("/feeds/v1/index", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(350'001, 'i'), "text/plain");
  });
  const HttpRequest live = FeedDownloader::request("feeds/v1/index", std::nullopt, server_.url(""));
  try {
    downloader_.session.get(live, [](const HttpResponse&) -> HttpClient::Body {
      // The sink drops its bytes, as only the size limit carried by the request matters: 350,001
      // bytes are over it and end the transfer with an error of their own.
      return [](std::span<const std::uint8_t>) {};
    });
    ADD_FAILURE() << "an index over the cap was taken";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code(), HttpError::Code::dataLengthExceedsMaximum);
  }
}

TEST_F(FeedDownloaderTest, PruneKeepsOnlyRecentFilesOfTheKeptStems) {
  const std::filesystem::path folder = downloader_.directory;
  const std::string kept(64, 'a');
  const std::string other(64, 'b');
  for (const std::string& name : {kept + ".part", kept + ".etag", other + ".part"}) {
    writeFile(folder / name, "x");
  }
  writeFile(folder / "stray.tmp", "x");
  const auto now = std::chrono::system_clock::now();
  // The current time is passed in, so the test can age files without touching their timestamps. A
  // file stays only if its stem is in the list and it is recent; an unknown stem or a stray name
  // goes at once.
  downloader_.prune({kept}, now);
  EXPECT_EQ(testing::folderNames(folder), (std::vector<std::string>{kept + ".etag", kept + ".part"}));
  // Eight days later even the kept stem's files go.
  downloader_.prune({kept}, now + std::chrono::hours(24 * 8));
  EXPECT_TRUE(testing::folderNames(folder).empty());
  writeFile(folder / (kept + ".part"), "x");
  // With nothing to keep, even a file written a moment ago is removed, so a caller has to list
  // every item whose part it still wants.
  downloader_.prune({}, now);
  EXPECT_TRUE(testing::folderNames(folder).empty());
}

TEST_F(FeedDownloaderTest, PlainAddressesOtherThanHttpsAreRefused) {
  const FeedItem item = itemOf("x");
  // Uses the port the test server really listens on, so a connection would reach it and show up in
  // the request count.
  downloader_.baseURL = "http://127.0.0.1:" + std::to_string(server_.port());
  EXPECT_THROW(downloader_.download(item), HttpError);
  FeedDownloader::Gate gate = [&] {
    // The scheme is checked for the gate's address too, not just for the base address. Both
    // refusals arrive as HttpError and not as a FeedFailure.
    return gatedFile("http://127.0.0.1:" + std::to_string(server_.port()) + "/gated", item,
                     item.size, std::nullopt);
  };
  EXPECT_THROW(downloader_.download(item, gate), HttpError);
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(FeedDownloaderTest, EmptyItemTakesOnlyAnEmptyBody) {
  FeedItem item = itemOf("");
  server_.server().Get("/engines/spring.tar.xz", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("x", "application/octet-stream");
  });
  // An empty part file already is the whole item.
  EXPECT_EQ(downloader_.download(item).file, part(item));
  EXPECT_EQ(server_.requests(), 0);
  // The size is still 0, so only empty content could fit, and that no longer has the expected
  // digest. No body can satisfy this item.
  item.sha256 = std::string(64, 'c');
  EXPECT_EQ(failureOf([&] { downloader_.download(item); }), FeedFailure::mismatch);
}

// What may stand at one of the downloads folder's names instead of a file of ours.
enum class Planted { linkToPlayerFile, hardLinkToPlayerFile, fifo };

class FeedDownloaderForeignPart : public FeedDownloaderTest,
                                  public ::testing::WithParamInterface<Planted> {
 protected:
  std::filesystem::path playerFile() const { return root_ / "player" / "notes.txt"; }

  // Returns void because ASSERT_EQ needs that. A failed assertion ends only this function, and the
  // test that called it goes on.
  void plant(const std::filesystem::path& at) {
    std::filesystem::create_directories(at.parent_path());
    switch (GetParam()) {
      case Planted::linkToPlayerFile:
        std::filesystem::create_symlink(playerFile(), at);
        break;
      case Planted::hardLinkToPlayerFile:
        std::filesystem::create_hard_link(playerFile(), at);
        break;
      case Planted::fifo:
        // Opening a FIFO that has no other end can block for good, so a download that simply
        // opened the name would hang instead of failing.
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        break;
    }
  }
};

TEST_P(FeedDownloaderForeignPart, IsReplacedByAFileOfOursAndThePlayersFileKept) {
  const std::string bytes = body(200'000);
  const FeedItem item = itemOf(bytes);
  writeFile(playerFile(), "the player's own words");
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  plant(part(item));
  plant(tag(item));
  EXPECT_EQ(downloader_.download(item).file, part(item));
  EXPECT_EQ(readFile(playerFile()), "the player's own words");
  // symlink_status looks at the name itself, so a link that was left in place would not pass as a
  // regular file. A hard link does look like one, and there the link count of 1 is the proof that
  // the file is new.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(part(item))));
  EXPECT_EQ(std::filesystem::hard_link_count(part(item)), 1u);
  EXPECT_TRUE(readFile(part(item)) == bytes) << "the part file lacks the item's bytes";
}

TEST_P(FeedDownloaderForeignPart, TagFileIsNeitherFollowedNorWaitedOn) {
  const std::string bytes = body(50'000);
  const FeedItem item = itemOf(bytes);
  // The player's file holds exactly the tag the server uses. Were it read through the link, it
  // would be sent as If-Range and the resume would succeed, so the empty header below shows that
  // it was not read.
  writeFile(playerFile(), "\"v1\"");
  writeFile(part(item), bytes.substr(0, 10'000));
  serveResumable("/gated", bytes, "\"v1\"");
  plant(tag(item));
  downloader_.download(item, gateTo(item, "/gated"));
  ASSERT_FALSE(seen().empty());
  // The player's file is no tag of ours: nothing of it goes to the server.
  for (const Seen& request : seen()) EXPECT_EQ(request.ifRange, "");
  EXPECT_EQ(readFile(playerFile()), "\"v1\"");
  EXPECT_TRUE(readFile(part(item)) == bytes) << "the part file lacks the item's bytes";
}

INSTANTIATE_TEST_SUITE_P(Planted, FeedDownloaderForeignPart,
                         ::testing::Values(Planted::linkToPlayerFile,
                                           Planted::hardLinkToPlayerFile, Planted::fifo));

// The downloads folder swapped for a link to the player's folder once the part is open: what
// follows (the tag written, a part removed) stays in the folder the download holds.
TEST_F(FeedDownloaderTest, AFolderSwappedMidDownloadNeverReachesThePlayersFolder) {
  const std::string bytes = body(40'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/gated", bytes, "\"v1\"");
  struct Case {
    const char* name;
    std::int64_t gatedSize;  // the gate's answer; another size than the item's is a mismatch
    std::optional<FeedFailure> failure;
  };
  const std::vector<Case> cases = {
      {"finished", item.size, std::nullopt},
      {"refused by the gate", item.size + 1, FeedFailure::mismatch},
  };
  for (const Case& c : cases) {
    // Each case gets a player's folder of its own, with a file named just like the item's part: a
    // removal by path instead of through the held folder would hit that file.
    SCOPED_TRACE(c.name);
    testing::TempDir players;
    writeFile(players / (item.sha256 + ".part"), "the player's part");
    writeFile(players / "notes.txt", "the player's notes");
    const auto before = testing::folderNames(players.path());
    // Clears the folder moved aside and the link left by the previous case. remove_all deletes a
    // link itself and does not go into its target.
    std::filesystem::remove_all(root_ / "downloads");
    const auto gate = [&] {
      // Works for a single call: a second one would try to move the link onto the existing folder
      // held and throw.
      std::filesystem::rename(downloader_.directory, root_ / "downloads" / "held");
      std::filesystem::create_directory_symlink(players.path(), downloader_.directory);
      return gatedFile(server_.url("/gated"), item, c.gatedSize, "receipt-1");
    };
    if (c.failure) {
      EXPECT_EQ(failureOf([&] { downloader_.download(item, gate); }), *c.failure);
    } else {
      downloader_.download(item, gate);
      // The tag was written after the swap, yet it lies in the folder that was moved away, because
      // the download works from the folder it opened and not from its path.
      EXPECT_EQ(readFile(root_ / "downloads/held" / (item.sha256 + ".etag")), "\"v1\"");
    }
    EXPECT_EQ(testing::folderNames(players.path()), before);
    EXPECT_EQ(readFile(players / (item.sha256 + ".part")), "the player's part");
  }
}

// Stands in for a download that finished while this one waited for the lock: the file the
// waiter opened is removed and a new one takes its name.
class RemovingWhileLocked final : public FileLocking {
 public:
  explicit RemovingWhileLocked(std::filesystem::path part) : part_(std::move(part)) {}
  // Fails the first attempt after swapping the file, then hands over to the real lock. That second
  // attempt succeeds on the removed file's descriptor, so holding the lock alone does not prove
  // that the path still leads to the locked file.
  int tryExclusive(int fd) override {
    if (!removed_) {
      removed_ = true;
      std::filesystem::remove(part_);
      testing::writeFile(part_, "");
      return EWOULDBLOCK;
    }
    return FlockFileLocking().tryExclusive(fd);
  }

 private:
  std::filesystem::path part_;
  bool removed_ = false;
};

TEST_F(FeedDownloaderTest, PartFileRemovedWhileWaitingForItsLockIsOpenedAgain) {
  const std::string bytes = body(30'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  const auto locking =
      FileLocking::sharedHolder().override(std::make_shared<RemovingWhileLocked>(part(item)));
  EXPECT_EQ(downloader_.download(item).file, part(item));
  // Written into the file at the path, not into the one the other download removed.
  EXPECT_TRUE(readFile(part(item)) == bytes) << "the part file lacks the item's bytes";
}

// The budget is 600 seconds plus the size divided by the rate, rounded up: 1,024,000 / 1,024 is
// 1,000 and gives 1,600, while 1,025 / 1,024 counts as 2 and gives 602. An empty item still has
// the full margin.
TEST(FeedDownloaderBudgetTest, IsTheSizeAtTheMinimumRateAndAMargin) {
  EXPECT_EQ(FeedDownloader::timeBudget(0, 1'024), std::chrono::seconds(600));
  EXPECT_EQ(FeedDownloader::timeBudget(1'024'000, 1'024), std::chrono::seconds(1'600));
  EXPECT_EQ(FeedDownloader::timeBudget(1'025, 1'024), std::chrono::seconds(602));
  // A rate of zero counts as one byte a second.
  EXPECT_EQ(FeedDownloader::timeBudget(10, 0), std::chrono::seconds(610));
}

// How fast, against the time budget, the item arrives on a clock the progress moves.
struct PaceCase {
  const char* name;
  // Budgets the whole item would take at this pace.
  double budgets;
  bool arrives;
};

class FeedDownloaderPace : public FeedDownloaderTest,
                           public ::testing::WithParamInterface<PaceCase> {};

TEST_P(FeedDownloaderPace, AnItemSlowerThanItsBudgetIsGivenUpAndKeptForAResume) {
  const PaceCase& c = GetParam();
  const std::string bytes = body(600'000);
  const FeedItem item = itemOf(bytes);
  serveResumable("/engines/spring.tar.xz", bytes, "\"v1\"");
  FakeClock clock;
  // The downloader keeps only the address, so the clock has to live until the download is over.
  downloader_.clock = &clock;
  const auto budget = std::chrono::duration<double>(
      FeedDownloader::timeBudget(item.size, downloader_.session.policy().minimumBytesPerSecond));
  double reached = 0;
  downloader_.progress = [&](double fraction) {
    // Moves the clock by the share of the item that has arrived since the last report. At 1.5
    // budgets for the whole item each percent costs 1.5 percent of the budget, which is therefore
    // used up at about two thirds, near 400,000 of the 600,000 bytes.
    clock.advance(std::chrono::duration_cast<Clock::Duration>((fraction - reached) * c.budgets * budget));
    reached = fraction;
  };
  if (c.arrives) {
    EXPECT_EQ(downloader_.download(item).file, part(item));
    EXPECT_TRUE(readFile(part(item)) == bytes);
    return;
  }
  try {
    downloader_.download(item);
    ADD_FAILURE() << "a download past its budget went on";
  } catch (const HttpError& error) {
    // Reported with the same code as a stalled transfer, though bytes were still arriving: here it
    // is the total time that ran out.
    EXPECT_EQ(error.code(), HttpError::Code::timedOut);
  }
  EXPECT_LT(reached, 1.0);
  const std::size_t kept = readFile(part(item)).size();
  // The part is neither empty nor whole: giving up on time keeps what has arrived, so a later
  // gated download could go on from there.
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, bytes.size());
}

// The two paces lie on either side of one budget. GoogleTest needs names that are unique and free
// of spaces, which is why the cases carry their own.
INSTANTIATE_TEST_SUITE_P(Paces, FeedDownloaderPace,
                         ::testing::Values(PaceCase{"WithinTheBudget", 0.95, true},
                                           PaceCase{"PastTheBudget", 1.5, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
