// The redistributable install flow with a scripted fetch and run: what is refused before any
// download, the installer check (with the real Authenticode verifier), the order of downloads,
// checks and runs, the work folder, the two gates, the presence check and the ledger.
#include "bottles/windows_component_installer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/error.h"
#include "bottles/bottle.h"
#include "bottles/installer_runner.h"
#include "bottles/windows_component_failure.h"
#include "bottles/windows_component_ledger.h"
#include "core/preferences.h"
#include "engine/runtime_manifest.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using ID = WindowsComponent::ID;
using Architecture = WindowsComponent::Architecture;
using Installer = WindowsComponent::Installer;
using Step = WindowsComponent::Step;
using Reason = WindowsComponentFailure::Reason;
using Response = WindowsComponentInstaller::Response;
using PlannedRun = WindowsComponentInstaller::PlannedRun;

// Passed as the installer's accepted hosts, so the download.example.com addresses below pass while
// the example.org one in NothingOfferedMeansNothingDownloaded is refused.
const std::set<std::string> testHosts = {"download.example.com"};

// The sha256 helper reads a file rather than a buffer, so the bytes go through a temporary one
// first.
std::string digestOf(std::string_view bytes) {
  testing::TempDir folder;
  testing::writeFile(folder / "f", bytes);
  return sha256(folder / "f");
}

std::filesystem::path authenticodeFixture(std::string_view name) {
  return testing::sourceDir() / "tests/fixtures/authenticode" / std::string(name);
}

// Only WindowsComponentFailure is caught; any other exception leaves the helper and fails the test
// by itself. When nothing is thrown the failure is recorded and Reason::download is returned
// merely to satisfy the return type. No test here expects that reason, so it can't pass for a
// match.
Reason reasonOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const WindowsComponentFailure& failure) {
    return failure.reason();
  }
  ADD_FAILURE() << "no WindowsComponentFailure was thrown";
  return Reason::download;
}

// The reason the check or run steps throw on their own.
Reason bareReasonOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const WindowsComponentFailure::Bare& bare) {
    return bare.reason();
  }
  ADD_FAILURE() << "no bare reason was thrown";
  return Reason::download;
}

// One report from the progress callback. The fraction is empty for steps without a measurable
// share, and the defaulted comparison lets a test match the whole sequence at once.
struct Progress {
  std::string text;
  std::optional<double> fraction;
  bool operator==(const Progress&) const = default;
};

// Holds a good component, an eligible game and scripted steps. A test changes the members it cares
// about and then calls install(makeInstaller()). The scripted steps read those members through
// this at the time they are called, so changes made after makeInstaller still count, and the
// installer must not outlive the fixture.
class ComponentInstall : public ::testing::Test {
 protected:
  ComponentInstall() {
    // The ombrel-ready file marks the bottle as set up; BottleMustBeSetUpFirst shows runInBottle
    // refusing a bottle without it.
    testing::writeFile(bottle_.prefix() / "ombrel-ready", "");
    game_.launch = LaunchMethod::direct({HostPath::inBottle("drive_c/Games/a/a.exe")});
    // The order matters: x86 comes before x64 in the component's list, and the expected events,
    // runs and progress follow that order.
    for (Architecture architecture : {Architecture::x86, Architecture::x64}) {
      const std::string name = "vcredist_" + std::string(rawValue(architecture)) + ".exe";
      // The body starts with MZ because the real check refuses anything else, and it contains the
      // name so that the two files have different digests.
      const std::string body = "MZ installer " + name;
      served_["https://download.example.com/" + name] = body;
      // The digest is taken from the very bytes that will be served. A test that replaces an entry
      // in served_ without touching this list therefore gets a digest mismatch.
      component_.installers.push_back({architecture,
                                       "https://download.example.com/" + name,
                                       name,
                                       "Microsoft Corporation",
                                       {digestOf(body)},
                                       {Step{std::nullopt, {"/install", "/quiet", "/norestart"}}}});
    }
  }

  // Fetch and run are scripted, while the file check and the presence check are the real ones. The
  // default ledger is evaluated at each call, so it is opened after the fixture's data root
  // exists; LedgerThatCantBeSavedStillEndsInstalled passes one that fails instead.
  WindowsComponentInstaller makeInstaller(JSONStore ledger = WindowsComponentLedger::store()) {
    return WindowsComponentInstaller(
        root_ / "downloads/components",
        [this](const HttpRequest& request, const WindowsComponentInstaller::Answer& answer,
               std::stop_token) {
          // Counted before the hook, so a fetch that the hook aborts would still be seen.
          ++fetches_;
          if (onFetch_) onFetch_(request);
          // An address that isn't in served_ makes at() throw std::out_of_range, so an unexpected
          // request can't go unnoticed as an empty download.
          const std::string& body = served_.at(request.url);
          // The answer announces status 200 and the exact body size, and returns the sink that
          // takes the bytes. The whole body then goes through in one piece, which keeps the
          // progress reports predictable.
          WindowsComponentInstaller::Body sink =
              answer({200, std::nullopt, std::nullopt, static_cast<std::int64_t>(body.size())});
          sink(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        },
        [this](const fs::path& file, const Installer& installer) {
          // Recorded before the hook, so a check that throws still leaves its event.
          events_.push_back("check " + installer.fileName);
          if (onVerify_) onVerify_();
          // Without anchors no signature can be accepted, so in this fixture a file passes by its
          // digest alone.
          WindowsComponentInstaller::verifyInstaller(file, installer, std::nullopt);
        },
        [this](const fs::path& program, const std::vector<std::string>& arguments,
               const Bottle& bottle, const fs::path& engine, const Preferences&, std::stop_token) {
          events_.push_back("run " + program.filename().string());
          // The run is recorded before onRun_, which is why
          // FailedRunPassesItsErrorOnAndLeavesNoWorkFolder can still count the run that threw.
          runs_.push_back({program, arguments});
          engines_.push_back(engine);
          // Sampled in the middle of the run, the one moment when the bottle's gate has to be
          // held.
          gateHeld_.push_back(BottleGate::shared()->isHeld(bottle.id));
          if (onRun_) onRun_(program);
          // Stands in for the installer's effect: one of the component's two DLLs appears in each
          // system folder, which is enough for the real presence check. A hook that throws above
          // prevents this.
          if (installs_) {
            for (const fs::path& folder : WindowsComponents::systemFolders(bottle)) {
              testing::writeFile(folder / "mfc120.dll", "MZ");
            }
          }
        },
        [](const WindowsComponent& component, const Bottle& bottle) {
          return WindowsComponents::isInstalled(component, bottle);
        },
        std::move(ledger), testHosts);
  }

  void install(const WindowsComponentInstaller& installer, std::stop_token stop = {}) {
    installer.install(
        component_, game_, engine_, Preferences{}, now_,
        [this](const std::string& text, std::optional<double> fraction) {
          progress_.push_back({text, fraction});
        },
        stop);
  }

  // Spells out the cache layout independently of the installer: vcredist_x86.exe becomes
  // downloads/components/vc2013/x86/vcredist_x86.exe. A name without x86 in it is taken to be x64.
  fs::path cached(const std::string& name) const {
    const std::string architecture = name.find("x86") != std::string::npos ? "x86" : "x64";
    return root_ / "downloads/components/vc2013" / architecture / name;
  }

  // Declared first so that it is built before, and destroyed after, the members that depend on the
  // data root, such as engine_.
  testing::TempDataRoot root_;
  Bottle bottle_{BottleID::games()};
  Game game_ = testing::makeGame("user:quest", BottleID::games(), "Quest.exe");
  WindowsComponent component_{ID::visualC2013,
                              "Microsoft Visual C++ 2013 Redistributable",
                              "Visual C++ 2013",
                              {"mfc120.dll", "vccorlib120.dll"},
                              {},
                              true};
  fs::path engine_ = root_ / "runtimes/1.0";
  // This is 2026-03-01T18:04:09Z, the time the ledger tests expect as text.
  Date now_ = Date::fromUnixSeconds(1772388249);
  std::map<std::string, std::string> served_;
  int fetches_ = 0;
  // When false, the scripted runs end normally but leave no DLL behind.
  bool installs_ = true;
  // The three hooks are empty by default and are tested before each call, so a test sets only the
  // one it needs.
  std::function<void(const HttpRequest&)> onFetch_;
  std::function<void()> onVerify_;
  std::function<void(const fs::path&)> onRun_;
  std::vector<std::string> events_;
  std::vector<PlannedRun> runs_;
  std::vector<fs::path> engines_;
  std::vector<bool> gateHeld_;
  std::vector<Progress> progress_;
};

TEST_F(ComponentInstall, DownloadsChecksAndRunsThenRecords) {
  install(makeInstaller());

  // Every file is downloaded and checked before the first program runs.
  EXPECT_EQ(events_, (std::vector<std::string>{"check vcredist_x86.exe", "check vcredist_x64.exe",
                                               "run vcredist_x86.exe", "run vcredist_x64.exe"}));
  EXPECT_EQ(runs_, (std::vector<PlannedRun>{
                       {cached("vcredist_x86.exe"), {"/install", "/quiet", "/norestart"}},
                       {cached("vcredist_x64.exe"), {"/install", "/quiet", "/norestart"}}}));
  EXPECT_EQ(engines_, (std::vector<fs::path>{engine_, engine_}));
  // Each run holds the bottle's gate; the downloads did not.
  EXPECT_EQ(gateHeld_, (std::vector<bool>{true, true}));
  EXPECT_FALSE(BottleGate::shared()->isHeld(bottle_.id));

  // Two files share the bar equally: the first moves it from 0.0 to 0.5, the second from 0.5 to
  // 1.0. The comparison is exact, so the repeated reports at 0.5 and 1.0 count too. Checks and
  // runs carry no fraction.
  EXPECT_EQ(progress_, (std::vector<Progress>{
                           {"Downloading from Microsoft", 0.0},
                           {"Downloading from Microsoft", 0.5},
                           {"Downloading from Microsoft", 0.5},
                           {"Checking the download", std::nullopt},
                           {"Downloading from Microsoft", 0.5},
                           {"Downloading from Microsoft", 1.0},
                           {"Downloading from Microsoft", 1.0},
                           {"Checking the download", std::nullopt},
                           {"Running Microsoft’s installer", std::nullopt},
                           {"Running Microsoft’s installer", std::nullopt},
                       }));

  const auto ledger = WindowsComponentLedger::store().load(&WindowsComponentLedger::decode);
  // Must stop the test here on failure, because the next check dereferences the loaded ledger.
  ASSERT_TRUE(ledger);
  EXPECT_EQ(ledger->entries("user:quest"),
            (std::vector<WindowsComponentLedger::Entry>{
                {"vc2013", "Microsoft Visual C++ 2013 Redistributable", "games",
                 "2026-03-01T18:04:09Z"}}));
  auto installed = testing::loggedEvents("components", "installed");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0]["component"], "vc2013");
  EXPECT_EQ(installed[0]["game"], "user:quest");
  EXPECT_EQ(installed[0]["bottle"], "games");

  // The files stay in the cache for the next install, which asks for nothing.
  EXPECT_TRUE(fs::exists(cached("vcredist_x86.exe")));
  install(makeInstaller());
  EXPECT_EQ(fetches_, 2);
}

// Each step the card shows goes through the string table, the download's own reports too.
TEST_F(ComponentInstall, EveryProgressTextIsLookedUp) {
  // Looked-up texts now come back in brackets, so one that bypassed the string table would stand
  // out without them.
  const auto texts = testing::bracketed();
  install(makeInstaller());

  std::vector<std::string> seen;
  // Drops consecutive repeats only. The ten reports shrink to five, and the alternation between
  // downloading and checking stays visible.
  for (const Progress& each : progress_)
    if (seen.empty() || seen.back() != each.text) seen.push_back(each.text);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"[Downloading from Microsoft]", "[Checking the download]",
                                      "[Downloading from Microsoft]", "[Checking the download]",
                                      "[Running Microsoft’s installer]"}));
}

TEST_F(ComponentInstall, NothingOfferedMeansNothingDownloaded) {
  // Each entry spoils a single condition, so a refusal can be put down to that condition.
  std::vector<std::pair<const char*, std::function<void()>>> refusals = {
      {"not verified", [this] { component_.verified = false; }},
      {"an installer without a digest", [this] { component_.installers[1].sha256.clear(); }},
      {"an address off Microsoft's hosts",
       [this] { component_.installers[0].address = "https://example.org/vcredist_x86.exe"; }},
      {"a game of Steam", [this] { game_.launch = LaunchMethod::steam(70); }},
      {"a game of a store", [this] { game_.store = Store::epic; }},
      {"a store's bottle", [this] { game_.bottle = BottleID::steam(); }},
  };
  // Both are restored before each case. Otherwise the changes would pile up, and an earlier one
  // would cause the refusal that a later case is meant to prove.
  const WindowsComponent sound = component_;
  const Game eligible = game_;
  for (const auto& [what, change] : refusals) {
    component_ = sound;
    game_ = eligible;
    change();
    EXPECT_EQ(reasonOf([&] { install(makeInstaller()); }), Reason::notOffered) << what;
  }
  EXPECT_EQ(fetches_, 0);
  // Not even the download folder may be created for a refused install.
  EXPECT_FALSE(fs::exists(root_ / "downloads"));
  EXPECT_TRUE(runs_.empty());
  // The build's own catalogue offers nothing until Microsoft's hosts and digests are known.
  if (WindowsComponents::microsoftHosts().empty()) {
    component_ = sound;
    game_ = eligible;
    // A non-const installer, since its hosts are replaced after construction. The progress
    // callback passed below is empty.
    WindowsComponentInstaller live = makeInstaller();
    live.hosts = WindowsComponents::microsoftHosts();
    for (const WindowsComponent& entry : WindowsComponents::all()) {
      EXPECT_EQ(reasonOf([&] { live.install(entry, game_, engine_, Preferences{}, now_, {}, {}); }),
                Reason::notOffered);
    }
    EXPECT_EQ(fetches_, 0);
  }
}

TEST_F(ComponentInstall, DownloadThatIsNoProgramIsRemovedAndNeverRun) {
  // The x86 file is still good and passes its check, yet it isn't run either, because all checks
  // come before the first run.
  served_["https://download.example.com/vcredist_x64.exe"] = "<html>Sign in to the Wi-Fi</html>";
  EXPECT_EQ(reasonOf([&] { install(makeInstaller()); }), Reason::notInstaller);
  // A refused file must not stay in the cache, where a later install would look for it.
  EXPECT_FALSE(fs::exists(cached("vcredist_x64.exe")));
  EXPECT_TRUE(runs_.empty());
  auto refused = testing::loggedEvents("components", "refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["component"], "vc2013");
  EXPECT_EQ(refused[0]["file"], "vcredist_x64.exe");
}

TEST_F(ComponentInstall, FileThatFailsTheDigestAndSignatureIsRemovedAndNeverRun) {
  // Begins with MZ, so it gets past the program test and fails on the digest instead; with no
  // anchors the signature can't rescue it.
  served_["https://download.example.com/vcredist_x86.exe"] = "MZ but another file";
  EXPECT_EQ(reasonOf([&] { install(makeInstaller()); }), Reason::unverified);
  EXPECT_FALSE(fs::exists(cached("vcredist_x86.exe")));
  // The flow stops at the first refused file, so the x64 one is never requested.
  EXPECT_EQ(fetches_, 1);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(testing::loggedEvents("components", "refused").size(), 1u);
  EXPECT_EQ(testing::loggedEvents("installer")
                .back()["event"]
                .get<std::string>()
                .rfind("installer unverified (", 0),
            0u);
}

TEST_F(ComponentInstall, OtherCheckErrorsCountAsUnverified) {
  // A plain runtime_error carries no reason of its own. The install must report it as unverified
  // and remove the file, just as for a real mismatch.
  onVerify_ = [] { throw std::runtime_error("disk error"); };
  EXPECT_EQ(reasonOf([&] { install(makeInstaller()); }), Reason::unverified);
  EXPECT_FALSE(fs::exists(cached("vcredist_x86.exe")));
}

TEST_F(ComponentInstall, CancellingBeforeTheRunsRunsNothing) {
  std::stop_source stop;
  // The stop arrives after a download and before any run, and must end in CancellationError rather
  // than a component failure.
  onVerify_ = [&] { stop.request_stop(); };
  EXPECT_THROW(install(makeInstaller(), stop.get_token()), CancellationError);
  EXPECT_TRUE(runs_.empty());
  EXPECT_FALSE(fs::exists(root_ / "components.json"));
}

TEST_F(ComponentInstall, WorkFolderIsFreshForEachInstallerAndGoneAfter) {
  const fs::path work = WindowsComponentInstaller::workFolder(ID::visualC2013, bottle_);
  EXPECT_EQ(work, bottle_.prefix() / "drive_c/windows/temp/ombrel-vc2013");
  // The file is there before the install, and the hook writes it again during each run. Both runs
  // seeing it absent shows that the folder is cleared before each installer, not just once at the
  // start.
  testing::writeFile(work / "stale.txt", "old");
  std::vector<bool> staleSeen;
  onRun_ = [&](const fs::path&) {
    staleSeen.push_back(fs::exists(work / "stale.txt"));
    testing::writeFile(work / "stale.txt", "left by the installer");
  };
  install(makeInstaller());
  EXPECT_EQ(staleSeen, (std::vector<bool>{false, false}));
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(ComponentInstall, FailedRunPassesItsErrorOnAndLeavesNoWorkFolder) {
  const fs::path work = WindowsComponentInstaller::workFolder(ID::visualC2013, bottle_);
  onRun_ = [&](const fs::path&) {
    testing::writeFile(work / "unpacked.exe", "MZ");
    throw OmbrelError::tookTooLong("Running the installer");
  };
  // The handlers are tried in order, so a wrapped error would land in the first one. The plain
  // OmbrelError must arrive with its message intact.
  try {
    install(makeInstaller());
    ADD_FAILURE() << "the install succeeded";
  } catch (const WindowsComponentFailure&) {
    ADD_FAILURE() << "the run's own error was wrapped";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Running the installer took too long.");
  }
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(runs_.size(), 1u);
  EXPECT_FALSE(fs::exists(root_ / "components.json"));
}

TEST_F(ComponentInstall, ComponentStillMissingAfterTheRunsIsNotInstalled) {
  installs_ = false;
  // The runs themselves succeed; the failure comes from the presence check made after both of
  // them.
  EXPECT_EQ(reasonOf([&] { install(makeInstaller()); }), Reason::notInstalled);
  EXPECT_EQ(runs_.size(), 2u);
  EXPECT_FALSE(fs::exists(root_ / "components.json"));
  auto missing = testing::loggedEvents("components", "not-installed");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0]["bottle"], "games");
}

TEST_F(ComponentInstall, ComponentAlreadyThereIsInstalledAgainAndRecorded) {
  // Only the second of the two DLL names is present here, while the scripted runs write only the
  // first. Either one in each system folder satisfies the presence check.
  for (const fs::path& folder : WindowsComponents::systemFolders(bottle_)) {
    testing::writeFile(folder / "vccorlib120.dll", "MZ");
  }
  installs_ = false;
  install(makeInstaller());
  EXPECT_EQ(runs_.size(), 2u);
  EXPECT_EQ(WindowsComponentLedger::store()
                .load(&WindowsComponentLedger::decode)
                ->entries("user:quest")
                .size(),
            1u);
}

TEST_F(ComponentInstall, LedgerThatCantBeSavedStillEndsInstalled) {
  // The store fails with EIO at the rename step, while 0 lets the others go ahead, so
  // components.json never appears. The install must log this and still finish normally.
  JSONStore failing(root_ / "components.json", JSONStoreState::shared(),
                    {.now = {}, .failStep = [](JSONStore::FileStep step, const fs::path&) {
                       return step == JSONStore::FileStep::rename ? EIO : 0;
                     }});
  install(makeInstaller(failing));
  EXPECT_FALSE(fs::exists(root_ / "components.json"));
  EXPECT_EQ(testing::loggedEvents("components", "record-failed").size(), 1u);
  EXPECT_EQ(testing::loggedEvents("components", "installed").size(), 1u);
}

TEST_F(ComponentInstall, LedgerKeepsOtherGamesAndReplacesThisOne) {
  WindowsComponentLedger earlier;
  // Both entries are dated an hour earlier, 17:04:09. Afterwards user:quest must have a single
  // entry at 18:04:09, replaced rather than added to, and user:other must keep its old time.
  earlier.record(component_, "user:quest", "games", now_.adding(-3600));
  earlier.record(component_, "user:other", "games", now_.adding(-3600));
  WindowsComponentLedger::store().save(earlier, &WindowsComponentLedger::encode);
  install(makeInstaller());
  const auto ledger = *WindowsComponentLedger::store().load(&WindowsComponentLedger::decode);
  ASSERT_EQ(ledger.entries("user:quest").size(), 1u);
  EXPECT_EQ(ledger.entries("user:quest")[0].installedAt, "2026-03-01T18:04:09Z");
  EXPECT_EQ(ledger.entries("user:other")[0].installedAt, "2026-03-01T17:04:09Z");
}

TEST_F(ComponentInstall, SecondInstallWaitsForTheFirst) {
  // Guards the two flags and the order list, which the test thread and both install threads share.
  std::mutex lock;
  std::condition_variable changed;
  bool firstRunning = false;
  bool letFirstGo = false;
  std::vector<std::string> order;
  onRun_ = [&](const fs::path& program) {
    std::unique_lock held(lock);
    // Only the very first x86 run stops here. Once firstRunning is set, the second install's run
    // passes straight through; otherwise it could be held up as well.
    if (program.filename() == "vcredist_x86.exe" && !firstRunning) {
      firstRunning = true;
      order.push_back("first runs");
      changed.notify_all();
      // Waiting releases the mutex, so a fetch made in the meantime could enter its hook and be
      // recorded instead of blocking.
      changed.wait(held, [&] { return letFirstGo; });
    }
  };
  onFetch_ = [&](const HttpRequest&) {
    std::scoped_lock held(lock);
    // firstRunning is not reset, so any fetch from this point on gets the second label. None is
    // expected, since both files are already in the cache by then.
    order.push_back(firstRunning ? "fetch while first runs" : "fetch");
  };
  const WindowsComponentInstaller installer = makeInstaller();
  auto first = std::async(std::launch::async, [&] { install(installer); });
  {
    std::unique_lock held(lock);
    // The second install must not start until the first is inside its run. The predicate also
    // covers a notification sent before this wait begins.
    changed.wait(held, [&] { return firstRunning; });
  }
  // Another game in another bottle: it still queues behind the first install.
  Game other = game_;
  other.id = GameID{"user:other"};
  other.bottle = *BottleID::game("other");
  testing::writeFile(Bottle(other.bottle).prefix() / "ombrel-ready", "");
  auto second = std::async(std::launch::async, [&] {
    // The progress callback is empty, so progress_ is written by the first install alone.
    installer.install(component_, other, engine_, Preferences{}, now_, {}, {});
  });
  // Ends only when the second install is waiting at the installer's gate, which is the evidence
  // that it queued even with a different game and bottle.
  while (WindowsComponentInstaller::gate().waiterCount(WindowsComponentInstaller::gateKey) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    // Set under the mutex so that the waiting run can't miss the change between testing the flag
    // and going to sleep.
    std::scoped_lock held(lock);
    letFirstGo = true;
  }
  changed.notify_all();
  // Calling get also rethrows whatever an install threw on its thread.
  first.get();
  second.get();
  for (const std::string& step : order) EXPECT_NE(step, "fetch while first runs") << step;
}

TEST(ComponentPlan, StepsBecomeProgramRunsInTheWorkFolder) {
  testing::TempDataRoot root;
  const Bottle bottle(BottleID::games());
  const fs::path file = root / "downloads/components/directx-june2010/both/dx.exe";
  // A step without a program name runs the downloaded file itself; a named one is looked up in the
  // work folder, where the first step unpacks it.
  const Installer dx{Architecture::both,
                     "https://download.example.com/dx.exe",
                     "dx.exe",
                     "Microsoft Corporation",
                     {},
                     {Step{std::nullopt, {"/Q", "/T:{folder}", "{folder}\\{folder}"}},
                      Step{"DXSETUP.exe", {"/silent"}}}};
  const fs::path work = bottle.prefix() / "drive_c/windows/temp/ombrel-directx-june2010";
  // Programs are host paths, but {folder} in arguments becomes the path as Windows sees it, with
  // drive_c as C:. Each occurrence is replaced, so {folder}\{folder} yields the path twice.
  EXPECT_EQ(WindowsComponentInstaller::plan(dx, file, ID::directXJune2010, bottle),
            (std::vector<PlannedRun>{
                {file,
                 {"/Q", "/T:C:\\windows\\temp\\ombrel-directx-june2010",
                  "C:\\windows\\temp\\ombrel-directx-june2010\\C:\\windows\\temp\\ombrel-"
                  "directx-june2010"}},
                {work / "DXSETUP.exe", {"/silent"}},
            }));
  Installer none = dx;
  none.steps.clear();
  EXPECT_TRUE(WindowsComponentInstaller::plan(none, file, ID::directXJune2010, bottle).empty());
}

TEST(ComponentCheck, InstallerMustBeginWithMZ) {
  testing::TempDir folder;
  const Installer installer{
      Architecture::x64, "https://h/x.exe", "x.exe", "Microsoft Corporation", {}, {}};
  // Covers files shorter than the two bytes needed, a web page, and the right letters in the wrong
  // order.
  for (std::string_view bytes : {std::string_view(""), std::string_view("M"),
                                 std::string_view("<!DOCTYPE html>"), std::string_view("ZM..")}) {
    testing::writeFile(folder / "x.exe", bytes);
    EXPECT_EQ(bareReasonOf([&] {
                WindowsComponentInstaller::verifyInstaller(folder / "x.exe", installer,
                                                           std::nullopt);
              }),
              Reason::notInstaller)
        << bytes;
  }
  // A file that can't be read gives the same reason as one with the wrong start, not an error of
  // another type.
  EXPECT_EQ(bareReasonOf([&] {
              WindowsComponentInstaller::verifyInstaller(folder / "missing.exe", installer,
                                                         std::nullopt);
            }),
            Reason::notInstaller);
}

TEST(ComponentCheck, SignatureMustBeTheExpectedSignersUnderTheAnchors) {
  testing::TempDataRoot root;
  const auto anchors = Authenticode::readAnchors(authenticodeFixture("root.pem"));
  ASSERT_TRUE(anchors);
  // The digest list is empty, so the signature alone decides until a digest is added at the end.
  Installer installer{
      Architecture::x64, "https://h/x.exe", "signed.exe", "Ombrel Test Signer", {}, {}};
  EXPECT_NO_THROW(WindowsComponentInstaller::verifyInstaller(authenticodeFixture("signed.exe"),
                                                             installer, anchors));
  struct Case {
    const char* file;
    const char* signer;
    std::optional<Authenticode::Anchors> anchors;
  };
  // The same signed file is refused once for the wrong signer name and once for lack of anchors,
  // which shows that both are required. The other files keep the accepted name and anchors, so the
  // fault lies in the files themselves.
  const std::vector<Case> refused = {
      {"signed.exe", "Microsoft Corporation", anchors},
      {"signed.exe", "Ombrel Test Signer", std::nullopt},
      {"rogue.exe", "Ombrel Test Signer", anchors},
      {"app.exe", "Ombrel Test Signer", anchors},
      {"tampered-code.exe", "Ombrel Test Signer", anchors},
  };
  for (const Case& c : refused) {
    installer.signer = c.signer;
    EXPECT_EQ(bareReasonOf([&] {
                WindowsComponentInstaller::verifyInstaller(authenticodeFixture(c.file), installer,
                                                           c.anchors);
              }),
              Reason::unverified)
        << c.file << " " << c.signer;
  }
  // An accepted digest lets an unsigned file through.
  installer.sha256 = {sha256(authenticodeFixture("app.exe"))};
  // Passed without anchors, so nothing but the digest can have accepted it.
  EXPECT_NO_THROW(WindowsComponentInstaller::verifyInstaller(authenticodeFixture("app.exe"),
                                                             installer, std::nullopt));
}

// Keeps each run instead of starting a program. The interface's run is const, hence the mutable
// list.
class RecordingRunner final : public InstallerRunner {
 public:
  void run(const Run& run, const Bottle&, const fs::path&, const Preferences&,
           std::stop_token) const override {
    runs.push_back(run);
  }
  mutable std::vector<Run> runs;
};

TEST(ComponentRun, BottleMustBeSetUpFirst) {
  testing::TempDataRoot root;
  const Bottle bottle(BottleID::games());
  RecordingRunner runner;
  // The refusal has to come before the runner is called, which the empty list below confirms.
  EXPECT_THROW(WindowsComponentInstaller::runInBottle("x.exe", {}, bottle, root / "e",
                                                      Preferences{}, {}, runner),
               WindowsComponentFailure::Bare);
  EXPECT_TRUE(runner.runs.empty());
  testing::writeFile(bottle.prefix() / "ombrel-ready", "");
  WindowsComponentInstaller::runInBottle("x.exe", {"/q"}, bottle, root / "e", Preferences{}, {},
                                         runner);
  ASSERT_EQ(runner.runs.size(), 1u);
  // An installer gets 1200 seconds, that is 20 minutes, and a settle time of 5 seconds; changing
  // either in runInBottle means changing it here.
  EXPECT_EQ(runner.runs[0].limit, std::chrono::seconds(1200));
  EXPECT_EQ(runner.runs[0].settle, std::chrono::seconds(5));
  EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{"/q"});
}

}  // namespace
}  // namespace ombrel
