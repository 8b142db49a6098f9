// Where screenshot pictures are decoded: the artwork's guarded decoder and its workers. The
// files lie in a bottle any Windows program can write, so the decoder refuses links, cut files
// and pictures that declare more pixels than it allows before decoding any. The artwork
// implements it; the app sets it in. The default decodes nothing.
#pragma once

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/shared.h"

namespace ombrel {

class ScreenshotDecoder {
 public:
  enum class Priority { userInitiated, utility };

  virtual ~ScreenshotDecoder() = default;

  // The file decoded with its longest side at most `maxPixelSize`, upright; null for anything
  // that is no readable picture. Any thread.
  virtual QImage decode(const std::filesystem::path& file, int maxPixelSize) const = 0;
  // The file at its own size, under the same caps. Any thread.
  virtual QImage whole(const std::filesystem::path& file) const = 0;
  // Runs the work off the main thread, work the player waits for first, handing it this
  // decoder, so no work has to hold on to the decoder that runs it.
  using Work = std::function<void(const ScreenshotDecoder&)>;
  virtual void run(Priority priority, Work work) = 0;

  static Shared<ScreenshotDecoder>& shared();
};

class NoScreenshotDecoder final : public ScreenshotDecoder {
 public:
  QImage decode(const std::filesystem::path&, int) const override { return {}; }
  QImage whole(const std::filesystem::path&) const override { return {}; }
  void run(Priority, Work work) override { work(*this); }
};

// Header only, so the artwork can set its decoder in without linking the game page.
inline Shared<ScreenshotDecoder>& ScreenshotDecoder::shared() {
  static Shared<ScreenshotDecoder> holder([] { return std::make_shared<NoScreenshotDecoder>(); });
  return holder;
}

}  // namespace ombrel
