// The HTTP client's streaming mode: one GET whose body arrives as a stream of pieces that the
// consumer takes in its own thread. When the consumer falls behind, the transfer itself is
// paused (libcurl's receive pause) until the waiting bytes drain, so a slow consumer holds
// the server back instead of the app buffering the body.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/http_client.h"

namespace ombrel {

class DataPieces {
 public:
  // The transfer is paused when more than this many received bytes wait to be consumed, and
  // goes on once fewer than half of them wait.
  static constexpr std::size_t limit = 8'388'608;

  // The back-pressure state.
  struct Held {
    // Bytes received and not yet reported as consumed.
    std::size_t count = 0;
    // Whether this stream has paused the transfer.
    bool suspended = false;
    bool operator==(const Held&) const = default;
  };

  // Told true when the transfer is paused and false when it may go on. For tests.
  using PauseHook = std::function<void(bool suspended)>;

  // Starts the transfer at once, on a thread of its own, under the client's policy (https
  // only, allowed hosts, redirects checked hop by hop, the minimum rate) and the request's
  // idle limit, which does not run while the transfer is paused.
  DataPieces(const HttpClient& client, HttpRequest request, PauseHook hook = {});
  // A stream without a transfer, fed through received() and finish().
  explicit DataPieces(PauseHook hook = {});
  // Cancels the transfer and waits for its thread.
  ~DataPieces();
  DataPieces(const DataPieces&) = delete;
  DataPieces& operator=(const DataPieces&) = delete;

  // The next piece in arrival order, waiting for it; nullopt once the transfer has ended.
  // After the pieces that arrived before it, the transfer's failure is thrown (HttpError, or
  // what the policy refused). A stop request cancels the transfer and throws
  // CancellationError.
  std::optional<std::vector<std::uint8_t>> next(std::stop_token stop = {});

  // The final answer's head; nullopt until it arrived (and for ever when none did).
  std::optional<HttpResponse> response() const;

  // The consumer is done with this many bytes; may let a paused transfer go on.
  void consumed(std::size_t bytes);

  // Ends the transfer; the stream then ends as well.
  void cancel();

  Held held() const;

  // What the transfer reports, callable directly for a stream without one: a piece arrived;
  // the transfer ended (with its failure, or nullptr).
  void received(std::span<const std::uint8_t> piece);
  void finish(std::exception_ptr failure);

 private:
  struct Transfer;

  void run(const HttpClient& client, const HttpRequest& request);

  PauseHook hook_;

  // Guards held_, pieces_, ended_, failure_, response_, resumeWanted_ and cancelled_.
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  Held held_;
  std::deque<std::vector<std::uint8_t>> pieces_;
  bool ended_ = false;
  std::exception_ptr failure_;
  std::optional<HttpResponse> response_;
  bool resumeWanted_ = false;
  bool cancelled_ = false;
  // The live transfer's multi handle, for waking its thread; null without one.
  void* multi_ = nullptr;
  // The live transfer's easy handle, paused from its own thread only.
  void* easy_ = nullptr;

  std::thread thread_;
};

}  // namespace ombrel
