/*
 * Fetches one feed item into a part file that stays locked from opening to the final digest, and
 * keeps the part after most failures so that a later call can go on from it. run() opens and locks
 * the part, asks the gate if there is one, sends the request, and decides from the status whether
 * to append, start over or give up. It may call itself once with `restarted` set, which bounds the
 * retries. The digest is fed as pieces are written, so the finished file needs no second read. The
 * other methods build feed requests and clear out old parts.
 */
#include "feed/feed_downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/http_piece_stream.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "core/paths.h"
#include "engine/feed_failure.h"
#include "platform/atomic_write.h"
#include "platform/file_lock.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "service/claims.h"
#include "service/feed_config.h"

namespace ombrel {

namespace {

constexpr std::chrono::hours pruneAge{24 * 7};

[[noreturn]] void fail(FeedFailure failure) { throw FeedFailureError(failure); }

void removeQuietly(const FileHandle& folder, const std::string& name) {
  ::unlinkat(folder.fd(), name.c_str(), 0);
}

// The tag is sent back to the server: only a file of our own may give it.
std::optional<std::string> readTag(const FileHandle& folder, const std::string& name) {
  std::error_code ignored;
  return OwnFile::readTextAt(folder, name, 4'096, ignored);
}

// Reads errno, so call it straight after the failed system call, before anything else can change
// errno.
std::system_error systemError(const char* what) {
  return std::system_error(errno, std::generic_category(), what);
}

// The part file, open and exclusively locked for the whole download. Only a regular file of
// our own is written: a link, a FIFO or a file that another name shares is replaced by a new
// one. The lock belongs to the file now at the path: one that another download removed while
// this one waited is opened again.
class LockedPart {
 public:
  LockedPart(const FileHandle& folder, const std::string& name, const std::filesystem::path& path,
             const std::stop_token& stop) {
    // Each turn opens the name afresh, waits for the lock and then checks that the name still
    // leads to the locked file. The loop ends only by returning with both true or by throwing.
    for (;;) {
      std::error_code error;
      std::optional<FileHandle> opened =
          OwnFile::openAt(folder, name,
                          {.access = OwnFile::Access::readWrite,
                           .create = true,
                           .foreign = OwnFile::Foreign::replace},
                          error);
      if (!opened) {
        throw std::filesystem::filesystem_error("The download could not be opened.", path, error);
      }
      file_ = std::move(*opened);
      for (;;) {
        // The result is an error number, 0 for success. Polling every 20 ms instead of blocking
        // lets a waiting download notice a stop request.
        const int result = FileLocking::shared()->tryExclusive(fd());
        if (result == 0) break;
        if (result != EWOULDBLOCK && result != EAGAIN && result != EINTR) {
          close();
          throw std::filesystem::filesystem_error("The download could not be locked.", path,
                                                  std::error_code(result, std::generic_category()));
        }
        if (stop.stop_requested()) {
          close();
          throw CancellationError();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      struct stat held {};
      struct stat current {};
      // Inode numbers are unique only within one device, so both are compared. If the name is gone
      // or either call fails, the file counts as replaced and is opened again; otherwise this
      // download could write to a file that no longer has a name.
      if (::fstat(fd(), &held) == 0 &&
          ::fstatat(folder.fd(), name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
          held.st_ino == current.st_ino && held.st_dev == current.st_dev) {
        return;
      }
      close();
    }
  }
  LockedPart(const LockedPart&) = delete;
  LockedPart& operator=(const LockedPart&) = delete;

  int fd() const { return file_.fd(); }

  // A failed fstat reads as 0, so the caller sees a part with nothing to resume.
  std::int64_t size() const {
    struct stat info {};
    return ::fstat(fd(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  }

  // Empties the file in place, keeping the lock on it.
  void truncate() const {
    if (::ftruncate(fd(), 0) != 0) throw systemError("The download could not be emptied.");
  }

  void close() { file_.reset(); }

 private:
  FileHandle file_;
};

// Of the part file held open, so the bytes checked are the bytes the lock covers.
std::optional<std::string> fileDigest(const LockedPart& part, std::int64_t size) {
  Sha256 digest;
  // No digest compares unequal to every expected one, so a part that can't be read is treated as a
  // wrong part.
  if (!FeedDownloader::hashPrefix(part.fd(), size, digest)) return std::nullopt;
  return digest.finishHex();
}

// Both categories are accepted because errno values are wrapped in either one. A used-up quota
// counts as a full disk too.
bool isDiskFullCode(const std::error_code& code) {
  return (code.category() == std::generic_category() || code.category() == std::system_category()) &&
         (code.value() == ENOSPC || code.value() == EDQUOT);
}

}  // namespace

HttpClient FeedDownloader::makeSession(std::set<std::string> extraHosts) {
  // The host comes from the default base address, not from a changed `baseURL` member; another
  // host has to be passed in `extraHosts`. An address that can't be parsed adds none.
  if (const std::optional<URLParts> parts = urlParts(defaultBaseURL())) {
    if (!parts->host.empty()) extraHosts.insert(parts->host);
  }
  return HttpClient({.hosts = std::move(extraHosts)});
}

std::filesystem::path FeedDownloader::defaultDirectory() {
  return DataFolders::path(DataFolder::feedDownloads);
}

std::string FeedDownloader::defaultBaseURL() { return FeedConfig::baseURL(); }

std::string FeedDownloader::userAgent() {
  return std::string(Brand::name) + "/" + Brand::version + " (" + Brand::build + ")";
}

HttpRequest FeedDownloader::request(std::string_view path, const std::optional<std::string>& etag,
                                    std::string_view baseURL) {
  // Trailing slashes are dropped so that exactly one is put between base and path, provided the
  // path has no leading slash.
  std::string base(baseURL);
  while (base.ends_with('/')) base.pop_back();
  HttpRequest request{.url = base + "/" + std::string(path),
                      .headers = {{"User-Agent", userAgent()}},
                      .timeout = requestTimeout,
                      .maxBodyBytes = maxIndexBytes};
  if (etag) request.headers.emplace_back("If-None-Match", *etag);
  return request;
}

FeedDownloader::Result FeedDownloader::download(const FeedItem& item, const Gate& gate,
                                                std::stop_token stop) const {
  return run(item, gate, false, stop);
}

FeedDownloader::Result FeedDownloader::run(const FeedItem& item, const Gate& gate, bool restarted,
                                           std::stop_token stop) const {
  // Checked before the folder or the part is touched, so a refusal here changes nothing on disk.
  if (isPlaying()) fail(FeedFailure::busy);
  // The digest names the files: only the form a digest can have may do so.
  if (!Claims::isLowerHexDigest(item.sha256) || item.size < 0) fail(FeedFailure::mismatch);
  // Only a folder of the app's own takes part files: a link there leads to the player's. The
  // folder stays held, so the part and its tag are opened, written and removed in it even when
  // its path is swapped meanwhile.
  std::error_code opened;
  const std::optional<FileHandle> folder =
      DataFolders::openPath(directory, OwnFile::Create::yes, opened);
  if (!folder) {
    throw std::filesystem::filesystem_error("The downloads folder is not the app's own.",
                                            directory, opened);
  }
  const std::string partName = item.sha256 + ".part";
  const std::string tagName = item.sha256 + ".etag";
  const std::filesystem::path partFile = directory / partName;
  const auto removePart = [&] { removeQuietly(*folder, partName); };
  const auto removeTag = [&] { removeQuietly(*folder, tagName); };

  std::optional<LockedPart> part(std::in_place, *folder, partName, partFile, stop);
  std::int64_t existing = part->size();
  // A part as long as the item or longer has nothing left to fetch, so it must be the finished
  // file or it is worthless. With an item of 1000 bytes, a wrong part of 1000 is emptied, while
  // one of 400 is left for a resume.
  if (existing >= item.size && fileDigest(*part, existing) != item.sha256) {
    part->truncate();
    existing = 0;
  }

  // Only the address is taken from request(), whose body cap is meant for the index and would cut
  // off an item. No range is asked for, so a plain item normally starts from its first byte.
  HttpRequest request{.url = FeedDownloader::request(item.path, std::nullopt, baseURL).url,
                      .headers = {{"User-Agent", userAgent()}},
                      .timeout = requestTimeout};
  std::optional<std::string> receipt;
  if (gate) {
    // The gate runs while the part is locked, so a slow gate also holds up other downloads of the
    // same item. Its answer must name the very item asked for, by path, digest and size.
    const GatedDownloads::File file = gate();
    if (file.path != item.path || file.sha256 != item.sha256 || file.size != item.size) {
      removePart();
      fail(FeedFailure::mismatch);
    }
    request = GatedDownloads::rangeRequest(file, existing, readTag(*folder, tagName));
    receipt = file.receipt;
  }

  // This is where a download that waited for another one finds the finished file. It comes after
  // the gate because the receipt has to be returned even when nothing is transferred.
  if (existing == item.size && fileDigest(*part, existing) == item.sha256) {
    progress(1.0);
    return {partFile, receipt};
  }

  // The part is let go first because the nested run opens and locks the same name itself.
  const auto again = [&] {
    part.reset();
    return run(item, gate, true, stop);
  };

  // Taken before the request goes out, so waiting for the answer counts against the time budget.
  const Clock::Duration started = clock->now();
  DataPieces pieces(session, request);
  std::optional<std::vector<std::uint8_t>> piece = pieces.next(stop);

  const std::optional<HttpResponse> response = pieces.response();
  if (!response) fail(FeedFailure::network);
  const int status = response->status;
  // A gated address may have been refused because it is no longer valid, so the gate is asked once
  // more. A second refusal ends as unavailable below, as does the first for a plain item.
  if ((status == 401 || status == 403) && gate && !restarted) {
    pieces.cancel();
    return again();
  }
  // The server can't serve the range asked for. With part and tag gone, the next run has no bytes
  // to continue from.
  if (status == 416) {
    removePart();
    removeTag();
    pieces.cancel();
    if (!restarted) return again();
    fail(FeedFailure::mismatch);
  }
  if (status != 200 && status != 206) fail(FeedFailure::unavailable);

  const std::optional<std::string> savedTag = readTag(*folder, tagName);
  const std::optional<std::string> serverTag = response->header("ETag");
  Sha256 digest;
  if (status == 206) {
    const std::optional<std::string> range = response->header("Content-Range");
    // A partial answer is used only if it begins exactly where the part ends: 400 bytes held need
    // a range starting "bytes 400-". hashPrefix() stands last so that the digest takes in the held
    // bytes only once the rest agrees; from there it covers the whole file, not just the new
    // pieces.
    const bool continues = existing >= 1 && savedTag == serverTag && range &&
                           range->starts_with("bytes " + std::to_string(existing) + "-") &&
                           hashPrefix(part->fd(), existing, digest);
    if (!continues) {
      removePart();
      pieces.cancel();
      if (restarted) fail(FeedFailure::mismatch);
      return again();
    }
  } else {
    // A 200 answer carries the whole file, so whatever the part holds must go before the first
    // piece is written.
    try {
      part->truncate();
    } catch (...) {
      if (isDiskFull(std::current_exception())) fail(FeedFailure::space);
      throw;
    }
  }
  // Stored only after the part was emptied or the resume accepted, so that the tag isn't put
  // beside bytes of a refused answer.
  if (serverTag) AtomicWrite::writeAt(*folder, tagName, *serverTag);
  // Hashing the held bytes does not move the file offset, so without this a resumed download would
  // overwrite the start of the part. After emptying, the end is 0.
  if (::lseek(part->fd(), 0, SEEK_END) < 0) {
    throw std::filesystem::filesystem_error("The download could not be positioned.", partFile,
                                            std::error_code(errno, std::generic_category()));
  }

  std::int64_t written = status == 206 ? existing : 0;
  // Counted from the resume point: a download continued at 5,000,000 bytes asks about a playing
  // game once 6,048,576 are reached.
  std::int64_t checkedAt = written;
  // Starts at -1 so that the first piece is reported even at 0 percent. After that, progress is
  // called only when the whole percent changes, not for every piece.
  std::int64_t lastPercent = -1;
  const Clock::Duration deadline =
      started + timeBudget(item.size, session.policy().minimumBytesPerSecond);
  try {
    while (piece) {
      if (stop.stop_requested()) throw CancellationError();
      if (clock->now() > deadline) {
        throw HttpError(HttpError::Code::timedOut, "The download took too long.");
      }
      written += static_cast<std::int64_t>(piece->size());
      // Checked before the write, so the surplus never reaches the disk.
      if (written > item.size) {
        removePart();
        fail(FeedFailure::mismatch);
      }
      write(part->fd(), *piece);
      digest.update(*piece);
      pieces.consumed(piece->size());
      if (written - checkedAt >= playingCheckBytes) {
        if (isPlaying()) fail(FeedFailure::busy);
        checkedAt = written;
      }
      const std::int64_t percent = item.size > 0 ? written * 100 / item.size : 100;
      if (percent != lastPercent) {
        progress(item.size > 0 ? static_cast<double>(written) / static_cast<double>(item.size) : 1.0);
        lastPercent = percent;
      }
      piece = pieces.next(stop);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Removing the part gives its space back to the full volume. Other errors leave the part in
    // place, except the overlong body above, which has already removed it.
    if (isDiskFull(error)) {
      removePart();
      removeTag();
      Log::error("feed", "download.disk-full", {{"bytes", written}});
      fail(FeedFailure::space);
    }
    throw;
  }
  if (stop.stop_requested()) throw CancellationError();
  // A body that ended early keeps its part, since the bytes so far may still be right; a wrong
  // digest at full length can't be mended by a resume, so that part is removed.
  if (written < item.size) fail(FeedFailure::unavailable);
  if (digest.finishHex() != item.sha256) {
    removePart();
    fail(FeedFailure::mismatch);
  }
  progress(1.0);
  return {partFile, receipt};
}

std::chrono::seconds FeedDownloader::timeBudget(std::int64_t bytes, long minimumBytesPerSecond) {
  const std::int64_t rate = std::max<std::int64_t>(minimumBytesPerSecond, 1);
  // Rounds up to whole seconds: 1001 bytes at 1000 a second give 2 seconds, and 602 with the
  // margin. A rate below 1 counts as 1, which also avoids a division by zero.
  const std::int64_t seconds = (std::max<std::int64_t>(bytes, 0) + rate - 1) / rate;
  return std::chrono::seconds(seconds) + budgetMargin;
}

void FeedDownloader::prune(const std::set<std::string>& keeping,
                           std::chrono::system_clock::time_point now) const {
  std::error_code error;
  // Listed and pruned through the folder held open: a link in its place is refused, so what it
  // points at is never deleted.
  const std::optional<FileHandle> folder =
      DataFolders::openPath(directory, OwnFile::Create::no, error);
  if (!folder) return;
  const auto entries = OwnFile::list(*folder, error);
  if (!entries) return;
  for (const OwnFile::FolderEntry& entry : *entries) {
    // A part and its tag share the digest as their stem, so one entry in `keeping` covers both.
    const std::string stem = std::filesystem::path(entry.name).stem().string();
    const auto when = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(entry.modifiedNanoseconds)));
    // A modification time in the future gives a negative age and counts as fresh.
    const bool fresh = now - when <= pruneAge;
    if (keeping.contains(stem) && fresh) continue;
    std::error_code ignored;
    OwnFile::removeAt(*folder, entry.name, ignored);
  }
}

bool FeedDownloader::isDiskFull(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& failure) {
    // If this error isn't the one looked for, the error nested in it is examined by the same
    // method, down to the innermost. Without a nested one, rethrow_if_nested() returns and the
    // answer is false.
    if (isDiskFullCode(failure.code())) return true;
    try {
      std::rethrow_if_nested(failure);
    } catch (...) {
      return isDiskFull(std::current_exception());
    }
  } catch (const std::exception& failure) {
    try {
      std::rethrow_if_nested(failure);
    } catch (...) {
      return isDiskFull(std::current_exception());
    }
  } catch (...) {
  }
  return false;
}

// Reads with pread, which leaves the descriptor's offset alone. A count of 2,500,000 is read in
// pieces of at most 1,048,576 bytes, the last at most 402,848. A file that ends too soon gives
// false with the digest already partly fed, so the caller must then discard it; a count of 0 gives
// true.
bool FeedDownloader::hashPrefix(int fd, std::int64_t count, Sha256& into) {
  std::vector<std::uint8_t> buffer(1'048'576);
  off_t offset = 0;
  while (count >= 1) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(count, 1'048'576));
    const ssize_t got = ::pread(fd, buffer.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    count -= got;
    offset += got;
  }
  return true;
}

void FeedDownloader::appendAll(int fd, std::span<const std::uint8_t> piece) {
  while (!piece.empty()) {
    const ssize_t wrote = ::write(fd, piece.data(), piece.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw systemError("The download could not be written.");
    }
    // A write may take only some of the bytes: if 4 of 10 were written, the loop goes on with the
    // remaining 6.
    piece = piece.subspan(static_cast<std::size_t>(wrote));
  }
}

}  // namespace ombrel
