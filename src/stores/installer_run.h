// Installing a store's Windows client into the store's own bottle: refuse a store whose
// installer can't be verified, download and check the installer, bring the bottle's registry
// settings up to date, run the installer the store's way and judge the outcome by whether
// the client's program exists afterwards. The installer that runs is the checked file: its
// identity is compared again just before the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment_map.h"
#include "core/store.h"
#include "platform/clock.h"
#include "stores/installer_download.h"

namespace ombrel {
struct Preferences;
}

namespace ombrel::StoreClient {

// Consecutive checks in which neither the installer nor the bottle's Wine server ran.
struct InstallerWatch {
  std::int64_t checks = 5;
  std::int64_t goneFor = 0;

  // True once the installer counts as closed.
  bool observe(bool installerRunning, bool serverRunning);
};

inline constexpr std::chrono::seconds steamInstallerTimeout{600};
inline constexpr std::chrono::seconds battlenetInstallerTimeout{1800};
inline constexpr std::chrono::seconds battlenetOpeningPause{8};
inline constexpr std::chrono::seconds battlenetCheckPause{1};

// The Battle.net installer while the watch follows it.
class InstallerProcess {
 public:
  virtual ~InstallerProcess() = default;
  virtual pid_t pid() const = 0;
  virtual bool running() = 0;
  // The termination status once ended, else 0.
  virtual std::int32_t exitStatus() = 0;
  // A terminate request, no forced kill.
  virtual void terminate() = 0;
};

// Everything an installation touches outside itself; live() is the app's.
struct InstallWorld {
  std::function<bool(Store)> canVerify;
  std::function<VerifiedInstaller(Store, const Date& startedAt, std::stop_token)> download;
  std::function<EnvironmentMap(Store, const std::filesystem::path& engine)> environment;
  // Brings the bottle's registry settings up to date; throws on failure.
  std::function<void(Store, const std::filesystem::path& engine, std::stop_token)> applyRegistry;
  std::function<bool(Store)> hasClient;
  std::function<bool(Store)> serverRunning;
  // Shell::run's contract.
  std::function<std::int32_t(
      const std::filesystem::path& wine, const std::vector<std::string>& arguments,
      const EnvironmentMap& environment, std::string_view log, std::chrono::milliseconds timeout,
      const std::string& title, std::stop_token stop)>
      run;
  std::function<std::unique_ptr<InstallerProcess>(
      const std::filesystem::path& wine, const std::vector<std::string>& arguments,
      const EnvironmentMap& environment, std::string_view log)>
      launch;
  std::function<void(Store, const std::filesystem::path& engine, std::stop_token)> stopSession;
  // Brings the window of the process to the front; false when it has none on screen.
  std::function<bool(pid_t)> activateWindow;
  // The add-on store's installer command line, program first, and its time limit.
  std::function<std::vector<std::string>(Store, const std::filesystem::path& installer)>
      addOnArguments;
  std::function<std::chrono::milliseconds(Store)> addOnTimeout;
  // Battle.net's language code.
  std::function<std::string(Store)> locale;
  Clock* clock = &Clock::system();

  static InstallWorld live(const Preferences& preferences);
};

using Progress = std::function<void(const std::string& detail, std::optional<double> fraction)>;
using WaitingForPlayer = std::function<void(bool waiting)>;

OmbrelError installerClosed(Store store);

void installClient(Store store, const std::filesystem::path& engine, const Preferences& preferences,
                   const Progress& progress, const WaitingForPlayer& waitingForPlayer = {},
                   std::stop_token stop = {});
void installClient(Store store, const std::filesystem::path& engine, const InstallWorld& world,
                   const Progress& progress, const WaitingForPlayer& waitingForPlayer = {},
                   std::stop_token stop = {});

}  // namespace ombrel::StoreClient
