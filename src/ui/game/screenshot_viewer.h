// One of the player's Steam screenshots large, in a sheet over the window: the game's title
// with the screenshot's place and date, the picture with previous and next buttons (also the
// arrow keys), Show in Finder, Copy (the whole file, not the picture shown) and Done. Escape
// and Return close it. The neighbours of the shown screenshot are decoded ahead.
#pragma once

#include <QImage>
#include <QUuid>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stores/steam_screenshots.h"

class QAbstractButton;

namespace ombrel {

class CopyButton;
class HoldTimer;
class MotionValue;
class ScreenshotImage;
class ScreenshotImages;
class TextBlock;

class ScreenshotViewer : public QWidget {
 public:
  // The sheet's width, also the demo scene's.
  static constexpr int sheetWidth = 880;
  static constexpr int imageWidth = 880;
  static constexpr int imageHeight = 495;
  static constexpr int slide = 32;

  // What presents a viewer: a fresh id each time, so the same screenshot opens again.
  struct Opening {
    QUuid id;
    std::vector<SteamScreenshot> shots;
    int index = 0;

    Opening(std::vector<SteamScreenshot> list, int at);
    bool operator==(const Opening&) const = default;
  };

  struct Calls {
    // Closes the sheet.
    std::function<void()> dismiss;
    // Empty: the clipboard.
    std::function<bool(const QImage&)> copyImage;
    // Shows the file in the file manager (the app's route, which waits off the interface's
    // thread); empty: Show does nothing.
    std::function<void(const std::filesystem::path&)> reveal;
    // Makes the Copy button's hold for each screenshot; empty: the live one.
    std::function<std::unique_ptr<HoldTimer>()> copyHold;
  };

  // Null `images`: the shared cache.
  ScreenshotViewer(std::string title, std::vector<SteamScreenshot> shots, int index, Calls calls,
                   QWidget* parent = nullptr, std::shared_ptr<ScreenshotImages> images = nullptr);
  ~ScreenshotViewer() override;

  // At least 0 and at most the last position (0 for none).
  static int clamp(int index, std::size_t count);

  // The viewer over `host`'s window, dimming it, until closed; `closed` runs then. `reveal`
  // is its Show.
  static ScreenshotViewer* present(std::string title, const Opening& opening, QWidget* host,
                                   std::function<void()> closed,
                                   std::function<void(const std::filesystem::path&)> reveal);

  int index() const { return index_; }
  int direction() const { return direction_; }
  const std::vector<SteamScreenshot>& shots() const { return shots_; }
  // Whether a step of `by` lands inside the list.
  bool canStep(int by) const;
  // Moves by one back or forward when there is a screenshot there.
  void step(int by);
  void showInFinder();
  void copy();

  TextBlock* detail() const { return detail_; }
  ScreenshotImage* picture() const { return picture_; }
  QAbstractButton* previousButton() const { return previous_; }
  QAbstractButton* nextButton() const { return next_; }
  QAbstractButton* finderButton() const { return finder_; }
  QAbstractButton* copyButton() const { return copyButton_; }
  QAbstractButton* doneButton() const { return done_; }
  CopyButton* copier() const { return copier_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void restate();
  void prefetch();
  void placeSlide(double progress);

  std::string title_;
  std::vector<SteamScreenshot> shots_;
  int index_ = 0;
  int direction_ = 1;
  Calls calls_;
  std::shared_ptr<ScreenshotImages> images_;
  TextBlock* detail_ = nullptr;
  QWidget* stage_ = nullptr;
  ScreenshotImage* picture_ = nullptr;
  ScreenshotImage* leaving_ = nullptr;
  MotionValue* slideMotion_ = nullptr;
  QAbstractButton* previous_ = nullptr;
  QAbstractButton* next_ = nullptr;
  QAbstractButton* finder_ = nullptr;
  QAbstractButton* copyButton_ = nullptr;
  QAbstractButton* done_ = nullptr;
  CopyButton* copier_ = nullptr;
  // Moves on with each index, so an older prefetch stops before its second ask.
  std::uint64_t prefetchRound_ = 0;
  bool shown_ = false;
};

}  // namespace ombrel
