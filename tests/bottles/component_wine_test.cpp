// One real redistributable install: a small signed installer, built with mingw-w64 and signed
// under the test authority like the Authenticode fixtures, is downloaded from the loopback HTTPS
// server, verified against that authority, run under Debian's Wine in a copy of the template
// bottle, found installed, and recorded in the ledger. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/installer_runner.h"
#include "bottles/windows_component_installer.h"
#include "bottles/windows_component_ledger.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/runtime_manifest.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/https_server.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Step = WindowsComponent::Step;

TEST(RealWineComponentInstall, SignedInstallerIsDownloadedCheckedAndRunInABottle) {
  // Asked before anything is created, so a machine without Wine leaves the test at once. A later
  // skip gives the reason that the failing helper put into why.
  if (!testing::debianWineInstalled()) GTEST_SKIP() << "Debian's wine64 (or jq) is not installed.";
  testing::TempDataRoot root;
  Paths::createFolders();
  // Unset for this test, so that a value in the caller's environment has no say in whether the
  // download is made.
  testing::ScopedEnv online("OMBREL_OFFLINE", std::nullopt);
  std::string why;
  const std::optional<testing::DebianEngine> wine = testing::sharedDebianEngine(why);
  if (!wine) GTEST_SKIP() << why;
  const Bottle bottle(BottleID::games());
  if (!testing::copyTemplateBottle(bottle.prefix(), why)) GTEST_SKIP() << why;
  // The template is a wineboot'ed prefix; first setup's marker says it is ready for use.
  testing::writeFile(bottle.readyMarker(), "");
  ASSERT_TRUE(bottle.isReady());

  const std::string installer =
      testing::readFile(testing::sourceDir() / "tests/fixtures/components/component-installer.exe");
  ASSERT_FALSE(installer.empty());
  // The handler below holds installer by reference. Since installer is declared before the server,
  // it is destroyed after it and stays valid for every request.
  testing::LoopbackHttpsServer server;
  server.server().Get("/vcredist_x64.exe",
                      [&](const httplib::Request&, httplib::Response& response) {
                        response.set_header("ETag", "\"build-1\"");
                        response.set_content(installer, "application/octet-stream");
                      });
  const HttpClient client = server.client({"127.0.0.1"});
  // These anchors reach the verification through a lambda below, so the fixture is judged against
  // the test authority's root.
  const auto anchors =
      Authenticode::readAnchors(testing::sourceDir() / "tests/fixtures/authenticode/root.pem");
  ASSERT_TRUE(anchors);

  // The catalogue's digest names an older build, so the new one passes by its signature.
  const WindowsComponent component{WindowsComponent::ID::visualC2013,
                                   "Ombrel Test Runtime",
                                   "Test Runtime",
                                   {"ombrel-test-runtime.dll"},
                                   {{WindowsComponent::Architecture::x64,
                                     server.url("/vcredist_x64.exe"),
                                     "vcredist_x64.exe",
                                     "Ombrel Test Signer",
                                     {std::string(64, '0')},
                                     {Step{std::nullopt, {"/install", "/quiet", "{folder}"}}}}},
                                   true};
  const EngineInstallerRunner runner(BottleServices::fromShared());
  // Fetching, verifying, running and looking up are passed in as functions. The lambdas forward to
  // the application's own functions and supply just the test's client, anchors and runner, so the
  // order of the steps and the handling between them are the real ones. All three are captured by
  // reference and must outlive components. The loopback host has to be named here as well as for
  // the client.
  const WindowsComponentInstaller components(
      WindowsComponentInstaller::cacheFolder(),
      [&](const HttpRequest& request, const WindowsComponentInstaller::Answer& answer,
          std::stop_token stop) {
        WindowsComponentInstaller::fetchThrough(client, request, answer, stop);
      },
      [&](const fs::path& file, const WindowsComponent::Installer& item) {
        WindowsComponentInstaller::verifyInstaller(file, item, anchors);
      },
      [&](const fs::path& program, const std::vector<std::string>& arguments, const Bottle& in,
          const fs::path& engine, const Preferences& preferences, std::stop_token stop) {
        WindowsComponentInstaller::runInBottle(program, arguments, in, engine, preferences, stop,
                                               runner);
      },
      [](const WindowsComponent& entry, const Bottle& in) {
        return WindowsComponents::isInstalled(entry, in);
      },
      WindowsComponentLedger::store(), {"127.0.0.1"});

  Game game = testing::makeGame("user:quest", BottleID::games(), "Quest.exe");
  game.launch = LaunchMethod::direct({HostPath::inBottle("drive_c/Games/Quest/Quest.exe")});
  std::vector<std::string> steps;
  // The body of the install, under the installers' gate: the catalogue would offer nothing
  // signed by the test signer.
  try {
    // The body runs inside the gate's callback. An exception from the install has to come out
    // through withBottle to reach the handler below.
    WindowsComponentInstaller::gate().withBottle(WindowsComponentInstaller::gateKey, [&] {
      components.install(component, game, bottle, wine->folder, Preferences{},
                         Date::fromUnixSeconds(1772388249),
                         [&](const std::string& text, std::optional<double>) {
                           // Progress can repeat a text with a new fraction. Keeping a text only
                           // when it differs from the last makes the list independent of how many
                           // pieces the download arrives in.
                           if (steps.empty() || steps.back() != text) steps.push_back(text);
                         },
                         {});
    });
  } catch (const std::exception& error) {
    // What Wine and the installer print goes to the log files, so they are added to the message.
    // FAIL also returns, which means the checks below run only after an install that did not
    // throw.
    FAIL() << error.what() << "\n"
           << testing::readFile(Shell::logFile("games-installer.log").value())
           << testing::readFile(Shell::logFile("games-installer-wait.log").value());
  }

  // The order matters: the check has to come between the download and the run, so that the
  // installer isn't started before its signature was looked at.
  EXPECT_EQ(steps, (std::vector<std::string>{"Downloading from Microsoft", "Checking the download",
                                             "Running Microsoft’s installer"}));
  // One request means that the file was fetched once, with no retry and no separate probe.
  EXPECT_EQ(server.requests(), 1);
  // The download stays in the cache after the install, filed by component id, architecture and
  // file name.
  EXPECT_TRUE(fs::exists(WindowsComponentInstaller::cacheFolder() / "vc2013/x64/vcredist_x64.exe"));
  auto verified = testing::loggedEvents("installer");
  ASSERT_FALSE(verified.empty());
  EXPECT_EQ(verified.back()["event"], "installer verified (valid now)");

  // The component lists an x64 installer alone, yet the DLL is expected in each of the bottle's
  // system folders.
  for (const fs::path& folder : WindowsComponents::systemFolders(bottle)) {
    EXPECT_TRUE(fs::exists(folder / "ombrel-test-runtime.dll")) << folder;
  }
  // One argument per line, as the installer received them. {folder} was replaced by a path as
  // Windows programs see it, C:\windows\temp\ombrel-vc2013, while the two switches passed through
  // unchanged.
  EXPECT_EQ(testing::readFile(bottle.prefix() / "drive_c/ombrel-installer-arguments.txt"),
            "/install\r\n/quiet\r\nC:\\windows\\temp\\ombrel-vc2013\r\n");
  // The work folder in the bottle is gone after the install, unlike the cached download.
  EXPECT_FALSE(fs::exists(WindowsComponentInstaller::workFolder(component.id, bottle)));
  // A server left running would still be using the prefix when the temporary root is removed.
  EXPECT_FALSE(bottle.serverRunning());

  const auto ledger = WindowsComponentLedger::store().load(&WindowsComponentLedger::decode);
  ASSERT_TRUE(ledger);
  // The entry is filed under the game's id. Its time is the fixed one handed to install, written
  // as UTC text, so the whole entry can be compared.
  EXPECT_EQ(ledger->entries("user:quest"),
            (std::vector<WindowsComponentLedger::Entry>{
                {"vc2013", "Ombrel Test Runtime", "games", "2026-03-01T18:04:09Z"}}));
}

}  // namespace
}  // namespace ombrel
