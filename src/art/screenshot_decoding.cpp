#include "art/screenshot_decoding.h"

#include <variant>

#include "art/art_decoder.h"
#include "art/art_size.h"
#include "art/art_workers.h"

namespace ombrel {

ArtScreenshotDecoder::ArtScreenshotDecoder(std::shared_ptr<ArtWorkers> workers)
    : workers_(workers ? std::move(workers) : std::make_shared<ArtWorkers>(2)) {}

ArtScreenshotDecoder::~ArtScreenshotDecoder() = default;

QImage ArtScreenshotDecoder::decode(const std::filesystem::path& file, int maxPixelSize) const {
  if (maxPixelSize <= 0) return {};
  // A square frame the picture fits into: its longest side at most the bound.
  auto picture = ArtDecoder::picture(file, ArtSize::frame(maxPixelSize, maxPixelSize, false));
  return picture ? std::move(picture->image) : QImage();
}

QImage ArtScreenshotDecoder::whole(const std::filesystem::path& file) const {
  auto loaded = ArtDecoder::load(file, ArtSize::full());
  if (!loaded) return {};
  return std::visit([](auto& value) { return std::move(value.image); }, *loaded);
}

void ArtScreenshotDecoder::run(Priority priority, Work work) {
  // The workers are the decoder's own and are joined before it goes.
  workers_->run(priority == Priority::userInitiated ? ArtWorkers::Priority::userInitiated
                                                    : ArtWorkers::Priority::utility,
                [this, work = std::move(work)](std::stop_token) { work(*this); });
}

void ArtScreenshotDecoder::install() {
  ScreenshotDecoder::shared().set(std::make_shared<ArtScreenshotDecoder>());
}

}  // namespace ombrel
