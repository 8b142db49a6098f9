// The art views: a game's picture of one kind at the size it is drawn, over a placeholder
// while there is none; the small header thumbnails' constants and art rule; and the letter
// tile that stands in for a picture. Everything a view can show without waiting comes from
// memory while it is applied; the load then only adds the exact size.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "art/art_address.h"
#include "art/art_store.h"
#include "core/game_item.h"

namespace ombrel {

class MotionValue;

enum class ArtContentMode { fit, fill };

class GameArtView : public QWidget {
 public:
  // Makes the placeholder shown while no picture is drawn; the view owns it.
  using Placeholder = std::function<QWidget*(QWidget* parent)>;

  GameArtView(std::shared_ptr<ArtStore> store, Placeholder placeholder, QWidget* parent = nullptr);
  ~GameArtView() override;

  // No `shown` size asks for the full picture.
  void apply(const GameItem::Art& art, ArtKind kind, ArtContentMode mode,
             std::optional<QSizeF> shown);
  // Told on first show and whenever it changes whether the placeholder is what is drawn.
  void onPlaceholderDrawn(std::function<void(bool)> told);
  // The display's scale; by default the widget's.
  void setScale(double scale) { scale_ = scale; }

  static ArtSize wantedSize(std::optional<QSizeF> shown, double scale, ArtContentMode mode);
  ArtSize wantedSize() const;
  // The picture the rule picks now; null for the placeholder.
  QImage shownImage() const;
  QWidget* placeholder() const { return placeholder_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Wanted {
    GameItem::Art art;
    ArtSize size;
    bool operator==(const Wanted&) const = default;
  };
  double scale() const;
  void refresh();

  std::shared_ptr<ArtStore> store_;
  QWidget* placeholder_ = nullptr;
  std::function<void(bool)> told_;
  std::optional<bool> toldValue_;
  GameItem::Art art_ = GameItem::Art::label();
  ArtKind kind_ = ArtKind::cover;
  ArtContentMode mode_ = ArtContentMode::fill;
  std::optional<QSizeF> shown_;
  std::optional<double> scale_;
  QImage image_;
  std::optional<Wanted> loaded_;
  std::optional<Wanted> loading_;
  MotionValue* opacity_;
};

namespace HeaderThumbnail {
inline constexpr double width = 64;
inline constexpr double height = 30;
inline constexpr double cornerRadius = 3;
// Steam art of the app when its artwork is shown and the id is at least 1; else a label.
GameItem::Art art(std::int64_t appID, bool showSteamArtwork);
}  // namespace HeaderThumbnail

// The title's first letter, cream on the canvas colour; an empty title draws the canvas only.
class ArtLetter : public QWidget {
 public:
  explicit ArtLetter(std::string title, QWidget* parent = nullptr);
  void setTitle(std::string title);
  // The first grapheme of the title.
  static QString letter(const std::string& title);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string title_;
};

}  // namespace ombrel
