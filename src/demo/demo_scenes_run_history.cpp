#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/menu_bar_picture.h"
#include "demo/page_scene_window.h"
#include "ui/game/run_history_panel.h"
#include "ui/kit/tokens.h"

// The menu bar extra's menu while Overwatch 2 plays, with its frame rate so far and without;
// Overwatch 2's seven recent runs, one of them unmeasured: the library window with the
// last-run card's History popover open, and the panel on its own.
namespace ombrel {
namespace {

constexpr const char* overwatch = "overwatch-2";

// Newest first: hours since the run ended, its minutes, and its average, 1% low and hitches
// when it was measured.
struct Run {
  double hoursAgo;
  double minutes;
  std::optional<double> average;
  double low = 0;
  std::int64_t over100 = 0;
};
constexpr Run runs[] = {
    {20, 204, 190.2, 95.0, 2},  {44, 95, 184.4, 92.0, 1},  {70, 62, std::nullopt},
    {98, 140, 176.1, 88.0, 0},  {146, 48, 171.3, 84.0, 3}, {194, 120, 167.8, 80.0, 4},
    {266, 30, 161.6, 77.0, 6},
};

std::vector<LastRun> history() {
  std::vector<LastRun> made;
  for (const Run& run : runs) {
    if (!run.average) {
      made.push_back(DemoPage::lastRun(std::nullopt, run.hoursAgo, run.minutes));
      continue;
    }
    const Date ended = DemoPage::before(run.hoursAgo * 3600);
    FrameSummary frames;
    frames.exe = "Overwatch.exe";
    frames.pid = 400;
    frames.started = ended.adding(-run.minutes * 60);
    frames.updated = ended;
    frames.frames = static_cast<std::int64_t>(std::trunc(run.minutes * *run.average * 60));
    frames.seconds = run.minutes * 60;
    frames.pausedSeconds = 30;
    frames.averageFPS = run.average;
    frames.low1FPS = run.low;
    frames.over100 = run.over100;
    made.push_back(DemoPage::lastRun(frames, run.hoursAgo, run.minutes));
  }
  return made;
}

ViewState historyState() {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  const std::vector<LastRun> recent = history();
  state.gamePages[overwatch] =
      GamePageFacts::make(overwatch, ShaderStatus::ready(20'029),
                          recent.empty() ? std::nullopt : std::optional(recent.front()), recent);
  return state;
}

// The panel alone, at the top of a sheet's ground.
class Ground : public QWidget {
 public:
  Ground(QWidget* view, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view->setParent(this);
    column->addWidget(view, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::raisedColor));
  }
};

// The library window with the History popover open under the last-run card's button. The
// popover is the card's own kind of popup, held inside the window instead of beside it, so
// the window's picture holds it; it follows the button when the window is laid out again.
class HistoryOpen : public QWidget {
 public:
  HistoryOpen(const ViewState& state, std::shared_ptr<AppModel> model, QWidget* parent)
      : QWidget(parent) {
    window_ = new PageSceneWindow(state, std::move(model), this);
    const GamePageFacts& facts = state.gamePages.at(overwatch);
    popup_ = new RunHistoryWindow(new RunHistoryPanel(facts.history, DemoFixtures::now()), {},
                                  nullptr);
    popup_->setParent(this, Qt::Widget);
    popup_->hide();
  }

  QSize sizeHint() const override { return window_->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    window_->setGeometry(rect());
    // Once the window's own layout has placed the card.
    QPointer<HistoryOpen> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->place();
    });
  }

 private:
  void place() {
    // The last-run card's History button.
    QWidget* button = window_->findChild<QWidget*>("lastRunHistory");
    if (!button || !button->isVisible()) {
      popup_->hide();
      // The page lays its card out a little later.
      if (++tries_ < 50) {
        QPointer<HistoryOpen> self(this);
        QTimer::singleShot(20, this, [self] {
          if (self) self->place();
        });
      }
      return;
    }
    popup_->placeUnder(QRect(button->mapTo(this, QPoint(0, 0)), button->size()));
    popup_->show();
    popup_->raise();
  }

  PageSceneWindow* window_ = nullptr;
  RunHistoryWindow* popup_ = nullptr;
  int tries_ = 0;
};

DemoRootKind historyOpenRoot(ViewState state) {
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    return new HistoryOpen(*shown, demo ? demo->model() : nullptr, parent);
  });
}

}  // namespace

std::vector<DemoScene> DemoScenes::runHistory() {
  return {
      planned("menubar-playing", {520, 470}, RunDemo::menuRoot(true), RunDemo::playingState()),
      planned("menubar-playing-no-numbers", {520, 450}, RunDemo::menuRoot(false),
              RunDemo::playingState()),
      planned("home-run-history", DemoScene::defaultSize, historyOpenRoot(historyState()),
              historyState()),
      planned("run-history", {RunHistoryPanel::width, 400},
              DemoRootKind::content([](QWidget* parent) -> QWidget* {
                return new Ground(new RunHistoryPanel(history(), DemoFixtures::now()), parent);
              }),
              historyState()),
  };
}

}  // namespace ombrel
