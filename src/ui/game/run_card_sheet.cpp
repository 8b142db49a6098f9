/*
 * Builds the sheet that previews a run card and lets the player save or share it. Presenting it
 * lays a dimming widget over the host's window, with the sheet as its child. The first show
 * triggers the render, which completes the content, draws the image and, outside a demo, writes
 * the file that sharing hands on. Saving encodes the card afresh and doesn't use that file. The
 * preview reads the sheet's own content and image, so a repaint is enough to show a change.
 */
#include "ui/game/run_card_sheet.h"

#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/log.h"
#include "core/localizer.h"
#include "platform/atomic_write.h"
#include "service/device_label.h"
#include "ui/game/run_card_view.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// 504 / 640 = 0.7875, which makes the 360-high card 283.5 high; the widget rounds that up to 284.
constexpr double kPictureScale = 0.7875;

// The live card scaled into the column until the rendered image takes its place.
class Picture : public QWidget {
 public:
  Picture(const RunCardContent& content, const QImage* image, QWidget* parent)
      : QWidget(parent), content_(content), image_(image) {
    setFixedSize(504, 284);
    setAccessibleName(qs(RunCardCopy::accessibilityText(content)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_->isNull()) {
      painter.scale(kPictureScale, kPictureScale);
      RunCardView::paint(painter, content_);
    } else {
      painter.drawImage(QRectF(0, 0, 504, 283.5), *image_);
    }
  }

 private:
  // Refers to the sheet's member, not a copy, so a model name filled in later shows at the next
  // repaint. The sheet must outlive this widget's painting.
  const RunCardContent& content_;
  const QImage* image_;
};

// Dims the window behind a presented sheet and keeps the sheet in its middle.
class Dimmer : public QWidget {
 public:
  explicit Dimmer(QWidget* window) : QWidget(window) {
    setGeometry(window->rect());
    // The window's resizes reach this child only through the filter; without it the dimming would
    // keep its first size.
    window->installEventFilter(this);
  }
  void place() {
    for (QObject* child : children())
      if (auto* sheet = qobject_cast<QWidget*>(child)) {
        // The width is fixed by the sheet, but the height is asked anew because wrapped texts
        // decide it. In a window 500 high, a sheet of 600 would start at -50; the maximum with 0
        // keeps its top in view.
        const QSize size(sheet->width(), sheet->sizeHint().height());
        sheet->setGeometry((width() - size.width()) / 2, std::max(0, (height() - size.height()) / 2),
                           size.width(), size.height());
      }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      place();
    }
    // The event is passed on, not swallowed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
  }
};

}  // namespace

// Both buttons must be stored before the closing restate(), which sets their text and enabled
// state. No picture is rendered here; that waits for the first show.
RunCardSheet::RunCardSheet(RunCardContent content, bool demo, Calls calls, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), demo_(demo), calls_(std::move(calls)) {
  setObjectName("runCardSheet");
  setFixedWidth(sheetWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(28, 26, 28, 20);
  column->setSpacing(int(Space::m));
  TextStyle heading;
  heading.font = TextStep::title2.font();
  heading.color = Brand::creamColor;
  heading.heading = true;
  column->addWidget(new TextBlock(RunCardCopy::title(), heading, body));
  // Passes the members, not the constructor's moved-from argument, since the picture keeps
  // pointing at them.
  picture_ = new Picture(content_, &image_, body);
  picture_->setObjectName("runCardPicture");
  column->addWidget(picture_);
  TextStyle note;
  note.font = FontToken{12, FontWeight::regular, FontDesign::standard};
  note.level = TextLevel::tertiary;
  column->addWidget(new TextBlock(RunCardCopy::privacyNote(), note, body));
  outer->addWidget(body);

  auto* trailing = new QWidget();
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(Space::s));
  QuietButtonStyle quiet;
  quiet.height = 32;
  auto* done = new QuietButton(qs(localized("Done")), quiet, trailing);
  done->setObjectName("runCardDone");
  connect(done, &QAbstractButton::clicked, this, [this] {
    if (calls_.dismiss) calls_.dismiss();
  });
  auto* saveButton = new QuietButton(qs(localized("Save…")), quiet, trailing);
  saveButton->setObjectName("runCardSave");
  connect(saveButton, &QAbstractButton::clicked, this, [this] { save(); });
  auto* share = new PrimaryButton(qs(localized("Share…")), PrimaryButtonStyle{.compact = true},
                                  trailing);
  share->setObjectName("runCardShare");
  share->setToolTip(qs(RunCardCopy::shareHelp()).toHtmlEscaped());
  connect(share, &QAbstractButton::clicked, this, [this] { shareFile(); });
  row->addWidget(done);
  row->addWidget(saveButton);
  row->addWidget(share);
  done_ = done;
  save_ = saveButton;
  share_ = share;
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape works while the focus is in the sheet or one of its children, so it doesn't take the
  // key from the rest of the window.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (calls_.dismiss) calls_.dismiss();
  });
  outer->addWidget(new SheetFooter(nullptr, trailing, this));
  restate();
}

RunCardSheet::Calls RunCardSheet::liveCalls(
    std::function<void(const std::filesystem::path& file)> share) {
  Calls calls;
  calls.deviceLabel = [] { return DeviceLabel::current(); };
  calls.savePath = [](const std::string& name) -> std::optional<std::filesystem::path> {
    const QString chosen = QFileDialog::getSaveFileName(
        nullptr, qs(localized("Save…")), qs(name), qs(localized("PNG image")) + " (*.png)");
    // A cancelled dialog returns an empty name, which becomes no path, and save() then stops
    // without an error.
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
  };
  calls.share = std::move(share);
  return calls;
}

RunCardSheet* RunCardSheet::present(RunCardContent content, bool demo, Calls calls, QWidget* host) {
  QWidget* window = host ? host->window() : nullptr;
  if (!window) return nullptr;
  auto* dimmer = new Dimmer(window);
  const std::function<void()> dismiss = calls.dismiss;
  // The caller's own handler runs first, then the dimmer goes and takes its child sheet with it.
  // Deletion is deferred because this runs inside a click or shortcut handler of that very sheet.
  // The guarded pointer covers a window that has already deleted the dimmer.
  calls.dismiss = [dimmer = QPointer<QWidget>(dimmer), dismiss] {
    if (dismiss) dismiss();
    if (dimmer) dimmer->deleteLater();
  };
  auto* sheet = new RunCardSheet(std::move(content), demo, std::move(calls), dimmer);
  // Placing looks through the dimmer's children, so the sheet has to exist by now.
  dimmer->place();
  dimmer->show();
  dimmer->raise();
  sheet->show();
  return sheet;
}

void RunCardSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (renderedOnce_) return;
  // Set before rendering, so hiding and showing the sheet again doesn't write another file. A
  // direct call of render() isn't held back by this flag.
  renderedOnce_ = true;
  render();
}

void RunCardSheet::render() {
  // The model is looked up only when the content brings none, and is scrubbed like the other
  // texts. This comes before drawing, so the name reaches the picture, its spoken description and
  // the file alike.
  if (!demo_ && !content_.macModel && calls_.deviceLabel)
    content_.macModel = RunCardContent::cleanLine(calls_.deviceLabel(), RunCardContent::privateWords());
  picture_->setAccessibleName(qs(RunCardCopy::accessibilityText(content_)));
  image_ = RunCardImage::render(content_);
  picture_->update();
  // A demo gets its picture but no file, and a failed render leaves nothing to write.
  if (image_.isNull() || demo_) return restate();
  if (const auto png = RunCardImage::png(content_))
    file_ = RunCardImage::temporaryFile(*png, content_, calls_.temporaryBase);
  restate();
}

void RunCardSheet::save() {
  if (demo_) return;
  // Encoded before the dialog opens, so a card that can't be encoded never asks for a place.
  const auto png = RunCardImage::png(content_);
  if (!png || !calls_.savePath) return;
  const auto target = calls_.savePath(RunCardCopy::fileName(content_));
  if (!target) return;
  try {
    AtomicWrite::write(*target, *png);  // by-path: a folder the player chose
    saved_ = true;
  } catch (const std::exception& error) {
    // A failed write leaves saved_ as it was: still false on a first try, still true after an
    // earlier success.
    Log::error("run-card", "save-failed", {{"error", error.what()}});
  }
  restate();
}

void RunCardSheet::shareFile() {
  if (demo_ || !file_ || !calls_.share) return;
  calls_.share(*file_);
}

void RunCardSheet::restate() {
  save_->setText(qs(localized(saved_ ? "Saved" : "Save…")));
  // Outside a demo, sharing needs the written file, so the button stays disabled until render()
  // has made it, and for good if writing failed.
  share_->setEnabled(demo_ || file_.has_value());
  save_->updateGeometry();
}

void RunCardSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::panelColor));
  painter.drawRoundedRect(QRectF(rect()), Radius::l, Radius::l);
}

QSize RunCardSheet::sizeHint() const {
  // The layout is asked for its height at the fixed width, because narrower text wraps onto more
  // lines.
  return {sheetWidth, layout()->totalHeightForWidth(sheetWidth)};
}

}  // namespace ombrel
