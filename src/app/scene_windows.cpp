/*
 * Builds plain widget trees in which each child gets a parent, so deleting a root deletes its
 * labels and layout. SceneWindow wraps a PlaceholderPage, while LibraryPlaceholder is a root of
 * its own. Both placeholder roots paint their ground through one helper, and their children then
 * draw on top of it.
 */
#include "app/scene_windows.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr QSize markSize{56, 78};

// Call it only from the widget's own paintEvent, as Qt doesn't allow painting on a widget at other
// times.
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
  // Without this, QLabel guesses the format, and a heading that looks like markup would be
  // rendered as rich text.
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
  // This stretch and the equal one at the end share the spare height, which centres the mark and
  // name vertically.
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

SceneWindow::SceneWindow(const QString& title, const QString& heading, QSize size) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  // The default margins would leave a border that the page's ground doesn't cover.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PlaceholderPage(heading, this));
  resize(size);
}

}  // namespace ombrel
