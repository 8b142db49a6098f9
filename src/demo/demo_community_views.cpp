/*
 * Puts a community panel in demo mode on a plain coloured ground and offers it as scene content.
 * The layout holds the panel at the top left, and paintEvent() fills the whole widget behind it.
 */
#include "demo/demo_community_views.h"

#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "ui/community/community_panel.h"
#include "ui/kit/tokens.h"

namespace ombrel::DemoCommunityViews {

namespace {

// The panel at the top, on the colour of the popover that carries it.
class PanelGround : public QWidget {
 public:
  explicit PanelGround(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CommunityPanel::Calls calls;
    calls.demo = true;
    panel_ = new CommunityPanel(std::move(calls), this);
    column->addWidget(panel_, 0, Qt::AlignTop | Qt::AlignLeft);
    // The stretch takes the spare height below the panel.
    column->addStretch(1);
  }
  CommunityPanel* panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::raisedColor));
  }

 private:
  CommunityPanel* panel_;
};

}  // namespace

DemoRootKind panel() {
  // The root holds a factory, not a widget: PanelGround is made when the factory is called, under
  // the parent given then.
  return DemoRootKind::content([](QWidget* parent) -> QWidget* { return new PanelGround(parent); });
}

}  // namespace ombrel::DemoCommunityViews
