#include "support/qt/qt_testing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLayout>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "support/test_support.h"

// Fontconfig keeps its caches until the process ends, which the leak checker reports after
// every test program that draws text; the leaks are the library's, not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace ombrel::testing {

namespace {
std::mutex warningsLock;
std::vector<std::string>& warnings() {
  static std::vector<std::string> list;
  return list;
}

void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s\n", qPrintable(message));
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  std::lock_guard lock(warningsLock);
  warnings().push_back(message.toStdString());
}
}  // namespace

// Every test of a Qt program may make widgets, alone or after others: the application
// comes first.
class QtApplicationFirst : public ::testing::Environment {
 public:
  void SetUp() override { qtApp(); }
};
[[maybe_unused]] ::testing::Environment* const qtApplicationFirst =
    ::testing::AddGlobalTestEnvironment(new QtApplicationFirst);

std::vector<std::string> takeQtWarnings() {
  qtApp();
  std::lock_guard lock(warningsLock);
  return std::exchange(warnings(), {});
}

QApplication& qtApp() {
  static QApplication* app = [] {
    // Tests draw the same everywhere: no display, no desktop scaling, one time zone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("TZ", "UTC", 0);
    // Without a runtime folder Qt warns on first use of its standard paths; a private one
    // keeps those warnings for real faults.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      static char runtime[] = "/tmp/ombrel-tests-runtime-XXXXXX";
      if (mkdtemp(runtime) != nullptr) setenv("XDG_RUNTIME_DIR", runtime, 1);
    }
    static int argc = 1;
    static char name[] = "ombrel-tests";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(recordMessage);
    return new QApplication(argc, argv);
  }();
  return *app;
}

std::filesystem::path picturePath(std::string_view name) {
  const std::filesystem::path folder = builtPath("OMBREL_TEST_PICTURES_DIR");
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / (std::string(name) + ".png");
}

namespace {
// Whether a view in the tree still fades in through a painter effect of its own.
bool fadesIn(const QWidget& widget) {
  if (widget.graphicsEffect() != nullptr) return true;
  const QList<QWidget*> inside = widget.findChildren<QWidget*>();
  return std::any_of(inside.begin(), inside.end(),
                     [](const QWidget* child) { return child->graphicsEffect() != nullptr; });
}
}  // namespace

bool savePicture(QWidget& widget, std::string_view name) {
  qtApp();
  // A picture shows the views at rest: a page that just appeared has faded in first.
  QElapsedTimer waited;
  waited.start();
  while (fadesIn(widget) && waited.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  widget.ensurePolished();
  if (widget.layout() != nullptr) widget.layout()->activate();
  QPixmap picture = widget.grab();
  return !picture.isNull() &&
         picture.save(QString::fromStdString(picturePath(name).string()), "PNG");
}

}  // namespace ombrel::testing
