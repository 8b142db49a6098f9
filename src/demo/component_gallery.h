// One page of the interface's shared building blocks side by side, in the looks a still
// picture cannot otherwise reach: hover and focus forced through the controls' own flags,
// disabled controls, fixed times. The page reads no view state and every action does
// nothing; Increase Contrast and Reduce Motion come from the environment and are named in
// the heading.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/brand.h"
#include "base/date.h"

namespace ombrel {

class TextBlock;
class UIPreferences;

class ComponentGallery : public QWidget {
 public:
  static constexpr int columnWidth = 300;
  static constexpr int columnGap = 36;
  static constexpr int sideMargin = 56;
  static constexpr int topMargin = 18;
  static constexpr int bottomMargin = 24;
  static constexpr int titleInset = 36;

  // A text colour of the swatch list: its name, its value and what it is for.
  struct Swatch {
    std::string_view name;
    BrandColor color;
    std::string_view note;
  };
  static const std::array<Swatch, 9>& swatches();
  // "#RRGGBB" in upper case.
  static std::string hexLabel(BrandColor color);

  // "Components", then ", Increase Contrast" and ", Reduce Motion" for the looks that are on.
  static std::string heading(bool highContrast, bool reduceMotion);
  // The caption of the sweeping progress line; it ends in "…" under Reduce Motion.
  static std::string unpackingText(bool reduceMotion);

  struct Inputs {
    // Only the tip reads them; fresh ones in memory when none are given.
    std::shared_ptr<UIPreferences> preferences;
    // The fixed clock of the elapsed times.
    Date now;
  };

  explicit ComponentGallery(Inputs inputs, QWidget* parent = nullptr);
  ~ComponentGallery() override;

  // The section titles, column by column.
  std::vector<std::vector<std::string>> sectionTitles() const;
  // A section's body by title; null for none.
  QWidget* section(const std::string& title) const;
  // The columns, leading to trailing.
  const std::vector<QWidget*>& columns() const { return columns_; }
  QString headingText() const;
  QString unpackingCaption() const;

  QSize sizeHint() const override { return {1440, 960}; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refreshLooks();

  Inputs inputs_;
  TextBlock* heading_ = nullptr;
  TextBlock* unpacking_ = nullptr;
  std::vector<QWidget*> columns_;
  std::vector<std::vector<std::pair<std::string, QWidget*>>> sections_;
};

}  // namespace ombrel
