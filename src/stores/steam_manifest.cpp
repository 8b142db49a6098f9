/*
 * Turns the "AppState" block of a key-values tree into a Manifest. Only a missing block or a bad
 * app id rejects the whole manifest; other fields fall back to absent, 0 or empty text. The two
 * state queries then work on the stored flags and counters alone.
 */
#include "stores/steam_manifest.h"

#include "base/paths.h"
#include "formats/kv.h"

namespace ombrel::SteamDiscovery {

namespace {

std::optional<std::string> textAt(const KV& state, std::string_view key) {
  const KV* value = state.lookup({key});
  if (!value) return std::nullopt;
  return value->stringValue();
}

// Signed 64 bits, spaces and tabs around the digits allowed, line breaks not.
std::optional<std::int64_t> numberAt(const KV& state, std::string_view key) {
  const KV* value = state.lookup({key});
  if (!value) return std::nullopt;
  return value->intValue();
}

}  // namespace

// A backslash is an ordinary character in a host file name but a separator in a Windows path, so
// it is refused on top of the component check.
bool isPlainFolderName(std::string_view name) {
  return Paths::isComponent(name) && name.find('\\') == std::string_view::npos;
}

std::optional<Manifest> Manifest::read(const std::filesystem::path& path) {
  auto tree = KeyValues::read(path);
  if (!tree) return std::nullopt;
  return parse(*tree);
}

std::optional<Manifest> Manifest::parse(const KV& tree) {
  const KV* state = tree.lookup({"AppState"});
  if (!state || !state->isObject()) return std::nullopt;
  // Checked before anything else is filled in, so a returned manifest has an id of at least 1.
  auto appID = numberAt(*state, "appid");
  if (!appID || *appID <= 0) return std::nullopt;

  Manifest manifest;
  manifest.appID = *appID;
  manifest.name = textAt(*state, "name");
  // A refused folder name leaves `installDir` absent, but the manifest is still returned.
  if (auto folder = textAt(*state, "installdir"); folder && isPlainFolderName(*folder)) {
    manifest.installDir = std::move(folder);
  }
  // Missing flags become 0, which reads as not fully installed.
  manifest.stateFlags = numberAt(*state, "StateFlags").value_or(0);
  manifest.sizeOnDisk = numberAt(*state, "SizeOnDisk");
  // A time of 0 or below counts as no date.
  if (auto played = numberAt(*state, "LastPlayed"); played && *played >= 1) {
    manifest.lastPlayed = Date::fromUnixSeconds(static_cast<double>(*played));
  }
  manifest.bytesToDownload = numberAt(*state, "BytesToDownload").value_or(0);
  manifest.bytesDownloaded = numberAt(*state, "BytesDownloaded").value_or(0);
  manifest.buildID = textAt(*state, "buildid").value_or("");
  manifest.lastUpdated = textAt(*state, "LastUpdated").value_or("");
  return manifest;
}

// A download that is partly done, such as 300 of 1000 bytes, is enough whatever the flags say.
// With 1000 of 1000, flags of 4 give false, while 1028 (4 + 1024) gives true because the mask
// keeps the 1024 bit. With nothing downloaded the answer is false.
bool Manifest::isUpdating() const {
  const std::int64_t toDownload = bytesToDownload;
  const std::int64_t downloaded = bytesDownloaded;
  if (toDownload > 0 && downloaded > 0 && downloaded < toDownload) return true;
  // Downloaded bytes mean an update unless the app is fully installed with none of the
  // update-in-progress bits set.
  return downloaded > 0 && (stateFlags & 0x780504) != 4;
}

bool Manifest::isFullyInstalled() const { return (stateFlags & 4) != 0; }

}  // namespace ombrel::SteamDiscovery
