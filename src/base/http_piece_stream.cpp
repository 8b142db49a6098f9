/*
 * Runs a download on its own thread and hands it over through a queue guarded by one mutex. run()
 * makes one Transfer per hop and drives it with a libcurl multi handle; the hop's callbacks
 * publish the head and pass body bytes to received(), and next() takes them out in the consumer's
 * thread. consumed() only sets a flag and wakes the transfer thread, which does the resuming.
 * However run() ends, finish() records it, and next() reports that after the queued pieces.
 */
#include "base/http_piece_stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/http_client_setup.h"

namespace ombrel {

namespace {

using Clock = std::chrono::steady_clock;

using Setup = HttpClientSetup;

struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

}  // namespace

// One hop of the transfer; its callbacks run on the transfer's thread.
struct DataPieces::Transfer {
  DataPieces& owner;
  const HttpClient& client;
  std::string url;
  std::chrono::milliseconds timeout;
  int redirectsLeft;

  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> next{};
  std::exception_ptr failure{};
  // Set once a final head is published; onBody() refuses bytes before that.
  bool delivered = false;
  bool stalled = false;
  Clock::time_point lastActivity = Clock::now();

  // Returning false makes onHeader() return 0, which libcurl reports as a write error. run()
  // therefore looks at `failure` and `next` before the result code.
  bool headEnded() {
    if (std::exception_ptr broken = Setup::brokenHead(status, headers)) {
      failure = std::move(broken);
      return false;
    }
    // An interim head is passed over; the next status line clears its headers.
    if (status < 200) return true;
    HttpResponse response{status, url, headers};
    if (Setup::redirected(*this, response)) return false;
    delivered = true;
    {
      std::scoped_lock lock(owner.mutex_);
      // The head is stored before any body byte is queued, so a consumer holding a transfer's
      // piece can already read response().
      owner.response_ = std::move(response);
    }
    owner.changed_.notify_all();
    return true;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = Clock::now();
    // libcurl stops when the returned count differs from the length, hence 1 for an empty block
    // and 0 otherwise.
    if (!hop.delivered) return length == 0 ? 1 : 0;
    {
      // The lock ends with this block because received() takes the same mutex.
      std::scoped_lock lock(hop.owner.mutex_);
      if (hop.owner.cancelled_) return length == 0 ? 1 : 0;
    }
    hop.owner.received(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data),
                                                     length));
    return length;
  }

  // A nonzero return aborts the transfer. libcurl also calls this while no data moves, which is
  // what lets a silent server be noticed.
  static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Transfer*>(context);
    std::scoped_lock lock(hop.owner.mutex_);
    if (hop.owner.cancelled_) return 1;
    // A paused transfer waits for the consumer, not for the server.
    if (hop.owner.held_.suspended) {
      hop.lastActivity = Clock::now();
      return 0;
    }
    if (Clock::now() - hop.lastActivity > hop.timeout) {
      hop.stalled = true;
      return 1;
    }
    return 0;
  }
};

DataPieces::DataPieces(const HttpClient& client, HttpRequest request, PauseHook hook)
    : hook_(std::move(hook)) {
  // The thread works on its own copies, so the caller's client and request may go away at once.
  thread_ = std::thread([this, copy = client, sent = std::move(request)] {
    try {
      run(copy, sent);
    } catch (...) {
      // An exception leaving the thread would end the program; stored here, it reaches the
      // consumer through next().
      finish(std::current_exception());
    }
  });
}

DataPieces::DataPieces(PauseHook hook) : hook_(std::move(hook)) {}

DataPieces::~DataPieces() {
  cancel();
  // The thread uses this object's members, so it must be over before they are destroyed.
  if (thread_.joinable()) thread_.join();
}

void DataPieces::run(const HttpClient& client, const HttpRequest& request) {
  using Code = HttpError::Code;
  Setup::check(client, request);

  Multi multi(curl_multi_init());
  if (!multi) throw HttpError(Code::unknown, "The download could not be started.");
  // Nobody wakes or pauses the handles once they are gone, however this ends.
  struct Forget {
    // Declared after `multi`, this is destroyed first, so consumed() and cancel() find null before
    // the handle is freed.
    DataPieces& pieces;
    ~Forget() {
      std::scoped_lock lock(pieces.mutex_);
      pieces.multi_ = nullptr;
      pieces.easy_ = nullptr;
    }
  } forget{*this};
  std::string url = request.url;
  int redirectsLeft = client.policy().maxRedirects;
  // One for the whole run: a later hop may reuse the connection of an earlier one.
  const Setup::CloseNotice notice = std::make_shared<std::atomic<bool>>(false);
  for (;;) {
    Setup::URL target = Setup::parsed(url);
    Setup::Easy easy(curl_easy_init());
    if (!target || !easy) throw HttpError(Code::unknown, "The download could not be started.");
    Setup::List headers;
    for (const auto& [name, value] : request.headers) {
      // libcurl sends a header with an empty value when it is written "Name;", whereas "Name:"
      // would remove it.
      Setup::append(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    Setup::List resolve = Setup::resolveList(client);

    Transfer hop{*this, client, url, request.timeout, redirectsLeft};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    Setup::configure(handle, client, request, target.get(), headers.get(), resolve.get(), errorText,
                     hop);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // The flag is shared by the hops, so a notice from an earlier one must not vouch for this
    // body.
    notice->store(false);
    Setup::watchCloseNotice(handle, notice);

    curl_multi_add_handle(multi.get(), handle);
    {
      std::scoped_lock lock(mutex_);
      multi_ = multi.get();
      easy_ = handle;
    }
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    int running = 1;
    while (running > 0) {
      bool resume = false;
      {
        std::scoped_lock lock(mutex_);
        cancelled = cancelled_;
        resume = resumeWanted_;
        // Cleared as it is read, so one request to resume is served once.
        resumeWanted_ = false;
      }
      if (cancelled) break;
      if (resume) {
        hop.lastActivity = Clock::now();
        // Called without the lock: resuming can deliver held-back data at once through onBody(),
        // which locks the mutex. The idle clock restarts first, so the pause isn't charged to the
        // server.
        curl_easy_pause(handle, CURLPAUSE_CONT);
      }
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) break;
      // A wakeup ends the wait early, even one sent just before it began; otherwise the loop turns
      // at least every 250 ms.
      curl_multi_poll(multi.get(), nullptr, 0, 250, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
    }
    {
      std::scoped_lock lock(mutex_);
      easy_ = nullptr;
      // A callback may have seen the cancel and aborted before the loop did. Reading the flag
      // again reports a cancellation, not a transfer error.
      cancelled = cancelled || cancelled_;
    }
    // The easy handle must leave the multi handle before it is freed; the connection stays behind
    // for the next hop.
    curl_multi_remove_handle(multi.get(), handle);

    if (hop.failure) std::rethrow_exception(hop.failure);
    if (cancelled) throw CancellationError();
    if (hop.next) {
      url = *hop.next;
      // With a maximum of 2, the hops start with 2, 1 and 0 left, so two redirects are followed
      // and a third fails.
      redirectsLeft = hop.redirectsLeft - 1;
      continue;
    }
    if (hop.stalled) throw HttpError(Code::timedOut, "The server stopped sending.");
    if (result != CURLE_OK) {
      throw HttpError::transfer(httpErrorCode(result),
                                errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
    }
    if (!hop.delivered) throw HttpError(Code::badServerResponse, "The server sent no answer.");
    // Asked only after libcurl reported success, and while the easy handle still exists to be
    // queried.
    if (Setup::endedUnconfirmed(handle, hop.status, hop.headers, notice)) {
      throw HttpError(Code::networkConnectionLost,
                      "The connection ended before the whole answer arrived.");
    }
    finish(nullptr);
    return;
  }
}

std::optional<std::vector<std::uint8_t>> DataPieces::next(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The wait gives false only when a stop was requested and nothing is ready; a queued piece is
  // still returned after a stop.
  const bool ready = changed_.wait(lock, stop, [this] { return !pieces_.empty() || ended_; });
  if (!ready) {
    // cancel() locks the same mutex, so it must be free.
    lock.unlock();
    cancel();
    throw CancellationError();
  }
  if (!pieces_.empty()) {
    std::vector<std::uint8_t> piece = std::move(pieces_.front());
    pieces_.pop_front();
    return piece;
  }
  // The failure stays stored, so a later call throws it again.
  if (failure_) std::rethrow_exception(failure_);
  return std::nullopt;
}

std::optional<HttpResponse> DataPieces::response() const {
  std::scoped_lock lock(mutex_);
  return response_;
}

void DataPieces::consumed(std::size_t bytes) {
  bool resumed = false;
  {
    std::scoped_lock lock(mutex_);
    // Reporting 150 bytes with 100 held gives 0 instead of wrapping around.
    held_.count -= std::min(bytes, held_.count);
    // Half the limit is 4,194,304, so the transfer resumes at 4,194,303 or less. The gap to the
    // limit keeps it from switching with each piece.
    if (held_.suspended && held_.count < limit / 2) {
      held_.suspended = false;
      resumed = true;
      if (multi_ != nullptr) {
        resumeWanted_ = true;
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
      }
    }
  }
  // The hook runs after the lock is released, so it may call held().
  if (resumed && hook_) hook_(false);
}

void DataPieces::cancel() {
  std::scoped_lock lock(mutex_);
  cancelled_ = true;
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

DataPieces::Held DataPieces::held() const {
  std::scoped_lock lock(mutex_);
  return held_;
}

void DataPieces::received(std::span<const std::uint8_t> piece) {
  bool paused = false;
  {
    std::scoped_lock lock(mutex_);
    held_.count += piece.size();
    // The piece that crosses the limit is still queued: 8,388,600 held plus 16 pauses at
    // 8,388,616, while exactly 8,388,608 does not.
    if (!held_.suspended && held_.count > limit) {
      held_.suspended = true;
      paused = true;
      // Called from the transfer's own write callback, the one place it may be paused.
      if (easy_ != nullptr) curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_RECV);
    }
    // libcurl's buffer is valid only during the callback, so the bytes are copied.
    pieces_.emplace_back(piece.begin(), piece.end());
  }
  changed_.notify_all();
  if (paused && hook_) hook_(true);
}

void DataPieces::finish(std::exception_ptr failure) {
  {
    std::scoped_lock lock(mutex_);
    // The first ending stands; a later call can't replace its failure.
    if (ended_) return;
    ended_ = true;
    failure_ = std::move(failure);
    multi_ = nullptr;
    easy_ = nullptr;
  }
  changed_.notify_all();
}

}  // namespace ombrel
