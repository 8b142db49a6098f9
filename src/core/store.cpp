/*
 * Answers each question about a store from one of two sources: the two Battle.net editions and
 * Steam have their values written in the switches here, while the add-on stores take theirs from a
 * StoreDescription. descriptor() decides which source applies, and the default branches use its
 * result directly, so a store needs either its own case or a description. The JSON functions at
 * the end carry the enums as their raw texts.
 */
#include "core/store.h"

#include <nlohmann/json.hpp>

#include "base/brand_config.h"
#include "base/decoding_error.h"
#include "core/region_language.h"
#include "core/store_description.h"
#include "platform/languages.h"

namespace ombrel {

namespace {

constexpr std::string_view kBattlenetClientPath =
    "drive_c/Program Files (x86)/Battle.net/Battle.net.exe";

// Nothing is inserted between host and path, so the path must begin with a slash.
std::string https(std::string_view host, std::string_view pathAndQuery) {
  return "https://" + std::string(host) + std::string(pathAndQuery);
}

// The reference points into `json` and is valid only while that value lives unchanged. `what`
// opens the error message, as in "A store must be a JSON text."
const std::string& textOf(const nlohmann::json& json, const char* what) {
  if (!json.is_string()) throw DecodingError(std::string(what) + " must be a JSON text.");
  return json.get_ref<const std::string&>();
}

}  // namespace

namespace store {

// The built-in stores are listed instead of falling under a default, so a compiler that checks
// switches can point out a newly added store.
const StoreDescription* descriptor(Store store) {
  switch (store) {
    case Store::epic:
      return &StoreDescription::epic();
    case Store::gog:
      return &StoreDescription::gog();
    case Store::ea:
      return &StoreDescription::ea();
    case Store::amazon:
      return &StoreDescription::amazon();
    case Store::battlenet:
    case Store::steam:
    case Store::battlenetCN:
      break;
  }
  return nullptr;
}

// The default branch is reached by the four add-on stores, for which descriptor() gives no
// nullptr. A new built-in store needs its own case here and in the similar switches below.
std::string title(Store store) {
  switch (store) {
    case Store::battlenet:
      return "Battle.net";
    case Store::steam:
      return "Steam";
    case Store::battlenetCN:
      return "Battle.net (China)";
    default:
      return descriptor(store)->title;
  }
}

// Both Battle.net editions share one path, so neither the path nor the program name tells them
// apart; the bottle has to.
std::string clientPath(Store store) {
  switch (store) {
    case Store::battlenet:
    case Store::battlenetCN:
      return std::string(kBattlenetClientPath);
    case Store::steam:
      return "drive_c/Program Files (x86)/Steam/steam.exe";
    default:
      return descriptor(store)->clientPath;
  }
}

// The part after the last slash: Steam's path gives "steam.exe".
std::string clientExeName(Store store) {
  std::string path = clientPath(store);
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> installerURLs(Store store) {
  switch (store) {
    case Store::battlenet:
      return {https(OMBREL_BATTLENET_INSTALLER_HOST,
                    "/download/getInstaller?os=win&installer=Battle.net-Setup.exe")};
    case Store::steam:
      // The mirror comes second, so installerURL() names the main host.
      return {https(OMBREL_STEAM_INSTALLER_HOST, "/client/installer/SteamSetup.exe"),
              https(OMBREL_STEAM_INSTALLER_MIRROR_HOST, "/client/installer/SteamSetup.exe")};
    case Store::battlenetCN:
      return {https(OMBREL_BATTLENET_CN_INSTALLER_HOST,
                    "/download/getInstaller?os=win&installer=Battle.net-Setup-CN.exe")};
    default:
      return {descriptor(store)->installer.url};
  }
}

// front() needs a non-empty list, so each branch of installerURLs() must return at least one
// address.
std::string installerURL(Store store) { return installerURLs(store).front(); }

std::string installerFileName(Store store) {
  switch (store) {
    case Store::battlenet:
      return "Battle.net-Setup.exe";
    case Store::steam:
      return "SteamSetup.exe";
    case Store::battlenetCN:
      return "Battle.net-Setup-CN.exe";
    default:
      return descriptor(store)->installer.fileName;
  }
}

// Stores without a description count as exe, which matches the file names given for them above.
InstallerFormat installerFormat(Store store) {
  const StoreDescription* description = descriptor(store);
  return description != nullptr ? description->installer.format : InstallerFormat::exe;
}

bool isBattlenet(Store store) { return store == Store::battlenet || store == Store::battlenetCN; }

std::optional<BattlenetRegion> battlenetRegion(Store store) {
  if (store == Store::battlenet) return BattlenetRegion::global;
  if (store == Store::battlenetCN) return BattlenetRegion::china;
  return std::nullopt;
}

std::optional<std::string> clientLocale(Store store) {
  return clientLocale(store, PreferredLanguages::system());
}

std::optional<std::string> clientLocale(Store store, const PreferredLanguages& languages) {
  // This always yields a value, since battlenetLocale() falls back to "enUS".
  if (store == Store::battlenet) return RegionLanguage::battlenetLocale(languages.languages());
  if (store == Store::battlenetCN) return "zhCN";
  return std::nullopt;
}

std::optional<std::string> installerSigner(Store store) {
  switch (store) {
    case Store::battlenet:
      return "Blizzard Entertainment, Inc.";
    case Store::steam:
      return "Valve Corp.";
    case Store::battlenetCN:
      // The China edition has no signer here and no digest in installerDigests(), which is why
      // installerCanBeVerified() answers false for it. Change the three together.
      return std::nullopt;
    default:
      return descriptor(store)->installer.signer;
  }
}

std::set<std::string> installerDigests(Store store) {
  switch (store) {
    case Store::battlenet: {
      // A build setting; empty when no digest is pinned.
      std::string pinned = OMBREL_BATTLENET_INSTALLER_SHA256;
      // Without this test an unset pin would come back as a set holding one empty text instead of
      // an empty set.
      if (pinned.empty()) return {};
      return {pinned};
    }
    case Store::steam:
    case Store::battlenetCN:
      return {};
    default:
      return descriptor(store)->installer.sha256;
  }
}

bool installerCanBeVerified(Store store) {
  switch (store) {
    case Store::battlenet:
    case Store::steam:
      return true;
    case Store::battlenetCN:
      return false;
    default: {
      const StoreDescription::Installer& installer = descriptor(store)->installer;
      // A signer counts only for an exe, while one digest is enough for either format: an msi with
      // a signer and no digest gives false.
      return (installer.signer.has_value() && installer.format == InstallerFormat::exe) ||
             !installer.sha256.empty();
    }
  }
}

}  // namespace store

namespace battlenet_region {

// The inverse of store::battlenetRegion() for the two editions.
Store store(BattlenetRegion region) {
  return region == BattlenetRegion::china ? Store::battlenetCN : Store::battlenet;
}

}  // namespace battlenet_region

namespace support {

std::string title(Support support) {
  switch (support) {
    case Support::tuned:
      return "Tuned";
    case Support::supported:
      return "Supported";
    case Support::tuning:
      return "Being tuned";
    case Support::preview:
      // Preview leaves the switch and shares the final return with any value outside the
      // enumerators.
      break;
  }
  return "Preview";
}

}  // namespace support

// nlohmann finds these functions through the enum's namespace, so they must stay in ombrel;
// without them the library would by default write an enum as its number.
void to_json(nlohmann::json& json, Store store) { json = std::string(rawValue(store)); }

void from_json(const nlohmann::json& json, Store& store) {
  // The parameter does not hide the namespace of the same name, because a name before "::" is
  // looked up among namespaces and types only.
  std::optional<Store> parsed = store::fromRaw(textOf(json, "A store"));
  if (!parsed) throw DecodingError("“" + json.get<std::string>() + "” is no known store.");
  // Assigned only after the check, so a throw leaves the caller's value as it was.
  store = *parsed;
}

void to_json(nlohmann::json& json, BattlenetRegion region) { json = std::string(rawValue(region)); }

void from_json(const nlohmann::json& json, BattlenetRegion& region) {
  std::optional<BattlenetRegion> parsed = battlenet_region::fromRaw(textOf(json, "A region"));
  if (!parsed) throw DecodingError("“" + json.get<std::string>() + "” is no Battle.net region.");
  region = *parsed;
}

void to_json(nlohmann::json& json, Support support) { json = std::string(rawValue(support)); }

void from_json(const nlohmann::json& json, Support& support) {
  // A level this version does not know yet shows as a preview rather than failing.
  support = support::fromRaw(textOf(json, "A support level")).value_or(Support::preview);
}

void to_json(nlohmann::json& json, OnlinePlay onlinePlay) {
  json = std::string(rawValue(onlinePlay));
}

void from_json(const nlohmann::json& json, OnlinePlay& onlinePlay) {
  // The text "unknown" is a valid value here, but an unrecognised text is refused, not read as
  // unknown.
  std::optional<OnlinePlay> parsed = online_play::fromRaw(textOf(json, "Online play"));
  if (!parsed) throw DecodingError("“" + json.get<std::string>() + "” is no online-play value.");
  onlinePlay = *parsed;
}

}  // namespace ombrel
