// The fixed look values every window draws with: type, text levels, palette colours beyond the
// brand's, symbol sizes, spacing, radii, motion, rises, shadows and glass. Plain data and pure
// functions; the thin adapters at the end turn them into Qt colours, fonts and curves.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "base/brand.h"

class QColor;
class QFont;
class QEasingCurve;

namespace ombrel {

using FontWeight = FontSpec::Weight;

enum class FontDesign { standard, serif, monospaced };

// A font by size in points (one point is one logical pixel), weight and design.
struct FontToken {
  double size = 13;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::standard;

  static constexpr FontToken from(const FontSpec& spec) {
    return {spec.points, spec.weight,
            spec.design == FontSpec::Design::serif ? FontDesign::serif : FontDesign::standard};
  }
  constexpr bool operator==(const FontToken&) const = default;
};

// The type scale. Use the steps by name: TextStep::body.font(), TextStep::mono.size().
struct TextStep {
  enum class Case {
    display,
    displayCompact,
    title1,
    title2,
    dialogTitle,
    headline,
    body,
    bodyDense,
    callout,
    caption,
    mono,
    statValue
  };
  Case value = Case::body;

  static const TextStep display, displayCompact, title1, title2, dialogTitle, headline, body,
      bodyDense, callout, caption, mono, statValue;

  constexpr double size() const { return spec().size; }
  constexpr FontWeight weight() const { return spec().weight; }
  constexpr FontDesign design() const { return spec().design; }
  // The step's size and design with the given weight, or its own weight when none is given.
  constexpr FontToken font(std::optional<FontWeight> weight = std::nullopt) const {
    FontToken token = spec();
    if (weight) token.weight = *weight;
    return token;
  }
  static constexpr std::array<TextStep, 12> allCases();

  constexpr bool operator==(const TextStep&) const = default;

 private:
  constexpr FontToken spec() const;
};

// How strongly text stands out; its colour follows high contrast.
struct TextLevel {
  enum class Case { primary, secondary, tertiary, disabled };
  Case value = Case::primary;

  static const TextLevel primary, secondary, tertiary, disabled;

  // The level's own colour; the promotion of tertiary text on glass is the text-level
  // painter's, not this.
  constexpr BrandColor color(bool highContrast) const;
  // The most-used colour of the app.
  static constexpr BrandColor tertiaryColor(bool highContrast);
  static const BrandColor secondaryColor;
  static constexpr std::array<TextLevel, 4> allCases();

  constexpr bool operator==(const TextLevel&) const = default;
};

// Palette colours beyond the brand's.
namespace Color {
inline constexpr BrandColor ash = BrandColor::fromHex(0x948B83);
inline constexpr BrandColor danger = BrandColor::fromHex(0xE25B73);
inline constexpr BrandColor foil = BrandColor::fromHex(0xC9A86A);

// The kit's 1-point borders and dividers.
constexpr BrandColor hairline(bool strong, bool highContrast) {
  return BrandColor::fromHex(Brand::creamColor.hex, highContrast ? 0.25 : strong ? 0.14 : 0.09);
}
// The colour to use when a tint colours text: the garnets are too dark to read, so they
// become danger, and smoke becomes ash.
constexpr BrandColor readable(BrandColor tint) {
  if (tint == Brand::garnetLitColor || tint == Brand::garnetColor) return danger;
  if (tint == Brand::smokeColor) return ash;
  return tint;
}
}  // namespace Color

// The sizes of symbol images.
struct IconSize {
  enum class Case { small, bar, button, mark };
  Case value = Case::button;

  static const IconSize small, bar, button, mark;
  static constexpr FontWeight defaultWeight = FontWeight::medium;

  constexpr double size() const {
    switch (value) {
      case Case::small:
        return 10;
      case Case::bar:
        return 13;
      case Case::button:
        return 15;
      case Case::mark:
        return 18;
    }
    return 15;
  }
  constexpr FontToken font(FontWeight weight = defaultWeight) const {
    return {size(), weight, FontDesign::standard};
  }
  static constexpr std::array<IconSize, 4> allCases();

  constexpr bool operator==(const IconSize&) const = default;
};

// The larger type of the full-screen couch mode.
struct CouchStep {
  enum class Case { body, row, title, display };
  Case value = Case::body;

  static const CouchStep body, row, title, display;

  constexpr double size() const { return spec().size; }
  constexpr FontWeight weight() const { return spec().weight; }
  constexpr FontDesign design() const { return spec().design; }
  constexpr FontToken font(std::optional<FontWeight> weight = std::nullopt) const {
    FontToken token = spec();
    if (weight) token.weight = *weight;
    return token;
  }
  static constexpr std::array<CouchStep, 4> allCases();

  constexpr bool operator==(const CouchStep&) const = default;

 private:
  constexpr FontToken spec() const {
    switch (value) {
      case Case::body:
        return {17, FontWeight::regular, FontDesign::standard};
      case Case::row:
        return {22, FontWeight::semibold, FontDesign::standard};
      case Case::title:
        return {34, FontWeight::semibold, FontDesign::serif};
      case Case::display:
        return {48, FontWeight::bold, FontDesign::serif};
    }
    return {};
  }
};

// Fonts that views use without a step.
namespace Font {
inline constexpr FontToken pageTitle{34, FontWeight::semibold, FontDesign::serif};
inline constexpr FontToken cardTitle{15, FontWeight::semibold, FontDesign::serif};
inline constexpr FontToken bodyText{14, FontWeight::regular, FontDesign::standard};
inline constexpr FontToken detailText{12.5, FontWeight::medium, FontDesign::standard};
inline constexpr FontToken code{11, FontWeight::regular, FontDesign::monospaced};
}  // namespace Font

// Spacing, in points.
namespace Space {
inline constexpr double xxs = 4;
inline constexpr double xs = 8;
inline constexpr double s = 12;
inline constexpr double m = 16;
inline constexpr double l = 24;
inline constexpr double xl = 32;
inline constexpr double xxl = 40;
inline constexpr double xxxl = 56;

struct Insets {
  double horizontal = 0;
  double vertical = 0;
  constexpr bool operator==(const Insets&) const = default;
};
// The padding of a page.
constexpr Insets pageInsets(bool compact) { return {compact ? 40.0 : 56.0, 40.0}; }
// The compact window layout.
constexpr bool isCompact(double width, double height) { return width < 1180 || height < 760; }
}  // namespace Space

// Corner radii, in points.
namespace Radius {
inline constexpr double s = 8;
inline constexpr double m = 10;
inline constexpr double l = 14;
inline constexpr double xl = 16;
// A pill whatever the height.
inline constexpr double capsule = 999;

// The radius of a shape nested inside another; never sharper than 2.
constexpr double inner(double outer, double inset) { return outer - inset < 2 ? 2 : outer - inset; }
}  // namespace Radius

// The one timing curve of the app at a set of fixed durations.
namespace Motion {
// An animation on the app's curve.
struct Animation {
  double duration = 0.25;  // seconds
  // Repeats forever, reversing each time.
  bool breathes = false;
  constexpr bool operator==(const Animation&) const = default;
};

// The curve's two control points; it starts at (0, 0) and ends at (1, 1).
inline constexpr std::pair<double, double> curveControl1{0.16, 1};
inline constexpr std::pair<double, double> curveControl2{0.3, 1};

constexpr Animation curve(double duration) { return {duration, false}; }

inline constexpr Animation press = curve(0.12);
inline constexpr Animation hover = curve(0.22);
inline constexpr Animation select = curve(0.32);
// An overlay's coming and going, and a list following its current row.
inline constexpr Animation gentle = curve(0.32);
inline constexpr Animation quick = curve(0.22);
inline constexpr Animation standard = curve(0.25);
inline constexpr Animation smooth = curve(0.4);
inline constexpr Animation layout = curve(0.45);
inline constexpr Animation fill = curve(0.45);
inline constexpr Animation morph = curve(0.45);
inline constexpr Animation appear = curve(0.5);
inline constexpr Animation crossfade = curve(0.6);
inline constexpr Animation ambience = curve(0.6);
inline constexpr Animation glow = curve(0.32);
inline constexpr Animation slow = curve(1.0);
inline constexpr Animation breathe{1.4, true};

// Seconds of delay per list index of a staggered reveal.
inline constexpr double stagger = 0.04;
// The index from which the reveal delay stops growing.
inline constexpr int staggerCap = 12;
// Seconds after which a list's staggered reveal is over.
inline constexpr double revealTotal = staggerCap * stagger + 0.5;
inline constexpr double previewDelay = 0.3;
inline constexpr double previewGrace = 0.2;

// None under Reduce Motion unless forced; else the quick or the unhurried choice.
constexpr std::optional<Animation> animation(bool brief, bool reduceMotion, bool force) {
  if (reduceMotion && !force) return std::nullopt;
  return brief ? standard : smooth;
}
// Whether a looping animation may run: never under Reduce Motion, never while a game plays.
constexpr bool runs(bool reduceMotion, bool playing) { return !reduceMotion && !playing; }

// The curve's progress at a fraction of the duration (0 to 1).
double progress(double fraction);
}  // namespace Motion

// Rises and presses.
namespace Lift {
inline constexpr double hover = 4;
inline constexpr double selected = 8;
inline constexpr double pressScale = 0.98;
inline constexpr double pressDim = 0.85;
inline constexpr double pressedDim = 0.8;
inline constexpr double arrivalScale = 1.03;
inline constexpr double slide = 24;
}  // namespace Lift

// One soft shadow.
struct ShadowSpec {
  double y = 0;
  // The drawn shadow's radius is half of it.
  double blur = 0;
  // Negative values shrink the casting shape by that much on every side; positive ones count
  // as 0.
  double spread = 0;
  double opacity = 1;
  constexpr bool operator==(const ShadowSpec&) const = default;
};

// How far a surface stands off the ground; its shadow is always black.
struct Elevation {
  enum class Case { flat, cover, panel };
  Case value = Case::flat;

  static const Elevation flat, cover, panel;

  constexpr std::optional<ShadowSpec> shadow() const {
    switch (value) {
      case Case::flat:
        return std::nullopt;
      case Case::cover:
        return ShadowSpec{10, 22, -14, 0.9};
      case Case::panel:
        return ShadowSpec{22, 44, -26, 0.9};
    }
    return std::nullopt;
  }
  static constexpr std::array<Elevation, 3> allCases();

  constexpr bool operator==(const Elevation&) const = default;
};

// Coloured glows, drawn in a tint.
namespace Glow {
inline constexpr ShadowSpec cover{26, 46, -16, 0.75};
inline constexpr ShadowSpec button{14, 34, -14, 0.85};
}  // namespace Glow

// The opacities of glass panels.
namespace Glass {
inline constexpr double fillOpacity = 0.85;
inline constexpr double solidOpacity = 0.96;
inline constexpr double strokeOpacity = 0.11;
inline constexpr double highlightOpacity = 0.06;
}  // namespace Glass

// Definitions of the named cases.

inline constexpr TextStep TextStep::display{Case::display};
inline constexpr TextStep TextStep::displayCompact{Case::displayCompact};
inline constexpr TextStep TextStep::title1{Case::title1};
inline constexpr TextStep TextStep::title2{Case::title2};
inline constexpr TextStep TextStep::dialogTitle{Case::dialogTitle};
inline constexpr TextStep TextStep::headline{Case::headline};
inline constexpr TextStep TextStep::body{Case::body};
inline constexpr TextStep TextStep::bodyDense{Case::bodyDense};
inline constexpr TextStep TextStep::callout{Case::callout};
inline constexpr TextStep TextStep::caption{Case::caption};
inline constexpr TextStep TextStep::mono{Case::mono};
inline constexpr TextStep TextStep::statValue{Case::statValue};

constexpr std::array<TextStep, 12> TextStep::allCases() {
  return {display, displayCompact, title1,  title2,  dialogTitle, headline,
          body,    bodyDense,      callout, caption, mono,        statValue};
}

constexpr FontToken TextStep::spec() const {
  using W = FontWeight;
  using D = FontDesign;
  switch (value) {
    case Case::display:
      return {60, W::bold, D::serif};
    case Case::displayCompact:
      return {48, W::bold, D::serif};
    case Case::title1:
      return {34, W::semibold, D::serif};
    case Case::title2:
      return {22, W::semibold, D::serif};
    case Case::dialogTitle:
      return {17, W::semibold, D::serif};
    case Case::headline:
      return {15, W::semibold, D::serif};
    case Case::body:
      return {14, W::regular, D::standard};
    case Case::bodyDense:
      return {13, W::regular, D::standard};
    case Case::callout:
      return {12.5, W::medium, D::standard};
    case Case::caption:
      return {11.5, W::regular, D::standard};
    case Case::mono:
      return {11.5, W::regular, D::monospaced};
    case Case::statValue:
      return {30, W::bold, D::serif};
  }
  return {};
}

inline constexpr TextLevel TextLevel::primary{Case::primary};
inline constexpr TextLevel TextLevel::secondary{Case::secondary};
inline constexpr TextLevel TextLevel::tertiary{Case::tertiary};
inline constexpr TextLevel TextLevel::disabled{Case::disabled};
inline constexpr BrandColor TextLevel::secondaryColor = Brand::stoneColor;

constexpr BrandColor TextLevel::tertiaryColor(bool highContrast) {
  return highContrast ? Brand::stoneColor : Color::ash;
}

constexpr BrandColor TextLevel::color(bool highContrast) const {
  switch (value) {
    case Case::primary:
      return Brand::creamColor;
    case Case::secondary:
      return Brand::stoneColor;
    case Case::tertiary:
      return tertiaryColor(highContrast);
    case Case::disabled:
      return highContrast ? Color::ash : BrandColor::fromHex(Brand::creamColor.hex, 0.45);
  }
  return Brand::creamColor;
}

constexpr std::array<TextLevel, 4> TextLevel::allCases() {
  return {primary, secondary, tertiary, disabled};
}

inline constexpr IconSize IconSize::small{Case::small};
inline constexpr IconSize IconSize::bar{Case::bar};
inline constexpr IconSize IconSize::button{Case::button};
inline constexpr IconSize IconSize::mark{Case::mark};

constexpr std::array<IconSize, 4> IconSize::allCases() { return {small, bar, button, mark}; }

inline constexpr CouchStep CouchStep::body{Case::body};
inline constexpr CouchStep CouchStep::row{Case::row};
inline constexpr CouchStep CouchStep::title{Case::title};
inline constexpr CouchStep CouchStep::display{Case::display};

constexpr std::array<CouchStep, 4> CouchStep::allCases() { return {body, row, title, display}; }

inline constexpr Elevation Elevation::flat{Case::flat};
inline constexpr Elevation Elevation::cover{Case::cover};
inline constexpr Elevation Elevation::panel{Case::panel};

constexpr std::array<Elevation, 3> Elevation::allCases() { return {flat, cover, panel}; }

// Qt adapters.

// The family of a design: Inter, Noto Serif, Noto Sans Mono.
const char* fontFamily(FontDesign design);
// Whole logical pixels: Qt draws no fractional pixel sizes, and rounding halves down keeps
// 11.5 (caption) apart from 12 and 12.5 (callout) apart from 13.
int fontPixelSize(double points);
QFont qFont(const FontToken& token);
QFont qFont(const FontSpec& spec);
QColor qColor(const BrandColor& color);
// The colour at another opacity, multiplied with its own.
QColor qColor(const BrandColor& color, double opacity);
// The app's one timing curve.
QEasingCurve motionEasing();

}  // namespace ombrel

template <>
struct std::hash<ombrel::TextStep> {
  std::size_t operator()(ombrel::TextStep step) const noexcept {
    return std::hash<int>()(static_cast<int>(step.value));
  }
};
template <>
struct std::hash<ombrel::TextLevel> {
  std::size_t operator()(ombrel::TextLevel level) const noexcept {
    return std::hash<int>()(static_cast<int>(level.value));
  }
};
template <>
struct std::hash<ombrel::IconSize> {
  std::size_t operator()(ombrel::IconSize size) const noexcept {
    return std::hash<int>()(static_cast<int>(size.value));
  }
};
template <>
struct std::hash<ombrel::CouchStep> {
  std::size_t operator()(ombrel::CouchStep step) const noexcept {
    return std::hash<int>()(static_cast<int>(step.value));
  }
};
template <>
struct std::hash<ombrel::Elevation> {
  std::size_t operator()(ombrel::Elevation elevation) const noexcept {
    return std::hash<int>()(static_cast<int>(elevation.value));
  }
};
template <>
struct std::hash<ombrel::ShadowSpec> {
  std::size_t operator()(const ombrel::ShadowSpec& spec) const noexcept;
};
