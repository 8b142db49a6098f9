/*
 * Builds and fades the line that reports a saved or failed tuning session. The constructor decides
 * once, from whether a folder came with the report, which symbol, text and extra controls to
 * create. All of it sits inside content_, so presence_ can fade the line as one piece, and
 * paintEvent hands its painter to presence_ for that. Clicks go out through the functions in
 * Calls.
 */
#include "ui/game/tuning_session_line.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/game/tuning_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/page_card.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/presence_fade.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

const FontToken smallFont{12, FontWeight::regular, FontDesign::standard};

// A symbol beside the first line, left out of what is read aloud.
class LineSymbol : public QWidget {
 public:
  // Keeps the pointer and not a copy of the name, so the characters must outlive the widget; the
  // string literals returned by symbol() do.
  LineSymbol(const char* name, BrandColor color, QWidget* parent)
      : QWidget(parent), name_(name), color_(color) {
    setFixedSize(16, 16);
    setAccessibleName({});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(qColor(color_));
    Symbols::draw(painter, name_, QRectF(rect()), 12);
  }

 private:
  const char* name_;
  BrandColor color_;
};

}  // namespace

TuningSessionLine::TuningSessionLine(const TuningSaved& saved, Calls calls, QWidget* parent)
    : QWidget(parent), saved_(saved) {
  setObjectName("tuningSessionLine");
  // Without a folder, show_ and hint_ are never created and stay null, so code that uses them has
  // to check first.
  const bool written = saved_.folder.has_value();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  outer->addWidget(content_);
  // The line fades in and out without moving.
  presence_ = new PresenceFade(this, content_, 0, {Motion::standard, Motion::standard}, true);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xs));
  auto* row = new QHBoxLayout();
  row->setSpacing(static_cast<int>(Space::xs));
  // symbol() reads saved_, which the initializer list has already filled by now.
  row->addWidget(new LineSymbol(symbol(), written ? Brand::vineColor : Color::foil, content_),
                 0, Qt::AlignVCenter);
  status_ = new TextBlock(written ? TuningCopy::saved() : TuningCopy::failed(),
                          TextStyle{smallFont, TextLevel::secondary, Brand::stoneColor}, content_);
  status_->setObjectName("tuningStatus");
  row->addWidget(status_, 0, Qt::AlignVCenter);
  const std::string hintText = TuningCopy::sendHint();
  if (written) {
    QuietButtonStyle style;
    style.height = 24;
    show_ = new QuietButton(qs(TuningCopy::showInFinder()), style, content_);
    show_->setObjectName("showTuningSession");
    show_->setAccessibleDescription(qs(hintText));
    // Captures its own copies of the callback and the game's ID, so the click depends neither on
    // the calls argument, gone after construction, nor on the line's members. An empty callback
    // makes the click do nothing.
    connect(show_, &QAbstractButton::clicked, this,
            [show = calls.showSession, id = saved_.gameID] {
              if (show) show(id);
            });
    row->addWidget(show_, 0, Qt::AlignVCenter);
  }
  close_ = new PageCardCloseButton(
      PageCardClose(TuningCopy::hide(), TuningCopy::hideLabel(),
                    [dismiss = calls.dismiss] {
                      if (dismiss) dismiss();
                    }),
      content_);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps the symbol, text and buttons together at the
  // leading edge.
  row->addStretch(1);
  column->addLayout(row);
  if (written) {
    hint_ = new TextBlock(hintText, TextStyle{smallFont, TextLevel::secondary, Brand::stoneColor},
                          content_);
    column->addWidget(hint_);
  }
  // Gives the whole line the status sentence as its accessible name, so the outcome is announced
  // for the line itself.
  setAccessibleName(qs(status_->text()));
}

// Sets the progress to 0 before entering; otherwise the fade would start from wherever the
// progress stands.
void TuningSessionLine::enter() {
  // From away: the line was built in place.
  presence_->progress().jumpTo(0);
  presence_->enter();
}

void TuningSessionLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  presence_->paint(painter);
}

void TuningSessionLine::leave(std::function<void()> gone) { presence_->leave(std::move(gone)); }

const char* TuningSessionLine::symbol() const {
  return saved_.folder ? "checkmark" : "exclamationmark.triangle";
}

}  // namespace ombrel
