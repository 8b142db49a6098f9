/*
 * Downloads a store's installer by trying its addresses in order, and keeps the first file that
 * passes the checks. downloadInstaller() drives the loop; for each address fetchInstaller() calls
 * the supplied Fetch and Verify, with httpFetch() and authenticodeVerify() as the default pair. A
 * failed address leaves its exception in a list and the loop goes on, while cancellation ends it
 * at once. The order fetch, check, identify, move, compare has to stay, since the identity taken
 * before the move is what the moved file is held against.
 */
#include "stores/installer_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <exception>
#include <fstream>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/http_client.h"
#include "base/issue_code.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/uuid.h"
#include "core/paths.h"
#include "engine/authenticode_installer.h"
#include "platform/own_folder.h"

namespace ombrel::StoreClient {

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lowered(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string hostOf(const std::string& url) {
  auto parts = urlParts(url);
  return parts ? parts->host : std::string();
}

// Through the file's held folder: nothing is removed through a link in the folder's place.
void removeQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  Paths::removeOwnEntry(file, ignored);
}

std::optional<IssueCode> codeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OmbrelError& failure) {
    return failure.code();
  } catch (...) {
    return std::nullopt;
  }
}

// HttpError is caught ahead of std::exception so that its detail, when it has one, wins over the
// general text.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& failure) {
    return failure.detail().empty() ? std::string(failure.what()) : failure.detail();
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "Unknown error.";
  }
}

// A new file in tmp/ that nobody else has opened, made through the held folder: a link in place
// of tmp is refused, never followed.
std::pair<std::filesystem::path, int> newTemporary(const std::string& fileName) {
  const std::string name = "download-" + UUID::random().lowercasedText() + "-" + fileName;
  auto path = Paths::tmp() / name;
  std::error_code error;
  const std::optional<FileHandle> folder =
      DataFolders::open(DataFolder::tmp, OwnFile::Create::yes, error);
  if (!folder) throw std::system_error(error, "Couldn’t make " + path.string());
  // O_EXCL fails rather than reuse an existing entry, and O_CLOEXEC keeps the descriptor out of
  // programs started meanwhile. The caller owns both the open descriptor and the file.
  int fd = ::openat(folder->fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0600);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "Couldn’t make " + path.string());
  return {path, fd};
}

// The exchange with the answer's body going where `answer` says, as long as it stays within
// the cap; an answer announced as longer is refused before a byte is written.
void cappedGet(const HttpClient& client, Store store, std::int64_t maxBytes,
               const HttpRequest& request, HttpClient::Answer answer, std::stop_token stop) {
  auto capped = [&](const HttpResponse& response) -> HttpClient::Body {
    if (auto length = response.contentLength(); length && *length > maxBytes) {
      throw downloadFailed(store);
    }
    HttpClient::Body body = answer(response);
    // An empty Body is handed back as it is; wrapped, it would be called on the first chunk and
    // throw.
    if (!body) return body;
    // The closure carries its own running total, hence `mutable`, and so also covers answers that
    // announce no length. With a cap of 10, chunks of 6 and 5 bytes reach 11: the second throws
    // before it is passed on, with 6 bytes already delivered. Exactly 10 would pass.
    return [store, maxBytes, body = std::move(body),
            received = std::int64_t{0}](std::span<const std::uint8_t> chunk) mutable {
      received += static_cast<std::int64_t>(chunk.size());
      if (received > maxBytes) throw downloadFailed(store);
      body(chunk);
    };
  };
  client.get(request, capped, stop);
}

VerifiedInstaller identify(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), "Couldn’t read " + path.string());
  }
  // Seconds are scaled to nanoseconds, so 2 s and 5 ns give 2,000,000,005. A rewrite within the
  // same second can then still show, as far as the file system records the finer part.
  return {.path = path,
          .device = info.st_dev,
          .inode = info.st_ino,
          .size = static_cast<std::int64_t>(info.st_size),
          .modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                      info.st_mtim.tv_nsec};
}

}  // namespace

bool sameSecureHost(const std::optional<std::string>& candidate,
                    const std::optional<std::string>& requested) {
  if (!candidate || !requested) return false;
  auto a = urlParts(*candidate);
  auto b = urlParts(*requested);
  if (!a || !b) return false;
  // Only the candidate's scheme is tested; the requested address contributes its host alone.
  if (lowered(a->scheme) != "https") return false;
  if (a->host.empty() || b->host.empty()) return false;
  return lowered(a->host) == lowered(b->host);
}

Fetch httpFetch(ClientMaker makeClient, std::int64_t maxBytes) {
  if (!makeClient) {
    makeClient = [](std::set<std::string> hosts) {
      return HttpClient({.hosts = std::move(hosts)});
    };
  }
  return [makeClient, maxBytes](const std::string& url, Store store, std::stop_token stop) {
    std::set<std::string> hosts;
    if (store::descriptor(store) != nullptr) {
      hosts.insert(lowered(hostOf(url)));
    } else {
      // A built-in store may be redirected among its own addresses, so all their hosts are allowed
      // along with the one asked for.
      for (const auto& address : store::installerURLs(store))
        hosts.insert(lowered(hostOf(address)));
      hosts.insert(lowered(hostOf(url)));
    }
    HttpClient client = makeClient(hosts);
    // Plain variables: clang 14 refuses a lambda capture of a structured binding.
    auto temporary = newTemporary(store::installerFileName(store));
    const std::filesystem::path path = std::move(temporary.first);
    int fd = temporary.second;
    Fetched fetched{.file = path, .status = 0, .finalURL = {}};
    try {
      cappedGet(
          client, store, maxBytes, {.url = url},
          [&](const HttpResponse& response) -> HttpClient::Body {
            // Status and address are only noted here; fetchInstaller() judges them once the
            // transfer is over.
            fetched.status = response.status;
            fetched.finalURL = response.url;
            return [fd = fd](std::span<const std::uint8_t> chunk) {
              std::size_t done = 0;
              // write() may take only part of a chunk: if it stores 60 of 100 bytes, the next
              // round starts at byte 60 with 40 left. A call interrupted by a signal is repeated,
              // not counted as a failure.
              while (done < chunk.size()) {
                auto wrote = ::write(fd, chunk.data() + done, chunk.size() - done);
                if (wrote < 0) {
                  if (errno == EINTR) continue;
                  throw std::system_error(errno, std::generic_category(),
                                          "Couldn’t save the download");
                }
                done += static_cast<std::size_t>(wrote);
              }
            };
          },
          stop);
      if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fd = -1;
        throw std::system_error(errno, std::generic_category(), "Couldn’t save the download");
      }
    } catch (...) {
      if (fd >= 0) ::close(fd);
      // The caller gets no Fetched on this path and so can't know the file's name; the partial
      // download has to be removed here.
      removeQuietly(path);
      throw;
    }
    return fetched;
  };
}

Verify authenticodeVerify() {
  return [](Store store, const std::filesystem::path& file, const Date& at) {
    store::verifyInstaller(store, file, at);
  };
}

// A file that is gone or can't be read counts as changed, as identify() throws for it.
bool VerifiedInstaller::unchanged() const {
  try {
    auto now = identify(path);
    return now.device == device && now.inode == inode && now.size == size &&
           now.modified == modified;
  } catch (const std::exception&) {
    return false;
  }
}

std::string downloadFailedText(Store store) {
  return "Couldn’t download the " + store::title(store) +
         " installer. Check your internet connection.";
}

OmbrelError downloadFailed(Store store) {
  return OmbrelError(downloadFailedText(store), IssueCode::downloadFailed);
}

OmbrelError notAnInstaller(Store store) {
  return OmbrelError("The " + store::title(store) + " download wasn’t an installer.",
                     IssueCode::downloadNotInstaller);
}

std::filesystem::path fetchInstaller(const std::string& url, Store store, const Date& startedAt,
                                     const Fetch& fetch, const Verify& verify,
                                     std::stop_token stop) {
  Fetched fetched = fetch(url, store, stop);
  // From here on the file belongs to this function, so each failing check removes it before
  // throwing.
  if (fetched.status != 200) {
    removeQuietly(fetched.file);
    throw downloadFailed(store);
  }
  // The address that finally answered counts, not just the one asked for: a redirect that stays on
  // the host but leaves https is refused too.
  if (store::descriptor(store) != nullptr && !sameSecureHost(fetched.finalURL, url)) {
    removeQuietly(fetched.file);
    Log::error("engine", "installer.other-host",
               {{"store", rawValue(store)}, {"host", hostOf(fetched.finalURL)}});
    throw downloadFailed(store);
  }
  const std::span<const std::uint8_t> magic = ombrel::installerMagic(store::installerFormat(store));
  std::vector<char> head(magic.size());
  std::ifstream in(fetched.file, std::ios::binary);
  if (!in) {
    removeQuietly(fetched.file);
    throw std::system_error(errno, std::generic_category(),
                            "Couldn’t read " + fetched.file.string());
  }
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the magic fails on gcount(). The cast puts both sides in the same range:
  // byte 0xD0 read into a signed char is -48, which becomes 208 again before the comparison.
  bool matches = static_cast<std::size_t>(in.gcount()) == magic.size() &&
                 std::equal(magic.begin(), magic.end(), head.begin(), [](std::uint8_t m, char c) {
                   return m == static_cast<std::uint8_t>(c);
                 });
  in.close();
  if (!matches) {
    removeQuietly(fetched.file);
    throw notAnInstaller(store);
  }
  try {
    verify(store, fetched.file, startedAt);
  } catch (...) {
    removeQuietly(fetched.file);
    throw;
  }
  return fetched.file;
}

VerifiedInstaller downloadInstaller(Store store, const Date& startedAt, std::stop_token stop) {
  return downloadInstaller(store, store::installerURLs(store), startedAt, httpFetch(),
                           authenticodeVerify(), stop);
}

VerifiedInstaller downloadInstaller(Store store, const std::vector<std::string>& urls,
                                    const Date& startedAt, const Fetch& fetch, const Verify& verify,
                                    std::stop_token stop) {
  Paths::createFolders();
  // The installer is kept through the held downloads folder: a link in its place is refused,
  // and nothing is removed or renamed through one.
  const std::string finalName = store::installerFileName(store);
  const auto final = DataFolders::path(DataFolder::downloads) / finalName;
  std::error_code opened;
  const std::optional<FileHandle> downloads =
      DataFolders::open(DataFolder::downloads, OwnFile::Create::yes, opened);
  if (!downloads)
    throw std::filesystem::filesystem_error("Couldn’t open the downloads folder", final.parent_path(),
                                            opened);
  std::vector<std::exception_ptr> kept;
  for (const auto& url : urls) {
    if (stop.stop_requested()) throw CancellationError();
    try {
      auto file = fetchInstaller(url, store, startedAt, fetch, verify, stop);
      // What is checked is what gets moved: note the file before it moves.
      auto checked = identify(file);
      std::error_code moveError;
      OwnFile::removeAt(*downloads, finalName, moveError);
      // From the held tmp folder the download was made in, never by its path.
      const std::optional<FileHandle> tmp =
          DataFolders::open(DataFolder::tmp, OwnFile::Create::no, moveError);
      // A rename keeps the inode, which is what lets the identity taken in tmp be compared
      // afterwards. Both folders need to be on one file system; otherwise the call fails and so
      // does this address.
      if (tmp && ::renameat(tmp->fd(), file.filename().c_str(), downloads->fd(),
                            finalName.c_str()) != 0)
        moveError = std::error_code(errno, std::generic_category());
      if (moveError) {
        removeQuietly(file);
        throw std::filesystem::filesystem_error("Couldn’t keep the installer", file, final,
                                                moveError);
      }
      // Only the path changes; the rest stays that of the checked file, so unchanged() compares
      // what now lies in downloads with what was checked.
      checked.path = final;
      if (!checked.unchanged()) {
        OwnFile::removeAt(*downloads, finalName, moveError);
        throw downloadFailed(store);
      }
      return checked;
    } catch (...) {
      auto error = std::current_exception();
      // A stopped transfer may surface as some other error, so the token is asked as well;
      // otherwise a stop during the last address would be reported as a failed download.
      if (issue_code::isCancellation(error) || stop.stop_requested()) throw CancellationError();
      Log::error("engine", "installer.download-failed",
                 {{"store", rawValue(store)}, {"host", hostOf(url)}, {"error", describe(error)}});
      kept.push_back(error);
    }
  }
  // Nothing was kept only if there were no addresses to try; front() on an empty list would be
  // undefined.
  if (kept.empty()) throw downloadFailed(store);
  for (const auto& error : kept) {
    // A signature failure outranks earlier ones: if the first address timed out and the second was
    // unverified, the second error is reported.
    if (codeOf(error) == IssueCode::installerUnverified) std::rethrow_exception(error);
  }
  std::rethrow_exception(kept.front());
}

}  // namespace ombrel::StoreClient
