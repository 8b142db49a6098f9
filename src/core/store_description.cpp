#include "core/store_description.h"

#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/brand_config.h"
#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"

namespace ombrel {

namespace {

std::string https(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// The Windows user whose folder the Amazon client installs into. Wine names that folder
// after the Unix user unless the bottle's set-up gives its user this name.
constexpr std::string_view kWindowsUserName = "player";

std::string sourcesSentence(std::string_view client) {
  return std::string(Brand::name) + " installs " + std::string(client) +
         " in its own space. You sign in there.";
}

}  // namespace

std::string StoreDescription::pressPlayHint(std::string_view storeTitle, std::string_view game) {
  return "Press Play in " + std::string(storeTitle) + " to start " + std::string(game);
}

std::string StoreDescription::notStartedHint(std::string_view storeTitle, std::string_view game) {
  return std::string(game) + " hasn’t started. Press Play in " + std::string(storeTitle) +
         " to start it.";
}

// No described store's signer or digest is confirmed yet, so none of them can be verified.
const StoreDescription& StoreDescription::epic() {
  static const StoreDescription description{
      "Epic Games Store",
      "drive_c/Program Files (x86)/Epic Games/Launcher/Portal/Binaries/Win64/"
      "EpicGamesLauncher.exe",
      {https(OMBREL_EPIC_INSTALLER_HOST,
             "/Builds/UnrealEngineLauncher/Installers/Windows/EpicInstaller-20.3.3.msi"),
       "EpicInstaller-20.3.3.msi",
       InstallerFormat::msi,
       std::nullopt,
       {},
       std::nullopt},
      {"EpicGamesLauncher.exe", "EpicWebHelper.exe", "UnrealCEFSubProcess.exe"},
      {},
      {"EpicGamesLauncher.exe", "EpicWebHelper.exe", "UnrealCEFSubProcess.exe"},
      false,
      "epic-games-store",
      sourcesSentence("the Epic Games Launcher")};
  return description;
}

const StoreDescription& StoreDescription::gog() {
  static const StoreDescription description{
      "GOG Galaxy",
      "drive_c/Program Files (x86)/GOG Galaxy/GalaxyClient.exe",
      {https(OMBREL_GOG_INSTALLER_HOST, "/download/GOG_Galaxy_2.0.exe"),
       "GOG_Galaxy_2.0.exe",
       InstallerFormat::exe,
       std::nullopt,
       {},
       Authenticode::Slot::gog()},
      {"GalaxyClient.exe", "GalaxyClient Helper.exe", "GOG Galaxy Notifications Renderer.exe"},
      {"GalaxyClientService.exe", "GalaxyCommunication.exe"},
      {"GalaxyClient.exe", "GalaxyClient Helper.exe", "GOG_Galaxy_2.0.exe"},
      false,
      "gog-galaxy",
      sourcesSentence("GOG Galaxy")};
  return description;
}

const StoreDescription& StoreDescription::ea() {
  static const StoreDescription description{
      "EA app",
      "drive_c/Program Files/Electronic Arts/EA Desktop/EA Desktop/EADesktop.exe",
      {https(OMBREL_EA_INSTALLER_HOST,
             "/EA-Desktop-Client-Download/installer-releases/EAappInstaller.exe"),
       "EAappInstaller.exe",
       InstallerFormat::exe,
       std::nullopt,
       {},
       std::nullopt},
      {"EADesktop.exe", "QtWebEngineProcess.exe"},
      {"EABackgroundService.exe"},
      {"EADesktop.exe", "QtWebEngineProcess.exe", "EAappInstaller.exe"},
      false,
      "ea-app",
      sourcesSentence("the EA app")};
  return description;
}

const StoreDescription& StoreDescription::amazon() {
  static const StoreDescription description{
      "Amazon Games",
      "drive_c/users/" + std::string(kWindowsUserName) +
          "/AppData/Local/Amazon Games/App/Amazon Games.exe",
      {https(OMBREL_AMAZON_INSTALLER_HOST, "/AmazonGamesSetup.exe"),
       "AmazonGamesSetup.exe",
       InstallerFormat::exe,
       std::nullopt,
       {},
       std::nullopt},
      {"Amazon Games.exe", "Amazon Games UI.exe"},
      {"Amazon Games Services.exe", "CefSharp.BrowserSubprocess.exe", "AmazonGamesSDKService.exe",
       "FuelPump.exe", "FuelPump.Browser.exe"},
      {"Amazon Games.exe", "Amazon Games UI.exe", "AmazonGamesSetup.exe"},
      false,
      "amazon-games",
      sourcesSentence("Amazon Games")};
  return description;
}

const std::vector<Store>& StoreDescription::all() {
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
  json = nlohmann::json::object();
  json["store"] = std::string(rawValue(app.store));
  json["id"] = app.id;
  if (app.namespace_) json["namespace"] = *app.namespace_;
  if (app.item) json["item"] = *app.item;
}

void from_json(const nlohmann::json& json, StoreApp& app) {
  JSONRead::requireObject(json, "A store game");
  auto text = [&json](const char* key) { return JSONRead::text(JSONRead::member(json, key)); };
  std::optional<std::string> storeText = text("store");
  std::optional<Store> store = storeText ? store::fromRaw(*storeText) : std::nullopt;
  if (!store) throw DecodingError("A store game names no known store.");
  std::optional<std::string> id = text("id");
  if (!id) throw DecodingError("A store game has no id.");
  app = StoreApp{*store, std::move(*id), text("namespace"), text("item")};
}

}  // namespace ombrel

std::size_t std::hash<ombrel::StoreApp>::operator()(const ombrel::StoreApp& app) const noexcept {
  return ombrel::hashing::all(ombrel::rawValue(app.store), app.id, app.namespace_, app.item);
}
