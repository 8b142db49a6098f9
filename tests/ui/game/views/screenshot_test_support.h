// A decoder that answers from a table and runs its work only when the test says, and a main
// queue the test drains: the screenshot views' tests decide when each decode ends.
#pragma once

#include <QImage>
#include <QSize>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stores/steam_screenshots.h"
#include "ui/game/screenshot_decoder.h"
#include "ui/game/screenshot_images.h"

namespace ombrel::testing {

class TableDecoder final : public ScreenshotDecoder {
 public:
  // Files and the size of their picture; a file not listed is no picture.
  std::map<std::filesystem::path, QSize> pictures;
  mutable std::vector<std::pair<std::filesystem::path, int>> decodes;
  mutable std::vector<std::filesystem::path> wholes;
  std::deque<std::pair<Priority, Work>> queued;

  QImage decode(const std::filesystem::path& file, int maxPixelSize) const override {
    decodes.emplace_back(file, maxPixelSize);
    const auto found = pictures.find(file);
    if (found == pictures.end()) return {};
    QSize size = found->second;
    if (std::max(size.width(), size.height()) > maxPixelSize)
      size.scale(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
  }
  QImage whole(const std::filesystem::path& file) const override {
    wholes.push_back(file);
    const auto found = pictures.find(file);
    if (found == pictures.end()) return {};
    QImage image(found->second, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    return image;
  }
  void run(Priority priority, Work work) override { queued.emplace_back(priority, std::move(work)); }
  // Runs every queued work, oldest first, and what that queues.
  void runAll() {
    while (!queued.empty()) {
      auto work = std::move(queued.front().second);
      queued.pop_front();
      work(*this);
    }
  }
};

struct Posted {
  std::vector<std::function<void()>> work;
  ScreenshotImages::Post post() {
    return [this](std::function<void()> next) { work.push_back(std::move(next)); };
  }
  void drain() {
    while (!work.empty()) {
      auto now = std::move(work);
      work.clear();
      for (auto& item : now) item();
    }
  }
};

// Decodes ended and their answers delivered, until nothing is left.
inline void settle(TableDecoder& decoder, Posted& posted) {
  while (!decoder.queued.empty() || !posted.work.empty()) {
    decoder.runAll();
    posted.drain();
  }
}

inline void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

}  // namespace ombrel::testing
