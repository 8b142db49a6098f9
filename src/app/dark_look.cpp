/*
 * Gives the application its Fusion style, a dark palette mixed from the brand colours, and its
 * icon. apply calls palette for the colours and sets all three on the QApplication, so widgets
 * made later take them up as well.
 */
#include "app/dark_look.h"

#include <QApplication>
#include <QStyleFactory>

#include "app/app_icon.h"
#include "base/brand.h"
#include "ui/kit/tokens.h"

namespace ombrel::DarkLook {

QPalette palette() {
  const QColor canvas = qColor(Brand::canvasColor);
  const QColor panel = qColor(Brand::panelColor);
  const QColor raised = qColor(Brand::raisedColor);
  const QColor cream = qColor(Brand::creamColor);
  const QColor stone = qColor(Brand::stoneColor);
  const QColor smoke = qColor(Brand::smokeColor);
  const QColor tint = qColor(Brand::garnetLitColor);

  QPalette look;
  // All three groups get the same full set of colours first, so a window that loses focus looks no
  // different; the disabled exceptions follow below.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    look.setColor(group, QPalette::Window, canvas);
    look.setColor(group, QPalette::WindowText, cream);
    look.setColor(group, QPalette::Base, panel);
    look.setColor(group, QPalette::AlternateBase, raised);
    look.setColor(group, QPalette::Text, cream);
    look.setColor(group, QPalette::Button, raised);
    look.setColor(group, QPalette::ButtonText, cream);
    look.setColor(group, QPalette::BrightText, cream);
    look.setColor(group, QPalette::ToolTipBase, raised);
    look.setColor(group, QPalette::ToolTipText, cream);
    look.setColor(group, QPalette::PlaceholderText, stone);
    // Fusion's bevels and frames, all within the warm dark ground.
    look.setColor(group, QPalette::Light, raised.lighter(160));
    // QColor's factors are percentages: 125 makes a colour a quarter brighter, while darker(150)
    // divides its brightness by 1.5.
    look.setColor(group, QPalette::Midlight, raised.lighter(125));
    look.setColor(group, QPalette::Mid, smoke);
    look.setColor(group, QPalette::Dark, canvas.darker(150));
    look.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    look.setColor(group, QPalette::Highlight, tint);
    look.setColor(group, QPalette::HighlightedText, cream);
    look.setColor(group, QPalette::Link, tint);
    look.setColor(group, QPalette::LinkVisited, tint);
  }
  // Disabled text steps back without turning unreadable against the ground.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    // Must come after the loop above, which has just set these roles to cream for the disabled
    // group too.
    look.setColor(QPalette::Disabled, role, smoke);
  }
  look.setColor(QPalette::Disabled, QPalette::Highlight, smoke);
  return look;
}

void apply(QApplication& app) {
  // The factory gives null for a style it can't make, and the current style then stays. The
  // application takes ownership of the new one.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  // Set after the style, because a change of style can bring its own colours along.
  app.setPalette(palette());
  app.setWindowIcon(AppIcon::icon());
}

}  // namespace ombrel::DarkLook
