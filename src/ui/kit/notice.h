// An inline message with a coloured bar on its leading edge, in an info or a warning tone, with
// an optional action button and an optional "Don’t Show Again" link. Whether a dismissal lasts
// and where it is kept is the caller's business: the notice only reports it.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "base/brand.h"

class QAbstractButton;

namespace ombrel {

class TextBlock;

class Notice : public QWidget {
 public:
  enum class Tone { info, warning };

  static constexpr double maxWidth = 430;

  struct Options {
    std::optional<std::string> title{};
    std::string message{};
    Tone tone = Tone::info;
    std::optional<std::string> actionTitle{};
    std::function<void()> action{};
    std::function<void()> onDismiss{};
    // Draws the action button focused, for demo pictures.
    bool forceFocused = false;
  };

  explicit Notice(Options options, QWidget* parent = nullptr);

  Tone tone() const { return tone_; }
  // The accent bar's colour: foil for warnings; garnet for information, danger in high
  // contrast.
  static BrandColor accentColor(Tone tone, bool highContrast);
  BrandColor accentColor() const;

  TextBlock* titleText() const { return title_; }
  TextBlock* messageText() const { return message_; }
  // The warning symbol of the title row; null without a title or for information.
  QWidget* warningSymbol() const { return symbol_; }
  QAbstractButton* actionButton() const { return action_; }
  QAbstractButton* dismissButton() const { return dismiss_; }

  // As tall as its rows at its own width, which is never more than maxWidth.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The width the notice takes of this much room.
  int widthWithin(int width) const;

  Tone tone_;
  QWidget* body_ = nullptr;
  TextBlock* title_ = nullptr;
  TextBlock* message_ = nullptr;
  QWidget* symbol_ = nullptr;
  QAbstractButton* action_ = nullptr;
  QAbstractButton* dismiss_ = nullptr;
};

}  // namespace ombrel
