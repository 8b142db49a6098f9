// One of the three large verdict buttons of the run report: a round mark in the verdict's
// tone, its title and its one-line description on a rounded surface that lifts on hover and
// stands out while picked. The whole surface takes clicks; it holds no selection of its own.
#pragma once

#include "compat/player_reports.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {

class VerdictChoice : public KitButton {
  Q_OBJECT

 public:
  struct Look {
    // Of cream.
    double fillOpacity = 0.03;
    double borderOpacity = 0.14;
    double borderWidth = 1;
    double opacity = 1;
    bool operator==(const Look&) const = default;
  };
  static Look look(bool selected, const ButtonState& state);
  static BrandColor tone(RunVerdict verdict);

  explicit VerdictChoice(RunVerdict verdict, QWidget* parent = nullptr);

  RunVerdict verdict() const { return verdict_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  Look look() const { return look(selected_, state()); }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  RunVerdict verdict_;
  bool selected_ = false;
};

}  // namespace ombrel
