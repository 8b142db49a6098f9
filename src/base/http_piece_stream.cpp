#include "base/http_piece_stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "base/error.h"

namespace ombrel {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct URLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;
using URL = std::unique_ptr<CURLU, URLDeleter>;

URL parsed(const std::string& text) {
  URL url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

bool hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void append(List& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw HttpError(HttpError::Code::unknown, "The download could not be started.");
  static_cast<void>(list.release());
  list.reset(grown);
}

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
  bool delivered = false;
  bool stalled = false;
  Clock::time_point lastActivity = Clock::now();

  bool headEnded() {
    if (status >= 100 && status < 200) return true;
    HttpResponse response{status, url, headers};
    if (isRedirect(status)) {
      if (std::optional<std::string> location = response.header("Location")) {
        URL resolved = parsed(url);
        char* text = nullptr;
        if (resolved &&
            curl_url_set(resolved.get(), CURLUPART_URL, location->c_str(), 0) == CURLUE_OK &&
            curl_url_get(resolved.get(), CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
          std::string target(text);
          curl_free(text);
          if (client.allows(target)) {
            if (redirectsLeft <= 0) {
              failure = std::make_exception_ptr(
                  HttpError(HttpError::Code::tooManyRedirects, "Too many redirects."));
              return false;
            }
            next = target;
            return false;
          }
        }
      }
    }
    delivered = true;
    {
      std::scoped_lock lock(owner.mutex_);
      owner.response_ = std::move(response);
    }
    owner.changed_.notify_all();
    return true;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = Clock::now();
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      hop.headers.clear();
      hop.status = HttpParse::statusLine(line).value_or(0);
      return length;
    }
    if (line.empty()) return hop.headEnded() ? length : 0;
    if (auto header = HttpParse::headerLine(line)) {
      hop.headers.emplace_back(std::string(header->first), std::string(header->second));
    }
    return length;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    hop.lastActivity = Clock::now();
    if (!hop.delivered) return length == 0 ? 1 : 0;
    {
      std::scoped_lock lock(hop.owner.mutex_);
      if (hop.owner.cancelled_) return length == 0 ? 1 : 0;
    }
    hop.owner.received(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data),
                                                     length));
    return length;
  }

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
  thread_ = std::thread([this, copy = client, sent = std::move(request)] {
    try {
      run(copy, sent);
    } catch (...) {
      finish(std::current_exception());
    }
  });
}

DataPieces::DataPieces(PauseHook hook) : hook_(std::move(hook)) {}

DataPieces::~DataPieces() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

void DataPieces::run(const HttpClient& client, const HttpRequest& request) {
  using Code = HttpError::Code;
  if (HttpClient::isOffline()) throw HttpError(Code::notConnectedToInternet, "Downloads are switched off.");
  if (!client.allows(request.url)) {
    throw HttpError(Code::notConnectedToInternet, "The address is not one the app may fetch.");
  }
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || name.find(':') != std::string::npos || hasControlBytes(name) ||
        hasControlBytes(value)) {
      throw HttpError(Code::notConnectedToInternet, "A request header is malformed.");
    }
  }
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Multi multi(curl_multi_init());
  if (!multi) throw HttpError(Code::unknown, "The download could not be started.");
  // Nobody wakes or pauses the handles once they are gone, however this ends.
  struct Forget {
    DataPieces& pieces;
    ~Forget() {
      std::scoped_lock lock(pieces.mutex_);
      pieces.multi_ = nullptr;
      pieces.easy_ = nullptr;
    }
  } forget{*this};
  std::string url = request.url;
  int redirectsLeft = client.policy_.maxRedirects;
  for (;;) {
    URL target = parsed(url);
    Easy easy(curl_easy_init());
    if (!target || !easy) throw HttpError(Code::unknown, "The download could not be started.");
    List headers;
    for (const auto& [name, value] : request.headers) {
      append(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    List resolve;
    if (client.testTrust_) {
      for (const std::string& entry : client.testTrust_->resolve) append(resolve, entry);
    }

    Transfer hop{*this, client, url, request.timeout, redirectsLeft};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, target.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT,
                     std::max(client.policy_.minimumBytesPerSecond, 1L));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<std::int64_t>(client.policy_.minimumRateWindow.count(), 1)));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
    if (client.testTrust_) {
      curl_easy_setopt(handle, CURLOPT_CAINFO, client.testTrust_->authorityFile.c_str());
      curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }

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
        resumeWanted_ = false;
      }
      if (cancelled) break;
      if (resume) {
        hop.lastActivity = Clock::now();
        curl_easy_pause(handle, CURLPAUSE_CONT);
      }
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) break;
      curl_multi_poll(multi.get(), nullptr, 0, 250, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
    }
    {
      std::scoped_lock lock(mutex_);
      easy_ = nullptr;
      cancelled = cancelled || cancelled_;
    }
    curl_multi_remove_handle(multi.get(), handle);

    if (hop.failure) std::rethrow_exception(hop.failure);
    if (cancelled) throw CancellationError();
    if (hop.next) {
      url = *hop.next;
      redirectsLeft = hop.redirectsLeft - 1;
      continue;
    }
    if (hop.stalled) throw HttpError(Code::timedOut, "The server stopped sending.");
    if (result != CURLE_OK) {
      throw HttpError(httpErrorCode(result), errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
    }
    if (!hop.delivered) throw HttpError(Code::badServerResponse, "The server sent no answer.");
    finish(nullptr);
    return;
  }
}

std::optional<std::vector<std::uint8_t>> DataPieces::next(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const bool ready = changed_.wait(lock, stop, [this] { return !pieces_.empty() || ended_; });
  if (!ready) {
    lock.unlock();
    cancel();
    throw CancellationError();
  }
  if (!pieces_.empty()) {
    std::vector<std::uint8_t> piece = std::move(pieces_.front());
    pieces_.pop_front();
    return piece;
  }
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
    held_.count -= std::min(bytes, held_.count);
    if (held_.suspended && held_.count < limit / 2) {
      held_.suspended = false;
      resumed = true;
      if (multi_ != nullptr) {
        resumeWanted_ = true;
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
      }
    }
  }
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
    if (!held_.suspended && held_.count > limit) {
      held_.suspended = true;
      paused = true;
      // Called from the transfer's own write callback, the one place it may be paused.
      if (easy_ != nullptr) curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_RECV);
    }
    pieces_.emplace_back(piece.begin(), piece.end());
  }
  changed_.notify_all();
  if (paused && hook_) hook_(true);
}

void DataPieces::finish(std::exception_ptr failure) {
  {
    std::scoped_lock lock(mutex_);
    if (ended_) return;
    ended_ = true;
    failure_ = std::move(failure);
    multi_ = nullptr;
    easy_ = nullptr;
  }
  changed_.notify_all();
}

}  // namespace ombrel
