// Small inline labels beside a title: a coloured mark and a word for a game's support level or
// any other state a caller names (playing, still closing, needs attention, untested).
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <string>

#include "base/brand.h"
#include "core/game_item.h"
#include "ui/kit/tokens.h"

namespace ombrel {

// The label of a support level in the player's language: the level's word, or a
// compatibility tag read as one phrase.
std::string supportLabel(const GameItem::Support& support);

// A drop with its point up: a circle of radius r under a point r·√2 above its centre,
// centred in the rectangle and as large as it fits.
namespace StatusDrop {
QPainterPath path(const QRectF& rect);
}

// A tag's mark, drawn in its tint.
class StatusMark : public QWidget {
 public:
  enum class Mark { drop, filled, half, outline };

  StatusMark(Mark mark, BrandColor tint, QWidget* parent = nullptr);

  Mark mark() const { return mark_; }
  BrandColor tint() const { return tint_; }

  // The mark's frame: 6.5 by 8 for the drop, 6 by 6 for the round marks.
  static QSizeF frameSize(Mark mark);
  // The half mark fills its leading half, which is the right one in right-to-left text.
  static void paint(QPainter& painter, const QRectF& frame, Mark mark, BrandColor tint,
                    Qt::LayoutDirection direction = Qt::LeftToRight);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Mark mark_;
  BrandColor tint_;
};

class StatusTag : public QWidget {
 public:
  using Mark = StatusMark::Mark;

  // The caption step at medium weight.
  static FontToken defaultFont();

  // A full dot, or an empty ring when `filled` is false.
  explicit StatusTag(std::string text, BrandColor tint = Brand::stoneColor, bool filled = true,
                     FontToken font = defaultFont(), QWidget* parent = nullptr);
  StatusTag(std::string text, BrandColor tint, Mark mark, FontToken font = defaultFont(),
            QWidget* parent = nullptr);
  // The tag of a game's support level.
  explicit StatusTag(const GameItem::Support& support, FontToken font = defaultFont(),
                     QWidget* parent = nullptr);

  // What a support level's tag shows.
  struct Look {
    std::string text;
    BrandColor tint;
    Mark mark;
    bool operator==(const Look&) const = default;
  };
  static Look look(const GameItem::Support& support);

  const std::string& text() const { return text_; }
  BrandColor tint() const { return tint_; }
  Mark mark() const { return mark_; }
  // The word takes the tint's lighter twin where the tint itself is too dark to read.
  BrandColor textColor() const { return Color::readable(tint_); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setUp();

  std::string text_;
  BrandColor tint_;
  Mark mark_;
  FontToken font_;
};

}  // namespace ombrel
