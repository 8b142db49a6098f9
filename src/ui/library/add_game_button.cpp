/*
 * Turns a click into a request for the add-game chooser. pressed() hands it to the opener when
 * there is one; otherwise present() lays a sheet over the button's window and records its start in
 * presented_. Done and Escape reach dismissSheet() through the callback the sheet was given, and
 * there sheet_ and presented_ are cleared together.
 */
#include "ui/library/add_game_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "core/localizer.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {

namespace {

// The button's own sheet over its window until the add-game sheet exists: the window dimmed,
// a box naming the sheet and its start, and Done (or Escape) to close it.
class OwnAddGameSheet : public QWidget {
 public:
  OwnAddGameSheet(QWidget* window, std::function<void()> dismiss)
      : QWidget(window), dismiss_(std::move(dismiss)) {
    setObjectName("addGameSheet");
    setAccessibleName(QString::fromStdString(localized("Add a Game", "The add-game sheet")));
    box_ = new QWidget(this);
    box_->setFixedSize(420, 240);
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(18, 18, 18, 18);
    auto* name = new PlaceholderView(localized("Add a Game", "The add-game sheet"), box_);
    name->setDetail(localized("Choose how to add a game", "The add-game sheet's start"));
    column->addWidget(name, 1);
    PrimaryButtonStyle compact;
    compact.compact = true;
    done_ = new PrimaryButton(QString::fromStdString(localized("Done", "A sheet's button")),
                              compact, box_);
    column->addWidget(done_, 0, Qt::AlignRight);
    connect(done_, &QAbstractButton::clicked, this, [this] { dismiss_(); });
    setFocusPolicy(Qt::StrongFocus);
    // No layout of the window places the sheet, so it watches the window's resizes to keep
    // covering it.
    window->installEventFilter(this);
    follow();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      event->accept();
      dismiss_();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), qColor(Brand::canvasColor, 0.6));
    painter.setPen(QPen(qColor(Brand::creamColor, 0.11), 1));
    painter.setBrush(qColor(Brand::raisedColor));
    // Half a pixel outward puts the 1-pixel border just outside the box: with the box's left edge
    // at 290, the line is centred on 289.5 and covers 289 to 290.
    painter.drawRoundedRect(QRectF(box_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 14, 14);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
  }

 private:
  void follow() {
    auto* window = parentWidget();
    setGeometry(window->rect());
    box_->move((width() - box_->width()) / 2, (height() - box_->height()) / 2);
  }

  std::function<void()> dismiss_;
  QWidget* box_;
  QAbstractButton* done_;
};

BarIconButtonStyle plusStyle() {
  BarIconButtonStyle style;
  style.size = BarIconButtonStyle::defaultSize;
  style.rest = Brand::stoneColor;
  return style;
}

}  // namespace

AddGameButton::AddGameButton(Opener opener, QWidget* parent)
    : BarIconButton("plus", plusStyle(), IconSize::bar.size(), parent), opener_(std::move(opener)) {
  setObjectName("addGameButton");
  const QString name = QString::fromStdString(localized("Add a Game", "The add-game button"));
  setToolTip(name);
  setAccessibleName(name);
  connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
}

AddGameButton::~AddGameButton() {
  // The sheet is a child of the window, which can outlive the button, so it has to be removed
  // here.
  if (sheet_ != nullptr) sheet_->deleteLater();
}

// The opener keeps the bare pointer, so the state must outlive it. A null pointer gives an empty
// opener, which makes pressed() fall back to the button's own sheet.
AddGameButton::Opener AddGameButton::openerOf(LibraryUIState* ui) {
  if (ui == nullptr) return {};
  return [ui](const AddGameStart& start) {
    ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{start}});
  };
}

void AddGameButton::pressed() {
  if (opener_) {
    opener_(AddGameStart::chooser());
    return;
  }
  present(AddGameStart::chooser());
}

void AddGameButton::present(const AddGameStart& start) {
  presented_ = start;
  if (sheet_ == nullptr) {
    // The sheet's deletion is deferred, so its callback can outlast the button; the guarded
    // pointer then makes it do nothing.
    QPointer<AddGameButton> self(this);
    sheet_ = new OwnAddGameSheet(window(), [self] {
      if (self) self->dismissSheet();
    });
  }
  sheet_->show();
  sheet_->raise();
  sheet_->setFocus(Qt::OtherFocusReason);
}

void AddGameButton::dismissSheet() {
  presented_.reset();
  if (sheet_ == nullptr) return;
  // sheet_ is cleared before hiding, so a call that comes back here meanwhile finds nothing to
  // close. The deletion waits because this may run inside the sheet's own key handler or its
  // button's click.
  QWidget* sheet = std::exchange(sheet_, nullptr);
  sheet->hide();
  sheet->deleteLater();
}

}  // namespace ombrel
