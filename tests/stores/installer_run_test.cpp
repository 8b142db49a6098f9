/*
 * Checks the counter that decides when an installer is gone, then runs StoreClient::installClient
 * in a made-up world. Each outside action is a lambda that answers from the fixture's fields, and
 * the main steps add a line to calls, so a test can compare their order. Time comes from a
 * FakeClock, and clientAt, installerEndsAt and serverEndsAt are moments on it, so long timeouts
 * pass without real waiting. A test sets these fields first, then calls install() or failure() and
 * looks at calls, progress, waiting and the clock.
 */
#include "stores/installer_run.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::loggedEvents;

// Four gone checks are not enough. A check with the server still running sets the count back to 0,
// so five new ones are needed and the answer turns true at the fifth.
TEST(InstallerWatch, FiveGoneChecksInARow) {
  StoreClient::InstallerWatch watch;
  EXPECT_EQ(watch.checks, 5);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(watch.observe(false, false));
  EXPECT_FALSE(watch.observe(false, true));  // the server still runs: start over
  EXPECT_EQ(watch.goneFor, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(watch.observe(false, false));
  EXPECT_TRUE(watch.observe(false, false));
}

// The Battle.net installer as the fake world sees it: running until `endsAt`.
struct FakeInstaller : StoreClient::InstallerProcess {
  // This pointer and the one to terminated are borrowed from the fixture. The flag therefore stays
  // readable after installClient has destroyed the process object.
  FakeClock* clock;
  std::optional<Clock::Duration> endsAt;
  bool* terminated;
  pid_t pid() const override { return 777; }
  // Without endsAt it runs until it is terminated. The comparison is strict, so at exactly endsAt
  // it is already gone.
  bool running() override { return !*terminated && (!endsAt || clock->now() < *endsAt); }
  // Gives 0 while running and 3 afterwards. The 3 lets a test recognize this status in the log.
  std::int32_t exitStatus() override { return running() ? 0 : 3; }
  void terminate() override { *terminated = true; }
};

struct InstallFixture : ::testing::Test {
  testing::TempDataRoot root;
  FakeClock clock;
  std::vector<std::string> calls;
  std::vector<std::string> progress;
  std::vector<bool> waiting;
  bool verifiable = true;
  bool registryFails = false;
  std::optional<Clock::Duration> clientAt;  // when the client's program appears
  // Unset means that the installer runs until it is terminated.
  std::optional<Clock::Duration> installerEndsAt;
  // Unset means that the server never stops, whereas an unset clientAt means that the client never
  // appears.
  std::optional<Clock::Duration> serverEndsAt;
  bool terminated = false;
  int activations = 0;
  // The first attempt to bring the window forward that works. With 3, two attempts fail before it.
  int windowFromCheck = 3;
  std::int32_t runStatus = 0;
  std::vector<std::string> ranArguments;
  std::filesystem::path installerFile;

  // The lambdas hold this and read most fields when they are called. A test may also replace
  // single entries of the returned world before passing it on.
  StoreClient::InstallWorld world() {
    StoreClient::InstallWorld w;
    w.canVerify = [this](Store) { return verifiable; };
    w.download = [this](Store store, const Date&, std::stop_token) {
      calls.push_back("download");
      std::filesystem::create_directories(Paths::downloads());
      installerFile = Paths::downloads() / store::installerFileName(store);
      { std::ofstream(installerFile) << "MZ"; }
      StoreClient::VerifiedInstaller installer{.path = installerFile};
      // The details are read after the file is written and closed, so they describe the finished
      // file. They must match what is on disk, or the installer would count as swapped and would
      // not be run.
      struct stat info {};
      ::stat(installerFile.c_str(), &info);
      installer.device = info.st_dev;
      installer.inode = info.st_ino;
      installer.size = info.st_size;
      // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2,000,000,005. The
      // cast comes first so that the product is computed in 64 bits.
      installer.modified =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
      return installer;
    };
    w.environment = [](Store, const std::filesystem::path&) { return EnvironmentMap{{"A", "1"}}; };
    w.applyRegistry = [this](Store, const std::filesystem::path&, std::stop_token) {
      calls.push_back("registry");
      if (registryFails) throw OmbrelError("reg.exe failed.");
    };
    w.hasClient = [this](Store) { return clientAt && clock.now() >= *clientAt; };
    w.serverRunning = [this](Store) { return !serverEndsAt || clock.now() < *serverEndsAt; };
    w.run = [this](const std::filesystem::path& wine, const std::vector<std::string>& arguments,
                   const EnvironmentMap&, std::string_view log, milliseconds timeout,
                   const std::string& title, std::stop_token) {
      // The log name, the title and the timeout in milliseconds go into one string, so a single
      // comparison covers all three.
      calls.push_back("run " + std::string(log) + " " + title + " " +
                      std::to_string(timeout.count()));
      ranArguments = arguments;
      // The program's file name goes in front, which shows that the installer was started through
      // wine. launch below adds nothing, so its list holds the arguments alone.
      ranArguments.insert(ranArguments.begin(), wine.filename().string());
      return runStatus;
    };
    w.launch = [this](const std::filesystem::path&, const std::vector<std::string>& arguments,
                      const EnvironmentMap&, std::string_view log) {
      calls.push_back("launch " + std::string(log));
      ranArguments = arguments;
      auto installer = std::make_unique<FakeInstaller>();
      installer->clock = &clock;
      // The end time is copied when the installer is launched, so it has to be set before
      // install().
      installer->endsAt = installerEndsAt;
      installer->terminated = &terminated;
      return std::unique_ptr<StoreClient::InstallerProcess>(std::move(installer));
    };
    w.stopSession = [this](Store, const std::filesystem::path&, std::stop_token) {
      calls.push_back("stop");
    };
    w.activateWindow = [this](pid_t pid) {
      EXPECT_EQ(pid, 777);
      ++activations;
      return activations >= windowFromCheck;
    };
    w.addOnArguments = [](Store, const std::filesystem::path& installer) {
      return std::vector<std::string>{"msiexec", "/i", installer.string()};
    };
    w.addOnTimeout = [](Store) { return milliseconds(120s); };
    w.locale = [](Store) { return std::string("deDE"); };
    w.clock = &clock;
    return w;
  }

  // The engine path is only handed on to the lambdas, so it does not have to exist.
  void install(Store store, std::stop_token stop = {}) {
    StoreClient::installClient(
        store, "/engine", world(),
        [this](const std::string& text, std::optional<double>) { progress.push_back(text); },
        [this](bool value) { waiting.push_back(value); }, stop);
  }

  std::optional<IssueCode> failure(Store store) {
    try {
      install(store);
    } catch (const OmbrelError& error) {
      return error.code();
    }
    ADD_FAILURE() << "installed";
    return std::nullopt;
  }
};

TEST_F(InstallFixture, AStoreWithoutAConfirmedSignerDownloadsNothing) {
  verifiable = false;
  EXPECT_EQ(failure(Store::battlenetCN), IssueCode::installerSignerUnknown);
  // Not even the download was recorded, so the signer is asked about before any other step.
  EXPECT_TRUE(calls.empty());
}

TEST_F(InstallFixture, SteamRunsSilentlyAndTheClientDecides) {
  clientAt = 0s;
  runStatus = 1;  // a failure status with the client there is a success
  install(Store::steam);
  // 600000 ms is ten minutes, the time Steam's silent installer is given.
  EXPECT_EQ(calls, (std::vector<std::string>{"download", "registry",
                                             "run steam-installer.log Installing Steam 600000"}));
  EXPECT_EQ(ranArguments, (std::vector<std::string>{"wine", installerFile.string(), "/S"}));
  EXPECT_EQ(progress, (std::vector<std::string>{"Downloading Steam", "Installing Steam"}));
}

TEST_F(InstallFixture, SteamWithoutItsClientIsIncomplete) {
  // runStatus is 0 here, yet the install counts as incomplete. The presence of the client decides,
  // not the exit status.
  EXPECT_EQ(failure(Store::steam), IssueCode::steamInstallIncomplete);
}

TEST_F(InstallFixture, AFailedRegistryIsLoggedAndTheInstallerRunsAnyway) {
  clientAt = 0s;
  registryFails = true;
  install(Store::steam);
  auto logged = loggedEvents("engine", "registry.bottle-failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["bottle"], "steam");
  // The three calls are the download, the failed registry step and the run.
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(InstallFixture, AnInstallerSwappedAfterTheCheckNeverRuns) {
  clientAt = 0s;
  auto w = world();
  // The original is copied before it is replaced; otherwise the new lambda would end up calling
  // itself.
  auto download = w.download;
  w.download = [&](Store store, const Date& at, std::stop_token stop) {
    // The returned details still describe the two bytes that were first written, while the path
    // now leads to another file of eight bytes.
    auto installer = download(store, at, stop);
    std::filesystem::remove(installer.path);
    std::ofstream(installer.path) << "MZ other";
    return installer;
  };
  EXPECT_THROW(StoreClient::installClient(Store::steam, "/engine", w,
                                          [](const std::string&, std::optional<double>) {}),
               OmbrelError);
  // The registry step was still done and the run was not, so the swap is caught before the
  // installer starts.
  EXPECT_EQ(calls, (std::vector<std::string>{"download", "registry"}));
}

TEST_F(InstallFixture, AnAddOnStoreRunsItsCommandLineAndStopsTheSession) {
  clientAt = 0s;
  install(Store::gog);
  EXPECT_EQ(calls.back(), "stop");
  EXPECT_EQ(ranArguments,
            (std::vector<std::string>{"wine", "msiexec", "/i", installerFile.string()}));
  // The timeout is the 120 s from addOnTimeout, not the ten minutes Steam gets.
  EXPECT_EQ(calls[2], "run gog-installer.log Installing " + store::title(Store::gog) + " 120000");
}

TEST_F(InstallFixture, AnAddOnStoreWithoutItsClientIsIncomplete) {
  EXPECT_EQ(failure(Store::gog), IssueCode::storeInstallIncomplete);
  // The session is stopped only after the client has been found, so a failed install does not end
  // with a stop.
  EXPECT_NE(calls.back(), "stop");
}

TEST_F(InstallFixture, BattlenetWatchesUntilTheClientAppears) {
  clientAt = 5s;
  install(Store::battlenet);
  // Battle.net is launched and watched rather than run to its end, and the locale goes into its
  // command line.
  EXPECT_EQ(ranArguments, (std::vector<std::string>{installerFile.string(), "--lang=deDE"}));
  EXPECT_EQ(calls[2], "launch battlenet-installer.log");
  EXPECT_EQ(calls.back(), "stop");
  // The waiting flag goes up while the player has to act and down once the client is there.
  EXPECT_EQ(waiting, (std::vector<bool>{true, false}));
  EXPECT_EQ(progress.back(), "Opening " + store::title(Store::battlenet));
  EXPECT_EQ(progress[1], "Click Continue in the " + store::title(Store::battlenet) + " installer");
  // Tried every second until it worked once.
  EXPECT_EQ(activations, 3);
  EXPECT_FALSE(terminated);
  // The client appears at 5 s and the opening pause follows. The installer never ended by itself,
  // and on this path it is not terminated either.
  EXPECT_EQ(clock.now(), 5s + StoreClient::battlenetOpeningPause);
}

TEST_F(InstallFixture, BattlenetAlreadyThereStillOpensAndStops) {
  clientAt = 0s;
  install(Store::battlenet);
  EXPECT_EQ(waiting, (std::vector<bool>{true, false}));
  // The client is there at the first check, so no second is spent watching and only the pause
  // passes.
  EXPECT_EQ(clock.now(), StoreClient::battlenetOpeningPause);
  EXPECT_EQ(calls.back(), "stop");
}

TEST_F(InstallFixture, BattlenetClosedWithItsServerFailsAtTheFifthGoneCheck) {
  // Between 10 s and 12 s the installer is gone but its server still runs, so those checks do not
  // count.
  installerEndsAt = 10s;
  serverEndsAt = 12s;
  EXPECT_EQ(failure(Store::battlenet), IssueCode::battlenetInstallerClosed);
  // Gone from the check at 12 s: the fifth gone check comes at 16 s.
  EXPECT_EQ(clock.now(), 16s);
  auto logged = loggedEvents("engine", "battlenet.installer-closed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["exit"], 3);
  // terminate() is called on the failure path even though the installer has already ended.
  EXPECT_TRUE(terminated);
  EXPECT_EQ(calls.back(), "stop");
  // The flag is not lowered when the install fails, so the caller gets no false.
  EXPECT_EQ(waiting, (std::vector<bool>{true}));
}

TEST_F(InstallFixture, BattlenetGoneFromTheStartIsJudgedFourSecondsLater) {
  installerEndsAt = 0s;
  serverEndsAt = 0s;
  EXPECT_EQ(failure(Store::battlenet), IssueCode::battlenetInstallerClosed);
  // The checks at 0, 1, 2, 3 and 4 s are the five in a row, and the first of them is made without
  // waiting.
  EXPECT_EQ(clock.now(), 4s);
}

TEST_F(InstallFixture, BattlenetWithTheServerStillRunningWaitsForTheDeadline) {
  // serverEndsAt stays unset, so each check after 3 s starts the count again and only the deadline
  // can end the watch.
  installerEndsAt = 3s;
  EXPECT_EQ(failure(Store::battlenet), IssueCode::battlenetInstallTimeout);
  EXPECT_EQ(clock.now(), StoreClient::battlenetInstallerTimeout);
  EXPECT_TRUE(terminated);
}

TEST_F(InstallFixture, CancellationDuringTheOpeningPauseTerminatesAndStops) {
  clientAt = 0s;
  std::stop_source stop;
  auto w = world();
  w.clock = &clock;
  // The hook sees each sleep and acts only on the one as long as the opening pause. The stop
  // therefore comes after the client was found and before the normal end.
  clock.onSleep = [&](Clock::Duration duration) {
    if (duration == StoreClient::battlenetOpeningPause) stop.request_stop();
  };
  EXPECT_THROW(StoreClient::installClient(
                   Store::battlenet, "/engine", w, [](const std::string&, std::optional<double>) {},
                   {}, stop.get_token()),
               CancellationError);
  // On the successful path the installer is left alone; a cancellation in the pause terminates it
  // and still stops the session.
  EXPECT_TRUE(terminated);
  EXPECT_EQ(calls.back(), "stop");
}

}  // namespace
}  // namespace ombrel
