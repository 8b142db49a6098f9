// What sits inside the command palette's card: a row per game or action, the small key labels,
// the footer's key hints, and the rules of the keys that move through the rows.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/palette.h"

namespace ombrel {

class CoverArt;

// The stretch of a title that a typed text stands for, in the title's UTF-16 units.
struct TitleMatch {
  int start = 0;
  int length = 0;
  bool operator==(const TitleMatch&) const = default;
};

// The first stretch of `title` that the query, trimmed, matches ignoring case, accents and
// character width; none for an empty query or no match.
std::optional<TitleMatch> titleMatch(const QString& title, const QString& query);

// One hint of the palette's footer: the key and what it does.
struct KeyHint {
  QString key;
  QString label;
  bool operator==(const KeyHint&) const = default;
};

// The hints for the row that Return would choose; only Close without one.
std::vector<KeyHint> keyHints(const PaletteItem* current);

// The selection after an arrow key: one row further by `step`, held at the first and last
// row; nothing selected counts as the first row. Unchanged without rows.
std::optional<std::string> movedSelection(const std::optional<std::string>& selection, int step,
                                          const std::vector<PaletteItem>& items);

// The small rounded label of a key.
class KeyCap : public QWidget {
  Q_OBJECT

 public:
  static constexpr double minWidth = 20;
  static constexpr double height = 18;
  static constexpr double padding = 5;

  explicit KeyCap(const QString& text, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Draws a cap with the text in `box`; rows draw their shortcut with it too.
  static void paint(QPainter& painter, const QRectF& box, const QString& text, bool highContrast);
  static double widthFor(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// The footer of key hints, sitting at its leading edge.
class KeyHintsBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int height = 34;

  explicit KeyHintsBar(QWidget* parent = nullptr);
  void setHints(std::vector<KeyHint> hints);
  const std::vector<KeyHint>& hints() const { return hints_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<KeyHint> hints_;
};

// One game or action of the palette. It never takes the keyboard focus, which stays in the
// search field; the pointer only lights it.
class PaletteRow : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int height = 44;
  static constexpr double sidePadding = 10;
  static constexpr double gap = 12;
  static constexpr double markWidth = 28;

  explicit PaletteRow(QWidget* parent = nullptr);
  ~PaletteRow() override;

  // Repaints only when something it draws changed.
  void setItem(const PaletteItem& item, const std::string& query, bool selected);
  const PaletteItem& item() const { return item_; }
  const std::string& query() const { return query_; }
  bool selected() const { return selected_; }
  bool hovering() const { return hovering_; }
  // The list moved under a pointer that stayed still (no leave comes then): the row lets go
  // of its hover unless the pointer, at `global`, is still on it.
  void followPointer(const QPoint& global);
  // Galleries show the hover look without a pointer.
  void setForceHover(bool force);
  // The symbol the leading mark draws for an action; none for a game.
  std::optional<std::string> markSymbol() const;
  // Of cream: 0.10 selected, 0.05 hovered, else none.
  double fillOpacity() const;
  // The selected row's border shows only in high contrast.
  bool showsBorder() const;
  // The last paint drew the game's cover picture rather than its letter.
  bool showsCoverPicture() const { return showsCoverPicture_; }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool highContrast() const;

  PaletteItem item_;
  std::string query_;
  bool selected_ = false;
  bool hovering_ = false;
  bool forceHover_ = false;
  bool showsCoverPicture_ = false;
  std::unique_ptr<CoverArt> cover_;
};

}  // namespace ombrel
