// The strip of a Steam game's screenshots on its page: "Screenshots" with how many there are,
// the newest few as small tiles and, when there are more, "Show All", which opens a grid of
// all of them under the link. A tile of either opens the viewer on that screenshot. Only the
// game's own facts count, only for a Steam game that is not starting.
#pragma once

#include <QSizeF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_page_facts.h"
#include "core/game_item.h"
#include "stores/steam_screenshots.h"
#include "ui/game/screenshot_images.h"
#include "ui/game/screenshot_viewer.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/popover_frame.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/tokens.h"

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;

namespace ombrel {

class MotionValue;
class PresenceFade;
class TextBlock;

// One screenshot as a button: the picture clipped to rounded corners with a faint rim, lifted
// with a shadow while the pointer is over it.
class ScreenshotTile : public KitButton {
 public:
  ScreenshotTile(SteamScreenshot shot, ScreenshotImages::Quality quality, QSizeF size,
                 QWidget* parent = nullptr, std::shared_ptr<ScreenshotImages> images = nullptr);

  const SteamScreenshot& shot() const { return picture_->shot(); }
  ScreenshotImage* picture() const { return picture_; }
  // Lit: hovered, or the hover look forced.
  bool lit() const { return state().hover; }
  // Of cream: 55 % lit, else 40 % in high contrast, else 14 %.
  static double rimOpacity(bool lit, bool highContrast);

  // A picture of `size` with the room for its lift and shadow around it.
  static QSize cellSize(QSizeF size);
  QSize sizeHint() const override { return cellSize(size_); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF content() const;
  void place();

  QSizeF size_;
  ScreenshotImage* picture_;
};

// All screenshots listed, three to a row, four rows before it scrolls, with a note when more
// exist than are listed. `open` gets the position of the chosen one.
class ScreenshotGrid : public PopoverPanel {
 public:
  static constexpr int columns = 3;
  static constexpr double tileWidth = 136;
  static constexpr double tileHeight = 76.5;
  static constexpr double spacing = 8;
  static constexpr int maxRows = 4;
  static constexpr int gridWidth = 460;

  // The scroll height for this many screenshots: 84.5 for one row, 338 for four or more.
  static double height(std::size_t count);

  ScreenshotGrid(std::vector<SteamScreenshot> shots, std::int64_t total,
                 std::function<void(int)> open, QWidget* parent = nullptr,
                 std::shared_ptr<ScreenshotImages> images = nullptr);

  // One place per screenshot; a tile is built once its row scrolls into view (or the row
  // after), so a long list costs what the rows on screen cost. Null until then.
  const std::vector<ScreenshotTile*>& tiles() const { return tiles_; }
  std::size_t builtTiles() const;
  // Scrolls the tile at `index` into view, building it.
  ScreenshotTile* reveal(int index);
  TextBlock* totalText() const { return total_; }
  // None when every screenshot is listed.
  TextBlock* footnote() const { return footnote_; }
  QScrollArea* scroller() const { return scroller_; }

 private:
  void buildShown();

  std::vector<SteamScreenshot> shots_;
  std::function<void(int)> open_;
  std::shared_ptr<ScreenshotImages> images_;
  QWidget* body_ = nullptr;
  QSize cell_;
  int columnPitch_ = 0;
  std::vector<ScreenshotTile*> tiles_;
  TextBlock* total_ = nullptr;
  TextBlock* footnote_ = nullptr;
  QScrollArea* scroller_ = nullptr;
};

using ScreenshotGridWindow = PopoverWindow<ScreenshotGrid>;

class ScreenshotsRow : public QWidget {
 public:
  static constexpr double cardWidth = 470;
  // The strip rises this far into place as it comes, and sinks as far as it goes.
  static constexpr double rise = 8;
  // A change of the screenshots listed: the old tiles give way to the new.
  static constexpr Motion::Animation listChange = Motion::curve(0.32);

  static int limit(bool compact) { return compact ? 4 : 6; }
  static QSizeF tileSize(bool compact) { return compact ? QSizeF(52, 29) : QSizeF(54, 30.5); }
  // Empty without facts, for another game's facts, for a game of another store or while the
  // game starts; else the facts' screenshots in their order.
  static std::vector<SteamScreenshot> shots(const GameItem& game, const GamePageFacts* facts);
  static bool hasShots(const GameItem& game, const GamePageFacts* facts);
  static bool spreads(std::size_t count, bool compact) { return count > 5 && !compact; }
  // The larger of the facts' count and the number listed.
  static std::int64_t total(const GamePageFacts* facts, std::size_t listed);

  // Null `images`: the shared cache. `present` shows the viewer for an opening and calls the
  // function it is given when the viewer closes; empty: over this window.
  using Presenter = std::function<void(const std::string& title, const ScreenshotViewer::Opening&,
                                       std::function<void()> closed)>;
  explicit ScreenshotsRow(QWidget* parent = nullptr,
                          std::shared_ptr<ScreenshotImages> images = nullptr,
                          Presenter present = {});
  ~ScreenshotsRow() override;

  // Hidden while there is nothing to show.
  void apply(const GameItem& game, const GamePageFacts* facts, bool compact);

  const std::vector<SteamScreenshot>& listed() const { return shots_; }
  std::int64_t shownTotal() const { return total_; }
  const std::vector<ScreenshotTile*>& tiles() const { return tiles_; }
  RollingTextBlock* totalText() const { return totalText_; }
  // None while every screenshot has a tile.
  QAbstractButton* showAllButton() const;
  bool showingAll() const { return showingAll_; }
  ScreenshotGrid* grid() const;
  const std::optional<ScreenshotViewer::Opening>& viewing() const { return viewing_; }
  // Whether the line takes the card's width with a flexible gap.
  bool spreadsNow() const { return spreads_; }
  // The strip's coming and going.
  PresenceFade& presence() const { return *presence_; }
  // The old tiles' picture fading over the new after a change of the list: 1 at the change,
  // 0 once it is gone.
  MotionValue& listFade() const { return *listFade_; }
  bool listChanging() const;

  // The viewer's Show: the file in the file manager.
  void setReveal(std::function<void(const std::filesystem::path&)> reveal) {
    reveal_ = std::move(reveal);
  }

  // A tile's press: the viewer on that screenshot within the whole list.
  void open(int index);
  void toggleShowAll();
  // A grid tile's press: the grid closes, then on the next turn the viewer opens.
  void openFromGrid(int index);

 private:
  void rebuild(bool compact);
  void present();
  void paintEvent(QPaintEvent* event) override;

  std::shared_ptr<ScreenshotImages> images_;
  Presenter presenter_;
  std::function<void(const std::filesystem::path&)> reveal_;
  std::string title_;
  std::string gameID_;
  std::vector<SteamScreenshot> shots_;
  std::int64_t total_ = 0;
  std::optional<bool> builtCompact_;
  bool spreads_ = false;
  bool showingAll_ = false;
  // The next rebuild rolls the count from the one shown: the same game's total changed.
  bool rollTotal_ = false;
  std::optional<ScreenshotViewer::Opening> viewing_;
  std::vector<ScreenshotTile*> tiles_;
  // Holds the line, so the strip's fade outlives a rebuild of it.
  QWidget* stage_ = nullptr;
  QWidget* line_ = nullptr;
  QWidget* tilesBox_ = nullptr;
  PresenceFade* presence_ = nullptr;
  MotionValue* listFade_ = nullptr;
  class ListLayer;
  ListLayer* listLayer_ = nullptr;
  RollingTextBlock* totalText_ = nullptr;
  QAbstractButton* showAll_ = nullptr;
  PopoverHolder<ScreenshotGridWindow> popup_;
};

}  // namespace ombrel
