// Fetching a store's installer: each of the store's addresses in turn over HTTPS, the answer
// checked for status 200, the add-on stores' host rule, the format's first bytes and the
// installer's code signature, all while the file lies in the data root's tmp folder. Only a
// file that passed every check is moved to downloads/, and the caller gets its identity so
// the installer that runs is the very file that was checked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "core/store.h"
#include "core/store_description.h"

namespace ombrel {
class HttpClient;
}

namespace ombrel::StoreClient {

// False when either is absent or no absolute address; the candidate must be https; the two
// hosts must be equal without regard to case.
bool sameSecureHost(const std::optional<std::string>& candidate,
                    const std::optional<std::string>& requested);

// What one fetch leaves: the file (the caller's to move or remove), the final status and the
// address that gave it.
struct Fetched {
  std::filesystem::path file;
  int status = 0;
  std::string finalURL;
};

// Fetches one address into a new file in Paths::tmp(); throws on network failure and
// CancellationError when stopped.
using Fetch = std::function<Fetched(const std::string& url, Store store, std::stop_token stop)>;

// The client for a download: exactly these hosts may be reached, redirects included.
using ClientMaker = std::function<HttpClient(std::set<std::string> hosts)>;

// The largest installer accepted: a body that says it is longer, or runs on past it, fails
// its address.
inline constexpr std::int64_t installerMaxBytes = 400'000'000;

// The default fetch through the app's HTTP client. An add-on store's download may reach
// only the host it was asked from; a built-in store's the hosts of its own addresses.
Fetch httpFetch(ClientMaker makeClient = {}, std::int64_t maxBytes = installerMaxBytes);

// Throws the store's installerUnverified error (and removes the file) when it fails.
using Verify = std::function<void(Store store, const std::filesystem::path& file, const Date& at)>;
Verify authenticodeVerify();

// Where a checked installer lies and which file it is.
struct VerifiedInstaller {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds

  // The file at `path` is still the one that was checked.
  bool unchanged() const;
};

std::string downloadFailedText(Store store);
OmbrelError downloadFailed(Store store);
OmbrelError notAnInstaller(Store store);

// One address: fetch, then every check. Gives the checked file, still in tmp/.
std::filesystem::path fetchInstaller(const std::string& url, Store store, const Date& startedAt,
                                     const Fetch& fetch, const Verify& verify,
                                     std::stop_token stop = {});

// Every address of the store in turn; the first that passes lands in downloads/. The error
// reported when all fail is the first signature failure, else the first failure.
VerifiedInstaller downloadInstaller(Store store, const Date& startedAt, std::stop_token stop = {});
VerifiedInstaller downloadInstaller(Store store, const std::vector<std::string>& urls,
                                    const Date& startedAt, const Fetch& fetch, const Verify& verify,
                                    std::stop_token stop = {});

}  // namespace ombrel::StoreClient
