// The small dark card that reports a clip save above the game, and the frameless window that
// floats it near the top of the screen under the pointer without taking the game's focus.
// Drawn from plain values: the clips controller's toasts reach it through the app.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QTimer;

namespace ombrel {

class MotionValue;
class QuietButton;

struct ClipToastLook {
  enum class Kind { saved, failed, notice };
  std::string title;
  std::optional<std::string> detail;
  Kind kind = Kind::notice;
  bool operator==(const ClipToastLook&) const = default;
};

class ClipToastCard : public QWidget {
 public:
  ClipToastCard(const ClipToastLook& look, std::function<void()> showInFiles, bool highContrast,
                QWidget* parent = nullptr);
  const ClipToastLook& look() const { return look_; }
  // The symbol's name by kind.
  static const char* symbolName(ClipToastLook::Kind kind);
  // What a screen reader says: the title, and the detail after ". " when there is one.
  static std::string announcement(const ClipToastLook& look);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ClipToastLook look_;
  bool highContrast_;
};

class ClipToastWindow : public QWidget {
 public:
  // `pointerInside` and `reduceMotion` are the desktop's by default (the pointer's place and
  // the kit's desktop Reduce Motion).
  explicit ClipToastWindow(std::function<void(const std::string&)> reveal = {});
  // Shows the toast at once in place of any other; `file` is the clip a saved toast shows.
  void present(const ClipToastLook& look, const std::string& file = {});
  std::int64_t serial() const { return serial_; }
  ClipToastCard* card() const { return card_; }
  // The steps a toast's timers run, for tests: the idle check and the fade, on the kit's
  // motion layer (held by the motion clock where one is installed).
  void closeWhenIdle(std::int64_t number);
  void fadeOut(std::int64_t number);
  std::function<bool()> pointerInside;
  std::function<bool()> reduceMotion;
  // Tells the screen reader about a toast's card as it shows; an alert by default (Qt tells
  // the screen reader only while one listens, so tests listen here).
  std::function<void(QWidget* card)> speak;
  std::chrono::milliseconds firstWait{4000};
  std::chrono::milliseconds nextWait{1000};

 private:
  std::function<void(const std::string&)> reveal_;
  ClipToastCard* card_ = nullptr;
  // The window's opacity: 1 while shown, fading to 0.
  MotionValue* fade_ = nullptr;
  std::int64_t serial_ = 0;
};

}  // namespace ombrel
