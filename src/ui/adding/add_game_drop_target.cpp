/*
 * Turns drag and drop events on a window into an overlay and, for a usable drop, a call to open.
 * The event filter feeds the drag state, whose changed callback runs show, and show hands the demo
 * hover or the live one to the overlay. The overlay fades through a motion value and paints the
 * sentence for the last hover shown. A drop is classified afresh, so what opens doesn't depend on
 * the hover that was painted.
 */
#include "ui/adding/add_game_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>

#include "core/localizer.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// The first local file of a drag; remote addresses are never taken, so nothing is downloaded.
std::optional<std::filesystem::path> firstLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return std::nullopt;
    return std::filesystem::path(url.toLocalFile().toStdString());
  }
  return std::nullopt;
}

}  // namespace

// The overlay.

AddGameDropOverlay::AddGameDropOverlay(QWidget* parent)
    : QWidget(parent), opacity_(new MotionValue(0, this)) {
  setObjectName("addGameDropOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(opacity_, &MotionValue::valueChanged, this, [this](double value) {
    // The end of the fade hides the widget: at value 0 it goes invisible, above that it stays up
    // and repaints.
    setVisible(value > 0);
    update();
  });
  hide();
}

std::string AddGameDropOverlay::message(AddGameDropHover hover) {
  switch (hover) {
    case AddGameDropHover::unknown:
    case AddGameDropHover::installer:
      return localized("Drop to add this game", "A file dragged over the window");
    case AddGameDropHover::folder:
      return localized("Drop to add this folder", "A folder dragged over the window");
    case AddGameDropHover::unsupported:
      return AddGameDrop::unsupportedText();
  }
  return {};
}

void AddGameDropOverlay::setHover(std::optional<AddGameDropHover> hover) {
  // A repeated hover doesn't restart the fade, though flashUnsupported still restarts its own
  // timer.
  if (hover == hover_) return;
  hover_ = hover;
  if (hover) shown_ = *hover;
  setAccessibleName(hover ? QString::fromStdString(message(*hover)) : QString());
  if (hover) {
    // Siblings created after the overlay would lie on top of it without this.
    raise();
    show();
  }
  opacity_->animateTo(hover ? 1 : 0, Motion::standard, Environment::of(this).reduceMotion());
  update();
}

void AddGameDropOverlay::paintEvent(QPaintEvent*) {
  bool highContrast = Environment::of(this).highContrast();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_->value());
  painter.fillRect(rect(), qColor(Brand::canvasColor, 0.86));
  // Leaves 24 at the sides and bottom and 52 at the top: an 800 by 600 window gives a panel 752
  // wide and 524 high, starting at (24, 52).
  QRectF panel = QRectF(rect()).adjusted(24, 52, -24, -24);
  auto outline = [&](const QRectF& box, double radius, double opacity) {
    paintShape(painter, KitShape::rounded(box, radius),
               ShapeLook::of(Qt::transparent, qColor(Brand::creamColor, opacity), 1));
  };
  outline(panel, Radius::xl + 4, highContrast ? 0.6 : 0.3);
  outline(panel.adjusted(5, 5, -5, -5), Radius::xl, highContrast ? 0.35 : 0.12);
  painter.setPen(qColor(Brand::creamColor));
  QString text = QString::fromStdString(message(shown_));
  if (shown_ == AddGameDropHover::unsupported) {
    painter.setFont(qFont(FontToken{22, FontWeight::semibold, FontDesign::standard}));
    // The sentence wraps in a box 460 wide, centred in the panel; around a centre x of 400 it runs
    // from 170 to 630.
    QRectF box(panel.center().x() - 230, panel.top(), 460, panel.height());
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
    return;
  }
  QFont font = qFont(FontToken{34, FontWeight::semibold, FontDesign::serif});
  painter.setFont(font);
  double textHeight = QFontMetricsF(font).height();
  double markHeight = 40;
  double markWidth = markHeight / DodGeometry::aspect;
  // Centres mark, gap and one line of text as a single block, so half of their summed height lies
  // above the panel's middle.
  double top = panel.center().y() - (markHeight + Space::m + textHeight) / 2;
  paintDodMark(painter, QRectF(panel.center().x() - markWidth / 2, top, markWidth, markHeight),
               false, qColor(Brand::creamColor));
  painter.drawText(QRectF(panel.left(), top + markHeight + Space::m, panel.width(), textHeight),
                   Qt::AlignCenter, text);
}

// The target.

AddGameDropTarget::AddGameDropTarget(QWidget* window, MainQueue& main,
                                     std::function<void(AddGameStart)> open)
    : QObject(window),
      window_(window),
      open_(std::move(open)),
      drag_(std::make_unique<AddGameDragState>(main)),
      overlay_(new AddGameDropOverlay(window)) {
  window_->setAcceptDrops(true);
  window_->installEventFilter(this);
  // The filter reacts only to later resizes, so the first size is set here.
  overlay_->setGeometry(window_->rect());
  drag_->changed = [this] { show(); };
}

// The callback captures this, so it is unhooked before the members are destroyed.
AddGameDropTarget::~AddGameDropTarget() { drag_->changed = nullptr; }

void AddGameDropTarget::setDemoHover(std::optional<AddGameDropHover> hover) {
  demo_ = hover;
  show();
}

void AddGameDropTarget::show() { overlay_->setHover(demo_ ? demo_ : drag_->hover()); }

bool AddGameDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Resize:
      overlay_->setGeometry(window_->rect());
      return false;
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      // Without URLs the drag is left to the window's own handling. With a first URL that isn't
      // local it is still taken: the hover is unknown, and a drop then flashes the unsupported
      // sentence.
      if (!enter->mimeData() || !enter->mimeData()->hasUrls()) return false;
      enter->acceptProposedAction();
      drag_->entered(firstLocalFile(enter->mimeData()));
      return true;
    }
    case QEvent::DragMove:
      static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
      return true;
    case QEvent::DragLeave:
      drag_->exited();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      drop->acceptProposedAction();
      // Clears the hover before the drop is judged, so the overlay fades out for a usable drop; an
      // unsupported one sets it again through flashUnsupported.
      drag_->exited();
      auto url = firstLocalFile(drop->mimeData());
      // Looked at again now: the file may have changed since the drag came in.
      AddGameDropHover kind = url ? AddGameDrop::classify(*url) : AddGameDropHover::unsupported;
      if (kind == AddGameDropHover::installer) {
        if (open_) open_(AddGameStart::installer(*url));
      } else if (kind == AddGameDropHover::folder) {
        if (open_) open_(AddGameStart::folder(*url));
      } else {
        drag_->flashUnsupported();
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ombrel
