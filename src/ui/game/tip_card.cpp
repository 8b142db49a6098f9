/*
 * Shows a game's tip as a card that can be closed for good: the painted sentence and, when the tip
 * has them, its code with a copy button and its credit. The TipCard constructor asks the dismissal
 * first and builds nothing for a tip already closed, so the pointers to its parts may be null.
 * TipCode places its pieces by hand, in one row when they fit and with the credit underneath when
 * they do not.
 */
#include "ui/game/tip_card.h"

#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// "Tip:" in cream semibold, then the sentence in the card's body style; painted, so nothing
// in the sentence is read as markup.
class TipLine : public QWidget {
 public:
  TipLine(QString lead, QString text, QWidget* parent)
      : QWidget(parent), lead_(std::move(lead)), text_(std::move(text)) {
    // Painted text is invisible to screen readers, so the widget carries the whole sentence as its
    // name.
    setAccessibleName(whole());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }

  QString whole() const { return lead_ + " " + text_; }

  QSize sizeHint() const override {
    // The height is for an assumed width of 360; a layout then asks heightForWidth() for the real
    // one.
    return {static_cast<int>(PageCardSize::regular), heightForWidth(360)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    QTextLayout layout(whole(), qFont(cardBody().font));
    return static_cast<int>(std::ceil(layOut(layout, textWidth(width))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QTextLayout layout(whole(), qFont(cardBody().font));
    // The two ranges meet without a gap: for the lead "Tip:" the first covers characters 0 to 3
    // and the rest starts at 4, with the space.
    QTextLayout::FormatRange lead;
    lead.start = 0;
    lead.length = static_cast<int>(lead_.size());
    lead.format.setFontWeight(QFont::DemiBold);
    lead.format.setForeground(qColor(Brand::creamColor));
    QTextLayout::FormatRange rest;
    rest.start = lead.length;
    rest.length = static_cast<int>(whole().size()) - lead.length;
    rest.format.setForeground(
        qColor(TextLevel::primary.color(Environment::of(this).highContrast())));
    layout.setFormats({lead, rest});
    layOut(layout, textWidth(width()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout.draw(&painter, QPointF(0, 0));
  }

 private:
  // The text keeps clear of the close button.
  static double textWidth(int width) { return std::max(1.0, width - PageCardSize::padding); }

  // Serves both measuring and painting, and returns the height used. The spacing is added after
  // the last line too: three lines of 18 with a spacing of 4 give 66. createLine() returns an
  // invalid line when the text is used up.
  double layOut(QTextLayout& layout, double width) const {
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height() + cardBody().lineSpacing;
    }
    layout.endLayout();
    return y;
  }

  QString lead_;
  QString text_;
};

// Used for the button's style and for the height of the row, which must agree.
constexpr int copyHeight = 28;

}  // namespace

// Makes only the pieces the tip has; the timer is used only when there is a code to copy.
TipCode::TipCode(const GameTip& tip, std::unique_ptr<HoldTimer> timer, QWidget* parent)
    : QWidget(parent) {
  setObjectName("tipCode");
  if (tip.code) {
    code_ = new QLabel(qs(*tip.code), this);
    code_->setObjectName("tipCodeText");
    code_->setTextFormat(Qt::PlainText);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = qFont(TextStep::bodyDense.font(FontWeight::semibold));
    // Only the family comes from the monospaced token; size and weight stay those of the dense
    // body step.
    font.setFamily(qFont(FontToken{13, FontWeight::semibold, FontDesign::monospaced}).family());
    code_->setFont(font);
    QPalette palette = code_->palette();
    palette.setColor(QPalette::WindowText, qColor(Brand::creamColor));
    code_->setPalette(palette);
    QuietButtonStyle style;
    style.height = copyHeight;
    copyButton_ = new QuietButton(qs(localized("Copy Code")), style, this);
    copyButton_->setObjectName("copyCode");
    CopyButton::Options options;
    options.title = localized("Copy Code");
    options.holds = CopyButton::defaultHolds;
    copier_ = std::make_unique<CopyButton>(
        copyButton_, options,
        [code = *tip.code](std::function<void(bool)> done) { done(Pasteboard::copy(code)); },
        std::move(timer));
  }
  if (tip.credit) {
    TextStyle style = cardFootnote();
    style.font = FontToken{11, FontWeight::regular, FontDesign::standard};
    credit_ = new TextBlock(*tip.credit, style, this);
    credit_->setObjectName("tipCredit");
  }
  arrange(0);
}

TipCode::~TipCode() = default;

// The width one row needs: the pieces present, a gap of Space::s between neighbours and an extra
// Space::xs for the credit. With all three pieces there are two gaps; with none the width is 0.
int TipCode::wideWidth() const {
  int width = 0;
  int items = 0;
  for (QWidget* piece : std::initializer_list<QWidget*>{code_, copyButton_}) {
    if (!piece) continue;
    width += piece->sizeHint().width();
    ++items;
  }
  if (credit_) {
    width += credit_->sizeHint().width() + static_cast<int>(Space::xs);
    ++items;
  }
  return width + std::max(0, items - 1) * static_cast<int>(Space::s);
}

// Width 0 means that no width is known yet and forces the single row. Its choice of row or stack
// and its heights must match heightForWidth(), or the credit would be cut off or leave a gap.
void TipCode::arrange(int width) {
  wide_ = width == 0 || wideWidth() <= width;
  const int rowHeight = std::max(code_ ? code_->sizeHint().height() : 0,
                                 copyButton_ ? copyHeight : 0);
  int x = 0;
  auto place = [&](QWidget* piece, int y, int height) {
    if (!piece) return;
    const QSize hint = piece->sizeHint();
    // Centres the piece in the row: a label 18 high in a row of 28 sits at 5. Then x moves on, so
    // a missing piece takes no room.
    piece->setGeometry(x, y + (height - hint.height()) / 2, hint.width(), hint.height());
    x += hint.width() + static_cast<int>(Space::s);
  };
  place(code_, 0, rowHeight);
  place(copyButton_, 0, rowHeight);
  if (!credit_) return;
  if (wide_) {
    const int creditWidth = credit_->sizeHint().width();
    const int height = std::max(rowHeight, credit_->sizeHint().height());
    // The credit goes to the right edge, but not over the pieces before it: at width 400 a credit
    // 120 wide starts at 280 unless x is already further right.
    credit_->setGeometry(std::max(x, width - creditWidth), (height - credit_->sizeHint().height()) / 2,
                         creditWidth, credit_->sizeHint().height());
  } else {
    // Without a code there is no row above, and the credit starts at the top.
    const int top = rowHeight > 0 ? rowHeight + static_cast<int>(Space::xs) : 0;
    credit_->setGeometry(0, top, width, credit_->heightForWidth(width));
  }
}

// Asks for the width of the single row, so the height is that of the row as well.
QSize TipCode::sizeHint() const { return {wideWidth(), heightForWidth(wideWidth())}; }

int TipCode::heightForWidth(int width) const {
  const int rowHeight = std::max(code_ ? code_->sizeHint().height() : 0,
                                 copyButton_ ? copyHeight : 0);
  if (!credit_) return rowHeight;
  if (wideWidth() <= width) return std::max(rowHeight, credit_->sizeHint().height());
  return (rowHeight > 0 ? rowHeight + static_cast<int>(Space::xs) : 0) +
         credit_->heightForWidth(width);
}

void TipCode::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width());
}

TipCard::TipCard(const GameTip& tip, TipDismissal dismissal, PageCardSurface surface,
                 std::unique_ptr<HoldTimer> timer, QWidget* parent)
    : QWidget(parent), tip_(tip), dismissal_(std::move(dismissal)) {
  setObjectName("tipCard");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (dismissal_.isDismissed && dismissal_.isDismissed(tip_.id)) {
    // The layout stays empty and the card hidden; lineText() and dismiss() check for the missing
    // parts.
    hide();
    return;
  }
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xxs));
  line_ = new TipLine(qs(localized("Tip:")), qs(tip_.text), content);
  line_->setObjectName("tipLine");
  column->addWidget(line_);
  if (tip_.code || tip_.credit) {
    code_ = new TipCode(tip_, std::move(timer), content);
    column->addWidget(code_);
  }
  PageCard::Options options;
  options.close = PageCardClose(localized("Don’t show again"),
                                localized("Don’t show this tip again"), [this] { dismiss(); });
  card_ = new PageCard(std::move(options), content, nullptr, {}, this);
  card_->surface(surface);
  layout->addWidget(card_);
}

QString TipCard::lineText() const {
  // TipLine is local to this file, so line_ is held under another type and cast back here.
  return line_ ? static_cast<TipLine*>(line_)->whole() : QString();
}

// Runs from the close button inside the card, so the card is hidden now and deleted later, after
// the click has been handled. The line and the code lie inside it and go with it, which is why
// their pointers are cleared too.
void TipCard::dismiss() {
  if (dismissal_.dismiss) dismissal_.dismiss(tip_.id);
  // The card goes at once; the snapshot need not change for it.
  if (card_) {
    card_->hide();
    card_->deleteLater();
    card_ = nullptr;
    code_ = nullptr;
    line_ = nullptr;
  }
  hide();
}

}  // namespace ombrel
