// What a screen reader finds in couch mode, whose view paints everything itself: the covers on
// screen as buttons, and the open panel's headings, texts, rows and buttons, each where it is
// drawn.
#pragma once

#include <QRectF>
#include <QString>
#include <string>
#include <vector>

namespace ombrel {

struct CouchAccessibleItem {
  enum class Kind { heading, text, button };
  // What pressing it does, as a click there would.
  enum class Target { none, cover, panelRow, streamingHelp, displaysSettings, testController };

  Kind kind = Kind::text;
  QString name;
  QString description;
  QString value;
  // In the view's coordinates.
  QRectF rect;
  // The couch focus is on it: the focused cover, the card's focused row.
  bool selected = false;
  Target target = Target::none;
  // The row or controller of the panel; the cover's game.
  int index = 0;
  std::string gameID;
};

namespace CouchAccessible {
// Gives every couch view, once per process, the accessible tree of what it paints.
void install();
}  // namespace CouchAccessible

}  // namespace ombrel
