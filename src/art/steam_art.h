// Steam pictures found or fetched: the image server's picture of a kind, falling back through
// the store's own asset list when the server lacks it; the pictures Steam's client keeps in
// its bottle's library cache; and the icon files made from games' Windows programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "art/art_address.h"
#include "art/steam_store_assets.h"
#include "base/http_client.h"
#include "model/ports/art.h"

namespace ombrel {

namespace SteamArt {

enum class Outcome { image, missing, failed };
struct Download {
  Outcome outcome = Outcome::failed;
  std::vector<std::uint8_t> bytes;
};
struct Found {
  std::string url;
  std::vector<std::uint8_t> bytes;
};

using Downloader = std::function<Download(const std::string& url, std::stop_token)>;
using AssetLookup =
    std::function<std::optional<SteamStoreAssets::Assets>(std::int64_t appID, std::stop_token)>;

// The image server's address of the kind; on 403, 404 or 410 the store's assets of the kind,
// then for heroes and covers the header; a failure ends the walk. No address twice.
std::optional<Found> steamArt(ArtKind kind, std::int64_t appID, const Downloader& download,
                              const AssetLookup& assets, bool offline);

// One GET of at most 16 MiB within 20 seconds through the client.
Download download(const HttpClient& client, const std::string& url, std::stop_token stop);
// A client allowed the image and asset hosts only.
HttpClient pictureClient();

// The picture of a kind that Steam's client keeps for an app under
// <Steam>/appcache/librarycache, in its older flat form or its newer per-app folder.
std::optional<std::filesystem::path> libraryCacheFile(const std::filesystem::path& steamFolder,
                                                      std::int64_t appID, ArtKind kind);

// <art folder>/icons/<SHA-256 of the key, hex>.png
std::filesystem::path iconFile(const std::string& key);
// The largest frame of an .ico as PNG bytes; the first of equal areas.
std::optional<std::vector<std::uint8_t>> largestFramePNG(const std::vector<std::uint8_t>& ico);

}  // namespace SteamArt

// The model's port: program icons made once into the icon folder, and the Steam header picture
// when it is on disk.
class LiveArtResolver final : public ArtResolver {
 public:
  std::optional<std::filesystem::path> programIcon(const std::string& key,
                                                   const std::filesystem::path& exe) override;
  std::optional<std::filesystem::path> steamStoreArt(std::int64_t appID) override;
};

}  // namespace ombrel
