// A Steam screenshot as a picture for the strip, the grid and the viewer: decoded off the main
// thread at one of three sizes (never the whole file for a tile), kept in one memory cache the
// whole app shares and bounded by pixel cost, and never decoded twice at once. The cache and
// its waiting list are touched on the main thread only. ScreenshotImage is the view every
// tile and the viewer draw one screenshot with.
#pragma once

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/brand.h"
#include "platform/shared.h"
#include "stores/steam_screenshots.h"
#include "ui/game/screenshot_decoder.h"

namespace ombrel {

class MotionValue;

class ScreenshotImages {
 public:
  enum class Quality { small, grid, full };
  static std::string_view rawValue(Quality quality);
  static std::optional<Quality> fromRaw(std::string_view raw);
  // The longest side a picture of the quality has at most: 240, 400 and 2560 pixels.
  static int maxPixelSize(Quality quality);
  static ScreenshotDecoder::Priority priority(Quality quality);
  // 160 MiB of pixels.
  static constexpr qsizetype costLimit = 0xA000000;

  // Gives a screenshot's picture by its file for demo scenes; main thread.
  using DemoLoader = std::function<std::optional<QImage>(const std::filesystem::path&)>;
  // Runs work on the main thread later; safe from any thread.
  using Post = std::function<void(std::function<void()>)>;
  using Done = std::function<void(QImage)>;

  // Null `decoder`: the app's, asked at each decode. Empty `post`: Qt's event loop.
  explicit ScreenshotImages(std::shared_ptr<ScreenshotDecoder> decoder = nullptr, Post post = {});
  ~ScreenshotImages();
  ScreenshotImages(const ScreenshotImages&) = delete;
  ScreenshotImages& operator=(const ScreenshotImages&) = delete;

  static std::shared_ptr<ScreenshotImages> shared();
  static Shared<ScreenshotImages>& sharedHolder();

  void setDemo(DemoLoader demo);
  bool hasDemo() const { return static_cast<bool>(demo_); }

  // The quality's raw value, ":" and the path of the screenshot's own file.
  static QString key(const std::filesystem::path& url, Quality quality);
  // Width × height × 4.
  static qsizetype cost(const QImage& image);
  // The files a decode tries, in order; a missing thumbnail left out.
  static std::vector<std::filesystem::path> candidates(const SteamScreenshot& shot,
                                                       Quality quality);

  // The demo loader's picture, else the cached one; never reads a file.
  QImage cached(const std::filesystem::path& url, Quality quality) const;
  // The picture, decoded when need be; `done` runs on the main thread with it, or with a null
  // image when no file gave one. A second ask while one decode runs waits for it.
  void image(const SteamScreenshot& shot, Quality quality, Done done);
  // The whole file at its own size, for copying; neither scaled nor cached.
  void unscaledImage(const std::filesystem::path& url, Done done);
  // One decode of one file (a regular file, no link) bounded to `maxPixelSize`; any thread.
  QImage decode(const std::filesystem::path& url, int maxPixelSize) const;

  std::size_t inFlightCount() const { return inFlight_->size(); }
  int cachedCount() const { return memory_->count(); }
  qsizetype cachedCost() const { return memory_->totalCost(); }

 private:
  std::shared_ptr<ScreenshotDecoder> decoder() const;

  std::shared_ptr<ScreenshotDecoder> decoder_;
  Post post_;
  DemoLoader demo_;
  std::shared_ptr<QCache<QString, QImage>> memory_;
  // Key to the callers waiting for its decode; absent once the decode is over.
  std::shared_ptr<std::map<QString, std::vector<Done>>> inFlight_;
};

// One screenshot drawn into the widget's frame: the backdrop, then the picture fitted
// (letterboxed) or filling the frame. It shows the cached picture at once, else the cached
// placeholder quality, and loads the wanted one when first shown; a new picture fades in.
class ScreenshotImage : public QWidget {
 public:
  struct Options {
    ScreenshotImages::Quality quality = ScreenshotImages::Quality::small;
    bool fit = false;
    std::optional<ScreenshotImages::Quality> placeholder;
    // None: clear.
    std::optional<BrandColor> backdrop = Brand::raisedColor;
    // Corners the drawing is clipped to; 0 for square ones.
    double radius = 0;
  };

  // Null `images`: the shared cache.
  ScreenshotImage(SteamScreenshot shot, Options options, QWidget* parent = nullptr,
                  std::shared_ptr<ScreenshotImages> images = nullptr);
  ~ScreenshotImage() override;

  const SteamScreenshot& shot() const { return shot_; }
  // Another screenshot: loaded at once when shown; the picture shown stays until it is ready.
  void setShot(SteamScreenshot shot);
  const QImage& image() const { return image_; }
  const Options& options() const { return options_; }
  // Of the whole drawing, backdrop included; the viewer's slide fades through it.
  void setOpacity(double opacity);
  // A 1-point line inside the clipped shape, over the picture; none by default.
  void setRim(std::optional<QColor> rim);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();
  void arrived(const QImage& image);

  SteamScreenshot shot_;
  Options options_;
  std::shared_ptr<ScreenshotImages> images_;
  QImage image_;
  QImage previous_;
  MotionValue* fade_;
  bool shown_ = false;
  double opacity_ = 1;
  std::optional<QColor> rim_;
  // Moves on with each load, so a late answer for an earlier screenshot is dropped.
  std::uint64_t generation_ = 0;
};

}  // namespace ombrel
