// Nothing a scene shows is cut by its own holder: every visible widget lies inside the
// rectangle of the visible widget that holds it, and every paragraph has the height its lines
// need, so no text stops mid-sentence at a card's edge and no button is sliced by a footer.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "compat/player_reports.h"
#include "demo/demo_scenes.h"
#include "library/library_collections.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/text_block.h"
#include "ui/library/cover_tile.h"

namespace ombrel {
namespace {

struct SharedBoardReset {
  ~SharedBoardReset() {
    PlayerReportBoard::sharedHolder().set(nullptr);
    LibraryCollections::sharedHolder().set(nullptr);
  }
};

std::string typeName(const QWidget* widget) {
  const char* raw = typeid(*widget).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && readable ? readable.get() : raw;
}

// Widgets that reach past their holder on purpose: soft shadow bands that fade out past the
// window's edge. Each is named by its object name or its type.
const std::set<std::string>& shadowBands() {
  static const std::set<std::string> names{
      // The came-true note's shadow and the slot that holds the note inside that band.
      "voteCameTrueShadow",
      "voteCameTrueSlot",
      // The shadow behind the demo top bar's open store menu.
      "ombrel::ActivityDemoBar::Backdrop",
  };
  return names;
}

// Scenes whose own stage holds a view taller than the picture: the run report's stage pins
// the sheet's minimum height to its whole content, so its body cannot scroll above the footer
// as it does in a short window. Kept here until the stage lets the sheet take the picture's
// height.
std::string describe(const QWidget* widget) {
  std::string name = typeName(widget);
  if (!widget->objectName().isEmpty()) name += " \"" + widget->objectName().toStdString() + "\"";
  return name;
}

std::string rectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// What of the widget must show whole, in its parent's coordinates.
QRect mustShow(const QWidget* widget) {
  // A cover tile keeps room around its art for the rise and the ring, which a holder that
  // draws its own ring may give it less of; its art shows whole.
  if (auto* cover = dynamic_cast<const Cover*>(widget))
    return cover->artRect().toAlignedRect().translated(cover->pos());
  return widget->geometry();
}

// The visible widgets below `top` that run outside their parent's rectangle, and the texts
// given less height than their lines need.
std::vector<std::string> cutWidgets(const QWidget* top) {
  std::vector<std::string> cut;
  for (const QWidget* child : top->findChildren<QWidget*>()) {
    if (child->isWindow() || !child->isVisibleTo(top)) continue;
    const QWidget* parent = child->parentWidget();
    if (!parent || child->geometry().isEmpty()) continue;
    std::string path;
    for (const QWidget* up = parent; up && up != top; up = up->parentWidget())
      path = describe(up) + " > " + path;
    if (auto* text = dynamic_cast<const TextBlock*>(child); text && text->style().maxLines == 0) {
      const int needed = text->heightForWidth(text->width());
      // A point of slack for the rounding of fractional line heights.
      if (needed > text->height() + 1)
        cut.push_back(path + "text \"" + text->text() + "\" needs " + std::to_string(needed) +
                      " points, has " + std::to_string(text->height()));
    }
    // A scroll area's contents are larger than its viewport on purpose.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
      if (area->viewport() == parent) continue;
    if (shadowBands().contains(child->objectName().toStdString()) ||
        shadowBands().contains(typeName(child)))
      continue;
    if (parent->rect().contains(mustShow(child))) continue;
    cut.push_back(path + describe(child) + " at " + rectText(child->geometry()) + " in " +
                  rectText(parent->rect()));
  }
  return cut;
}

// The check itself on small trees: a child past its parent's edge, a squeezed paragraph, and
// what it lets pass.
TEST(SceneGeometry, TheCheckFindsWidgetsCutByTheirParent) {
  testing::qtApp();
  const std::string sentence =
      "A sentence long enough to wrap onto a second and a third line in a narrow card.";
  struct Case {
    std::string name;
    std::function<void(QWidget& top)> build;
    bool cut;
  };
  const std::vector<Case> cases{
      {"a child inside its parent",
       [](QWidget& top) { (new QWidget(&top))->setGeometry(10, 10, 100, 40); }, false},
      {"a child past the bottom edge",
       [](QWidget& top) { (new QWidget(&top))->setGeometry(10, 180, 100, 40); }, true},
      {"a child past the leading edge",
       [](QWidget& top) { (new QWidget(&top))->setGeometry(-4, 10, 100, 40); }, true},
      {"a hidden child past the edge",
       [](QWidget& top) {
         auto* child = new QWidget(&top);
         child->setGeometry(10, 180, 100, 40);
         child->hide();
       },
       false},
      {"a paragraph with the height of its lines",
       [&](QWidget& top) {
         auto* text = new TextBlock(sentence, {}, &top);
         text->setGeometry(0, 0, 160, text->heightForWidth(160));
       },
       false},
      {"a paragraph squeezed to one line",
       [&](QWidget& top) {
         auto* text = new TextBlock(sentence, {}, &top);
         text->setGeometry(0, 0, 160, text->minimumSizeHint().height());
       },
       true},
      {"a paragraph that stops after a line on purpose",
       [&](QWidget& top) {
         auto* text = new TextBlock(sentence, TextStyle{.maxLines = 1}, &top);
         text->setGeometry(0, 0, 160, text->heightForWidth(160));
       },
       false},
      {"a scroll area's contents taller than its viewport",
       [](QWidget& top) {
         auto* area = new QScrollArea(&top);
         area->setGeometry(0, 0, 200, 100);
         auto* contents = new QWidget;
         contents->resize(200, 600);
         area->setWidget(contents);
       },
       false},
  };
  for (const Case& c : cases) {
    QWidget top;
    top.resize(200, 200);
    c.build(top);
    top.show();
    EXPECT_EQ(!cutWidgets(&top).empty(), c.cut) << c.name;
  }
}

TEST(SceneGeometry, NoVisibleWidgetRunsOutsideItsParent) {
  const testing::TempDataRoot data;
  const SharedBoardReset reset;
  for (const DemoScene& scene : DemoScenes::all()) {
    testing::ModelScene shown(scene.id);
    for (const std::string& cut : cutWidgets(&shown.root()))
      ADD_FAILURE() << scene.id << ": " << cut;
  }
}

}  // namespace
}  // namespace ombrel
