#include "ui/kit/content_fit.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace ombrel {

namespace {

class ContentWatch final : public QObject {
 public:
  ContentWatch(QWidget& content, std::function<void()> place)
      : QObject(&content), place_(std::move(place)) {
    content.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The content's own layout has taken the request by now; placing it lays it out at its
    // new size, which may ask again.
    if (watched == parent() && event->type() == QEvent::LayoutRequest && !placing_) {
      placing_ = true;
      place_();
      placing_ = false;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> place_;
  bool placing_ = false;
};

}  // namespace

int contentHeightAt(QWidget& content, int width) {
  if (QLayout* layout = content.layout()) layout->activate();
  int height = content.sizeHint().height();
  if (content.hasHeightForWidth())
    if (const int needed = content.heightForWidth(width); needed >= 0) height = needed;
  return std::clamp(std::max({height, content.minimumSizeHint().height(), content.minimumHeight()}),
                    0, content.maximumHeight());
}

void placeAgainOnChange(QWidget& content, std::function<void()> place) {
  new ContentWatch(content, std::move(place));
}

}  // namespace ombrel
