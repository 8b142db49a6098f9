// Downloads of the files the signed feed names (engine archives and deltas, profile packs,
// shader packs, compatibility lists): one item at a time into a part file named after its
// SHA-256, checked for size and digest while the bytes stream in, resumed where a gated
// source allows, stopped while a game plays. The same type builds the GETs of the index and
// its history pages and clears stale part files.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/http_client.h"
#include "engine/feed_item.h"
#include "feed/sha256.h"
#include "platform/clock.h"
#include "service/gated_downloads.h"

namespace ombrel {

class FeedDownloader {
 public:
  // Asked for the address of a gated item (an entry of the web service's download manifest,
  // or a file the caller makes); its errors pass through the download.
  using Gate = std::function<GatedDownloads::File()>;
  // Told the fraction done, 0 to 1; runs in line, so a slow one slows the transfer.
  using Progress = std::function<void(double)>;
  // Whether a game plays: true stops the download.
  using IsPlaying = std::function<bool()>;
  // Appends one piece to the open part file; throws std::system_error on failure.
  using Write = std::function<void(int fd, std::span<const std::uint8_t>)>;

  struct Result {
    std::filesystem::path file;
    // The gated file's receipt; none for a plain item.
    std::optional<std::string> receipt;
    bool operator==(const Result&) const = default;
  };

  // Bytes written between two isPlaying checks.
  static constexpr std::int64_t playingCheckBytes = 1'048'576;
  // How long any request built here may stay idle.
  static constexpr std::chrono::seconds requestTimeout{60};
  // The index and each history page are cut off past this many bytes while they arrive.
  static constexpr std::size_t maxIndexBytes = 350'000;
  // Beyond an item's bytes at the client's minimum rate, the time its transfer may take.
  static constexpr std::chrono::minutes budgetMargin{10};

  HttpClient session = makeSession();
  std::filesystem::path directory = defaultDirectory();
  Progress progress = [](double) {};
  IsPlaying isPlaying = [] { return false; };
  Write write = appendAll;
  // Where plain items and the index live; the feed's download host by default.
  std::string baseURL = defaultBaseURL();
  // What each item's time budget is measured on.
  Clock* clock = &Clock::system();

  // A client for the feed's download host and the extra hosts gated files come from.
  static HttpClient makeSession(std::set<std::string> extraHosts = {});
  // "feeds" in the downloads folder of the data root.
  static std::filesystem::path defaultDirectory();
  static std::string defaultBaseURL();
  // "<name>/<version> (<build>)".
  static std::string userAgent();

  // The GET of a feed path under the base address, with If-None-Match when an entity tag is
  // given; its body is capped at maxIndexBytes. The caller sends it and reads the answer.
  static HttpRequest request(std::string_view path, const std::optional<std::string>& etag,
                             std::string_view baseURL = defaultBaseURL());

  // Downloads the item into its part file and hands it over verified, within the item's time
  // budget (HttpError timedOut past it, the part file kept for a resume). Throws
  // FeedFailureError: busy (a game plays, at the start or at a check after each
  // playingCheckBytes), mismatch (size or digest, a digest that isn't 64 lower-case hex
  // digits, a gate file other than the item, a resume refused twice), space (a full volume),
  // network (no HTTP answer), unavailable (another status, a short body); the transport's,
  // the file system's and the gate's errors and CancellationError pass through. Two
  // downloads of one item never write its part file at once: the second waits for the first
  // and then finds its result.
  Result download(const FeedItem& item, const Gate& gate = {}, std::stop_token stop = {}) const;

  // How long the transfer of an item of that many bytes may take: a server that sends just
  // above the minimum rate can't hold a download, and the check behind it, for months.
  static std::chrono::seconds timeBudget(std::int64_t bytes, long minimumBytesPerSecond);

  // Removes every entry of the folder but the files, at most seven days old, of the stems to
  // keep (an empty set keeps nothing). Never throws.
  void prune(const std::set<std::string>& keeping,
             std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

  // Whether the error, or one nested in it, is ENOSPC or EDQUOT.
  static bool isDiskFull(const std::exception_ptr& error);

  // Feeds the open file's first `count` bytes into the digest; false when they can't all be
  // read.
  static bool hashPrefix(int fd, std::int64_t count, Sha256& into);

  // The default write step: the whole piece, across short writes and interruptions.
  static void appendAll(int fd, std::span<const std::uint8_t> piece);

 private:
  Result run(const FeedItem& item, const Gate& gate, bool restarted, std::stop_token stop) const;
};

}  // namespace ombrel
