/*
 * Carries out window changes that must wait for a full-screen exit, which completes
 * asynchronously. For a full-screen window, move() and leave() hand their second half to an
 * ExitWait, which watches the window's events and runs it once neither the state flag nor the
 * geometry says full screen. The pointer behind pending() is the shared state, and both clear it
 * before touching the window. The wait has to be set up before exitFullScreen(), or the exit's
 * events could pass unseen.
 */
#include "ui/couch/couch_window_mover.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "ui/couch/couch_view.h"

namespace ombrel::CouchWindowMover {

namespace {

// The one pending wait: the window watched and what runs once it left full screen.
class ExitWait final : public QObject {
 public:
  ExitWait(QWidget* window, std::function<void()> then) : window_(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }
  ~ExitWait() override {
    if (window_) window_->removeEventFilter(this);
  }

  // Checked after every change of the window's state or size.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::WindowStateChange ||
                               event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
      // The filter runs before the window handles the event, so the check goes through the event
      // loop to read the state that follows. With this as context, the call is dropped if the wait
      // is deleted first.
      QTimer::singleShot(0, this, [this] { check(); });
    }
    return false;
  }

  void check();

 private:
  QPointer<QWidget> window_;
  std::function<void()> then_;
};

// Dropped waits go later: one may be dropped from inside its own check.
struct Later {
  void operator()(ExitWait* wait) const {
    if (wait) wait->deleteLater();
  }
};

std::unique_ptr<ExitWait, Later>& pending() {
  static std::unique_ptr<ExitWait, Later> wait;
  return wait;
}

void ExitWait::check() {
  // A dropped wait lives until its deferred delete, and a check queued earlier can still reach it;
  // this comparison keeps its second half from running.
  if (pending().get() != this) return;
  if (!window_) {
    pending().reset();
    return;
  }
  // Both signs must be gone, as the flag can clear while the geometry still fills the screen. The
  // wait then stays for the next event.
  if (inFullScreen(window_) || showsFullScreen(window_)) return;
  std::function<void()> then = std::move(then_);
  // Done with this wait before the second half can start another.
  window_->removeEventFilter(this);
  pending().reset();
  if (then) then();
}

QScreen* screenOf(std::uint32_t display) { return CouchScreens::screenOf(display); }

}  // namespace

bool inFullScreen(const QWidget* window) {
  return window && (window->windowState() & Qt::WindowFullScreen);
}

bool showsFullScreen(const QWidget* window) {
  if (!window || !window->screen()) return false;
  return window->geometry() == window->screen()->geometry();
}

void enterFullScreen(QWidget* window) {
  if (window && !inFullScreen(window)) {
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
  }
}

void exitFullScreen(QWidget* window) {
  if (window && inFullScreen(window)) {
    window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
  }
}

void setFrame(QWidget* window, const QRect& frame) {
  if (!window || window->geometry() == frame) return;
  window->setGeometry(frame);
}

void center(QWidget* window, QScreen* screen) {
  if (!window || !screen) return;
  if (QWindow* handle = window->windowHandle(); handle && handle->screen() != screen) {
    handle->setScreen(screen);
  }
  QRect visible = screen->availableGeometry();
  QSize size = window->size().boundedTo(visible.size());
  // The centre of a QRect rounds down: a free area of 1920x1040 at 0,0 has its centre at 959,519,
  // so an 800x600 window lands at 559,219.
  setFrame(window, QRect(visible.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void cancelWait() { pending().reset(); }

bool waiting() { return pending() != nullptr; }

void afterFullScreenExit(QWidget* window, std::function<void()> then) {
  pending().reset(new ExitWait(window, std::move(then)));
  // A window that never showed full screen has nothing to wait for.
  if (!showsFullScreen(window)) {
    ExitWait* wait = pending().get();
    // Runs from the event loop, so a caller that asks for the exit right after this call has
    // cleared the flag by then.
    QTimer::singleShot(0, wait, [wait] { wait->check(); });
  }
}

void move(QWidget* window, std::uint32_t display) {
  QScreen* target = screenOf(display);
  if (!window || !target || window->screen() == target) return;
  cancelWait();
  if (!inFullScreen(window)) {
    center(window, target);
    return;
  }
  QPointer<QWidget> guard(window);
  afterFullScreenExit(window, [guard, display] {
    if (!guard) return;
    // Looked up again because the display may go away during the wait; the window then returns to
    // full screen without being centred.
    if (QScreen* screen = screenOf(display)) center(guard, screen);
    QTimer::singleShot(0, guard, [guard] { enterFullScreen(guard); });
  });
  exitFullScreen(window);
}

void leave(QWidget* window, const CouchLeave& plan) {
  cancelWait();
  if (!window) return;
  if (std::holds_alternative<CouchLeave::ExitFullScreen>(plan.value)) {
    exitFullScreen(window);
    return;
  }
  const auto* restore = std::get_if<CouchLeave::Restore>(&plan.value);
  if (!restore) return;
  QPointer<QWidget> guard(window);
  // Holds its own copy of the restore data, since it may run after the caller's plan is gone. A
  // saved frame is applied even when its display has no screen; without a frame, the window is
  // centred only if the screen exists.
  auto finish = [guard, restore = *restore] {
    if (!guard) return;
    QScreen* screen = screenOf(restore.display);
    if (restore.frame) {
      if (QWindow* handle = guard->windowHandle(); handle && screen) handle->setScreen(screen);
      setFrame(guard, QRect(int(restore.frame->x), int(restore.frame->y), int(restore.frame->width),
                            int(restore.frame->height)));
    } else if (screen) {
      center(guard, screen);
    }
    if (restore.fullScreen) QTimer::singleShot(0, guard, [guard] { enterFullScreen(guard); });
  };
  if (inFullScreen(window)) {
    afterFullScreenExit(window, finish);
    exitFullScreen(window);
  } else {
    finish();
  }
}

}  // namespace ombrel::CouchWindowMover
