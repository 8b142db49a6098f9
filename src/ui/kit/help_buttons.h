// The small question-mark button beside a setting or a panel, and the one that opens a topic
// of the app's offline Help.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/kit/button_styles.h"

namespace ombrel {

class AppModel;

class HelpMarkButton : public QuietButton {
  Q_OBJECT

 public:
  // A square quiet button of a height, or a bare question-mark glyph.
  struct Look {
    enum class Kind { square, mark };
    Kind kind = Kind::square;
    double height = 32;

    static Look square(double height = 32) { return {Kind::square, height}; }
    static Look mark() { return {Kind::mark, 0}; }
    // Two marks are equal whatever their height field says.
    bool operator==(const Look& other) const {
      return kind == other.kind && (kind == Kind::mark || height == other.height);
    }
  };

  // `about` is a lower-case phrase naming what the help is about ("logging for support").
  HelpMarkButton(std::string about, Look look, std::function<void()> action,
                 QWidget* parent = nullptr);
  HelpMarkButton(std::string about, std::function<void()> action, QWidget* parent = nullptr)
      : HelpMarkButton(std::move(about), Look::square(), std::move(action), parent) {}

  // "Opens <product> Help about <about>"; settings panes use it for their own help links.
  static std::string accessibilityHint(const std::string& about);
  // "Help: " and `about` with its first character in upper case.
  static std::string accessibilityLabel(const std::string& about);

  const std::string& about() const { return about_; }
  const Look& helpLook() const { return look_; }
  // The glyph's colour in the mark look: cream under the pointer.
  BrandColor markColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }

 private:
  std::string about_;
  Look look_;
  std::function<void()> action_;
};

// Opens Help on a topic, or searches it for a text.
using ShowHelp =
    std::function<void(std::optional<std::string> topic, std::optional<std::string> query)>;

// Asks the model to show Help; the Help window follows the model's navigation request.
ShowHelp showHelpThrough(AppModel& model);

class HelpTopicButton : public HelpMarkButton {
  Q_OBJECT

 public:
  // On press: `before` when given, then Help on `topic` with no search text.
  HelpTopicButton(std::string topic, std::string about, ShowHelp showHelp,
                  Look look = Look::square(), std::function<void()> before = {},
                  QWidget* parent = nullptr);

  const std::string& topic() const { return topic_; }

 private:
  std::string topic_;
};

}  // namespace ombrel
