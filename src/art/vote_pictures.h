// The vote's small Steam pictures through the art store: the app's picture of the kind asked
// for, loaded and cached as every other art view's, over the initial while there is none.
#pragma once

#include <memory>

#include "ui/community/vote_sheet_parts.h"

namespace ombrel {

class ArtStore;

class ArtVotePictures final : public VotePictures {
 public:
  explicit ArtVotePictures(std::shared_ptr<ArtStore> store) : store_(std::move(store)) {}

  QWidget* picture(std::int64_t appID, Kind kind, QSizeF size,
                   std::function<QWidget*(QWidget* parent)> placeholder,
                   QWidget* parent) override;

 private:
  std::shared_ptr<ArtStore> store_;
};

}  // namespace ombrel
