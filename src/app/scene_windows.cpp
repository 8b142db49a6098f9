#include "app/scene_windows.h"

#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "base/brand.h"
#include "base/log.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_parts.h"
#include "ui/library/library_window_root.h"

namespace ombrel {

namespace {

constexpr QSize libraryMinimum{1060, 700};
constexpr QSize markSize{56, 78};

void fillGround(QWidget& widget) {
  QPainter painter(&widget);
  painter.fillRect(widget.rect(), qColor(Brand::canvasColor));
}

}  // namespace

PlaceholderPage::PlaceholderPage(const QString& heading, QWidget* parent) : QWidget(parent) {
  setAccessibleName(heading);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 28, 32, 28);
  auto* title = new QLabel(heading, this);
  title->setTextFormat(Qt::PlainText);
  title->setFont(qFont(Brand::headlineFont));
  title->setAccessibleName(heading);
  layout->addWidget(title, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addStretch(1);
}

void PlaceholderPage::paintEvent(QPaintEvent*) { fillGround(*this); }

LibraryPlaceholder::LibraryPlaceholder(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString::fromUtf8(Brand::name));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(14);
  layout->addStretch(1);
  auto* mark = new DodMark(false, this);
  mark->setFixedSize(markSize);
  mark->setAccessibleName(QString::fromUtf8(Brand::name));
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  auto* name = new QLabel(QString::fromUtf8(Brand::name), this);
  name->setTextFormat(Qt::PlainText);
  name->setFont(qFont(Brand::headlineFont));
  name->setAlignment(Qt::AlignHCenter);
  layout->addWidget(name, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

void LibraryPlaceholder::paintEvent(QPaintEvent*) { fillGround(*this); }

LibraryMainWindow::LibraryMainWindow(std::shared_ptr<AppModel> model, bool demoScene,
                                     std::function<void()> shown, ViewStore* views,
                                     std::shared_ptr<LibraryWindow> mailbox)
    : model_(std::move(model)), shown_(std::move(shown)) {
  setWindowTitle(QString::fromUtf8(Brand::name));
  if (views && !demoScene) {
    LibraryWindowRoot::Inputs inputs;
    inputs.views = views;
    inputs.model = model_;
    inputs.mailbox = std::move(mailbox);
    inputs.parts = builtLibraryParts();
    auto* root = new LibraryWindowRoot(std::move(inputs), this);
    routing_ = &root->ui();
    setCentralWidget(root);
    resize(1280, 820);
    return;
  }
  auto* root = new LibraryPlaceholder(this);
  // A demo scene sizes the window itself; the player's window never gets too small for its
  // top bar and shelf.
  if (!demoScene) root->setMinimumSize(libraryMinimum);
  setCentralWidget(root);
  resize(1280, 820);
}

void LibraryMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous() && shown_) shown_();
}

void LibraryMainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // Logged once the whole paint pass, children included, is done: start-up is measured to it.
  QTimer::singleShot(0, this, [] { Log::info("app", "library-window.painted"); });
}

SceneWindow::SceneWindow(const QString& title, const QString& heading, QSize size) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PlaceholderPage(heading, this));
  resize(size);
}

}  // namespace ombrel
