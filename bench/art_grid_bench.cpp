// Scrolling the all-games grid over 1,000 games that each have a cover picture: 1,000 JPEG
// covers of 600×900 made once into a scratch folder, loaded through the art store at the
// size the grid draws, then a 1280×820 grid moved down 40 points per frame and painted into
// an offscreen image, the time of one painted frame. A second bench reports the process's
// resident memory and PSS with every cover loaded and the grid at rest, and the bytes the
// memory cache of decoded covers holds.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "art/art_pictures.h"
#include "art/art_store.h"
#include "grid_bench_rig.h"
#include "ui/library/cover_pictures.h"

namespace ombrel {
namespace {

// The covers, made once per run: photo-like, with shapes and grain that a JPEG decoder has to
// work through (smooth gradients would flatter decoding). The path is never destroyed, so the
// clean-up at exit still knows the folder.
const std::filesystem::path& coverFolder() {
  static const std::filesystem::path* folder = [] {
    auto* made = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("ombrel-art-bench-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*made);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int at = 1; at <= 1000; ++at) {
      QImage cover(600, 900, QImage::Format_RGB32);
      QPainter painter(&cover);
      QLinearGradient ground(0, 0, 600, 900);
      ground.setColorAt(0, QColor::fromHsl(at * 37 % 360, 160, 120));
      ground.setColorAt(1, QColor::fromHsl(at * 53 % 360, 120, 40));
      painter.fillRect(cover.rect(), ground);
      painter.setRenderHint(QPainter::Antialiasing);
      for (int shape = 0; shape < 60; ++shape) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsl(int(next() % 360), int(next() % 200), int(next() % 200),
                                         int(80 + next() % 150)));
        painter.drawEllipse(QPointF(next() % 600, next() % 900), 10 + next() % 160,
                            10 + next() % 160);
      }
      painter.end();
      for (int y = 0; y < cover.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
        for (int x = 0; x < cover.width(); ++x) {
          const int grain = int(next() % 33) - 16;
          const QRgb pixel = line[x];
          line[x] = qRgb(std::clamp(qRed(pixel) + grain, 0, 255),
                         std::clamp(qGreen(pixel) + grain, 0, 255),
                         std::clamp(qBlue(pixel) + grain, 0, 255));
        }
      }
      cover.save(QString::fromStdString((*made / (std::to_string(at) + ".jpg")).string()), "JPG",
                 85);
    }
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(coverFolder(), error);
    });
    return made;
  }();
  return *folder;
}

std::vector<GameItem> thousandGames() {
  return bench::thousandGames([](GameItem& item, int at) {
    item.art = GameItem::Art::file(coverFolder() / (std::to_string(at) + ".jpg"));
  });
}

// The grid over the art store with every cover loaded once, as after a first scroll.
struct Rig {
  ManualMainQueue main;
  std::shared_ptr<ArtPictures> pictures;
  std::unique_ptr<bench::GridFrame> shown;

  Rig() {
    ArtStore::Inputs inputs;
    inputs.main = &main;
    inputs.workers = std::make_shared<ArtWorkers>();
    inputs.offline = true;
    pictures = std::make_shared<ArtPictures>(std::make_shared<ArtStore>(std::move(inputs)));
    CoverPictures::shared().set(pictures);
    shown = std::make_unique<bench::GridFrame>(thousandGames());
    QScrollBar* bar = shown->grid.verticalScrollBar();
    for (int value = 0;; value += 700) {
      bar->setValue(std::min(value, bar->maximum()));
      shown->paint();
      // Each screenful's covers load before the next.
      while (main.waitForWork(std::chrono::milliseconds(200))) main.drain();
      shown->paint();
      if (value >= bar->maximum()) break;
    }
    bar->setValue(0);
  }
};

// One rig for the run: loading 1,000 covers is done once, as the app does.
Rig& sharedRig() {
  bench::application("art_grid_bench");
  static auto* rig = new Rig;
  return *rig;
}

void BM_ArtGridScrollFrame(benchmark::State& state) {
  Rig& rig = sharedRig();
  int painted = 0;
  for (auto _ : state) {
    rig.shown->scrollFrame();
    rig.main.drain();
    painted += rig.shown->grid.paintedTiles();
    benchmark::DoNotOptimize(rig.shown->frame.constBits());
  }
  state.counters["covers/frame"] =
      benchmark::Counter(static_cast<double>(painted) / static_cast<double>(state.iterations()));
  state.counters["cache MB"] = static_cast<double>(rig.pictures->store().cache().bytes()) / 1e6;
}
BENCHMARK(BM_ArtGridScrollFrame)->Unit(benchmark::kMillisecond);

// kB of a field in a /proc file of this process.
double procKilobytes(const char* file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr);
  return 0;
}

void BM_ArtGridAtRest(benchmark::State& state) {
  Rig& rig = sharedRig();
  for (auto _ : state) {
    rig.shown->paint();
    benchmark::DoNotOptimize(rig.shown->frame.constBits());
  }
  state.counters["RSS MB"] = procKilobytes("/proc/self/status", "VmRSS:") / 1024;
  state.counters["PSS MB"] = procKilobytes("/proc/self/smaps_rollup", "Pss:") / 1024;
  state.counters["cache MB"] = static_cast<double>(rig.pictures->store().cache().bytes()) / 1e6;
  state.counters["cached covers"] = static_cast<double>(rig.pictures->store().cache().count());
}
BENCHMARK(BM_ArtGridAtRest)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace ombrel
