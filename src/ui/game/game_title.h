// A game's title art: its logo where the logo reads well (wide enough and bright enough),
// otherwise its title set in bold serif, stepping down a ladder of sizes so long titles keep
// to two lines. The set title stays invisible until the logo load has ended or 0.4 s have
// passed, so a logo that comes quickly shows without the text flashing first. Read out as one
// heading with the game's title.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/game_item.h"
#include "ui/library/cover_pictures.h"

namespace ombrel {

class MotionValue;

namespace GameTitleLayout {

inline constexpr double defaultMaxWidth = 420;
inline constexpr double defaultMaxHeight = 132;
inline constexpr double ladder[] = {54, 48, 42, 36};
inline constexpr double smallest = 32;

// Noto Serif Bold at a pixel size with its tracking of size × −1.2 / 54.
QFont font(double size);
// How many lines the text takes at a size and width.
using LineCounter = std::function<int(const QString& text, double size, double width)>;
int lineCount(const QString& text, double size, double width);
// The first rung at which the text takes fewer than 3 lines; 32 below them all.
double fontSize(const QString& text, double width, const LineCounter& count);
// The space after a word of at most three characters at the tail's start becomes a no-break
// space, so the short word stays with the next one.
QString bindingShortWord(const QString& tail, const QString& title);

struct Result {
  QString text;
  double size = 54;
  bool operator==(const Result&) const = default;
};
// The text to set and its size; a long title with a head and a tail breaks after the
// separator when that fits. `count` defaults to lineCount.
Result layout(const QString& title, double width, const LineCounter& count = {});

// Whether a logo reads well enough to stand for the title.
bool logoReads(const CoverPictures::Logo& logo);
// The logo's frame within the box: as wide as the height allows, at most the width.
QSizeF logoFrame(double aspect, double maxWidth, double maxHeight);

}  // namespace GameTitleLayout

class GameTitle : public QWidget {
 public:
  // Runs `then` once the short wait has passed; the default waits 0.4 s on a timer.
  using Wait = std::function<void(std::function<void()> then)>;

  explicit GameTitle(QWidget* parent = nullptr, Wait wait = {});
  ~GameTitle() override;

  void apply(const GameItem& game, double maxWidth = GameTitleLayout::defaultMaxWidth,
             double maxHeight = GameTitleLayout::defaultMaxHeight);

  // The logo is drawn in place of the text.
  bool showsLogo() const;
  // The set title is visible (its load ended or the wait passed).
  bool showsText() const;
  const GameTitleLayout::Result& setTitle() const { return layout_; }
  QSizeF logoSize() const;
  const std::string& gameID() const { return gameID_; }
  // The title's fade, for pictures that look at a moment of it.
  MotionValue* fade() const { return opacity_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void reveal();
  int textHeight() const;

  Wait wait_;
  std::string gameID_;
  std::string title_;
  GameItem::Art art_;
  double maxWidth_ = GameTitleLayout::defaultMaxWidth;
  double maxHeight_ = GameTitleLayout::defaultMaxHeight;
  GameTitleLayout::Result layout_;
  std::optional<CoverPictures::Logo> logo_;
  std::optional<std::string> loadedID_;
  std::optional<std::string> waitedID_;
  MotionValue* opacity_;
  // Inside apply(): what is there at once shows without a fade.
  bool applying_ = false;
};

}  // namespace ombrel
