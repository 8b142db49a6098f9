/*
 * Builds the one art store of the running app and hands it to the places that draw artwork. The
 * store gets its network and disk access as functions, so it knows nothing of the HTTP client or
 * of Steam's folders. Covers, sheets, game checks and votes share that store, and so its memory;
 * the onboarding wall gets only the same queue, workers and offline setting.
 */
#include "art/art_services.h"

#include "art/art_pictures.h"
#include "art/game_check_pictures.h"
#include "art/vote_pictures.h"
#include "art/steam_art.h"
#include "art/steam_store_assets.h"
#include "art/wall_art.h"
#include "core/paths.h"
#include "core/store.h"
#include "stores/steam_folder.h"

namespace ombrel::ArtServices {

namespace {
std::shared_ptr<ArtPictures>& installed() {
  static std::shared_ptr<ArtPictures> pictures;
  return pictures;
}
}  // namespace

std::shared_ptr<ArtPictures> install(std::shared_ptr<MainQueue> main, double screenScale) {
  // A second call returns the first result and ignores its arguments, a new screen scale included.
  if (installed()) return installed();
  auto client = std::make_shared<HttpClient>(SteamArt::pictureClient());
  std::shared_ptr<SteamStoreAssets> assets = SteamStoreAssets::shared();
  const bool offline = ArtAddress::isOffline();
  // The queue lives as long as the store that posts to it.
  static std::shared_ptr<MainQueue> keptMain;
  keptMain = main;
  const auto workers = std::make_shared<ArtWorkers>();
  // The store holds the queue as a plain pointer, hence the static above. The download runs on a
  // worker and stops by that worker's token; the lookup of a left file runs on the main thread.
  // The bottle goes along with the file as the folder it must lie below.
  ArtStore::Inputs inputs{
      .main = keptMain.get(),
      .workers = workers,
      .download =
          [client, assets, offline](ArtKind kind, std::int64_t appID,
                                    std::stop_token stop) -> std::optional<ArtStore::Bytes> {
            auto found = SteamArt::steamArt(
                kind, appID,
                [&](const std::string& url, std::stop_token) {
                  return SteamArt::download(*client, url, stop);
                },
                [&](std::int64_t id, std::stop_token) { return assets->assets(id, stop); },
                offline);
            if (!found) return std::nullopt;
            return std::move(found->bytes);
          },
      .leftByStore = [](std::int64_t appID, ArtKind kind) -> std::optional<ArtStore::LeftFile> {
        const std::filesystem::path bottle = Paths::storeBottle(Store::steam);
        const auto file =
            SteamArt::libraryCacheFile(SteamDiscovery::steamFolderURL(bottle), appID, kind);
        if (!file) return std::nullopt;
        return ArtStore::LeftFile{*file, bottle};
      },
      .offline = offline,
      .screenScale = screenScale > 0 ? screenScale : 2,
  };
  // Has to come before the sources below, which take their store from it.
  installed() = std::make_shared<ArtPictures>(std::make_shared<ArtStore>(std::move(inputs)));
  CoverPictures::shared().set(installed());
  PreblurredArt::Source::shared().set(std::make_shared<ArtBlurSource>(installed()->storeHandle()));
  GameCheckPictures::shared().set(std::make_shared<ArtGameCheckPictures>(installed()->storeHandle()));
  VotePictures::shared().set(std::make_shared<ArtVotePictures>(installed()->storeHandle()));
  OnboardingWallArt::shared().set(std::make_shared<ArtWallArt>(keptMain, workers, offline));
  return installed();
}

std::shared_ptr<BackdropArt> backdropArt() { return installed(); }

}  // namespace ombrel::ArtServices
