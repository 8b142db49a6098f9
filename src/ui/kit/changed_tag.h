// Marks a setting the player changed away from the app's own setting; given a reset action
// the tag is a small capsule button that puts the app's setting back. Also the amber mark of
// an experimental setting.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {

// The reset button's look: the amber word in a capsule that lights while hovered or
// pressed, with the capsule focus ring while it has keyboard focus.
class ChangedTagStyle : public KitButton {
  Q_OBJECT

 public:
  // Room the capsule takes around the word, on each side.
  static constexpr double horizontalPadding = 6;
  static constexpr double verticalPadding = 1;

  explicit ChangedTagStyle(const QString& title, QWidget* parent = nullptr);

  // Enabled and under the pointer or pressed: the capsule shows.
  static bool active(const ButtonState& state) {
    return state.enabled && (state.hover || state.pressed);
  }
  bool active() const { return active(state()); }
  // The capsule's fill (cream) and ring (amber, high contrast only) at full activity.
  struct Look {
    double fillOpacity = 0;
    double ringOpacity = 0;
    bool operator==(const Look&) const = default;
  };
  static Look look(const ButtonState& state);
  // As drawn now, part of the way while the hover animates.
  Look currentLook() const;
  // A press dims the tag without shrinking it.
  PressLook currentPress() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  bool hoverTarget(const ButtonState& state) const override { return active(state); }
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;
};

class ChangedTag : public QWidget {
  Q_OBJECT

 public:
  // `setting` names the setting in the spoken label of the reset button.
  explicit ChangedTag(std::optional<std::string> setting = std::nullopt,
                      std::function<void()> reset = {}, QWidget* parent = nullptr);

  static std::string title();
  // The reset button's texts.
  static std::string resetHelp();
  static std::string resetLabel(const std::optional<std::string>& setting);
  static std::string resetHint();
  // The plain tag's help and spoken label.
  static std::string plainHelp();
  static std::string plainLabel();

  // The reset button; null for the plain tag.
  ChangedTagStyle* resetButton() const { return button_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> reset_;
  ChangedTagStyle* button_ = nullptr;
};

// The amber word "Experimental" in the system font of a step at medium weight.
class ExperimentalTag : public QWidget {
  Q_OBJECT

 public:
  explicit ExperimentalTag(TextStep step = TextStep::caption, QWidget* parent = nullptr);

  static std::string title();
  static std::string help();

  TextStep step() const { return step_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextStep step_;
};

}  // namespace ombrel
