/*
 * Draws a still menu bar strip with a menu hanging below it, and supplies the demo data shown
 * there. RunDemo makes a state with one game playing, turns it into menu entries with or without
 * frame numbers, and wraps the picture as a scene root. The picture's constructor builds one
 * widget row per entry, while the small private widgets paint the icon, the menu's ground and the
 * divider lines.
 */
#include "demo/menu_bar_picture.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes_page.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

// Serves both as the id looked for in the state and as the key of the frame numbers, so the two
// refer to the same game.
constexpr const char* overwatch = "overwatch-2";

TextStyle rowText(BrandColor colour) {
  TextStyle style;
  style.font = FontToken{13, FontWeight::regular, FontDesign::standard};
  style.color = colour;
  style.maxLines = 1;
  return style;
}

// The app's icon in the strip, lit as while its menu is open.
class LitIcon final : public QWidget {
 public:
  explicit LitIcon(QWidget* parent) : QWidget(parent) {
    const QImage mark = DodTemplate::image(16);
    // Leaves 7 at each side of the mark and 2 above and below; paintEvent takes the same amounts
    // off again, so both places must change together.
    setFixedSize(mark.width() + 14, mark.height() + 4);
    setAccessibleName(QString::fromStdString(Brand::name));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(KitShape::rounded(QRectF(rect()), 4).path(),
                     qColor(Brand::creamColor, 0.16));
    // Fetched again at the screen's pixel ratio, then drawn into a rectangle in logical units, so
    // the mark stays sharp on dense screens.
    QImage mark = DodTemplate::image(16, devicePixelRatioF());
    {
      QPainter tint(&mark);
      // SourceIn keeps the mark's transparency and replaces its colour with the cream fill. The
      // enclosing block ends this painter before the image is drawn.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(mark.rect(), qColor(Brand::creamColor));
    }
    painter.drawImage(QRectF(7, 2, width() - 14, height() - 4), mark);
  }
};

// The menu's ground: the sheet colour in a rounded rectangle with its rim.
class MenuGround final : public QWidget {
 public:
  explicit MenuGround(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitShape shape = KitShape::rounded(QRectF(rect()), Radius::xl);
    painter.fillPath(shape.path(), qColor(Brand::raisedColor));
    painter.setPen(QPen(qColor(Color::hairline(true, false)), 1));
    // A pen 1 wide is centred on its path, so without the half inset the outer half of the rim
    // would fall outside the widget and be cut off.
    painter.drawPath(shape.inset(0.5).path());
  }
};

class Hairline final : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), qColor(Color::hairline(true, false)));
  }
};

}  // namespace

MenuBarPicture::MenuBarPicture(std::vector<MenuBarEntry> entries, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)) {
  setObjectName("menuBarPicture");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* strip = new QWidget(this);
  strip->setFixedHeight(stripHeight);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(60, 0, 60, 0);
  stripRow->setSpacing(int(Space::m));
  stripRow->addStretch(1);
  icon_ = new LitIcon(strip);
  stripRow->addWidget(icon_, 0, Qt::AlignVCenter);
  column->addWidget(strip);

  menu_ = new MenuGround(this);
  menu_->setFixedWidth(menuWidth);
  auto* list = new QVBoxLayout(menu_);
  list->setContentsMargins(5, 5, 5, 5);
  list->setSpacing(0);
  for (const MenuBarEntry& entry : entries_) {
    if (entry.is<MenuBarEntry::Divider>()) {
      auto* holder = new QWidget(menu_);
      auto* line = new QVBoxLayout(holder);
      line->setContentsMargins(9, 5, 9, 5);
      line->addWidget(new Hairline(holder));
      list->addWidget(holder);
      // An empty row keeps rows_ in step with entries_: the row at an index belongs to the entry
      // at that index, dividers included.
      rows_.push_back({});
      continue;
    }
    auto* row = new QWidget(menu_);
    row->setFixedHeight(22);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(9, 0, 9, 0);
    line->setSpacing(0);
    const bool status = entry.is<MenuBarEntry::Status>();
    Row made;
    made.title = new TextBlock(entry.title(), rowText(status ? Color::ash : Brand::creamColor), row);
    line->addWidget(made.title, 0, Qt::AlignVCenter);
    line->addSpacing(int(Space::s));
    // The stretch takes up the spare width, which pushes a shortcut to the right edge and leaves
    // the title at the left.
    line->addStretch(1);
    if (const std::optional<std::string> keys = shortcut(entry)) {
      made.shortcut = new TextBlock(*keys, rowText(Color::ash), row);
      line->addWidget(made.shortcut, 0, Qt::AlignVCenter);
    }
    list->addWidget(row);
    rows_.push_back(made);
  }
  auto* hang = new QHBoxLayout;
  // The strip's right margin is 60 and this one is 58, so the menu's right edge lies 2 beyond the
  // icon's. The menu starts 3 below the strip.
  hang->setContentsMargins(0, 3, 58, 0);
  hang->addStretch(1);
  hang->addWidget(menu_, 0, Qt::AlignTop);
  column->addLayout(hang);
  column->addStretch(1);
}

std::optional<std::string> MenuBarPicture::shortcut(const MenuBarEntry& entry) {
  if (entry.is<MenuBarEntry::Settings>()) return "Ctrl+,";
  if (entry.is<MenuBarEntry::Quit>()) return "Ctrl+Q";
  return std::nullopt;
}

void MenuBarPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
  // Painted after the canvas, which covers the whole widget, so the strip's band stays visible.
  painter.fillRect(QRect(0, 0, width(), stripHeight), qColor(Brand::panelColor));
}

ViewState RunDemo::playingState() {
  ViewState state = DemoFixtures::baseState();
  for (GameItem& game : state.games.edit()) {
    if (game.id == overwatch) {
      // 2'520 seconds are the 42 minutes of play.
      game.state = GameState::playing(DemoPage::before(2'520));
      // State and primary action change together in both branches, so a playing game offers to be
      // shown and an installed one to be played.
      game.primary = PrimaryAction::showGame();
    } else if (game.state.is<GameState::Playing>()) {
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
    }
  }
  return state;
}

std::vector<MenuBarEntry> RunDemo::menuEntries(bool numbers) {
  FrameSummary running;
  running.exe = "Overwatch.exe";
  running.pid = 512;
  // The same moment as the start of play in playingState(), so the summary and the game tell of
  // one session.
  running.started = DemoPage::before(2'520);
  running.updated = DemoPage::before(4);
  running.frames = 478'000;
  running.seconds = 2'500;
  running.pausedSeconds = 12;
  running.averageFPS = 191.4;
  running.low1FPS = 97;
  running.over100 = 1;
  MenuBarEntries::Frames frames;
  // Without numbers the map stays empty, and the entries are built from the playing state alone.
  if (numbers) frames[overwatch] = running;
  return MenuBarEntries::menuBar(playingState(), DemoFixtures::now(), frames, {});
}

DemoRootKind RunDemo::menuRoot(bool numbers) {
  // The entries are made when the root is built, not here; only the flag is captured.
  return DemoRootKind::content([numbers](QWidget* parent) -> QWidget* {
    return new MenuBarPicture(menuEntries(numbers), parent);
  });
}

}  // namespace ombrel
