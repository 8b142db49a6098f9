/*
 * Holds the fixed facts about four add-on stores, the check of an installer file's first bytes,
 * and the JSON form and hash of a game record. Each description is built once in its own accessor
 * and handed out by reference. Its function members do the work that needs live data: building the
 * installer's command line, forming a launch request, finding games and translating the store's
 * line. The discovery functions look up the shared AddOnDiscovery at each call, so the
 * descriptions hold no pointer to it.
 */
#include "core/store_description.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/brand_config.h"
#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "core/discovered_game.h"
#include "core/localizer.h"
#include "core/store_requests.h"

namespace ombrel {

namespace {

// The path must bring its own leading slash, as nothing is put between it and the host.
std::string https(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// The Windows user whose folder the Amazon client installs into. Wine names that folder
// after the Unix user unless the bottle's set-up gives its user this name.
constexpr std::string_view kWindowsUserName = "player";

// Each store's line is one sentence of the string table, the product's name put in.
std::string sourcesSentence(std::string_view sentence) {
  return localized(sentence, "A store on the sources step of the first run: the app's name",
                   {std::string(Brand::name)});
}

}  // namespace

std::string StoreDescription::pressPlayHint(std::string_view storeTitle, std::string_view game) {
  return "Press Play in " + std::string(storeTitle) + " to start " + std::string(game);
}

// Takes the store first and the game second, as pressPlayHint does, though the sentence starts
// with the game. Both are string views, so the compiler won't notice a swap.
std::string StoreDescription::notStartedHint(std::string_view storeTitle, std::string_view game) {
  return std::string(game) + " hasn’t started. Press Play in " + std::string(storeTitle) +
         " to start it.";
}

namespace {

// Builds a command line with the downloaded file as the program and the switches after it, for
// instance "/tmp/EAappInstaller.exe", "/quiet", "/norestart".
std::vector<std::string> pathThen(const std::filesystem::path& file,
                                  std::vector<std::string> rest) {
  rest.insert(rest.begin(), file.string());
  return rest;
}

// Captures only the store. The lookup waits until the call because the description that keeps this
// function is built once and lives until the program ends.
StoreDescription::Discover discoverFor(Store store) {
  return [store](const std::filesystem::path& bottle, const BottleID& bottleID) {
    // The shared pointer held here keeps the discovery alive during the call. With none in place
    // the store simply has no games.
    auto discovery = AddOnDiscovery::shared();
    return discovery ? discovery->games(store, bottle, bottleID) : std::vector<DiscoveredGame>{};
  };
}

// Follows the same late lookup as discoverFor, but gives the paths that discovery names as its
// inputs for the bottle. Without a discovery the list is empty.
StoreDescription::DiscoveryInputs inputsFor(Store store) {
  return [store](const std::filesystem::path& bottle) {
    auto discovery = AddOnDiscovery::shared();
    return discovery ? discovery->inputs(store, bottle) : std::vector<std::filesystem::path>{};
  };
}

}  // namespace

// No described store's signer or digest is confirmed yet, so none of them can be verified
// and none of their installers is run.
const StoreDescription& StoreDescription::epic() {
  // The installer is an MSI package run through msiexec, so windowPrograms has no installer
  // program to name and equals clientPrograms.
  static const StoreDescription description{
      .title = "Epic Games Store",
      .clientPath =
          "drive_c/Program Files (x86)/Epic Games/Launcher/Portal/Binaries/Win64/"
          "EpicGamesLauncher.exe",
      .installer = {.url = https(OMBREL_EPIC_INSTALLER_HOST,
                                 "/Builds/UnrealEngineLauncher/Installers/Windows/"
                                 "EpicInstaller-20.3.3.msi"),
                    .fileName = "EpicInstaller-20.3.3.msi",
                    .format = InstallerFormat::msi,
                    .signer = std::nullopt,
                    .sha256 = {},
                    .arguments =
                        [](const std::filesystem::path& downloaded) {
                          // msiexec takes the package by its Windows path on the Z: drive.
                          std::string windows = "Z:" + downloaded.lexically_normal().string();
                          // Only the separators are left to change: "/tmp/a.msi" has become
                          // "Z:/tmp/a.msi" and now turns into "Z:\tmp\a.msi". A leading "/" could
                          // otherwise be taken for a switch.
                          std::replace(windows.begin(), windows.end(), '/', '\\');
                          // The program is msiexec here and the package is its argument, unlike
                          // the other three stores, where the download itself is run. "/qn"
                          // installs without any window.
                          return std::vector<std::string>{"msiexec", "/i", windows, "/qn"};
                        },
                    .timeout = std::chrono::seconds(1200),
                    .slot = std::nullopt},
      .clientPrograms = {"EpicGamesLauncher.exe", "EpicWebHelper.exe", "UnrealCEFSubProcess.exe"},
      .windowPrograms = {"EpicGamesLauncher.exe", "EpicWebHelper.exe", "UnrealCEFSubProcess.exe"},
      .clientSwitches = {"-SkipBuildPatchPrereq", "-opengl"},
      .request = EpicStore::request,
      .discover = discoverFor(Store::epic),
      .discoveryInputs = inputsFor(Store::epic),
      .helpTopic = "epic-games-store",
      .sourcesLine =
          [] {
            // Being inside a function, the sentence is translated when it is asked for, not once
            // when the static description is built. The other stores do the same.
            return sourcesSentence(
                "%@ installs the Epic Games Launcher in its own space. You sign in there.");
          },
      .offered = false,
      .servicePrograms = {},
      .playOpensStore = false};
  return description;
}

const StoreDescription& StoreDescription::gog() {
  // The only one of the four descriptions with an Authenticode slot. The notifications renderer
  // counts as a client program but is left out of windowPrograms, so its windows don't stand for
  // the client on screen.
  static const StoreDescription description{
      .title = "GOG Galaxy",
      .clientPath = "drive_c/Program Files (x86)/GOG Galaxy/GalaxyClient.exe",
      .installer = {.url = https(OMBREL_GOG_INSTALLER_HOST, "/download/GOG_Galaxy_2.0.exe"),
                    .fileName = "GOG_Galaxy_2.0.exe",
                    .format = InstallerFormat::exe,
                    .signer = std::nullopt,
                    .sha256 = {},
                    .arguments =
                        [](const std::filesystem::path& downloaded) {
                          // This installer gets no switches; its command line is just its own
                          // path.
                          return pathThen(downloaded, {});
                        },
                    .timeout = std::chrono::seconds(1200),
                    .slot = Authenticode::Slot::gog()},
      .clientPrograms = {"GalaxyClient.exe", "GalaxyClient Helper.exe",
                         "GOG Galaxy Notifications Renderer.exe"},
      .windowPrograms = {"GalaxyClient.exe", "GalaxyClient Helper.exe", "GOG_Galaxy_2.0.exe"},
      .clientSwitches = {},
      .request = GOGStore::request,
      .discover = discoverFor(Store::gog),
      .discoveryInputs = inputsFor(Store::gog),
      .helpTopic = "gog-galaxy",
      .sourcesLine =
          [] {
            return sourcesSentence("%@ installs GOG Galaxy in its own space. You sign in there.");
          },
      .offered = false,
      .servicePrograms = {"GalaxyClientService.exe", "GalaxyCommunication.exe"},
      .playOpensStore = false};
  return description;
}

const StoreDescription& StoreDescription::ea() {
  // The client path really holds "EA Desktop" twice, one folder inside the other. The background
  // service is listed apart from the client programs.
  static const StoreDescription description{
      .title = "EA app",
      .clientPath = "drive_c/Program Files/Electronic Arts/EA Desktop/EA Desktop/EADesktop.exe",
      .installer = {.url = https(OMBREL_EA_INSTALLER_HOST,
                                 "/EA-Desktop-Client-Download/installer-releases/"
                                 "EAappInstaller.exe"),
                    .fileName = "EAappInstaller.exe",
                    .format = InstallerFormat::exe,
                    .signer = std::nullopt,
                    .sha256 = {},
                    .arguments =
                        [](const std::filesystem::path& downloaded) {
                          // These switches ask for an installation without questions and without a
                          // restart at its end.
                          return pathThen(downloaded, {"/quiet", "/norestart"});
                        },
                    .timeout = std::chrono::seconds(1200),
                    .slot = std::nullopt},
      .clientPrograms = {"EADesktop.exe", "QtWebEngineProcess.exe"},
      .windowPrograms = {"EADesktop.exe", "QtWebEngineProcess.exe", "EAappInstaller.exe"},
      .clientSwitches = {},
      .request = EAStore::request,
      .discover = discoverFor(Store::ea),
      .discoveryInputs = inputsFor(Store::ea),
      .helpTopic = "ea-app",
      .sourcesLine =
          [] {
            return sourcesSentence("%@ installs the EA app in its own space. You sign in there.");
          },
      .offered = false,
      .servicePrograms = {"EABackgroundService.exe"},
      .playOpensStore = false};
  return description;
}

const StoreDescription& StoreDescription::amazon() {
  // The path comes out as "drive_c/users/player/AppData/Local/Amazon Games/App/Amazon Games.exe".
  // It is the only one of the four inside a user's folder, so it fits only a bottle whose Windows
  // user has the name in kWindowsUserName. The browser subprocesses are listed as service programs
  // here, not as client programs.
  static const StoreDescription description{
      .title = "Amazon Games",
      .clientPath = "drive_c/users/" + std::string(kWindowsUserName) +
                    "/AppData/Local/Amazon Games/App/Amazon Games.exe",
      .installer = {.url = https(OMBREL_AMAZON_INSTALLER_HOST, "/AmazonGamesSetup.exe"),
                    .fileName = "AmazonGamesSetup.exe",
                    .format = InstallerFormat::exe,
                    .signer = std::nullopt,
                    .sha256 = {},
                    .arguments =
                        [](const std::filesystem::path& downloaded) {
                          return pathThen(downloaded, {"/silent"});
                        },
                    .timeout = std::chrono::seconds(1200),
                    .slot = std::nullopt},
      .clientPrograms = {"Amazon Games.exe", "Amazon Games UI.exe"},
      .windowPrograms = {"Amazon Games.exe", "Amazon Games UI.exe", "AmazonGamesSetup.exe"},
      .clientSwitches = {},
      .request = AmazonStore::request,
      .discover = discoverFor(Store::amazon),
      .discoveryInputs = inputsFor(Store::amazon),
      .helpTopic = "amazon-games",
      .sourcesLine =
          [] {
            return sourcesSentence("%@ installs Amazon Games in its own space. You sign in there.");
          },
      .offered = false,
      .servicePrograms = {"Amazon Games Services.exe", "CefSharp.BrowserSubprocess.exe",
                          "AmazonGamesSDKService.exe", "FuelPump.exe", "FuelPump.Browser.exe"},
      .playOpensStore = false};
  return description;
}

// The arrays are static so that the returned span stays valid after the call. Anything but msi
// falls through to the exe bytes, so a new format needs its own branch.
std::span<const std::uint8_t> installerMagic(InstallerFormat format) {
  static constexpr std::uint8_t exe[] = {0x4D, 0x5A};
  static constexpr std::uint8_t msi[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (format == InstallerFormat::msi) return msi;
  return exe;
}

// Tells the kind of file by its first bytes and nothing about its signer or its completeness. A
// file that can't be opened is no installer.
bool isInstallerFile(const std::filesystem::path& file, InstallerFormat format) {
  const std::span<const std::uint8_t> magic = installerMagic(format);
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> start(magic.size());
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A file shorter than the expected bytes fails here: one byte read for an exe is not the two
  // needed.
  if (static_cast<std::size_t>(in.gcount()) != magic.size()) return false;
  // Where char is signed, a byte such as 0xD0 reads as -48 and would not equal 208, so it is cast
  // back to unsigned before comparing.
  return std::equal(magic.begin(), magic.end(), start.begin(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// A full sentence with its full stop, unlike the hint that waiting returns.
std::string OpensStoreCopy::launchStep(std::string_view store, std::string_view game) {
  return std::string(store) + " opens. Press Play there to start " + std::string(game) + ".";
}

// Passes the work to StoreDescription, so that both places show the same wording; notStarted does
// likewise.
std::string OpensStoreCopy::waiting(std::string_view store, std::string_view game) {
  return StoreDescription::pressPlayHint(store, game);
}

std::string OpensStoreCopy::notStarted(std::string_view store, std::string_view game) {
  return StoreDescription::notStartedHint(store, game);
}

// A static inside the function is ready at first use, whatever the order in which other statics
// start. Its maker returns a null pointer, so callers of shared must be ready for null, as
// discoverFor and inputsFor are.
Shared<AddOnDiscovery>& AddOnDiscovery::sharedHolder() {
  static Shared<AddOnDiscovery> holder([] { return std::shared_ptr<AddOnDiscovery>(); });
  return holder;
}

std::shared_ptr<AddOnDiscovery> AddOnDiscovery::shared() { return sharedHolder().get(); }

const std::vector<Store>& StoreDescription::all() {
  // The lambda runs once, at the first call, and the list is kept from then on. A store belongs
  // here exactly when store::descriptor gave it a description at that moment.
  static const std::vector<Store> stores = [] {
    std::vector<Store> described;
    for (Store store : store::allCases()) {
      if (store::descriptor(store) != nullptr) described.push_back(store);
    }
    return described;
  }();
  return stores;
}

void to_json(nlohmann::json& json, const StoreApp& app) {
  // Whatever the value held before is dropped. Absent optional fields leave their key out rather
  // than writing null.
  json = nlohmann::json::object();
  json["store"] = std::string(rawValue(app.store));
  json["id"] = app.id;
  if (app.namespace_) json["namespace"] = *app.namespace_;
  if (app.item) json["item"] = *app.item;
}

void from_json(const nlohmann::json& json, StoreApp& app) {
  JSONRead::requireObject(json, "A store game");
  // Gives none for a text that can't be had. The caller decides what that means: an error for
  // "store" and "id", an absent field for the other two.
  auto text = [&json](const char* key) { return JSONRead::text(JSONRead::member(json, key)); };
  std::optional<std::string> storeText = text("store");
  std::optional<Store> store = storeText ? store::fromRaw(*storeText) : std::nullopt;
  if (!store) throw DecodingError("A store game names no known store.");
  std::optional<std::string> id = text("id");
  if (!id) throw DecodingError("A store game has no id.");
  // The record is assigned only after both required fields were read, so a throw above leaves app
  // as it was.
  app = StoreApp{*store, std::move(*id), text("namespace"), text("item")};
}

}  // namespace ombrel

// Uses the same four fields that the defaulted equality compares, so equal records get equal
// hashes. A field left out of equality must stay out of here too.
std::size_t std::hash<ombrel::StoreApp>::operator()(const ombrel::StoreApp& app) const noexcept {
  return ombrel::hashing::all(ombrel::rawValue(app.store), app.id, app.namespace_, app.item);
}
