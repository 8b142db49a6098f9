/*
 * Tests DataPieces, which hands a transfer's bytes to a consumer piece by piece and holds the
 * transfer back while too many of them wait. The first tests feed it by hand through received(),
 * consumed() and finish(), which makes the limits exact. The others run real transfers from a
 * loopback HTTPS server and cover order, broken and stopped transfers, redirects, refused
 * addresses and the two time limits. A consumer takes a piece with next() and reports it with
 * consumed(), which lowers the waiting count and lets a paused transfer go on.
 */
#include "base/http_piece_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "support/https_server.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpsServer;

// The bytes differ by position so that lost, repeated or swapped pieces show. Within a 65,536-byte
// block the values repeat every 251 offsets, and the division shifts each further block by one:
// offset 0 gives 0, offset 36 gives 252 % 251 = 1, and offset 65,536 gives 176 where the product
// alone would give 175.
std::uint8_t patternByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 7 + offset / 65'536) % 251);
}

// What the pause hook reported, waited on by the consumer.
class PauseRecord {
 public:
  // The returned hook keeps a pointer to this record, so the record has to outlive the DataPieces
  // that calls it. The tests declare it first for that reason.
  DataPieces::PauseHook hook() {
    return [this](bool suspended) {
      {
        std::scoped_lock lock(mutex_);
        events_.push_back(suspended);
      }
      // Notified after the lock is released, so the woken waiter does not run straight into a
      // mutex that is still held.
      changed_.notify_all();
    };
  }
  // Waits as long as the pause takes to come: how soon it comes hangs on the machine's load.
  void waitForPause() {
    // Waits for the latest event to be a suspension, not just for some event; a pause that has
    // already been lifted again does not count.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !events_.empty() && events_.back(); });
  }
  std::vector<bool> events() const {
    std::scoped_lock lock(mutex_);
    return events_;
  }

 private:
  // Guards events_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> events_;
};

TEST(DataPiecesHeld, SuspendsAboveTheLimitAndResumesBelowHalf) {
  PauseRecord record;
  DataPieces pieces(record.hook());
  const std::vector<std::uint8_t> mebibyte(1'048'576, 1);
  // Eight pieces of 1,048,576 bytes make 8,388,608, which is exactly DataPieces::limit. Suspension
  // needs more than the limit, so the single byte that follows is what triggers it.
  for (int i = 0; i < 8; ++i) pieces.received(mebibyte);
  // Exactly the limit waiting: the transfer goes on.
  EXPECT_EQ(pieces.held(), (DataPieces::Held{DataPieces::limit, false}));
  pieces.received(std::vector<std::uint8_t>(1, 2));
  EXPECT_EQ(pieces.held(), (DataPieces::Held{DataPieces::limit + 1, true}));
  EXPECT_EQ(record.events(), std::vector<bool>{true});
  // More pieces while suspended are still taken in; no second suspension.
  pieces.received(std::vector<std::uint8_t>(10, 3));
  EXPECT_EQ(record.events(), std::vector<bool>{true});

  // Down to exactly half waiting: still suspended.
  pieces.consumed(DataPieces::limit + 11 - DataPieces::limit / 2);
  EXPECT_EQ(pieces.held(), (DataPieces::Held{DataPieces::limit / 2, true}));
  pieces.consumed(1);
  EXPECT_EQ(pieces.held(), (DataPieces::Held{DataPieces::limit / 2 - 1, false}));
  EXPECT_EQ(record.events(), (std::vector<bool>{true, false}));
}

TEST(DataPiecesHeld, ErrorArrivesAfterThePiecesBeforeIt) {
  DataPieces pieces;
  pieces.received(std::vector<std::uint8_t>{1, 2});
  pieces.received(std::vector<std::uint8_t>{3});
  // The error is queued behind the pieces already received: both come out first, one per call and
  // not merged, and only the third next() throws.
  pieces.finish(std::make_exception_ptr(std::runtime_error("lost")));
  EXPECT_EQ(pieces.next(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(pieces.next(), (std::vector<std::uint8_t>{3}));
  EXPECT_THROW(pieces.next(), std::runtime_error);
}

TEST(DataPiecesHeld, CleanEndAfterThePieces) {
  DataPieces pieces;
  pieces.received(std::vector<std::uint8_t>{9});
  pieces.finish(nullptr);
  EXPECT_EQ(pieces.next(), (std::vector<std::uint8_t>{9}));
  EXPECT_EQ(pieces.next(), std::nullopt);
  // The end is lasting: asking again after it gives nullopt once more instead of waiting for a
  // piece that will not come.
  EXPECT_EQ(pieces.next(), std::nullopt);
}

class DataPiecesTransferTest : public ::testing::Test {
 protected:
  LoopbackHttpsServer server_;
  HttpClient client_ = server_.client({"127.0.0.1"});
};

TEST_F(DataPiecesTransferTest, SlowConsumerPausesTheTransferAndEveryByteArrivesInOrder) {
  // 32 MiB is four times the 8 MiB limit, so the transfer cannot finish before it is held back,
  // and the count at the pause has to lie between the limit and the total.
  constexpr std::size_t total = 32 * 1'048'576;
  server_.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        total, "application/octet-stream",
        [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // The provider is called again with a growing offset until the whole length is out.
          // Filling by absolute offset keeps the pattern right however the body is cut into
          // chunks.
          std::vector<char> chunk(std::min<std::size_t>(length, 65'536));
          for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<char>(patternByte(offset + i));
          }
          return sink.write(chunk.data(), chunk.size());
        });
  });
  // The server's writes wait while the transfer is held back, for as long as the consumer
  // takes on a loaded machine; its own write limit would otherwise cut the answer.
  server_.server().set_write_timeout(std::chrono::hours(24));
  PauseRecord record;
  DataPieces pieces(client_, {.url = server_.url("/big"), .timeout = std::chrono::hours(24)},
                    record.hook());

  // The consumer takes nothing until the transfer has been held back.
  record.waitForPause();
  const DataPieces::Held atPause = pieces.held();
  EXPECT_TRUE(atPause.suspended);
  EXPECT_GT(atPause.count, DataPieces::limit);
  EXPECT_LT(atPause.count, total);
  ASSERT_TRUE(pieces.response());
  EXPECT_EQ(pieces.response()->status, 200);

  std::size_t offset = 0;
  bool inOrder = true;
  while (std::optional<std::vector<std::uint8_t>> piece = pieces.next()) {
    for (std::size_t i = 0; i < piece->size() && inOrder; ++i) {
      // Comparing stops at the first wrong byte, but the loop still drains the stream so that the
      // byte total below is checked too.
      inOrder = (*piece)[i] == patternByte(offset + i);
    }
    offset += piece->size();
    // Without this call the waiting count would not fall below half, and the transfer would stay
    // suspended with the rest of the body unsent.
    pieces.consumed(piece->size());
  }
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(offset, total);
  const std::vector<bool> events = record.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_TRUE(events.front());
  EXPECT_FALSE(events[1]);
  EXPECT_EQ(pieces.held(), (DataPieces::Held{0, false}));
}

TEST_F(DataPiecesTransferTest, BrokenTransferGivesItsPiecesThenTheError) {
  server_.server().Get("/short", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        1'000'000, "application/octet-stream",
        [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // The answer promises 1,000,000 bytes but the provider gives up after 100,000. The
          // consumer must get all of those before the HttpError, so a caller can keep what did
          // arrive.
          if (offset > 0) return false;
          const std::string first(100'000, 'p');
          return sink.write(first.data(), first.size());
        });
  });
  DataPieces pieces(client_, {.url = server_.url("/short")});
  std::size_t received = 0;
  try {
    while (std::optional<std::vector<std::uint8_t>> piece = pieces.next()) {
      received += piece->size();
      pieces.consumed(piece->size());
    }
    ADD_FAILURE() << "the stream ended without its error";
  } catch (const HttpError&) {
  }
  EXPECT_EQ(received, 100'000u);
}

TEST_F(DataPiecesTransferTest, StoppedConsumerCancelsTheTransfer) {
  server_.server().Get("/held", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        1'000'000, "application/octet-stream",
        [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset == 0) {
            const std::string first(1'000, 'h');
            return sink.write(first.data(), first.size());
          }
          server_.waitForRelease();
          return false;
        });
  });
  DataPieces pieces(client_, {.url = server_.url("/held")});
  // Takes the first piece before the stop is set up, so the transfer is known to be running when
  // it is cancelled.
  ASSERT_TRUE(pieces.next());
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  EXPECT_THROW(
      {
        while (pieces.next(stop.get_token())) {
        }
      },
      CancellationError);
  stopper.join();
  // The transfer itself ended as cancelled, though the server still holds its answer open.
  EXPECT_THROW(
      {
        while (pieces.next()) {
        }
      },
      CancellationError);
  // The handler is still blocked in waitForRelease(); releasing it lets the server's thread
  // return.
  server_.release();
}

TEST_F(DataPiecesTransferTest, RefusedAddressesNeverConnect) {
  for (const std::string& url :
       {std::string("http://127.0.0.1:1/plain"), server_.url("/x", "localhost")}) {
    DataPieces pieces(client_, {.url = url});
    EXPECT_THROW(pieces.next(), HttpError) << url;
  }
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(DataPiecesTransferTest, RedirectOutsideHttpsIsTheAnswerItself) {
  server_.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "http://127.0.0.1/plain");
  });
  server_.server().Get("/hop", [this](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", server_.url("/target"));
  });
  server_.server().Get("/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("done", "text/plain");
  });
  {
    DataPieces pieces(client_, {.url = server_.url("/moved")});
    // The redirect to plain HTTP is not followed and is no error either: the stream ends normally,
    // and the caller has to look at the status to see the 302. The hop to another HTTPS address on
    // the same host is followed.
    while (pieces.next()) {
    }
    ASSERT_TRUE(pieces.response());
    EXPECT_EQ(pieces.response()->status, 302);
  }
  DataPieces pieces(client_, {.url = server_.url("/hop")});
  std::string body;
  while (auto piece = pieces.next()) body.append(piece->begin(), piece->end());
  EXPECT_EQ(body, "done");
  EXPECT_EQ(pieces.response()->status, 200);
}

TEST_F(DataPiecesTransferTest, TricklingServerIsEndedByTheMinimumRate) {
  server_.server().Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        1'000'000, "application/octet-stream",
        [this](std::size_t, std::size_t, httplib::DataSink& sink) {
          // One byte now and then: never idle for long, never anywhere near the rate.
          server_.waitForRelease(std::chrono::milliseconds(100));
          return sink.write("t", 1);
        });
  });
  // One byte about every 100 ms is some 10 bytes a second against a demanded 100,000, measured
  // over one second. The 30-second idle limit cannot be what ends it, since bytes keep coming.
  HttpClient strict({.hosts = {"127.0.0.1"},
                     .minimumBytesPerSecond = 100'000,
                     .minimumRateWindow = std::chrono::seconds(1)});
  server_.trustIn(strict);
  DataPieces pieces(strict, {.url = server_.url("/trickle"), .timeout = 30s});
  try {
    while (auto piece = pieces.next()) pieces.consumed(piece->size());
    ADD_FAILURE() << "the trickle ran to its end";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code(), HttpError::Code::timedOut);
  }
  server_.release();
}

TEST_F(DataPiecesTransferTest, IdleLimitRunsOnlyWhileTheTransferIsNotPaused) {
  // 12 MiB is more than the 8 MiB limit, so a pause is certain to come while a part of the body is
  // still unsent.
  constexpr std::size_t total = 12 * 1'048'576;
  server_.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        total, "application/octet-stream",
        [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::vector<char> chunk(std::min<std::size_t>(length, 65'536));
          for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(patternByte(offset + i));
          return sink.write(chunk.data(), chunk.size());
        });
  });
  PauseRecord record;
  DataPieces pieces(client_, {.url = server_.url("/big"), .timeout = 1s}, record.hook());
  record.waitForPause();
  // Paused for longer than the idle limit: the consumer's delay is not the server's.
  std::this_thread::sleep_for(1500ms);
  std::size_t received = 0;
  while (auto piece = pieces.next()) {
    received += piece->size();
    pieces.consumed(piece->size());
  }
  EXPECT_EQ(received, total);
}

TEST_F(DataPiecesTransferTest, ServerThatStopsSendingIsGivenUp) {
  server_.server().Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        100'000, "application/octet-stream",
        [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // One byte gets the transfer going, then the server falls silent without closing. Only
          // the 1 s idle limit can end this, and it is reported as timedOut.
          if (offset == 0) return sink.write("s", 1);
          server_.waitForRelease();
          return false;
        });
  });
  DataPieces pieces(client_, {.url = server_.url("/stall"), .timeout = 1s});
  try {
    while (auto piece = pieces.next()) pieces.consumed(piece->size());
    ADD_FAILURE() << "the stalled transfer ended cleanly";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code(), HttpError::Code::timedOut);
  }
  server_.release();
}

}  // namespace
}  // namespace ombrel
