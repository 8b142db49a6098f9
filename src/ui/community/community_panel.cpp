/*
 * Draws the chat service's mark and builds the community popover and the top bar button that opens
 * it. One cached unit-space path feeds both the logo widget and the chat button. The panel's
 * constructor settles its contents from what its Calls offer. Clicks on its buttons go through
 * leave(), which closes the popover first and runs the effect on a later turn of the event loop.
 * The bar button keeps the open state: each opening builds a fresh panel and popup, and the
 * popup's closed callback clears the state.
 */
#include "ui/community/community_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "ui/community/community_views_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace Copy = CommunityPanelCopy;

namespace {

// The mark's unit space. Copy::markAspectRatio repeats this quotient, about 1.319, so a change
// here has to be made there too.
constexpr double unitWidth = 126.644;
constexpr double unitHeight = 96;

// The mark without the icon font: a rounded silhouette with two oval eyes.
QPainterPath drawnMark() {
  // The eyes lie inside the silhouette, so the odd-even rule leaves them unpainted. The body spans
  // y 8 to 88, centred in the unit height of 96.
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addRoundedRect(QRectF(0, 8, unitWidth, 80), 34, 34);
  path.addEllipse(QRectF(31, 40, 22.9, 25.5));
  path.addEllipse(QRectF(73.2, 40, 22.9, 25.5));
  return path;
}

// The mark in its unit space, from the icon font's glyph of it, made once on the GUI thread.
const QPainterPath& unitMark() {
  static const QPainterPath mark = [] {
    // Stays empty when there is no codepoint under this name. Its bounds are then zero, and the
    // size check below turns to the drawn mark before anything is divided by them.
    QPainterPath glyph;
    if (const std::optional<char32_t> point = Symbols::codepoint("discord")) {
      QFont font = Symbols::font(800);
      glyph.addText(QPointF(0, 0), font, QString::fromUcs4(&*point, 1));
    }
    const QRectF bounds = glyph.boundingRect();
    if (bounds.width() < 1 || bounds.height() < 1) return drawnMark();
    // Calls on a QTransform reach the points in reverse: first the glyph's top left corner goes to
    // the origin, then it is scaled. Width and height get their own factors, so the result
    // measures 126.644 by 96 whatever the font's proportions.
    QTransform fit;
    fit.scale(unitWidth / bounds.width(), unitHeight / bounds.height());
    fit.translate(-bounds.left(), -bounds.top());
    QPainterPath fitted = fit.map(glyph);
    fitted.setFillRule(Qt::OddEvenFill);
    return fitted;
  }();
  return mark;
}

TextStyle textStyle(const FontToken& font, BrandColor color, bool heading = false) {
  TextStyle made;
  made.font = font;
  made.color = color;
  made.heading = heading;
  return made;
}

// The round-cornered square behind the panel's big mark: the chat service's where there is
// a chat, else the help symbol on the brand's colour.
class Badge : public QWidget {
 public:
  Badge(const Copy::Offers& offers, QWidget* parent)
      : QWidget(parent), color_(Copy::badgeColor(offers)) {
    setObjectName("communityBadge");
    setFixedSize(46, 46);
    QWidget* mark = nullptr;
    if (offers.chat)
      mark = new DiscordLogo(19, BrandColor::fromHex(0xFFFFFF), this);
    else
      mark = new SymbolMark(Copy::markSymbol(offers), 22, BrandColor::fromHex(0xFFFFFF), this);
    mark->move((46 - mark->width()) / 2, (46 - mark->height()) / 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(painter, KitShape::rounded(QRectF(rect()), 11),
               ShapeLook::of(qColor(color_), Qt::transparent));
  }

 private:
  BrandColor color_;
};

// A 1-point hairline across the panel.
class Rule : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

}  // namespace

namespace DiscordSymbol {

QPainterPath path(const QRectF& rect) {
  // The smaller ratio keeps the whole mark inside. For a rectangle of 200 by 96 that is min(1.579,
  // 1) = 1, so the mark keeps its 126.644 width and starts 36.678 from the left edge.
  const double scale = std::min(rect.width() / unitWidth, rect.height() / unitHeight);
  QTransform place;
  place.translate(rect.center().x() - scale * unitWidth * 0.5,
                  rect.center().y() - scale * unitHeight * 0.5);
  place.scale(scale, scale);
  QPainterPath placed = place.map(unitMark());
  placed.setFillRule(Qt::OddEvenFill);
  return placed;
}

}  // namespace DiscordSymbol

// ---- the logo

DiscordLogo::DiscordLogo(double height, BrandColor color, QWidget* parent)
    : QWidget(parent), height_(height), color_(color) {
  // The widget takes whole points, rounded up so that nothing of the mark is cut, while
  // paintEvent() draws at the exact size: a height of 19 gives a width of 25.07, held in 26.
  setFixedSize(static_cast<int>(std::ceil(height * Copy::markAspectRatio)),
               static_cast<int>(std::ceil(height)));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DiscordLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(color_));
  painter.drawPath(DiscordSymbol::path(QRectF(0, 0, height_ * Copy::markAspectRatio, height_)));
}

// ---- the chat button

DiscordButton::DiscordButton(const QString& title, QWidget* parent) : KitButton(parent) {
  setText(title);
  setAccessibleName(title);
  setFixedHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

double DiscordButton::fillOpacity() const {
  const ButtonState now = state();
  return Copy::chatFillOpacity(now.pressed, now.hover);
}

double DiscordButton::borderOpacity() const { return Copy::chatBorderOpacity(state().hover); }

QSize DiscordButton::sizeHint() const {
  // The font has to match the one paintEvent() uses, or the hint no longer fits the title. The
  // mark is allowed 13 * 2 = 26 points, more than the 17.15 it is drawn with, and 8 go to the gap.
  const QFontMetrics metrics(qFont(FontToken{14, FontWeight::semibold, FontDesign::standard}));
  return {metrics.horizontalAdvance(text()) + 13 * 2 + 8 + 2 * static_cast<int>(Space::m), 40};
}

KitShape DiscordButton::focusShape() const {
  return KitShape::rounded(QRectF(rect()), Radius::m);
}

void DiscordButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The hover look follows the kit's hover motion, which Reduce Motion makes immediate.
  const double hover = hoverAmount();
  const ButtonState now = state();
  // A press jumps to 0.8 without a blend and beats the hover. Otherwise the fill runs from 1 to
  // 0.92 with the hover amount: halfway, 1 + (0.92 - 1) * 0.5 = 0.96. The border runs from 0.12 to
  // 0.25, so halfway is 0.185.
  const double fill = now.pressed ? Copy::chatFillOpacity(true, false)
                                  : 1 + (Copy::chatFillOpacity(false, true) - 1) * hover;
  const double border =
      Copy::chatBorderOpacity(false) +
      (Copy::chatBorderOpacity(true) - Copy::chatBorderOpacity(false)) * hover;
  QColor white(Qt::white);
  white.setAlphaF(static_cast<float>(border));
  paintShape(painter, focusShape(), ShapeLook::of(qColor(Copy::chatColor, fill), white));
  // The mark and the title, centred together.
  const QFont font = qFont(FontToken{14, FontWeight::semibold, FontDesign::standard});
  const QFontMetricsF metrics(font);
  const double logoWidth = 13 * Copy::markAspectRatio;
  const double titleWidth = metrics.horizontalAdvance(text());
  const double left = (width() - (logoWidth + 8 + titleWidth)) / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(DiscordSymbol::path(QRectF(left, (height() - 13) / 2.0, logoWidth, 13)));
  painter.setPen(Qt::white);
  painter.setFont(font);
  painter.drawText(QRectF(left + logoWidth + 8, 0, titleWidth + 2, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- the panel

CommunityPanelCopy::Offers CommunityPanel::Calls::offers() const {
  // An address of nothing but spaces, tabs and newlines counts as no chat, as an empty one does.
  return {.chat = chat.find_first_not_of(" \t\n") != std::string::npos, .vote = vote};
}

CommunityPanel::CommunityPanel(Calls calls, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)) {
  setObjectName("communityPanel");
  setFixedWidth(static_cast<int>(Copy::width));
  const Copy::Offers offers = calls_.offers();
  auto* column = new QVBoxLayout(this);
  const int inset = static_cast<int>(Space::m);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(static_cast<int>(Space::s));
  header->addWidget(new Badge(offers, this), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  title_ = new TextBlock(Copy::title(), textStyle(TextStep::headline.font(), Brand::creamColor, true),
                         this);
  names->addWidget(title_);
  names->addWidget(
      new TextBlock(Copy::subtitle(offers), textStyle(FontToken::from(Brand::smallFont), Brand::stoneColor),
                    this));
  header->addLayout(names, 1);
  column->addLayout(header);

  // Without a chat features() is empty and the loop below adds no rows, so their gap is left out;
  // the else branch further down spaces the buttons instead.
  if (offers.chat) column->addSpacing(static_cast<int>(Space::m));
  auto* rows = new QVBoxLayout;
  rows->setSpacing(static_cast<int>(Space::xs));
  for (const Copy::Feature& feature : Copy::features(offers)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(static_cast<int>(Space::xs));
    auto* text = new TextBlock(
        feature.text,
        textStyle(FontToken::from(Brand::bodyFont), BrandColor::fromHex(Brand::creamColor.hex, 0.9)),
        this);
    // The mark sits on the text's first line.
    auto* mark = new SymbolMark(feature.symbol, 11, Brand::vineColor, this,
                                QSize(16, static_cast<int>(std::ceil(text->firstBaseline()) + 3)));
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    features_.push_back(text);
    rows->addLayout(row);
  }
  column->addLayout(rows);

  // A build without a community chat has nowhere to send the player.
  if (offers.chat) {
    // chat_, note_ and, further down, rule_ stay null without a chat, so users of their accessors
    // have to check.
    column->addSpacing(static_cast<int>(Space::m));
    chat_ = new DiscordButton(QString::fromStdString(Copy::chatButton()), this);
    column->addWidget(chat_);
    column->addSpacing(static_cast<int>(Space::xxs));
    TextStyle noteStyle;
    noteStyle.font = FontToken::from(Brand::smallFont);
    noteStyle.level = TextLevel::tertiary;
    note_ = new TextBlock(Copy::chatNote(), noteStyle, this);
    column->addWidget(note_, 0, Qt::AlignHCenter);
  }

  // Asking us is the other way only beside the chat; without one it is the panel's offer.
  if (offers.chat) {
    column->addSpacing(static_cast<int>(Space::s));
    rule_ = new Rule(this);
    column->addWidget(rule_);
    column->addSpacing(static_cast<int>(Space::s));
    column->addWidget(new TextBlock(
        Copy::askDirectly(), textStyle(FontToken::from(Brand::smallFont), Brand::stoneColor), this));
    column->addSpacing(static_cast<int>(Space::xxs));
  } else {
    column->addSpacing(static_cast<int>(Space::m));
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(static_cast<int>(Space::xs));
  const QuietButtonStyle quiet{.square = false, .height = 30};
  help_ = new QuietButton(QString::fromStdString(Copy::helpButton()), quiet, this);
  support_ = new QuietButton(QString::fromStdString(Copy::supportButton()), quiet, this);
  buttons->addWidget(help_);
  buttons->addWidget(support_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  if (chat_)
    connect(chat_, &QAbstractButton::clicked, this, [this] {
      if (calls_.demo) return leave({});
      // The function and the address are copied into the effect, which runs after the popover has
      // closed, when this panel may be gone.
      leave([open = calls_.openURL, chat = calls_.chat] {
        if (open) open(chat);
      });
    });
  connect(help_, &QAbstractButton::clicked, this, [this] { leave(calls_.showHelp); });
  connect(support_, &QAbstractButton::clicked, this, [this] {
    leave(calls_.demo ? std::function<void()>{} : calls_.contactSupport);
  });
}

// Takes the effect by value and touches no member after close() has run. The timer's context is
// the application, not the panel: with the panel as context, its deletion would cancel the effect.
void CommunityPanel::leave(std::function<void()> effect) {
  if (calls_.close) calls_.close();
  // On the next turn, once the popover is gone.
  if (effect) QTimer::singleShot(0, QApplication::instance(), std::move(effect));
}

void CommunityPanel::paintEvent(QPaintEvent*) {}

// ---- the top bar's button

namespace {

class CommunityPopup final : public ArrowPopupWindow {
 public:
  CommunityPopup(CommunityPanel* panel, std::function<void()> closed, QWidget* transient)
      : ArrowPopupWindow(static_cast<int>(Copy::width), std::move(closed), transient) {
    setPanel(panel);
  }
};

}  // namespace

CommunityButton::CommunityButton(CommunityPanel::Calls calls, bool labeled, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), labeled_(labeled) {
  setObjectName("communityButton");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // A bar tag's style is fixed when it is made: one of each form, the other hidden.
  const Copy::Offers offers = calls_.offers();
  // Both forms share the symbol, tooltip and click handler. The loop fills both pointers, which
  // the setVisible() calls after it rely on.
  for (bool word : {true, false}) {
    BarTagButtonStyle look;
    look.iconOnly = !word;
    auto* made =
        new BarTagButton(word ? QString::fromStdString(Copy::buttonWord()) : QString(), look, this);
    made->setSymbol(QString::fromUtf8(Copy::markSymbol(offers)), 11);
    made->setSymbolColor(Copy::markColor(offers));
    made->setCursor(Qt::PointingHandCursor);
    made->setToolTip(QString::fromStdString(Copy::buttonTooltip(offers)));
    // Named in both forms, so the mark alone is named too.
    made->setAccessibleName(QString::fromStdString(Copy::buttonWord()));
    connect(made, &QAbstractButton::clicked, this, [this] { toggle(); });
    row->addWidget(made);
    (word ? labeledButton_ : markButton_) = made;
  }
  labeledButton_->setVisible(labeled_);
  markButton_->setVisible(!labeled_);
}

CommunityButton::~CommunityButton() {
  // The popup's callbacks hold a QPointer to the button, so one that runs between the button's end
  // and this deferred deletion finds null and does nothing.
  if (popup_) popup_->deleteLater();
}

BarTagButton* CommunityButton::button() const { return labeled_ ? labeledButton_ : markButton_; }

void CommunityButton::setLabeled(bool labeled) {
  if (labeled_ == labeled) return;
  labeled_ = labeled;
  labeledButton_->setVisible(labeled_);
  markButton_->setVisible(!labeled_);
  updateGeometry();
}

// panel_ can still point to the panel of a closed popup, which may live on until the next opening;
// showing_ tells whether it counts.
CommunityPanel* CommunityButton::panel() const { return showing_ ? panel_.data() : nullptr; }

void CommunityButton::toggle() {
  // Hiding is enough: showing_ is cleared in the popup's closed callback and nowhere else, so
  // closing from here and from the panel ends the same way.
  if (showing_ && popup_) {
    popup_->hide();
    return;
  }
  if (popup_) popup_->deleteLater();
  // The stored calls stay as they were given; the copy gets a close of its own that hides the
  // current popup. It goes through a QPointer, as it may be called when the button is gone.
  CommunityPanel::Calls calls = calls_;
  QPointer<CommunityButton> self(this);
  calls.close = [self] {
    if (self && self->popup_) self->popup_->hide();
  };
  auto* panel = new CommunityPanel(std::move(calls));
  auto* popup = new CommunityPopup(
      panel,
      [self] {
        if (self) self->showing_ = false;
      },
      this);
  panel_ = panel;
  popup_ = popup;
  // Set before show(), so showing() and panel() already answer for the new popup while it appears.
  showing_ = true;
  popup->placeUnder(QRect(button()->mapToGlobal(QPoint(0, 0)), button()->size()));
  popup->show();
}

}  // namespace ombrel
