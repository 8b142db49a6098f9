/*
 * Finds Steam pictures on the network or on disk and turns Windows program icons into PNG files.
 * steamArt decides which addresses to try and in what order, and leaves the requests to the
 * callables it is given; download has the shape of one such request and sorts its result into
 * image, missing or failed. LiveArtResolver works from the disk alone: programIcon makes an icon
 * file on first use and returns the same path afterwards, and steamStoreArt reports a header
 * picture already stored. Failures come back as empty results.
 */
#include "art/steam_art.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <set>
#include <system_error>

#include "art/art_decoder.h"
#include "base/app_removing.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "bottles/bottle_file.h"
#include "core/paths.h"
#include "formats/pe_file.h"
#include "platform/atomic_write.h"
#include "service/request_proof.h"

namespace ombrel::SteamArt {

namespace {
constexpr std::size_t maxPictureBytes = 16 * 1024 * 1024;
}

std::optional<Found> steamArt(ArtKind kind, std::int64_t appID, const Downloader& download,
                              const AssetLookup& assets, bool offline) {
  if (offline || !download) return std::nullopt;
  const std::string first = ArtAddress::steamImageURL(appID, kind);
  Download answer = download(first, {});
  if (answer.outcome == Outcome::image) return Found{first, std::move(answer.bytes)};
  if (answer.outcome == Outcome::failed) return std::nullopt;
  // The store is asked only after the first address proved missing. Without a lookup or an answer
  // the walk goes on with the header address alone, for heroes and covers, or ends with nothing.
  const std::optional<SteamStoreAssets::Assets> store =
      assets ? assets(appID, {}) : std::nullopt;
  std::vector<std::string> candidates;
  const auto asset = [&](const std::string& name) {
    if (!store) return;
    if (const auto found = store->urls.find(name); found != store->urls.end())
      candidates.push_back(found->second);
  };
  for (const std::string& name : ArtAddress::assetNames(kind)) asset(name);
  if (kind == ArtKind::hero || kind == ArtKind::cover) {
    asset("header");
    candidates.push_back(ArtAddress::steamImageURL(appID, ArtKind::header));
  }
  // Seeded with the first address, so a store asset that repeats it is not requested again.
  std::set<std::string> tried{first};
  for (const std::string& candidate : candidates) {
    if (!tried.insert(candidate).second) continue;
    Download next = download(candidate, {});
    if (next.outcome == Outcome::image) return Found{candidate, std::move(next.bytes)};
    // Only a missing picture moves the walk on to the next candidate.
    if (next.outcome == Outcome::failed) return std::nullopt;
  }
  return std::nullopt;
}

HttpClient pictureClient() {
  return HttpClient({.hosts = {std::string(ArtAddress::imageHost),
                               std::string(SteamStoreAssets::assetHost)}});
}

Download download(const HttpClient& client, const std::string& url, std::stop_token stop) {
  Download result;
  int status = 0;
  try {
    client.get({.url = url,
                .timeout = std::chrono::seconds(20),
                .totalLimit = std::chrono::seconds(20),
                .maxBodyBytes = maxPictureBytes},
               [&](const HttpResponse& response) -> HttpClient::Body {
                 // The status is kept for after the transfer: the body is gathered whatever the
                 // status is, and the checks below decide whether it counts.
                 status = response.status;
                 return [&](std::span<const std::uint8_t> chunk) {
                   result.bytes.insert(result.bytes.end(), chunk.begin(), chunk.end());
                 };
               },
               stop);
  } catch (const std::exception&) {
    // A fresh result, whose outcome is failed by default, drops the bytes gathered before the
    // exception.
    return {};
  }
  if (status == 403 || status == 404 || status == 410) return {Outcome::missing, {}};
  if (status != 200 || result.bytes.empty()) return {};
  result.outcome = Outcome::image;
  return result;
}

std::optional<std::filesystem::path> libraryCacheFile(const std::filesystem::path& steamFolder,
                                                      std::int64_t appID, ArtKind kind) {
  // Names stand in order of preference, and both places are tried for one name before the next.
  // For app 10 a cover is looked for at 10/library_600x900_2x.jpg, then 10_library_600x900_2x.jpg,
  // then 10/library_600x900.jpg.
  std::vector<std::string> names;
  switch (kind) {
    case ArtKind::hero: names = {"library_hero.jpg", "library_hero.png"}; break;
    case ArtKind::cover: names = {"library_600x900_2x.jpg", "library_600x900.jpg", "library_capsule.jpg"}; break;
    case ArtKind::logo: names = {"logo.png"}; break;
    case ArtKind::header: names = {"header.jpg"}; break;
  }
  const std::filesystem::path cache = steamFolder / "appcache" / "librarycache";
  const std::string id = std::to_string(appID);
  std::error_code error;
  for (const std::string& name : names) {
    for (const std::filesystem::path& file : {cache / id / name, cache / (id + "_" + name)}) {
      // symlink_status doesn't follow a link at the file's own path, so such a link is passed
      // over. The error code keeps an absent folder from throwing.
      if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
        return file;
    }
  }
  return std::nullopt;
}

// Hashing gives a name of fixed length, whatever characters the key holds, slashes included.
std::filesystem::path iconFile(const std::string& key) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  return Paths::art() / "icons" /
         (SHA256Digest::hex(SHA256Digest::of(std::span(bytes, key.size()))) + ".png");
}

std::optional<std::vector<std::uint8_t>> largestFramePNG(const std::vector<std::uint8_t>& ico) {
  QByteArray data(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  // This is a static setting in Qt, so it holds for every image reader in the process.
  reader.setAllocationLimit(ArtDecoder::allocationLimitMegabytes);
  const int count = reader.imageCount();
  if (count <= 0) return std::nullopt;
  int best = -1;
  std::int64_t bestArea = -1;
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) continue;
    const QSize size = reader.size();
    const std::int64_t area = size.isValid() ? std::int64_t{size.width()} * size.height() : 0;
    // Starting from -1 lets a frame of unknown size, counted as 0, win when there is nothing
    // better. Frames of 16, 48 and 48 pixels a side have areas 256, 2304 and 2304, and the second
    // one stays.
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  if (best < 0 || !reader.jumpToImage(best)) return std::nullopt;
  const QImage frame = reader.read();
  if (frame.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!QImageWriter(&out, "png").write(frame)) return std::nullopt;
  return std::vector<std::uint8_t>(png.begin(), png.end());
}

}  // namespace ombrel::SteamArt

namespace ombrel {

std::optional<std::filesystem::path> LiveArtResolver::programIcon(const std::string& key,
                                                                 const std::filesystem::path& exe) {
  const std::filesystem::path file = SteamArt::iconFile(key);
  std::error_code error;
  // An icon already there is returned as it is; the program is not read again under the same key.
  if (std::filesystem::exists(file, error)) return file;
  // Its folder would make the data root again behind the removal.
  if (AppRemoving::underway()) return std::nullopt;
  try {
    const auto program = PEFile::fromFile(exe);
    if (!program) return std::nullopt;
    const auto ico = program->iconData();
    if (!ico) return std::nullopt;
    const auto png = SteamArt::largestFramePNG(*ico);
    if (!png) return std::nullopt;
    // Made, chmodded and written through the held folder: a link in place of art or its icons
    // is refused, never followed into the player's files.
    const std::optional<FileHandle> icons =
        DataFolders::open(DataFolder::artIcons, OwnFile::Create::yes, error);
    if (!icons || !OwnFile::setMode(*icons, 0700, error)) return std::nullopt;
    // Only the file name is passed, as the folder is the open handle. The path returned comes from
    // iconFile, so that function and DataFolder::artIcons have to mean the same folder.
    AtomicWrite::writeAt(*icons, file.filename().string(),
                         std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    return file;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> LiveArtResolver::steamStoreArt(std::int64_t appID) {
  // The disk name comes from the header's image address, so this finds a picture only if it was
  // stored under that very address. Nothing is fetched.
  const std::filesystem::path file =
      ArtAddress::diskFile(ArtAddress::steamImageURL(appID, ArtKind::header));
  std::error_code error;
  if (std::filesystem::is_regular_file(file, error)) return file;
  return std::nullopt;
}

}  // namespace ombrel
