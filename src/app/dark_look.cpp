#include "app/dark_look.h"

#include <QApplication>
#include <QStyleFactory>
#include <cmath>

#include "app/app_icon.h"

namespace ombrel::DarkLook {

QColor color(BrandColor brand) {
  QColor made(brand.red(), brand.green(), brand.blue());
  made.setAlphaF(static_cast<float>(brand.opacity));
  return made;
}

QFont font(const FontSpec& spec) {
  QFont made(spec.design == FontSpec::Design::serif ? QStringLiteral("Noto Serif")
                                                    : QStringLiteral("Inter"));
  made.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.points))));
  switch (spec.weight) {
    case FontSpec::Weight::regular:
      made.setWeight(QFont::Normal);
      break;
    case FontSpec::Weight::medium:
      made.setWeight(QFont::Medium);
      break;
    case FontSpec::Weight::semibold:
      made.setWeight(QFont::DemiBold);
      break;
    case FontSpec::Weight::bold:
      made.setWeight(QFont::Bold);
      break;
  }
  return made;
}

QPalette palette() {
  const QColor canvas = color(Brand::canvasColor);
  const QColor panel = color(Brand::panelColor);
  const QColor raised = color(Brand::raisedColor);
  const QColor cream = color(Brand::creamColor);
  const QColor stone = color(Brand::stoneColor);
  const QColor smoke = color(Brand::smokeColor);
  const QColor tint = color(Brand::garnetLitColor);

  QPalette look;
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
    look.setColor(QPalette::Disabled, role, smoke);
  }
  look.setColor(QPalette::Disabled, QPalette::Highlight, smoke);
  return look;
}

void apply(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(palette());
  app.setWindowIcon(AppIcon::icon());
}

}  // namespace ombrel::DarkLook
