// The galleries of the look scenes: the glass surfaces over bright and dark art, the elevation
// levels with the tint glow, every label-cover tint, the states a cover shows, and the library
// with every store's menu held open. Each draws fixed content; only the cover states and the
// store menus read the scene's state.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "art/art_tint.h"
#include "base/brand.h"
#include "model/view/view_state.h"

class QEvent;
class QPaintEvent;
class QResizeEvent;
class QShowEvent;

namespace ombrel {

class Cover;
class PageSceneWindow;
class PrimaryButton;
class StoreMenuPanel;
class TextBlock;
class UIPreferences;

namespace LookTints {
// "#" and the three channels × 255, rounded, as two upper-case hexadecimal digits each.
std::string hex(const ArtTint& tint);
BrandColor colour(const ArtTint& tint);
const ArtTint& teal();
const ArtTint& amber();
const ArtTint& indigo();
}  // namespace LookTints

class GlassGallery final : public QWidget {
 public:
  explicit GlassGallery(QWidget* parent = nullptr);
  // "Glass", then ", Reduce Transparency" when the glass is solid and ", Increase Contrast"
  // under high contrast.
  static std::string stateLabel(bool solid, bool highContrast);
  TextBlock* stateText() const { return stateText_; }
  std::vector<QWidget*> panels() const { return panels_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  std::vector<QWidget*> panels_;
  QWidget* stateChip_;
  TextBlock* stateText_;
};

class ElevationGallery final : public QWidget {
 public:
  struct CoverSample {
    ArtTint tint;
    bool selected = false;
  };
  static constexpr double coverWidth = 150;
  static constexpr double coverHeight = 225;
  static constexpr double coverSpacing = 28;
  // Indigo, teal (selected), amber and the fallback, in that order.
  static std::vector<CoverSample> coverSamples();

  explicit ElevationGallery(QWidget* parent = nullptr);
  // The captions over the covers, in order.
  std::vector<TextBlock*> coverCaptions() const { return coverCaptions_; }
  std::vector<PrimaryButton*> playButtons() const { return playButtons_; }
  std::vector<TextBlock*> notes() const { return notes_; }
  // Where the covers are drawn, in the gallery's coordinates.
  std::vector<QRectF> coverRects() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* coversPlace_;
  std::vector<TextBlock*> coverCaptions_;
  std::vector<PrimaryButton*> playButtons_;
  std::vector<TextBlock*> notes_;
};

// A row of cover columns whose covers the gallery holds itself, laid over the top of their
// columns, so that the room a cover keeps around its art overlaps its neighbours instead of
// widening the row.
class CoverRow {
 protected:
  struct Place {
    QWidget* column;
    Cover* cover;
    int top;
  };
  explicit CoverRow(QWidget* owner) : owner_(owner) {}
  void placeCovers();
  // Places the covers after the events that move the columns.
  bool placeOn(QEvent* event);
  std::vector<Place> places_;

 private:
  QWidget* owner_;
};

class LabelTintGallery final : public QWidget, private CoverRow {
 public:
  // A label game for a palette index from 0 to 7.
  static GameItem game(int index);
  explicit LabelTintGallery(QWidget* parent = nullptr);
  std::vector<Cover*> covers() const { return covers_; }
  std::vector<TextBlock*> names() const { return names_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Cover*> covers_;
  std::vector<TextBlock*> names_;
};

class CoverStateGallery final : public QWidget, private CoverRow {
 public:
  struct Row {
    std::string id;
    std::string caption;
    bool selected = false;
    bool hover = false;
    bool attention = false;
  };
  static const std::vector<Row>& rows();

  CoverStateGallery(const ViewState& state, QWidget* parent = nullptr);
  // One column per row; a row whose game the state lacks has an empty one.
  std::vector<QWidget*> columns() const { return columns_; }
  // The cover of a column; null for an empty column.
  Cover* cover(std::size_t column) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QWidget*> columns_;
  std::vector<Cover*> covers_;
};

class StoreMenuOpen final : public QWidget {
 public:
  // Empty but for every store's sign-in tip and the notification tip, all dismissed.
  static std::shared_ptr<UIPreferences> preferences();

  // `page` is the library window shown under the menus; the view takes it over.
  StoreMenuOpen(const ViewState& state, QWidget* page, QWidget* parent = nullptr);
  ~StoreMenuOpen() override;
  // The floating popover id it registers as open when it shows.
  static constexpr const char* popoverID = "stores-scene";
  std::vector<StoreMenuPanel*> panels() const { return panels_; }
  int dividerCount() const { return int(dividers_.size()); }
  QWidget* sheet() const { return sheet_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void place();
  QWidget* page_;
  QWidget* sheet_;
  std::vector<StoreMenuPanel*> panels_;
  std::vector<QWidget*> dividers_;
  std::shared_ptr<UIPreferences> preferences_;
};

}  // namespace ombrel
