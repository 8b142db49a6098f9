#include <QPainter>
#include <QVBoxLayout>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "ui/game/run_history_panel.h"
#include "ui/kit/tokens.h"

// A game's recent runs as the last-run card's History button lists them: six runs, one of
// them unmeasured, under the trend of their average frame rates. The popover's panel is shown
// on the canvas, since a picture of the window doesn't hold a popup.
namespace ombrel {
namespace {

class Stage : public QWidget {
 public:
  Stage(QWidget* view, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    view->setParent(this);
    column->addWidget(view, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

std::vector<LastRun> history() {
  FrameSummary frames = DemoPage::overwatchFrames();
  std::vector<LastRun> runs;
  const double averages[] = {190.2, 176.8, 0, 181.5, 149.9, 168.0};
  const double hoursAgo[] = {20, 44, 72, 98, 150, 260};
  const double minutes[] = {204, 65, 0.6, 131, 48, 92};
  for (int i = 0; i < 6; ++i) {
    std::optional<FrameSummary> measured;
    if (averages[i] > 0) {
      measured = frames;
      measured->averageFPS = averages[i];
      measured->low1FPS = averages[i] / 2;
      measured->over100 = i == 4 ? 3 : 0;
    }
    runs.push_back(DemoPage::lastRun(measured, hoursAgo[i], minutes[i]));
  }
  return runs;
}

}  // namespace

std::vector<DemoScene> DemoScenes::runHistory() {
  const ViewState base = DemoFixtures::baseState();
  return {planned("run-history", {480, 420},
                  DemoRootKind::content([](QWidget* parent) -> QWidget* {
                    return new Stage(new RunHistoryPanel(history(), DemoFixtures::now()), parent);
                  }),
                  base)};
}

}  // namespace ombrel
