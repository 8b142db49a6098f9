/*
 * Gathers cover images for a list of games from local files. covers() picks a file per game on the
 * calling thread, hands each one to a worker to decode, and has the result posted to the main
 * queue. The last answer to arrive there delivers the whole map at once; games without a readable
 * file are absent from it.
 */
#include "art/wall_art.h"

#include <string>
#include <utility>

#include "art/art_address.h"
#include "art/art_decoder.h"
#include "art/art_size.h"

namespace ombrel {

namespace {

// A picture read whole, its size unknown before decoding, brought down to fill the frame.
QImage filling(QImage image, const ArtSize& size) {
  if (image.isNull() || size.isFull) return image;
  if (image.width() <= size.width && image.height() <= size.height) return image;
  // Expanding covers the frame and may pass it on one side: 600x900 for a 300x400 frame becomes
  // 300x450.
  return image.scaled(size.width, size.height, Qt::KeepAspectRatioByExpanding,
                      Qt::SmoothTransformation);
}

QImage decoded(const std::filesystem::path& file, const ArtSize& size) {
  const std::optional<ArtDecoder::Loaded> loaded = ArtDecoder::load(file, size);
  if (!loaded) return {};
  if (const auto* picture = std::get_if<ArtDecoder::Picture>(&*loaded)) return picture->image;
  return filling(std::get<ArtDecoder::Whole>(*loaded).image, size);
}

}  // namespace

ArtWallArt::ArtWallArt(std::shared_ptr<MainQueue> main, std::shared_ptr<ArtWorkers> workers,
                       bool offline)
    : main_(std::move(main)), workers_(std::move(workers)), offline_(offline) {}

std::optional<std::filesystem::path> ArtWallArt::fileOf(const GameItem::Art& art, bool offline) {
  if (std::holds_alternative<GameItem::Art::Steam>(art.value)) {
    if (offline) return std::nullopt;
    const std::optional<std::string> url = ArtAddress::url(art, ArtKind::cover);
    if (!url) return std::nullopt;
    return ArtAddress::diskFile(*url);
  }
  if (const auto* file = std::get_if<GameItem::Art::File>(&art.value))
    if (!file->url.empty()) return file->url;
  // A file entry with an empty path ends here too.
  return std::nullopt;
}

void ArtWallArt::covers(const std::vector<GameItem>& games, QSizeF tile, double scale,
                        std::function<void(Covers)> done) {
  const ArtSize size = ArtSize::of(tile.width(), tile.height(), scale, true);
  std::vector<std::pair<std::string, std::filesystem::path>> reads;
  for (const GameItem& game : games)
    if (std::optional<std::filesystem::path> file = fileOf(game.art, offline_))
      reads.emplace_back(game.id, std::move(*file));
  // With no reads, no worker would ever post an answer, so the callback runs right here, before
  // covers() returns.
  if (reads.empty()) {
    if (done) done({});
    return;
  }
  // Touched on the main thread only: each read's answer is posted there.
  struct Gathering {
    std::size_t waiting = 0;
    // When two games share an id, the answer that arrives last stays.
    Covers found;
    std::function<void(Covers)> done;
  };
  auto gathering = std::make_shared<Gathering>();
  // The full count is set before the first job is queued, so it reaches zero only with the last
  // answer.
  gathering->waiting = reads.size();
  gathering->done = std::move(done);
  for (auto& [id, file] : reads) {
    // The job captures the queue and the gathering, not `this`, so it can outlive the object that
    // queued it.
    workers_->run(ArtWorkers::Priority::utility, [main = main_, gathering, id = std::move(id),
                                                  file = std::move(file), size](std::stop_token) {
      // Held by pointer because the posted lambda is not mutable and could only copy an image
      // captured by value.
      auto image = std::make_shared<QImage>(decoded(file, size));
      main->post([gathering, id, image] {
        // A file that can't be read or decoded leaves its game to the label cover.
        if (!image->isNull()) gathering->found.insert_or_assign(id, std::move(*image));
        // A failed read counts down as well; otherwise one bad file would keep the callback from
        // ever running.
        if (--gathering->waiting > 0) return;
        if (gathering->done) gathering->done(std::move(gathering->found));
      });
    });
  }
}

}  // namespace ombrel
