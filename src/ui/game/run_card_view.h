// The run card picture: one content drawn as a fixed 640 by 360 point card in the product's
// dark colours, rendered at twice that into a transparent-cornered bitmap, and its PNG bytes
// without text or time chunks. The picture leaves the computer, so its layout is fixed.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string>

#include "ui/game/run_card_content.h"

class QPainter;

namespace ombrel {

class RunCardView : public QWidget {
 public:
  explicit RunCardView(RunCardContent content, double scale = 1, QWidget* parent = nullptr);
  const RunCardContent& content() const { return content_; }
  // Draws the card at 640 by 360 points from the painter's origin.
  static void paint(QPainter& painter, const RunCardContent& content);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RunCardContent content_;
  double scale_;
};

namespace RunCardImage {
// 1280 by 720 pixels with alpha; a null image when drawing fails.
QImage render(const RunCardContent& content);
// None when encoding fails.
std::optional<std::string> png(const RunCardContent& content);
}  // namespace RunCardImage

}  // namespace ombrel
