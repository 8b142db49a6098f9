/*
 * Serves a vote's picture as an art view over the shared store: the requested kind is mapped to
 * the store's own, and the view is pointed at the app's Steam art.
 */
#include "art/vote_pictures.h"

#include "art/art_address.h"
#include "art/game_art.h"

namespace ombrel {

namespace {

ArtKind artKind(VotePictures::Kind kind) {
  switch (kind) {
    case VotePictures::Kind::hero:
      return ArtKind::hero;
    case VotePictures::Kind::cover:
      return ArtKind::cover;
    case VotePictures::Kind::logo:
      return ArtKind::logo;
    case VotePictures::Kind::header:
      return ArtKind::header;
  }
  // No enumerator gets here; without a default, the compiler can warn about a kind that has no
  // case.
  return ArtKind::cover;
}

}  // namespace

QWidget* ArtVotePictures::picture(std::int64_t appID, Kind kind, QSizeF size,
                                  std::function<QWidget*(QWidget* parent)> placeholder,
                                  QWidget* parent) {
  // Here the caller gets null and `placeholder` is never called.
  if (!store_ || appID <= 0) return nullptr;
  auto* view = new GameArtView(store_, std::move(placeholder), parent);
  view->apply(GameItem::Art::steam(appID), artKind(kind), ArtContentMode::fill, size);
  return view;
}

}  // namespace ombrel
