// The command palette over the library window: the search capsule becomes a query field, a
// card under it lists the matching games and actions in titled sections, and the rest of the
// window dims. Its text is the All Games search text, so what is typed also filters the grid.
// The window root places it over the whole window; it shows itself while the window's state
// says the palette is open. Main thread only.
#pragma once

#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/palette.h"
#include "model/palette_run.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_context.h"

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class KeyHintsBar;
class MotionValue;
class PaletteRow;
class QuietButton;
struct ViewState;

class CommandPalette : public QWidget {
  Q_OBJECT

 public:
  // The search capsule's width: the field is never narrower.
  static constexpr double searchFieldWidth = 280;
  static constexpr double maxCardWidth = 600;
  static constexpr int headerHeight = 28;
  static constexpr int maxListHeight = 392;
  // A longer query is shortened in the empty state's texts.
  static constexpr int shownQueryLength = 32;

  CommandPalette(LibraryContext& context, QWidget* parent = nullptr);
  ~CommandPalette() override;

  void apply(const ViewState& state);
  // The search capsule's bounds in this widget's coordinates; none while it isn't laid out.
  void setAnchor(std::optional<QRectF> capsule);
  // What the app's services offer now (updates, favourites, controllers, shortcuts…).
  void setPaletteContext(Palette::Context context);
  const Palette::Context& paletteContext() const { return paletteContext_; }
  // Gathers the facts afresh at every opening and for every new snapshot while open.
  void setContextSource(std::function<Palette::Context(const ViewState&)> source);
  // What a chosen row reaches. The default reaches the window's model and state.
  void setTargets(std::shared_ptr<PaletteTargets> targets);
  void setRandom(Palette::RandomSource random);

  QLineEdit* field() const { return edit_; }
  const std::vector<PaletteSection>& sections() const { return sections_; }
  const std::vector<PaletteItem>& items() const { return items_; }
  // The row Return chooses: the selected one, else the first; none without rows.
  const PaletteItem* current() const;
  const std::optional<std::string>& selection() const { return selection_; }
  // The rows shown, in order, the pinned ones last.
  std::vector<PaletteRow*> rows() const;
  // The section headings shown above the list's rows.
  std::vector<QString> headings() const;
  KeyHintsBar* footer() const { return footer_; }
  QScrollArea* list() const { return scroll_; }
  QWidget* card() const { return card_; }
  QWidget* queryField() const { return fieldBox_; }
  QWidget* clearButton() const;
  // The empty state's sentence and button title; empty while there are rows.
  QString emptyMessage() const;
  QuietButton* addGameButton() const { return addGame_; }

  // The whole palette's opacity as it comes and goes, 0 to 1.
  double shownFraction() const;
  // The card's part of the opening: 0 lifted 8 points and clear, 1 at rest.
  double cardShown() const;
  // Shows every running move (the fades, the card's slide, the list's glide) as it is
  // `seconds` after it began: pictures and tests look at a moment without waiting.
  void seekMotion(double seconds);

  // What choosing a row does; nothing without one.
  void choose(const PaletteItem* item, bool play);
  // One row down (+1) or up (-1).
  void move(int step);

  // Over the capsule, widened to the capsule's least width; centred near the top without one.
  static QRectF fieldFrame(const std::optional<QRectF>& anchor, double layerWidth);
  // From the field's left edge to 24 points from the right, at most 600 wide.
  static double cardWidth(const QRectF& field, double layerWidth);
  // From the counts, not measured; the rest scrolls.
  static int listHeight(int sections, int rows);
  // The trimmed query as the empty state shows it: 31 characters and "…" when too long.
  static QString shownQuery(const QString& trimmed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void opened();
  void followOpen();
  void queryEdited(const QString& text);
  void queryChanged();
  void rebuild();
  void restate();
  void placeCard();
  void scrollToCurrent();
  void addGameNamed();
  // The coming and going through the kit's motion layer.
  void startOpening();
  void startClosing();
  void showLayer(double shown);
  void showCard(double shown);
  void endMotion();
  void releasePointer();
  Motion::Animation layerAnimation() const;

  LibraryContext context_;
  std::shared_ptr<const ViewState> state_;
  std::optional<QRectF> anchor_;
  Palette::Context paletteContext_;
  std::function<Palette::Context(const ViewState&)> contextSource_;
  std::shared_ptr<PaletteTargets> targets_;
  Palette::RandomSource random_;

  std::vector<PaletteSection> sections_;
  std::vector<PaletteItem> items_;
  std::optional<std::string> selection_;
  // The query the sections were built for.
  std::string builtQuery_;
  bool built_ = false;

  QWidget* fieldBox_;
  QLineEdit* edit_;
  QWidget* clear_;
  QWidget* card_;
  QScrollArea* scroll_;
  QWidget* listContent_;
  QVBoxLayout* listLayout_;
  QWidget* empty_;
  QLabel* emptyText_;
  QuietButton* addGame_;
  QWidget* pinnedDivider_;
  QWidget* pinned_;
  QVBoxLayout* pinnedLayout_;
  QWidget* footerDivider_;
  KeyHintsBar* footer_;
  // Rows by item id, reused across queries so a hovered row stays hovered.
  std::vector<PaletteRow*> listRows_;
  std::vector<PaletteRow*> pinnedRows_;
  std::vector<QWidget*> headers_;

  // The palette's opacity, the card's settling and the list's scroll position in motion.
  MotionValue* layer_;
  MotionValue* settle_;
  MotionValue* glide_;
  // Only while a fade runs: the effect paints through a picture of its own.
  QGraphicsOpacityEffect* layerEffect_ = nullptr;
  QGraphicsOpacityEffect* cardEffect_ = nullptr;
  // Fading out after the window closed the palette; it takes no clicks then.
  bool closing_ = false;

  // Held for as long as the palette follows the window's state and its search text.
  std::shared_ptr<const void> uiWatch_;
  std::shared_ptr<const void> searchWatch_;
};

}  // namespace ombrel
