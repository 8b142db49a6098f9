// The frame every add-game step wears (header, content, warning line, footer), the sheet's two
// button looks (its main button and its full-width rows), and the small pieces the steps share:
// the source tile of a chooser row, the chooser row itself and the radio mark.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

class QVBoxLayout;

namespace ombrel {

class TextBlock;

// A step's main button: cream with dark text, 32 points high.
struct AddGamePrimaryStyle {
  static constexpr double height = 32;
  static constexpr double minWidth = 96;
  static constexpr double horizontalPadding = 16;
  static constexpr double pressedOpacity = 0.85;

  struct Look {
    // Of cream.
    double fillOpacity = 0.94;
    double opacity = 1;
    bool operator==(const Look&) const = default;
  };
  static Look look(const ButtonState& state);
};

// A full-width row that can be pressed and selected.
struct AddGameRowStyle {
  static constexpr double pressedOpacity = 0.8;

  bool selected = false;

  struct Look {
    // Of cream; 0 draws nothing.
    double fillOpacity = 0;
    double opacity = 1;
    bool operator==(const Look&) const = default;
  };
  Look look(const ButtonState& state) const;
};

class AddGamePrimaryButton : public KitButton {
  Q_OBJECT

 public:
  explicit AddGamePrimaryButton(const QString& title, QWidget* parent = nullptr);
  AddGamePrimaryStyle::Look look() const { return AddGamePrimaryStyle::look(state()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A row button whose label is laid out by its own layout; the children take no pointer events,
// so the whole row hovers and presses as one.
class AddGameRowButton : public KitButton {
  Q_OBJECT

 public:
  explicit AddGameRowButton(bool selected = false, QWidget* parent = nullptr);
  bool selected() const { return style_.selected; }
  AddGameRowStyle::Look look() const { return style_.look(state()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  AddGameRowStyle style_;
};

// The symbol of a way to add a game on a dark rounded square, 34 points wide.
class AddGameSourceTile : public QWidget {
 public:
  static constexpr double side = 34;
  AddGameSourceTile(std::string symbol, bool enabled, QWidget* parent = nullptr);
  const std::string& symbol() const { return symbol_; }
  QSize sizeHint() const override { return {int(side), int(side)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  bool enabled_;
};

// One way to add a game: a tile, a label, a detail and an optional hint, and a chevron while
// it can be pressed. Its object name is "choice:" and the label.
struct AddGameChoice {
  std::string label;
  std::string detail;
  std::optional<std::string> hint{};
  bool enabled = true;
  std::optional<std::string> symbol{};
  std::function<void()> action{};
};
AddGameRowButton* addGameChoiceRow(const AddGameChoice& choice, QWidget* parent);

// The round mark of a selectable row, 13 points wide: filled while on.
class AddGameRadio : public QWidget {
 public:
  static constexpr double side = 13;
  explicit AddGameRadio(bool on, QWidget* parent = nullptr);
  bool on() const { return on_; }
  QSize sizeHint() const override { return {int(side), int(side)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
};

// The small check box of the bring-over rows, 14 points wide.
class AddGameCheck : public QWidget {
 public:
  static constexpr double side = 14;
  // A game already in the library shows its box at 40 %.
  explicit AddGameCheck(bool on, double opacity = 1, QWidget* parent = nullptr);
  bool on() const { return on_; }
  QSize sizeHint() const override { return {int(side), int(side)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
  double opacity_;
};

// A step: the header with its title and detail line, the content, the warning line and the
// footer. Views may be null; the frame takes them over.
class AddGameStepFrame : public QWidget {
 public:
  struct Parts {
    std::string title;
    std::optional<std::string> detail{};
    std::optional<std::string> message{};
    QWidget* content = nullptr;
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
    // Rows of the content reach 12 points past the text column on each side, so their
    // hover backgrounds do while their text lines up with the title.
    bool rowsBleed = false;
  };
  explicit AddGameStepFrame(Parts parts, QWidget* parent = nullptr);

  TextBlock* titleText() const { return title_; }
  TextBlock* detailText() const { return detail_; }
  // Null without a message.
  TextBlock* messageText() const { return message_; }

 private:
  TextBlock* title_ = nullptr;
  TextBlock* detail_ = nullptr;
  TextBlock* message_ = nullptr;
};

// The texts of the steps' small print.
TextBlock* addGameText(const std::string& text, FontToken font, BrandColor color,
                       QWidget* parent, int maxLines = 0, double lineSpacing = 0);

}  // namespace ombrel

class QLineEdit;

namespace ombrel {

// The Steam search box: a magnifying glass and a field, 36 points high.
class AddGameSearchBox : public QWidget {
 public:
  AddGameSearchBox(const std::string& term, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* edit_;
};

// The labelled field a game is named in: reports each edit; the step binds Return.
class AddGameNameField : public QWidget {
 public:
  AddGameNameField(const std::string& title, std::function<void(const std::string&)> edited,
                   QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }

 private:
  QLineEdit* edit_;
};

}  // namespace ombrel
