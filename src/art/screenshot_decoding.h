// The game page's screenshot decoder over the artwork's guarded decoder, on workers of its
// own so a page of tiles never waits behind covers (and the viewer's full pictures go first).
#pragma once

#include <memory>

#include "ui/game/screenshot_decoder.h"

namespace ombrel {

class ArtWorkers;

class ArtScreenshotDecoder final : public ScreenshotDecoder {
 public:
  // Null `workers`: two threads of its own.
  explicit ArtScreenshotDecoder(std::shared_ptr<ArtWorkers> workers = nullptr);
  ~ArtScreenshotDecoder() override;

  QImage decode(const std::filesystem::path& file, int maxPixelSize) const override;
  QImage whole(const std::filesystem::path& file) const override;
  void run(Priority priority, Work work) override;

  // Sets a decoder of this kind behind ScreenshotDecoder::shared().
  static void install();

 private:
  std::shared_ptr<ArtWorkers> workers_;
};

}  // namespace ombrel
