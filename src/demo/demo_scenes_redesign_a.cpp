/*
 * Plans scenes whose content is a single widget, each from a function that makes the widget and a
 * size. galleryScene() joins them with a default ViewState, so what is shown is set up by the
 * widgets themselves. The glass gallery is used twice, the second time with its environment
 * adjusted after it is made, and ControllerTestGround writes out the controller and the input that
 * its panel shows.
 */
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "demo/demo_scenes.h"
#include "demo/look_galleries.h"
#include "ui/controllers/controller_test_sheet.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

// The surfaces of the interface side by side: glass over bright and dark art, as it is and as
// solid as Reduce Transparency makes it, the elevation levels with the tint glow, and the
// controller test panel alone at its sheet's size.
namespace ombrel {

namespace {

// The panel at the top of a ground of the panel colour.
class ControllerTestGround final : public QWidget {
 public:
  explicit ControllerTestGround(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The input is written out here, not read from a device: two buttons held, the right trigger
    // at 0.6 and both sticks at rest, so the panel looks the same on each run.
    ControllerTestPanel::Values values;
    values.controller = ControllerInfo{.id = 1,
                                       .name = "Xbox Wireless Controller",
                                       .kind = ControllerKind::xbox,
                                       .player = 1,
                                       .battery = std::nullopt,
                                       .canRumble = true};
    values.layout = ControllerLayout::standard();
    values.state.pressed = {ControllerControl::a, ControllerControl::dpadRight};
    values.state.leftTrigger = 0;
    values.state.rightTrigger = 0.6f;
    values.state.leftStick = StickPosition::centered();
    values.state.rightStick = StickPosition::centered();
    values.connected = true;
    values.rumbleFailed = false;
    // The two callbacks do nothing. The panel is a child of this widget, so Qt deletes it and
    // panel_ only points at it.
    panel_ = new ControllerTestPanel(values, {[] {}, [] {}}, this);
    // Centred at its own width, with the stretch below taking the rest of the height.
    layout->addWidget(panel_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
  }
  ControllerTestPanel* panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The painter is a temporary that ends with this statement, so painting is over before the
    // handler returns.
    QPainter(this).fillRect(rect(), qColor(Brand::panelColor));
  }

 private:
  ControllerTestPanel* panel_;
};

// make is stored in the root, not called here, so whatever it captures has to outlive this call.
DemoScene galleryScene(std::string id, DemoScene::Size size,
                       std::function<QWidget*(QWidget*)> make) {
  return DemoScenes::planned(std::move(id), size, DemoRootKind::content(std::move(make)),
                             ViewState{});
}

// The controller scene takes its width from ControllerTestPanel, so it follows the panel when that
// changes.
std::vector<DemoScene> build() {
  return {
      galleryScene("redesign-glass", DemoScene::defaultSize,
                   [](QWidget* parent) -> QWidget* { return new GlassGallery(parent); }),
      galleryScene("redesign-glass-solid", DemoScene::defaultSize,
                   [](QWidget* parent) -> QWidget* {
                     auto* gallery = new GlassGallery(parent);
                     // Only the transparency field is set, the others keeping their defaults, and
                     // the layer is applied to this one gallery, so redesign-glass is left as it
                     // was.
                     Environment::Layer layer;
                     layer.demoReduceTransparency = true;
                     Environment::adjust(gallery, layer);
                     return gallery;
                   }),
      galleryScene("redesign-elevation", DemoScene::defaultSize,
                   [](QWidget* parent) -> QWidget* { return new ElevationGallery(parent); }),
      galleryScene("redesign-controller-test", {double(ControllerTestPanel::width), 720},
                   [](QWidget* parent) -> QWidget* { return new ControllerTestGround(parent); }),
  };
}

}  // namespace

std::vector<DemoScene> DemoScenes::redesignA() {
  // Kept after the first call. The copies returned share no list with it, so changing one leaves
  // the next caller's alone.
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
