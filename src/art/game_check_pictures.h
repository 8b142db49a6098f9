// The game check's thumbnails over the art cache: the Steam header picture of an app when a
// download for another view already left it on disk, drawn by the art view. Nothing here
// starts a download. Main thread.
#pragma once

#include <memory>

#include "ui/game/game_check_answer_card.h"

namespace ombrel {

class ArtStore;

class ArtGameCheckPictures final : public GameCheckPictures {
 public:
  explicit ArtGameCheckPictures(std::shared_ptr<ArtStore> store) : store_(std::move(store)) {}

  std::optional<std::filesystem::path> cachedHeader(std::int64_t appID) override;
  QWidget* picture(const std::filesystem::path& file,
                   std::function<QWidget*(QWidget* parent)> placeholder, QWidget* parent) override;

 private:
  std::shared_ptr<ArtStore> store_;
};

}  // namespace ombrel
