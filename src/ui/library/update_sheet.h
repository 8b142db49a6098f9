// The update sheet: what an offered update brings, with Install Now, Remind Me Later and Skip
// This Version; the seal, the release date and the notes body it shares with the bell's panel.
// Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/view/update_records.h"
#include "model/view/view_state.h"

class QScrollArea;

namespace ombrel {

// The product's mark over a rose glow.
class UpdateSeal : public QWidget {
 public:
  enum class Size { regular, small };
  explicit UpdateSeal(Size size, QWidget* parent = nullptr);
  static double height(Size size) { return size == Size::regular ? 38 : 26; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Size size_;
};

// The measures by which the notes fit in the sheet or scroll.
namespace ReleaseNotesLayout {
inline constexpr double sheetWidth = 520;
inline constexpr double maxNotesHeight = 340;
inline constexpr double inset = 24;
inline constexpr double bulletIndent = 17;
inline constexpr double itemSpacing = 10;
inline constexpr double lineSpacing = 2.5;
inline constexpr double sectionSpacing = 22;
inline constexpr double headingHeight = 30;

// An item's text in the notes' 13-point type with its line spacing, in whole points.
int textHeight(const std::string& text, double width);
// The whole notes block at a width, in whole points.
int height(const ReleaseNotes& notes, double width);
// Taller than maxNotesHeight; exactly that height still fits.
bool overflows(const ReleaseNotes& notes, double width);
}  // namespace ReleaseNotesLayout

// The sections of release notes, scrolling in a 340-point area with a hint at its bottom while
// more lies below, when they don't fit.
class ReleaseNotesBody : public QWidget {
 public:
  static constexpr double maxNotesHeight = ReleaseNotesLayout::maxNotesHeight;
  static constexpr double hintHeight = 28;
  explicit ReleaseNotesBody(const ReleaseNotes& notes, QWidget* parent = nullptr);
  bool scrolls() const { return scroll_ != nullptr; }
  bool moreBelow() const { return moreBelow_; }
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  void follow();
  QScrollArea* scroll_ = nullptr;
  QWidget* hint_ = nullptr;
  bool moreBelow_ = false;
};

// A release date as day, month and year, or nothing.
QWidget* releaseDateText(const std::optional<Date>& date, QWidget* parent = nullptr);

class UpdateSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 520;
  static constexpr double artHeight = 150;

  struct Inputs {
    UpdateBadge badge{};
    std::optional<GameItem::Art> art{};
    std::function<void()> dismiss{};
    std::function<void()> install{};
    std::function<void()> later{};
    std::function<void()> skip{};
    // Records the version shown, so the prompt doesn't open it again; empty for a demo model.
    std::function<void(const UpdateBadge&)> prompted{};
  };

  static std::string title(const UpdateBadge& badge);
  static std::string quitNote();
  // Whether the sheet closes itself when the badge becomes `next`.
  static bool closesFor(const UpdateBadge& next);

  explicit UpdateSheet(Inputs inputs, QWidget* parent = nullptr);
  // A new badge: the sheet is built again for it, or dismisses itself.
  void apply(const UpdateBadge& badge);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  Inputs inputs_;
  bool recorded_ = false;
};

}  // namespace ombrel
