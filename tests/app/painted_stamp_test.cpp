// Start-up is measured to the library window's "library-window.painted" entry: it marks the end
// of the first paint pass, not of whatever work the event loop held when the paint ran.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <fstream>
#include <sstream>
#include <string>

#include "app/dark_look.h"
#include "app/library_main_window.h"
#include "base/log.h"
#include "model/app_model.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

std::string eventLog() {
  std::ifstream in(Log::fileURL());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t paintedEntries() {
  const std::string log = eventLog();
  std::size_t count = 0;
  for (std::size_t at = log.find("library-window.painted"); at != std::string::npos;
       at = log.find("library-window.painted", at + 1))
    ++count;
  return count;
}

// As the window is first painted, queues work of the ordinary kind (a model post, a timer)
// and notes, when that work runs, how many painted entries the log holds by then.
class WorkQueuedAtThePaint final : public QObject {
 public:
  explicit WorkQueuedAtThePaint(QWidget* window) { window->installEventFilter(this); }

  bool ran = false;
  std::size_t paintedWhenItRan = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    return false;
  }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ran = true;
    paintedWhenItRan = paintedEntries();
    return true;
  }
};

class PaintedStampTest : public ::testing::Test {
 protected:
  PaintedStampTest() {
    DarkLook::apply(testing::qtApp());
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    model = AppModel::makeDemo(std::move(setup),
                               DemoRun::Scene{.id = "test", .live = false, .state = ViewState{}});
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(ViewState{}));
    window = std::make_unique<LibraryMainWindow>(model, false, [] {}, views.get());
    window->resize(1280, 820);
  }
  ~PaintedStampTest() override {
    window.reset();
    views.reset();
    model.reset();
    main->drain();
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ViewStore> views;
  std::unique_ptr<LibraryMainWindow> window;
};

TEST_F(PaintedStampTest, TheFirstPaintIsLoggedOnceAndAheadOfWorkQueuedMeanwhile) {
  const std::size_t before = paintedEntries();
  WorkQueuedAtThePaint work(window.get());
  // The window painted whole, children included, as its first paint on screen does.
  (void)window->grab();
  for (int round = 0; round < 10 && !work.ran; ++round) QApplication::processEvents();
  ASSERT_TRUE(work.ran);
  EXPECT_EQ(work.paintedWhenItRan, before + 1);

  // Later paints log nothing more.
  (void)window->grab();
  QApplication::processEvents();
  EXPECT_EQ(paintedEntries(), before + 1);
}

}  // namespace
}  // namespace ombrel
