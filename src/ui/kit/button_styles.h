// The button looks every window shares, each a style value with the look it gives a state,
// and the kit button that draws it: primary, quiet, text actions, popover rows, round bar
// icons and the capsule tags of the top bar.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {

class RollingText;

// The one call to action of a page, card or sheet: filled cream with dark text.
struct PrimaryButtonStyle {
  bool compact = false;
  // Glows in the art's tint (never in high contrast).
  bool glow = false;
  bool forceFocused = false;
  bool forceHover = false;

  struct Look {
    FontToken font;
    double horizontalPadding = 24;
    double height = 44;
    double minWidth = 172;
    // Of cream.
    double fillOpacity = 0.94;
    // Of white, the rim inside the edge.
    double rimOpacity = 0.4;
    bool glow = false;
    double pressScale = 0.98;
    double pressDim = 0.92;
    bool operator==(const Look&) const = default;
  };
  Look look(const ButtonState& state) const;
  bool operator==(const PrimaryButtonStyle&) const = default;
};

// The secondary button, the most-used of the app; square for icon buttons.
struct QuietButtonStyle {
  static constexpr double defaultHeight = 44;

  bool square = false;
  double height = defaultHeight;
  bool forceFocused = false;
  bool forceHover = false;

  struct Look {
    FontToken font;
    QColor text;
    double horizontalPadding = 16;
    // Only square buttons have a fixed width: their height.
    std::optional<double> width;
    double height = 44;
    double fillOpacity = 0.04;
    double rimOpacity = 0.16;
    double rimWidth = 1;
    double pressScale = 0.98;
    double pressDim = 0.85;
    bool operator==(const Look&) const = default;
  };
  Look look(const ButtonState& state) const;
  bool operator==(const QuietButtonStyle&) const = default;
};

// The shared look of a row in a popover list.
struct PopoverRowLook {
  bool hover = false;
  bool pressed = false;
  bool focused = false;
  bool destructive = false;
  bool highContrast = false;

  static constexpr double pressScale = 0.99;
  static constexpr double pressDim = 0.85;
  static constexpr double focusRadius = Radius::m;

  // Garnet for destructive rows, else faint cream; none at rest.
  std::optional<QColor> fill() const;
  // Of cream: the rim of a hovered row in high contrast.
  double rimOpacity() const { return hover && highContrast ? 0.55 : 0; }
};

// One row of a list inside a popover: the hover, press and focus look only.
struct PopoverRowStyle {
  bool forceHover = false;
  bool forceFocused = false;
  PopoverRowLook look(const ButtonState& state) const;
  bool operator==(const PopoverRowStyle&) const = default;
};

// A round icon button for top bars and panels.
struct BarIconButtonStyle {
  static constexpr double defaultSize = 28;
  static constexpr BrandColor defaultRest = Brand::stoneColor;

  double size = defaultSize;
  // The icon's colour at rest.
  BrandColor rest = defaultRest;
  // Looks hovered without a pointer.
  bool active = false;
  bool forceHover = false;
  bool forceFocused = false;

  struct Look {
    QColor icon;
    double size = 28;
    // Of cream.
    double discOpacity = 0;
    double ringOpacity = 0;
    double focusRingOpacity = 0;
    double pressScale = 0.94;
    double pressDim = 0.85;
    bool operator==(const Look&) const = default;
  };
  // Lit: hovered or active.
  static bool lit(const ButtonState& state, bool active) { return state.hover || active; }
  Look look(const ButtonState& state) const;
  bool operator==(const BarIconButtonStyle&) const = default;
};

// The capsule buttons of the top bar's tags.
struct BarTagButtonStyle {
  static constexpr double height = 30;
  static constexpr double horizontalPadding = Space::s;

  bool forceHover = false;
  bool forceFocused = false;
  // A 30-point circle around the label, without side padding.
  bool iconOnly = false;

  struct Look {
    double horizontalPadding = Space::s;
    std::optional<double> width;
    double height = 30;
    double fillOpacity = 0;
    double outlineOpacity = 0;
    double pressScale = Lift::pressScale;
    double pressDim = Lift::pressDim;
    bool operator==(const Look&) const = default;
  };
  Look look(const ButtonState& state) const;
  bool operator==(const BarTagButtonStyle&) const = default;
};

// The kit buttons that draw the styles. A title is drawn as plain text and is the button's
// accessible name; a button that shows only a symbol needs an accessible name from its
// caller.

class PrimaryButton : public KitButton {
  Q_OBJECT

 public:
  using Look = PrimaryButtonStyle::Look;

  explicit PrimaryButton(const QString& title, PrimaryButtonStyle style = {},
                         QWidget* parent = nullptr);
  const PrimaryButtonStyle& style() const { return style_; }
  void setStyle(const PrimaryButtonStyle& style);
  Look look() const { return style_.look(state()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // 0 without a glow to 1 glowing.
  MotionValue& glowMotion() { return *glowMotion_; }
  // Takes `title` with its digits rolling from the rolling title shown before (a count or a
  // percentage in a disabled button's title); after a plain title it simply appears.
  void rollTitle(const QString& title);
  // A plain title again, drawn as setText gives it.
  void stopRolling();
  // None while the title is plain.
  RollingText* rollingTitle() const { return rolling_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Appearing and leaving the screen show or drop the glow at once; other changes fade it.
  void updateGlow(bool animate = true);
  PrimaryButtonStyle style_;
  MotionValue* glowMotion_;
  RollingText* rolling_ = nullptr;
};

class QuietButton : public KitButton {
  Q_OBJECT

 public:
  using Look = QuietButtonStyle::Look;

  explicit QuietButton(const QString& title, QuietButtonStyle style = {},
                       QWidget* parent = nullptr);
  // Shows a symbol in place of a title, as square icon buttons do.
  void setSymbol(const QString& name, double size = IconSize::button.size());
  const QuietButtonStyle& style() const { return style_; }
  void setStyle(const QuietButtonStyle& style);
  Look look() const { return style_.look(state()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QuietButtonStyle style_;
  QString symbol_;
  double symbolSize_ = 15;
};

// A text-only action ("Show Log"): plain text that brightens on hover; inside a list of
// popover rows a full-width row.
class TextActionButton : public KitButton {
  Q_OBJECT

 public:
  struct TextActionStyle {
    bool destructive = false;
    bool forceFocused = false;
    bool forceHover = false;

    struct Look {
      FontToken font;
      QColor text;
      double horizontalPadding = 0;
      double minHeight = 28;
      // Only in a list of popover rows.
      std::optional<PopoverRowLook> row;
      double focusRadius = 3;
      bool operator==(const Look&) const = default;
    };
    Look look(const ButtonState& state, bool asRow) const;
    bool operator==(const TextActionStyle&) const = default;
  };

  TextActionButton(const QString& title, bool destructive = false, bool forceFocused = false,
                   bool forceHover = false, std::function<void()> action = {},
                   QWidget* parent = nullptr);

  // 1 when destructive, active (hovered or pressed) or in high contrast; else 0.8.
  static double textOpacity(bool destructive, bool active, bool highContrast);

  const TextActionStyle& style() const { return style_; }
  bool asRow() const { return environment().popoverRows; }
  TextActionStyle::Look look() const { return style_.look(state(), asRow()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  KitShape focusShape() const override;
  bool hoverTarget(const ButtonState& state) const override;
  bool showsPress() const override { return asRow(); }
  void paintEvent(QPaintEvent* event) override;

 private:
  TextActionStyle style_;
  std::function<void()> action_;
};

// The popover-row look around a label that brings its own font, colour and padding: a title,
// or child widgets laid out on the row.
class PopoverRow : public KitButton {
  Q_OBJECT

 public:
  explicit PopoverRow(const QString& title = {}, PopoverRowStyle style = {},
                      QWidget* parent = nullptr);
  const PopoverRowStyle& style() const { return style_; }
  void setStyle(const PopoverRowStyle& style);
  PopoverRowLook look() const { return style_.look(state()); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PopoverRowStyle style_;
};

class BarIconButton : public KitButton {
  Q_OBJECT

 public:
  using Look = BarIconButtonStyle::Look;

  BarIconButton(const QString& symbol, BarIconButtonStyle style = {},
                double symbolSize = IconSize::bar.size(), QWidget* parent = nullptr);
  const BarIconButtonStyle& style() const { return style_; }
  void setStyle(const BarIconButtonStyle& style);
  Look look() const { return style_.look(state()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  bool hoverTarget(const ButtonState& state) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  BarIconButtonStyle style_;
  QString symbol_;
  double symbolSize_;
};

class BarTagButton : public KitButton {
  Q_OBJECT

 public:
  using Look = BarTagButtonStyle::Look;

  explicit BarTagButton(const QString& title, BarTagButtonStyle style = {},
                        QWidget* parent = nullptr);
  // A symbol before the title, or alone in an icon-only tag.
  void setSymbol(const QString& name, double size = IconSize::bar.size());
  // The symbol in a colour of its own (a brand's mark) instead of the title's.
  void setSymbolColor(std::optional<BrandColor> color);
  const std::optional<BrandColor>& symbolColor() const { return symbolColor_; }
  void setTextFont(const FontToken& font);
  const BarTagButtonStyle& style() const { return style_; }
  Look look() const { return style_.look(state()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  BarTagButtonStyle style_;
  QString symbol_;
  double symbolSize_ = 13;
  std::optional<BrandColor> symbolColor_;
  FontToken font_ = Font::detailText;
};

// Marks a list of popover rows. Qt layouts have no negative padding, so the list's container
// keeps its rows `popoverRowsOutset` further out than the text around it instead; the rows
// pad their text back in by as much.
inline constexpr double popoverRowsOutset = Space::xs;
void popoverRows(QWidget* list);

}  // namespace ombrel
