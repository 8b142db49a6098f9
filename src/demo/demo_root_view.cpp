/*
 * Puts one demo scene on screen: a root widget that paints the canvas colour, holds the scene's
 * content and, for the settings look, a title strip above it. The constructor sets the environment
 * overrides first, then makes the strip and the content, so that both are built below a root that
 * already carries them. The root has no layout; placeContent() positions its children by hand and
 * runs after construction, on each resize and on each layout request. The window's title is set
 * from event(), because the root may enter its window long after it was made.
 */
#include "demo/demo_root_view.h"

#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "demo/view_state_dump.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr FontToken titleFont{13, FontWeight::semibold, FontDesign::standard};
constexpr FontToken noteFont{13, FontWeight::regular, FontDesign::standard};

// The opaque title bar of a settings-looking window, with its title in the middle.
class DemoTitleBar final : public QWidget {
 public:
  DemoTitleBar(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAccessibleName(title);
    // The fixed height keeps the strip equal to the constant that contentArea() leaves free for
    // it.
    setFixedHeight(DemoWindowChrome::titleBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Looked up on each paint rather than stored, so a repaint follows the contrast setting in
    // force at that moment.
    const bool highContrast = Environment::of(this).highContrast();
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::raisedColor));
    painter.fillRect(QRect(0, height() - 1, width(), 1),
                     qColor(Color::hairline(true, highContrast)));
    painter.setFont(qFont(titleFont));
    painter.setPen(qColor(TextLevel::primary.color(highContrast)));
    // The text keeps 12 points clear on each side and leaves the bottom row to the hairline: a
    // strip 400 wide gives the title 376, and a longer title ends in an ellipsis.
    const QRect line = rect().adjusted(12, 0, -12, -1);
    painter.drawText(line, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, line.width()));
  }

 private:
  QString title_;
};

QLabel* plainLabel(const QString& text, const FontToken& font, BrandColor colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this Qt guesses the format from the text, and a text that looks like markup would be
  // rendered as such.
  label->setTextFormat(Qt::PlainText);
  label->setFont(qFont(font));
  label->setAlignment(Qt::AlignHCenter);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, qColor(colour));
  label->setPalette(colours);
  label->setAccessibleName(text);
  return label;
}

}  // namespace

void DemoWindowChrome::dress(QWidget* window, const DemoScene::Window& look) {
  if (window == nullptr) return;
  // The library look is the library window's own.
  const auto* settings = std::get_if<DemoScene::Window::Settings>(&look.value);
  if (settings == nullptr) return;
  const QString title = QString::fromStdString(settings->title);
  // dress() runs on every show and every change of parent, so a title that is already right is
  // left alone.
  if (window->windowTitle() != title) window->setWindowTitle(title);
}

DemoPlaceholder::DemoPlaceholder(const QString& sceneID, QWidget* parent) : QWidget(parent) {
  setAccessibleName(sceneID);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  // Equal stretches above and below keep the two labels in the vertical middle at any height.
  layout->addStretch(1);
  layout->addWidget(
      plainLabel(sceneID, FontToken::from(Brand::headlineFont), Brand::creamColor, this));
  layout->addWidget(
      plainLabel(QStringLiteral("Not built yet"), noteFont, TextLevel::secondaryColor, this));
  layout->addStretch(1);
}

DemoRoot::DemoRoot(DemoScene scene, std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), scene_(std::move(scene)), model_(std::move(model)) {
  // The parameter has been moved from by now, so the body reads scene_.
  setAccessibleName(QString::fromStdString(scene_.id));
  // Both overrides are set, true or false, so the desktop's settings never reach a scene.
  Environment::adjust(this, Environment::Layer{.demoHighContrast = scene_.highContrast,
                                               .demoReduceMotion = scene_.reduceMotion,
                                               .demoReduceTransparency = std::nullopt,
                                               .onGlass = std::nullopt,
                                               .compact = std::nullopt,
                                               .popoverRows = std::nullopt,
                                               .demoNow = std::nullopt,
                                               .artTint = std::nullopt});
  if (const auto* settings = std::get_if<DemoScene::Window::Settings>(&scene_.window.value))
    titleBar_ = new DemoTitleBar(QString::fromStdString(settings->title), this);

  const QString id = QString::fromStdString(scene_.id);
  if (scene_.root.is<DemoRootKind::ViewStateDump>()) {
    content_ = new ViewStateDump(model_, this);
  } else if (const auto* own = std::get_if<DemoRootKind::Content>(&scene_.root.value);
             own != nullptr && own->make) {
    content_ = own->make(this);
    // A builder may ignore the parent it is given. Taking the widget over here lets the root own
    // it, delete it with itself and place it in its own coordinates.
    if (content_ != nullptr && content_->parentWidget() != this) content_->setParent(this);
  }
  // The library view and the scenes' own views come with their interfaces.
  if (content_ == nullptr) content_ = new DemoPlaceholder(id, this);
  // Qt hides a widget when its parent changes, so content taken over above would stay invisible
  // without this.
  content_->show();
  // The content was added after the strip and so lies above it in the stacking order; raising the
  // strip keeps it visible should the two overlap.
  if (titleBar_ != nullptr) titleBar_->raise();
  placeContent();
}

QRect DemoRoot::contentArea() const {
  const int top = titleBar_ != nullptr ? DemoWindowChrome::titleBarHeight : 0;
  // A root of 800 by 600 with a strip leaves 800 by 572 from y = 28. A root lower than the strip
  // gives height 0, not a negative one.
  return QRect(0, top, width(), std::max(0, height() - top));
}

void DemoRoot::placeContent() {
  if (titleBar_ != nullptr) titleBar_->setGeometry(0, 0, width(), titleBar_->height());
  if (content_ == nullptr) return;
  const QRect area = contentArea();
  // The content takes all the room it grows into and is centred in the rest.
  QSize size = area.size().boundedTo(content_->maximumSize());
  // In a direction the content's policy does not let it grow, its size hint is the limit; a hint
  // of 0 or less means no wish and is ignored. For example, fixed content of 500 by 400 in an area
  // of 800 by 572 at y = 28 lands at x = 150 and y = 28 + 86 = 114.
  const QSizePolicy policy = content_->sizePolicy();
  const QSize hint = content_->sizeHint();
  if (!(policy.horizontalPolicy() & QSizePolicy::GrowFlag) && hint.width() > 0)
    size.setWidth(std::min(size.width(), hint.width()));
  if (!(policy.verticalPolicy() & QSizePolicy::GrowFlag) && hint.height() > 0)
    size.setHeight(std::min(size.height(), hint.height()));
  const QPoint origin(area.x() + (area.width() - size.width()) / 2,
                      area.y() + (area.height() - size.height()) / 2);
  content_->setGeometry(QRect(origin, size));
}

void DemoRoot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
}

void DemoRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
}

bool DemoRoot::event(QEvent* event) {
  switch (event->type()) {
    // Moved into a window, or shown in one: the window takes the scene's look.
    case QEvent::ParentChange:
    case QEvent::Show:
      DemoWindowChrome::dress(window(), scene_.window);
      break;
    // The content's size wishes changed.
    case QEvent::LayoutRequest:
      // Qt sends this request to the parent when a child calls updateGeometry(), and with no
      // layout on the root nothing else would answer it.
      placeContent();
      break;
    default:
      break;
  }
  // Every event still goes to the base class, which is what calls paintEvent() and resizeEvent().
  return QWidget::event(event);
}

}  // namespace ombrel
