// A text block whose numbers roll when its text changes: the old text leaves upwards while
// the new one comes up from below, on the kit's rolling-numbers timing; under Reduce Motion
// the two cross-fade in place. It wraps like any text block, so a sentence with a count in it
// rolls as one.
#pragma once

#include <QPixmap>

#include "ui/kit/text_block.h"

namespace ombrel {

class MotionValue;

class RollingTextBlock : public TextBlock {
 public:
  // `onlyInFront`: while the app is in the background a change shows at once.
  RollingTextBlock(std::string text, TextStyle style, bool onlyInFront, QWidget* parent = nullptr);
  ~RollingTextBlock() override;

  // Shows `text`, rolling from the text shown before when the block is on screen; the same
  // text changes nothing, and a hidden block takes it at once.
  void roll(std::string text);
  bool rolling() const;
  // The text on its way out while rolling.
  const std::string& leaving() const { return leaving_; }
  MotionValue& progress() { return *progress_; }

  // Where the two texts are drawn `progress` (0 to 1) of the way through a roll, in a block
  // `height` points high.
  struct Look {
    double oldOffset = 0;
    double oldOpacity = 0;
    double newOffset = 0;
    double newOpacity = 1;
    bool operator==(const Look&) const = default;
  };
  static Look look(double progress, double height, bool crossFade);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap plainPicture();

  bool onlyInFront_;
  bool crossFade_ = false;
  bool plain_ = false;
  std::string leaving_;
  QPixmap leavingPicture_;
  QPixmap comingPicture_;
  MotionValue* progress_;
};

}  // namespace ombrel
