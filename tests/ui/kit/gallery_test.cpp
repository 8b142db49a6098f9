// Pictures of every button style in every state and of the type ladder, for a person to look
// at in <build>/pictures; the tests check only that they were drawn.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/glass_panel.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"

namespace ombrel {
namespace {

// The dark ground every window draws on, with a caption.
class Caption : public QWidget {
 public:
  Caption(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    // Caption has neither a layout nor a size hint of its own, so this minimum is what gives it
    // room in the grid.
    setMinimumSize(120, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(qFont(TextStep::caption.font()));
    painter.setPen(textLevelColor(TextLevel::tertiary, Environment::of(this)));
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

// Fills itself with the canvas colour before its children paint on top. It has no layout of its
// own: a test gives it one or places the children by hand.
class Ground : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

// A new look needs an entry in looks() to get a column and a case in dress() to take effect.
enum class Look { rest, hover, pressed, focused, disabled, highContrast };

// The order here is the order of the columns. The caption row and the button rows both walk this
// list, which keeps each caption above its own look.
const std::vector<std::pair<Look, QString>>& looks() {
  static const std::vector<std::pair<Look, QString>> all{
      {Look::rest, "rest"},         {Look::hover, "hover"},
      {Look::pressed, "pressed"},   {Look::focused, "focused"},
      {Look::disabled, "disabled"}, {Look::highContrast, "high contrast"},
  };
  return all;
}

// Puts a button into a look, and lets its animations reach their end.
void dress(KitButton* button, Look look) {
  // Hover and focus are forced through setters, so neither the real pointer nor the window's focus
  // matters to the picture.
  switch (look) {
    case Look::rest:
      break;
    case Look::hover:
      button->setForceHover(true);
      break;
    case Look::focused:
      button->setForceFocused(true);
      break;
    case Look::disabled:
      button->setEnabled(false);
      break;
    case Look::highContrast: {
      // The layer is put on this one button and not on the gallery, so the other columns keep
      // their normal contrast.
      Environment::Layer layer;
      layer.demoHighContrast = true;
      Environment::adjust(button, layer);
      break;
    }
    case Look::pressed: {
      // The middle of the button, in its own coordinates: a button of 100 by 32 is pressed at (50,
      // 16). The button must therefore have its final size by now.
      QPointF at(button->width() / 2.0, button->height() / 2.0);
      QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      // sendEvent delivers at once, so the press is handled before the seeks below. No release
      // follows, which leaves the button down for the picture.
      QCoreApplication::sendEvent(button, &press);
      break;
    }
  }
  // The seeks come after the switch because the change of state is what sets the animations going.
  // Done earlier, they would be overtaken by it and the picture could catch a button halfway.
  button->hoverMotion().seek(1);
  button->pressMotion().seek(1);
  // Only a PrimaryButton has a glow to finish. For the other styles the cast gives null and the
  // line does nothing.
  if (auto* primary = dynamic_cast<PrimaryButton*>(button)) primary->glowMotion().seek(1);
}

using Maker = std::function<KitButton*(QWidget*)>;

TEST(GalleryTest, EveryButtonStyleInEveryState) {
  testing::qtApp();
  Ground gallery;
  Environment environment;
  environment.artTint = BrandColor::fromHex(0x3F7FBF);
  // Provided before any button or caption exists, so they are all created under this environment.
  Environment::provide(&gallery, environment);
  auto* grid = new QGridLayout(&gallery);
  grid->setContentsMargins(32, 24, 32, 32);
  grid->setHorizontalSpacing(36);
  grid->setVerticalSpacing(22);

  // One row of the grid for each entry. A maker receives the cell as parent and returns the button
  // to dress, which need not be a direct child of that cell.
  const std::vector<std::pair<QString, Maker>> styles{
      {"primary", [](QWidget* p) { return new PrimaryButton("Play", {}, p); }},
      {"primary glow", [](QWidget* p) { return new PrimaryButton("Play", {.glow = true}, p); }},
      {"primary compact",
       [](QWidget* p) { return new PrimaryButton("Install", {.compact = true}, p); }},
      {"quiet", [](QWidget* p) { return new QuietButton("Details", {}, p); }},
      {"quiet 32", [](QWidget* p) { return new QuietButton("Hide Details", {.height = 32}, p); }},
      {"quiet square",
       [](QWidget* p) {
         auto* b = new QuietButton("", {.square = true, .height = 32}, p);
         b->setSymbol("questionmark", 12);
         return b;
       }},
      {"text action",
       [](QWidget* p) { return new TextActionButton("Show Log", false, false, false, {}, p); }},
      {"text destructive",
       [](QWidget* p) { return new TextActionButton("Remove", true, false, false, {}, p); }},
      {"text in rows",
       [](QWidget* p) {
         // The button sits in a list widget that popoverRows has prepared, since the style is to
         // be seen inside rows. The list has no layout, so it and the button are both sized by
         // hand to 150 by 28.
         auto* list = new QWidget(p);
         popoverRows(list);
         auto* b = new TextActionButton("Cancel Task", true, false, false, {}, list);
         list->setFixedSize(150, 28);
         b->setGeometry(0, 0, 150, 28);
         return b;
       }},
      {"popover row",
       [](QWidget* p) {
         auto* b = new PopoverRow("Open Steam", {}, p);
         b->setFixedWidth(150);
         return b;
       }},
      {"bar icon",
       [](QWidget* p) { return new BarIconButton("xmark", {}, IconSize::small.size(), p); }},
      {"bar icon active",
       [](QWidget* p) {
         return new BarIconButton("gearshape", {.active = true}, IconSize::bar.size(), p);
       }},
      {"bar tag",
       [](QWidget* p) {
         auto* b = new BarTagButton("Supported", {}, p);
         b->setSymbol("info.circle", IconSize::small.size());
         return b;
       }},
      {"bar tag icon",
       [](QWidget* p) {
         auto* b = new BarTagButton("", {.iconOnly = true}, p);
         b->setSymbol("slider.horizontal.3");
         return b;
       }},
  };

  // Column 0 holds the style names and row 0 the look names, so the buttons start at column 1 and
  // row 1 and the corner stays empty.
  int column = 1;
  for (const auto& [look, name] : looks())
    grid->addWidget(new Caption(name, &gallery), 0, column++);
  int row = 1;
  // Buttons are only collected here and dressed after the window is shown.
  std::vector<std::pair<KitButton*, Look>> dressed;
  for (const auto& [name, make] : styles) {
    grid->addWidget(new Caption(name, &gallery), row, 0);
    column = 1;
    for (const auto& [look, caption] : looks()) {
      auto* cell = new QWidget(&gallery);
      // The cell has no layout to report a size, so without this minimum the grid could squeeze it
      // to nothing.
      cell->setMinimumSize(180, 48);
      KitButton* button = make(cell);
      // What gets placed is the cell's direct child: usually the button, but for "text in rows"
      // the list around it.
      QWidget* placed =
          button->parentWidget() == cell ? static_cast<QWidget*>(button) : button->parentWidget();
      // The size has to be settled first, because the next line centres by height: a 28 high
      // button lands at y = (48 - 28) / 2 = 10.
      placed->adjustSize();
      placed->move(4, (48 - placed->height()) / 2);
      grid->addWidget(cell, row, column++);
      dressed.emplace_back(button, look);
    }
    ++row;
  }
  gallery.resize(gallery.sizeHint());
  gallery.show();
  // Done once the grid is laid out and shown, so that dress works on buttons with their final
  // sizes.
  for (auto& [button, look] : dressed) dress(button, look);
  EXPECT_TRUE(testing::savePicture(gallery, "kit-buttons"));
}

// Each step of the type scale in every text level, in normal and high contrast, and the
// same on glass.
class Ladder : public QWidget {
 public:
  Ladder(bool highContrast, QWidget* parent) : QWidget(parent), highContrast_(highContrast) {
    setMinimumSize(1100, 640);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
    // Built here instead of being looked up from the widget, so the two ladders in one window
    // differ in contrast alone.
    Environment environment;
    environment.demoHighContrast = highContrast_;
    painter.setFont(qFont(TextStep::caption.font(FontWeight::semibold)));
    painter.setPen(qColor(Brand::creamColor));
    painter.drawText(QPointF(16, 24), highContrast_ ? "High contrast" : "Normal contrast");
    double y = 40;
    // Runs parallel to TextStep::allCases() and is read by index. A new step needs its name at the
    // same position, or the labels shift and the index can run past the end.
    const char* names[] = {"display",     "displayCompact", "title1", "title2",
                           "dialogTitle", "headline",       "body",   "bodyDense",
                           "callout",     "caption",        "mono",   "statValue"};
    int index = 0;
    for (TextStep step : TextStep::allCases()) {
      QFont font = qFont(step.font());
      // Small steps still take a row of 22: a font 15 high moves y by 22 + 4 = 26, while one 40
      // high moves it by 44.
      double height = std::max(22.0, QFontMetricsF(font).height());
      double x = 16;
      for (TextLevel level : TextLevel::allCases()) {
        painter.setFont(font);
        painter.setPen(textLevelColor(level, environment));
        // The first sample in a row names the step, and the other levels show the same short text
        // so that their colours can be compared.
        QString sample = level == TextLevel::primary ? QString::fromLatin1(names[index]) : "Ag 12";
        // drawText takes the baseline at a point, so the ascent is added to turn the top of the
        // row into a baseline.
        painter.drawText(QPointF(x, y + QFontMetricsF(font).ascent()), sample);
        double advance = QFontMetricsF(font).horizontalAdvance(sample) + 24;
        // The name column is at least 440 wide, so the second sample starts at 16 + 440 = 456 in
        // every row whose name fits. The columns after it follow the width of each font.
        x += level == TextLevel::primary ? std::max(advance, 440.0) : advance;
      }
      y += height + 4;
      ++index;
    }
  }

 private:
  bool highContrast_;
};

TEST(GalleryTest, TheTextLevelLadder) {
  testing::qtApp();
  Ground ladders;
  auto* normal = new Ladder(false, &ladders);
  auto* contrast = new Ladder(true, &ladders);
  // The ground has no layout here. Two ladders of 640 stacked on each other fill the window height
  // of 1280 set below.
  normal->setGeometry(0, 0, 1100, 640);
  contrast->setGeometry(0, 640, 1100, 640);
  ladders.resize(1100, 1280);
  ladders.show();
  EXPECT_TRUE(testing::savePicture(ladders, "kit-text-levels"));
}

// Glass, elevation and symbols: translucent and solid glass over a patterned ground, a cover
// and a panel shadow, and every symbol of the table.
class Surfaces : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
    // The stripes run from x = 20 to 560 and y = 20 to 220, behind all three glass panels. Without
    // a pattern there, translucent and solid glass would be hard to tell apart.
    for (int i = 0; i < 14; ++i) {
      painter.fillRect(QRectF(20 + i * 40, 20, 20, 200), qColor(Brand::garnetColor, 0.8));
    }
    Environment translucent;
    Environment solid;
    solid.demoReduceTransparency = true;
    Environment contrast;
    contrast.demoHighContrast = true;
    double x = 40;
    // The panels start at x = 40, 220 and 400, in the order translucent, solid, high contrast.
    for (const Environment& environment : {translucent, solid, contrast}) {
      paintGlass(painter, KitShape::rounded(QRectF(x, 60, 150, 120), Radius::l), true, environment);
      // The text colour is taken from the environment that glassContent derives, not from the
      // plain one, because the text lies on glass.
      painter.setPen(textLevelColor(TextLevel::tertiary, glassContent(environment)));
      painter.setFont(qFont(TextStep::caption.font()));
      painter.drawText(QRectF(x + 12, 70, 130, 20), "Tertiary on glass");
      x += 180;
    }
    KitShape cover = KitShape::rounded(QRectF(60, 280, 120, 160), Radius::m);
    // The shadow goes first and the shape is filled over it, so only the part outside the shape's
    // edge remains visible. The panel and the glow below follow the same order.
    paintElevation(painter, Elevation::cover, cover);
    painter.fillPath(cover.path(), qColor(Brand::raisedColor));
    KitShape panel = KitShape::rounded(QRectF(240, 280, 200, 160), Radius::l);
    paintElevation(painter, Elevation::panel, panel);
    painter.fillPath(panel.path(), qColor(Brand::raisedColor));
    KitShape glowing = KitShape::rounded(QRectF(480, 330, 140, 44), Radius::m);
    paintTintGlow(painter, glowing, Glow::button, qColor(Brand::garnetLitColor));
    painter.fillPath(glowing.path(), qColor(Brand::creamColor, 0.94));
    paintFocusRing(painter, KitShape::rounded(QRectF(480, 400, 140, 32), Radius::m));
    Pulse::paint(painter, QRectF(660, 340, 90, 26), qColor(Brand::vineColor), 0.3);
    painter.setPen(qColor(Brand::creamColor));
    x = 40;
    // The symbols stand in one row that does not wrap. In a window 800 wide the 19th starts at 760
    // and ends at 788, so a longer table needs a wider window.
    for (const Symbols::Entry& entry : Symbols::table()) {
      Symbols::draw(painter, entry.name, QRectF(x, 480, 28, 28), IconSize::mark);
      x += 40;
    }
  }
};

TEST(GalleryTest, GlassShadowsGlowsAndSymbols) {
  testing::qtApp();
  Surfaces surfaces;
  // paintEvent uses fixed coordinates, so this size has to hold them all. The lowest, the symbols,
  // end at y = 480 + 28 = 508.
  surfaces.resize(800, 530);
  surfaces.show();
  EXPECT_TRUE(testing::savePicture(surfaces, "kit-surfaces"));
}

}  // namespace
}  // namespace ombrel
