// A text-only button in caption size for the small secondary links of the game page, and the
// one that uses it: "Report a Problem…", which opens the run report with "Had problems"
// already picked.
#pragma once

#include <functional>
#include <string>

#include "ui/kit/kit_button.h"

namespace ombrel {

class CaptionTextButton : public KitButton {
 public:
  explicit CaptionTextButton(const QString& title, QWidget* parent = nullptr);

  // Lit while hovered or pressed.
  static bool lit(const ButtonState& state);
  // Cream at full strength when lit or in high contrast, else at 0.8.
  static double opacity(const ButtonState& state);
  static constexpr double focusRadius = 3;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool hoverTarget(const ButtonState& state) const override { return lit(state); }
  bool showsPress() const override { return false; }
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
};

// "Report a Problem…" for the game; `report` opens the run report sheet with the verdict
// "Had problems", an empty note and no logs.
CaptionTextButton* makeReportLine(const std::string& gameID,
                                  std::function<void(const std::string& gameID)> report,
                                  QWidget* parent = nullptr);

}  // namespace ombrel
