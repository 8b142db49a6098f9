/*
 * Supplies the clips scenes, each a view state with a builder that makes its widget once a parent
 * is known. The settings window needs the running model, which is taken from the parent when that
 * is a DemoRoot; the other builders use the parent only as owner. The toast and the tray menu are
 * shown as pictures: one widget paints a backdrop under a real toast card, and the other paints
 * the whole menu from the entries MenuBarEntries returns.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/brand.h"
#include "clips/clips.h"
#include "demo/clips_section_binding.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "model/menu_entries.h"
#include "ui/clips/clip_toast_view.h"
#include "ui/settings/clips_access_sheet.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "model/ports/settings_router.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

// Gives null for a null parent or one that is not a DemoRoot, so callers have to check before
// using the model.
std::shared_ptr<AppModel> modelOf(QWidget* parent) {
  const auto* root = dynamic_cast<DemoRoot*>(parent);
  return root ? root->model() : nullptr;
}

// The base fixtures with Overwatch playing for 42 minutes and Fallout 4 ready to play.
ViewState playingState() {
  ViewState state = DemoFixtures::baseState();
  for (GameItem& game : state.games.edit()) {
    // A prefix test: rfind from position 0 can match only at the start, so "overwatch-2" passes.
    // Games matching neither prefix keep their fixture state.
    if (game.id.rfind("overwatch", 0) == 0) {
      // 2520 seconds before the fixtures' clock is 42 minutes. Counting from that clock and not
      // the real one keeps the playing time the same on each run.
      game.state = GameState::playing(DemoFixtures::now().adding(-2520));
      game.primary = PrimaryAction::showGame();
    } else if (game.id.rfind("fallout", 0) == 0) {
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
    }
  }
  return state;
}

// The settings window at Game Defaults, its clips section over a demo controller. X11 never
// refuses a recording, so no scene shows clips waiting for access.
DemoRootKind settingsRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = modelOf(parent);
    // Outside a demo root there is no model to show, so the builder returns no widget.
    if (!model) return nullptr;
    auto clips = Clips::demo(true, ClipsAccess::granted, ClipsStatus::recording("Overwatch"));
    auto router = std::make_shared<LiveSettingsRouter>();
    // Chosen before the window is created, so it can open on this pane without a later switch.
    router->setPane(SettingsPane::graphics);
    SettingsWindow::Inputs inputs;
    inputs.model = model;
    inputs.preferences = std::make_shared<UIPreferences>();
    inputs.router = router;
    // Runs the work immediately on the calling thread, so nothing handed over here is still
    // pending afterwards.
    inputs.background = [](std::function<void()> work) { work(); };
    // 18 GiB in bytes: 18 × 1,073,741,824 = 19,327,352,832. The cast comes before the shift
    // because the result does not fit a 32-bit int.
    inputs.memory = std::uint64_t(18) << 30;
    inputs.versionLine = "1.0.0 (12)";
    inputs.savesSection = [](QWidget*) -> QWidget* { return nullptr; };
    inputs.clipsSection = [clips](QWidget* over) -> QWidget* {
      return ClipsSectionBinding::section(clips, true, over);
    };
    return new SettingsWindow(std::move(inputs), parent);
  });
}

DemoRootKind accessRoot(const char* explainer) {
  // Only the pointer is captured, so `explainer` must outlive the builder, as a string literal
  // does.
  return DemoRootKind::content([explainer](QWidget* parent) -> QWidget* {
    return new ClipsAccessSheet(explainer, ClipHotkey::defaultHotkey().symbols(), {}, {}, parent);
  });
}

// A dark game-like backdrop with the saved-clip toast at its top.
class ToastPicture : public QWidget {
 public:
  explicit ToastPicture(QWidget* parent) : QWidget(parent) {
    setObjectName("clipsToastPicture");
    const std::string file = std::string("/home/player/Videos/") + Brand::name +
                             "/Overwatch/Overwatch 2026-10-03 at 21.14.08.mp4";
    const ClipToast toast = ClipToast::saved(file, "Overwatch", 31);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, static_cast<int>(Space::l), 0, 0);
    // The card is a child of this widget and is deleted with it. The alignment keeps it centred at
    // its own size, and the stretch below takes up the remaining height.
    column->addWidget(new ClipToastCard({toast.title, toast.detail, ClipToastLook::Kind::saved}, {}, false,
                                        this),
                      0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient backdrop(0, 0, 0, height());
    backdrop.setColorAt(0, QColor(27, 36, 48));
    backdrop.setColorAt(1, QColor(11, 15, 20));
    painter.fillRect(rect(), backdrop);
  }
};

// The tray menu opened while a game plays, drawn as the desktop draws a menu.
class MenuPicture : public QWidget {
 public:
  MenuPicture(std::vector<MenuBarEntry> entries, QWidget* parent)
      : QWidget(parent), entries_(std::move(entries)) {
    setObjectName("clipsMenuPicture");
    // The menu is painted and has no child widgets, so its titles are also given as text, one per
    // line. The loop reads entries_, because the parameter has already been moved from.
    QStringList titles;
    for (const MenuBarEntry& entry : entries_) titles << QString::fromStdString(entry.title());
    setAccessibleDescription(titles.join('\n'));
  }
  const std::vector<MenuBarEntry>& entries() const { return entries_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 0, height());
    backdrop.setColorAt(0, QColor(27, 36, 48));
    backdrop.setColorAt(1, QColor(11, 15, 20));
    painter.fillRect(rect(), backdrop);
    painter.fillRect(QRect(0, 0, width(), 24), qColor(Brand::canvasColor));
    const int rowHeight = 24;
    int rows = 0;
    // Counts the entries that are not dividers; the remainder, size minus rows, is the number of
    // dividers and cannot be negative.
    for (const MenuBarEntry& entry : entries_) rows += entry.is<MenuBarEntry::Divider>() ? 0 : 1;
    // The height must match the steps of the drawing loop: 24 per row, 9 per divider, and 6 of
    // padding at top and bottom. Five rows and one divider need 5 × 24 + 12 + 9 = 141. The panel
    // sits 16 from the right edge and 4 below the 24-high bar.
    const QRectF panel(width() - 320 - 16, 28, 320,
                       rows * rowHeight + 12 + 9 * static_cast<double>(entries_.size() - rows));
    QPainterPath shape;
    shape.addRoundedRect(panel, Radius::m, Radius::m);
    painter.fillPath(shape, qColor(Brand::raisedColor));
    painter.setPen(QPen(qColor(Color::hairline(true, false)), 1));
    painter.drawPath(shape);
    painter.setFont(qFont(FontToken{13, FontWeight::regular, FontDesign::standard}));
    double y = panel.top() + 6;
    for (const MenuBarEntry& entry : entries_) {
      if (entry.is<MenuBarEntry::Divider>()) {
        painter.setPen(QPen(qColor(Color::hairline(false, false)), 1));
        // Half of the divider's 9 pixels, which puts the line in the middle of its gap.
        painter.drawLine(QPointF(panel.left() + 10, y + 4.5), QPointF(panel.right() - 10, y + 4.5));
        y += 9;
        continue;
      }
      // Status lines and a disabled clip entry are drawn muted. The `is` test comes first, so `as`
      // is dereferenced only for an entry of that kind.
      const bool quiet = entry.is<MenuBarEntry::Status>() ||
                         (entry.is<MenuBarEntry::SaveClip>() && !entry.as<MenuBarEntry::SaveClip>()->enabled);
      painter.setPen(qColor(quiet ? Brand::stoneColor : Brand::creamColor));
      const QRectF line(panel.left() + 14, y, panel.width() - 28, rowHeight);
      painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(entry.title()));
      // The shortcut shares the title's rectangle, aligned right. The changed pen needs no reset,
      // since the next entry sets its own.
      if (entry.is<MenuBarEntry::SaveClip>()) {
        painter.setPen(qColor(Brand::stoneColor));
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignRight,
                         QString::fromStdString(ClipHotkey::defaultHotkey().symbols()));
      }
      y += rowHeight;
    }
  }

 private:
  std::vector<MenuBarEntry> entries_;
};

DemoRootKind menuRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    // Made afresh when the builder runs, from the same function as the scene's own state, so the
    // menu and the scene name the same playing game.
    const ViewState state = playingState();
    const auto entries = MenuBarEntries::menuBar(state, DemoFixtures::now(), {},
                                                 {MenuBarEntry::saveClip(true)});
    return new MenuPicture(entries, parent);
  });
}

}  // namespace

// The clip settings, the screen recording explainer, the saved-clip toast and the tray menu
// while a game plays.
std::vector<DemoScene> DemoScenes::clips() {
  // Built at the first call. Storing the builders creates no widgets; those are made when a
  // builder is given its parent.
  static const std::vector<DemoScene> scenes = [] {
    const auto defaults = DemoScene::Window::settings("Game Defaults");
    return std::vector<DemoScene>{
        planned("clips-settings", {620, 640}, settingsRoot(), playingState(), defaults),
        planned("clips-access", {480, 460}, accessRoot("first"), DemoFixtures::baseState()),
        planned("clips-toast", {900, 320},
                DemoRootKind::content([](QWidget* parent) -> QWidget* { return new ToastPicture(parent); }),
                DemoFixtures::baseState()),
        planned("clips-menu", {760, 420}, menuRoot(), playingState()),
    };
  }();
  return scenes;
}

}  // namespace ombrel
