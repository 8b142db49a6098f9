// Installs one Microsoft redistributable into the bottle of one game: every installer file is
// downloaded into the cache of the data root (resuming an interrupted download when the server
// proves the file unchanged), checked to be Microsoft's own installer ("MZ", then the accepted
// digests or an Authenticode signature of Microsoft), and only then run, silently, with the
// engine in the bottle; the component's files must then be present, and the install is noted
// in the ledger. One install runs at a time in the whole app, and each installer run holds the
// bottle's gate.
//
// The installer is a set of roles around a fixed flow; the live instance wires in the
// Microsoft-only fetch, the installer check, the run through the installer runner and the
// catalogue's presence test. Tests hand in roles of their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/http_client.h"
#include "base/json_store.h"
#include "bottles/bottle_gate.h"
#include "bottles/windows_component.h"
#include "base/progress.h"
#include "formats/authenticode_trust.h"

namespace ombrel {

struct Bottle;
struct Game;
struct Preferences;
class InstallerRunner;

class WindowsComponentInstaller {
 public:
  // The head of one answer as the download judges it.
  struct Response {
    int status = 0;
    // The entity tag, else the last-modified value; none when neither came, or when it holds
    // a control character (it goes back out in a request header).
    std::optional<std::string> validator;
    // First byte of the body within the file, for a partial answer.
    std::optional<std::int64_t> rangeStart;
    // The whole file's size when known.
    std::optional<std::int64_t> total;

    bool operator==(const Response&) const = default;
  };

  using Body = HttpClient::Body;
  using Answer = std::function<Body(const Response&)>;
  // One HTTP exchange: calls `answer` once with the head, streams the body's chunks into what
  // it returned, and returns when the body has ended. It throws before calling `answer` when
  // the exchange fails, and after it when the body breaks off; what `answer` or the body throw
  // passes through unchanged.
  using Fetch = std::function<void(const HttpRequest&, const Answer&, std::stop_token)>;
  // Proves a downloaded file is the expected installer; throws WindowsComponentFailure::Bare
  // or any other error.
  using Verify =
      std::function<void(const std::filesystem::path&, const WindowsComponent::Installer&)>;
  // Runs one Windows program in the bottle until it and what it started have ended.
  using Run = std::function<void(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const Bottle&, const std::filesystem::path& engine, const Preferences&, std::stop_token)>;
  using Present = std::function<bool(const WindowsComponent&, const Bottle&)>;

  struct PlannedRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    bool operator==(const PlannedRun&) const = default;
  };

  // The largest installer file accepted.
  static constexpr std::int64_t maxBytes = 400'000'000;
  // The longest one installer program may run, and how long the bottle must stay quiet after.
  static constexpr std::chrono::seconds runTimeLimit{1200};
  static constexpr std::chrono::seconds settleTime{5};
  static constexpr std::chrono::seconds requestTimeout{60};
  static constexpr std::string_view gateKey = BottleGate::windowsComponentsKey;
  static constexpr std::string_view workFolderPrefix = "drive_c/windows/temp/ombrel-";

  // The progress texts.
  static constexpr const char* downloadingText = "Downloading from Microsoft";
  static constexpr const char* checkingText = "Checking the download";
  static constexpr const char* runningText = "Running Microsoft’s installer";

  std::filesystem::path cache;
  Fetch fetch;
  Verify verify;
  Run run;
  Present present;
  JSONStore ledger;
  // The hosts whose addresses count as Microsoft's when judging whether a component is
  // offered: the catalogue's, unless an installer of another fetch is made.
  std::set<std::string> hosts;

  // The live installer.
  WindowsComponentInstaller();
  WindowsComponentInstaller(std::filesystem::path cache, Fetch fetch, Verify verify, Run run,
                            Present present, JSONStore ledger,
                            std::set<std::string> hosts = WindowsComponents::microsoftHosts());

  // <data root>/downloads/components.
  static std::filesystem::path cacheFolder();
  // The installer's own gate, apart from the bottles' shared one; made on first use.
  static BottleGate& gate();

  // Refuses, before any download or wait, a component that is not offered and a game that may
  // not get one (notOffered); otherwise waits its turn under gateKey and runs the body.
  // Throws WindowsComponentFailure, CancellationError, or the error of a run.
  void install(const WindowsComponent& component, const Game& game,
               const std::filesystem::path& engine, const Preferences& preferences, const Date& now,
               const ProgressCallback& progress = {}, std::stop_token stop = {}) const;
  // The body: download and check every installer, then run each under the bottle's gate, then
  // the presence check and the ledger.
  void install(const WindowsComponent& component, const Game& game, const Bottle& bottle,
               const std::filesystem::path& engine, const Preferences& preferences, const Date& now,
               const ProgressCallback& progress, std::stop_token stop) const;

  // The complete installer file in the cache, downloaded or resumed as needed. Throws
  // WindowsComponentFailure (download) or CancellationError.
  std::filesystem::path download(const WindowsComponent::Installer& installer,
                                 WindowsComponent::ID component, std::size_t index,
                                 std::size_t count, const ProgressCallback& progress,
                                 std::stop_token stop = {}) const;

  // <prefix>/drive_c/windows/temp/ombrel-<id>.
  static std::filesystem::path workFolder(WindowsComponent::ID component, const Bottle& bottle);
  // One run per step: a named program from the work folder, else the downloaded file; every
  // "{folder}" becomes the work folder's C: path.
  static std::vector<PlannedRun> plan(const WindowsComponent::Installer& installer,
                                      const std::filesystem::path& file,
                                      WindowsComponent::ID component, const Bottle& bottle);
  void runPlanned(const WindowsComponent::Installer& installer, const std::filesystem::path& file,
                  WindowsComponent::ID component, const Bottle& bottle,
                  const std::filesystem::path& engine, const Preferences& preferences,
                  std::stop_token stop) const;

  // The live check: the file begins with "MZ" (else notInstaller), then Authenticode::verify
  // with the installer's signer and digests (else unverified).
  static void verifyInstaller(const std::filesystem::path& file,
                              const WindowsComponent::Installer& installer,
                              const std::optional<Authenticode::Anchors>& anchors);
  static void verifyInstaller(const std::filesystem::path& file,
                              const WindowsComponent::Installer& installer);
  // The live run: a bottle whose first setup has not finished gets notInstalled; otherwise the
  // installer runner runs the program under runTimeLimit and settleTime.
  static void runInBottle(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments, const Bottle& bottle,
                          const std::filesystem::path& engine, const Preferences& preferences,
                          std::stop_token stop, const InstallerRunner& runner);

  // The live fetch: Microsoft's hosts only, over HTTPS, on the request, every redirect and the
  // final answer. Throws HttpError notConnectedToInternet offline or for an address outside
  // the rules, badServerResponse for an answer from elsewhere.
  static void fetchFromMicrosoft(const HttpRequest& request, const Answer& answer,
                                 std::stop_token stop);
  // The same rules through a given client, whose host list stands for Microsoft's.
  static void fetchThrough(const HttpClient& client, const HttpRequest& request,
                           const Answer& answer, std::stop_token stop);
  // The one client of the component downloads, made on first use.
  static const HttpClient& session();

  // "bytes 1000-1999/5000" gives (1000, 5000); "bytes 0-99/*" (0, none); anything but four
  // pieces after "bytes" gives (none, none).
  static std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> parseContentRange(
      std::string_view header);
};

}  // namespace ombrel
