// What a grid cover keeps between paints, so a scrolled frame stamps pictures and glyphs it
// already has: the rounded art with its badge and rim as one picture, the title shaped and
// cut once, and the status broken into its lines once. Each remakes itself as soon as what
// it shows changes: the words, the badge, the size, the look or where it falls on a pixel.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/game_item.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/library/cover_badge.h"

class QPainter;

namespace ombrel {

// A cover's art as a picture: the ground, the label art, the badge clipped to the rounded
// corners, and the rim. The picture is made at the scale the painter draws at (the screen's,
// times a press's), so it is copied pixel for pixel; a painter that turns or stretches
// paints afresh.
class KeptFace {
 public:
  struct Look {
    const GameItem& game;
    const std::optional<CoverBadge>& badge;
    int badgeLines = 1;
    LabelCoverBadgeRoom room;
    // The label art is drawn where the art lies; else at the whole pixel nearest to it, as a
    // picture of it made ahead lands.
    bool labelFollowsArt = false;
    QColor rim;
    const Environment& environment;
    // The game's picture when the artwork has it; the label art while it is null.
    QImage picture{};
    // How far the picture has faded in over the label art.
    double pictureOpacity = 1;
  };

  // Whether the face can be stamped with this painter: it neither turns nor stretches.
  static bool stamps(const QPainter& painter);
  // Paints the face afresh, straight onto the painter.
  // `label`, when given, is the label art already made at the painter's scale.
  static void paintAfresh(QPainter& painter, const QRectF& art, const Look& look,
                          const QImage* label = nullptr);

  // Draws the face at `art`, remade first when what it shows changed. Only where stamps().
  void draw(QPainter& painter, const QRectF& art, const Look& look);

  bool made() const { return !picture_.isNull(); }
  // What the picture was last made for.
  const QSizeF& artSize() const { return size_; }
  const std::string& title() const { return title_; }
  const std::optional<CoverBadge>& badge() const { return badge_; }
  QSize pixelSize() const { return picture_.size(); }
  // How many times the picture was made.
  int makes() const { return makes_; }
  // Whether it was last made from the game's picture rather than its label art.
  bool showsPicture() const { return pictureKey_ != 0; }

 private:
  bool shows(const Look& look, const QSizeF& size, double ratio, const QPointF& phase) const;
  void make(const Look& look, const QSizeF& size, double ratio, const QPointF& phase);

  QImage picture_;
  QSizeF size_;
  double ratio_ = 0;
  QPointF phase_;
  std::string id_;
  std::string title_;
  std::optional<CoverBadge> badge_;
  int badgeLines_ = 0;
  LabelCoverBadgeRoom room_;
  bool labelFollowsArt_ = false;
  QRgb rim_ = 0;
  bool highContrast_ = false;
  bool solidGlass_ = false;
  int makes_ = 0;
  qint64 pictureKey_ = 0;
  double pictureOpacity_ = 1;
  // The label art a picture fades in over, made once for the whole fade.
  QImage label_;
  std::string labelFor_;
};

// A status drawn as QPainter::drawText draws it word-wrapped at the top-left of a box, at most
// as many lines as the box holds, each line shaped once.
class KeptStatus {
 public:
  static constexpr int most = 2;

  // `text` is broken to the box's width in the painter's font. With `cut`, words that need
  // more lines than the box holds end in "…".
  void draw(QPainter& painter, const QRectF& box, const QString& text, bool cut);

  // The lines as last drawn.
  int count() const { return std::max(count_, 0); }
  // Nothing is drawn any more; the next draw breaks its text afresh.
  void clear() {
    count_ = -1;
    text_.clear();
  }
  QString line(int at) const;

 private:
  QString text_;
  QFont font_;
  QSizeF room_;
  bool cut_ = false;
  std::array<QString, most> lines_;
  std::array<double, most> tops_{};
  std::array<KeptLine, most> kept_;
  // Below 0 until first drawn.
  int count_ = -1;
  bool overflows_ = false;
};

}  // namespace ombrel
