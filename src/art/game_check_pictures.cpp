/*
 * Finds the disk cache file for an app's Steam header address, and shows a given file through a
 * GameArtView that is filled at the header thumbnail size.
 */
#include "art/game_check_pictures.h"

#include "art/art_address.h"
#include "art/game_art.h"

namespace ombrel {

std::optional<std::filesystem::path> ArtGameCheckPictures::cachedHeader(std::int64_t appID) {
  const std::optional<std::string> url =
      ArtAddress::url(GameItem::Art::steam(appID), ArtKind::header);
  if (!url) return std::nullopt;
  return ArtAddress::diskFile(*url);
}

QWidget* ArtGameCheckPictures::picture(const std::filesystem::path& file,
                                       std::function<QWidget*(QWidget* parent)> placeholder,
                                       QWidget* parent) {
  // Without a store the caller gets null, and its placeholder function is not called.
  if (!store_) return nullptr;
  auto* view = new GameArtView(store_, std::move(placeholder), parent);
  view->apply(GameItem::Art::file(file), ArtKind::header, ArtContentMode::fill,
              QSizeF(HeaderThumbnail::width, HeaderThumbnail::height));
  return view;
}

}  // namespace ombrel
