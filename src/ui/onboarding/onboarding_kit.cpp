/*
 * Builds and paints the parts of an onboarding page: sentences with emphasis, links, the step
 * rail, status marks, rows and the page that holds them. The widget classes measure and paint
 * themselves from the kit's fonts, colours and spacings, and the functions in OnboardingKit put
 * them into layouts. page() stacks the back link, the rail or a caption, title, message, content
 * and actions from top to bottom. Widgets handed to page(), stack() and row() get a new parent
 * there and belong to the result from then on.
 */
#include "ui/onboarding/onboarding_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/inline_markdown.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace {

QFont fontOf(const FontToken& token, double tracking = 0) {
  QFont font = qFont(token);
  // Zero leaves the token's font as it is; other values add a fixed distance between letters, in
  // pixels and not in per cent.
  if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  return font;
}

TextBlock* block(const std::string& text, TextStyle style, QWidget* parent) {
  return new TextBlock(text, style, parent);
}

}  // namespace

// ---- Sentences.

OnboardingSentence::OnboardingSentence(const std::string& markdown, Look look, QWidget* parent)
    : QWidget(parent), look_(look), document_(std::make_unique<QTextDocument>()) {
  // The text without its markup, kept for the accessible name and for nextLine, so that the
  // emphasis marks aren't read out.
  plain_ = InlineMarkdown::plainText(markdown);
  // Qt gives a document a margin of its own, which would set the text in from the column's edge
  // and add to the measured height.
  document_->setDocumentMargin(0);
  document_->setDefaultFont(fontOf(look.font));
  QTextCursor cursor(document_.get());
  QTextBlockFormat paragraph;
  // The spacing is added between the lines, on top of the font's own line height; zero leaves the
  // block's default.
  if (look.lineSpacing > 0)
    paragraph.setLineHeight(look.lineSpacing, QTextBlockFormat::LineDistanceHeight);
  cursor.setBlockFormat(paragraph);
  for (const InlineRun& run : InlineMarkdown::parse(markdown)) {
    QTextCharFormat format;
    // A fresh copy for each run, so the strong weight doesn't carry over to the text after it.
    FontToken token = look.font;
    if (run.strong) token.weight = look.strongWeight;
    format.setFont(fontOf(token));
    format.setForeground(qColor(run.strong ? look.strongColor : look.color));
    cursor.insertText(QString::fromStdString(run.text), format);
  }
  setAccessibleName(QString::fromStdString(plain_));
  // Layouts ask a widget for its height at a width only when its policy says it has one.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Clicks go through to the widget underneath, as the sentence has nothing to press.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Measures by laying out the one shared document, and leaves it at this width although the method
// is const. Widths below 40 are measured as 40, which keeps a not yet sized widget from asking for
// a huge height.
int OnboardingSentence::heightForWidth(int width) const {
  document_->setTextWidth(std::max(width, 40));
  return int(std::ceil(document_->size().height()));
}

QSize OnboardingSentence::sizeHint() const {
  // A width of -1 turns wrapping off, so the ideal width is that of the longest unwrapped line. A
  // text wider than the page gets the page's width and the height it needs when wrapped there.
  document_->setTextWidth(-1);
  const int ideal = int(std::ceil(document_->idealWidth()));
  const int width = std::min(ideal, int(OnboardingLayout::pageWidth));
  return {width, heightForWidth(width)};
}

QSize OnboardingSentence::minimumSizeHint() const { return {80, heightForWidth(80)}; }

void OnboardingSentence::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height needed at the new width becomes the minimum, so a tight layout can't cut off the
  // last lines. It also shrinks again when the widget gets wider and needs fewer lines.
  const int wanted = heightForWidth(width());
  if (minimumHeight() != wanted) setMinimumHeight(wanted);
}

void OnboardingSentence::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A measuring call may have left the document at another width since the last paint, so it is
  // set again before drawing.
  document_->setTextWidth(width());
  QAbstractTextDocumentLayout::PaintContext context;
  // Covers only text without a colour of its own; the runs inserted by the constructor each carry
  // theirs.
  context.palette.setColor(QPalette::Text, qColor(look_.color));
  document_->documentLayout()->draw(&painter, context);
}

// ---- Links.

OnboardingLink::OnboardingLink(const QString& title, bool capsule, QWidget* parent)
    : KitButton(parent), capsule_(capsule) {
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

BrandColor OnboardingLink::labelColor(const ButtonState& state) {
  // Tested first, so a disabled link stays dim even under the pointer.
  if (!state.enabled) return TextLevel::tertiaryColor(state.highContrast);
  const bool lit = state.hover || state.pressed || state.highContrast;
  return lit ? Brand::creamColor : Brand::stoneColor;
}

QSize OnboardingLink::sizeHint() const {
  const QFontMetricsF metrics(qFont(TextStep::bodyDense.font(FontWeight::medium)));
  // The additions are the padding of both sides: 12 each in a capsule, 4 each without one, the
  // same values paintEvent starts its text at. A text 50.3 wide without a capsule or symbol needs
  // 58.3 and gets 59.
  double width = metrics.horizontalAdvance(text()) + (capsule_ ? 24 : 8);
  if (symbol_) width += IconSize::small.size() + Space::xxs;
  return {int(std::ceil(width)), 28};
}

KitShape OnboardingLink::focusShape() const {
  return capsule_ ? KitShape::capsule(QRectF(rect())) : KitShape::rounded(QRectF(rect()), 3);
}

void OnboardingLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ButtonState now = state();
  // Set before the first drawing, so capsule, symbol and text dim together.
  if (now.pressed) painter.setOpacity(Lift::pressedDim);
  // Moved in by half a pixel, so the 1-wide outline fills whole pixels and isn't cut at the
  // widget's edge.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (capsule_) {
    const double radius = area.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::raisedColor, 0.96));
    painter.drawRoundedRect(area, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qColor(Brand::creamColor, now.highContrast ? 0.25 : Glass::strokeOpacity), 1));
    painter.drawRoundedRect(area, radius, radius);
  }
  painter.setPen(qColor(labelColor(now)));
  double x = capsule_ ? 12 : 4;
  if (symbol_) {
    Symbols::draw(painter, symbol_, QRectF(x, 0, IconSize::small.size(), height()),
                  IconSize::small);
    x += IconSize::small.size() + Space::xxs;
  }
  painter.setFont(qFont(TextStep::bodyDense.font(FontWeight::medium)));
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- The step rail.

namespace {

constexpr double barHeight = 3;
constexpr double titleGap = 8;

QFont railFont(bool current) {
  return qFont(TextStep::callout.font(current ? FontWeight::medium : FontWeight::regular));
}

}  // namespace

OnboardingStepRail::OnboardingStepRail(int current, std::optional<double> progress, bool forward,
                                       bool arrived, QWidget* parent)
    : QWidget(parent),
      current_(current),
      progress_(progress),
      shown_(new MotionValue(0, this)),
      arrived_(arrived) {
  // An arrived rail stands at its step at once. Another waits at the start position for its
  // direction until showEvent moves it.
  shown_->jumpTo(arrived ? current : OnboardingMotion::railStart(current, forward));
  setObjectName(QStringLiteral("stepRail"));
  // The animation only changes the value; each change asks for a repaint, and paintEvent derives
  // fills, fonts and colours from it.
  QObject::connect(shown_, &MotionValue::valueChanged, this, [this] { update(); });
  setAccessibleName(QString::fromStdString(OnboardingLayout::stepAccessibilityLabel(current)));
  setAccessibleDescription(QString::fromStdString(OnboardingFlow::percentValue(progress)));
  // Only a rail with a percentage grows with the page, because the percentage is drawn at the
  // widget's right edge.
  setSizePolicy(progress ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

OnboardingStepRail::~OnboardingStepRail() = default;

double OnboardingStepRail::shownStep() const { return shown_->value(); }

QSize OnboardingStepRail::sizeHint() const {
  double width = 0;
  for (int step = 1; step <= OnboardingLayout::stepCount; ++step) {
    // Each title is measured in the medium font of the current step, as in paintEvent. The columns
    // then keep their places when another step becomes current, and the two measurements must stay
    // the same.
    const QFontMetricsF metrics(railFont(true));
    width += metrics.horizontalAdvance(QString::fromStdString(OnboardingLayout::stepTitle(step)));
  }
  // One gap fewer than there are steps: four titles have three gaps between them.
  width += (OnboardingLayout::stepCount - 1) * Space::m;
  const double height = barHeight + titleGap + QFontMetricsF(railFont(true)).height();
  return {int(std::ceil(width)) + (progress_ ? 60 : 0), int(std::ceil(height))};
}

QSize OnboardingStepRail::minimumSizeHint() const { return sizeHint(); }

void OnboardingStepRail::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the widget appears again; the flag lets only the first one run
  // the animation.
  if (arrived_) return;
  arrived_ = true;
  // Under Reduce Motion and in demo scenes the rail stands at its step from the start.
  const Environment environment = Environment::of(this);
  if (environment.reduceMotion() || environment.demoScene())
    shown_->jumpTo(current_);
  else
    shown_->animateTo(current_, Motion::curve(0.32), false, 4 * Motion::stagger);
}

void OnboardingStepRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool highContrast = Environment::of(this).highContrast();
  const double shown = shown_->value();
  double x = 0;
  for (int step = 1; step <= OnboardingLayout::stepCount; ++step) {
    // The emphasis changes halfway between two steps: at 2.4 step 2 is still current, from 2.5 on
    // it is step 3.
    const bool isCurrent = std::lround(shown) == step;
    const QString title = QString::fromStdString(OnboardingLayout::stepTitle(step));
    const QFont font = railFont(isCurrent);
    const double width = QFontMetricsF(railFont(true)).horizontalAdvance(title);
    const QRectF bar(x, 0, width, barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor, highContrast ? 0.35 : 0.14));
    painter.drawRoundedRect(bar, barHeight / 2, barHeight / 2);
    // How far the fill reaches: full for done and current steps, growing or shrinking for
    // the step the rail moves to or from.
    const double reach = std::clamp(shown - (step - 1), 0.0, 1.0);
    // With 2.4 shown, steps 1 and 2 have full bars and step 3 is filled to 0.4. Step 1 counts as
    // done because 2.4 reaches 2, step 2 doesn't because it would need 3. The small tolerance
    // accepts a value that ends just under a whole number.
    const bool done = shown >= step + 1 - 1e-6 && std::lround(shown) != step;
    // Steps ahead of the shown position keep only the faint track drawn above.
    if (reach > 0) {
      const BrandColor fill = done ? Brand::creamColor
                                   : (highContrast ? Color::danger : Brand::garnetLitColor);
      const double opacity = done ? (highContrast ? 0.85 : 0.6) : 1.0;
      painter.setBrush(qColor(fill, opacity));
      painter.drawRoundedRect(QRectF(x, 0, width * reach, barHeight), barHeight / 2,
                              barHeight / 2);
    }
    // The title follows the rounded position, the bar the exact one. At 2.7 the title of step 3 is
    // already current, while the bar of step 2 keeps its lit colour until the value gets to 3.
    const OnboardingLayout::RailState state =
        OnboardingLayout::railState(step, int(std::lround(shown)));
    BrandColor color = TextLevel::tertiaryColor(highContrast);
    if (state == OnboardingLayout::RailState::done) color = Brand::stoneColor;
    if (state == OnboardingLayout::RailState::current) color = Color::danger;
    painter.setPen(qColor(color));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Drawing at a point places the baseline there, so the font's ascent is added to get from the
    // top of the text to its baseline.
    painter.drawText(QPointF(x, barHeight + titleGap + metrics.ascent()), title);
    // Steps on by the same medium width and gap that sizeHint adds up, so the titles fit the width
    // it asked for.
    x += width + Space::m;
  }
  if (progress_) {
    const QFont font = qFont(TextStep::callout.font(FontWeight::regular));
    painter.setFont(font);
    painter.setPen(qColor(TextLevel::secondaryColor));
    const QString percent = QString::fromStdString(OnboardingFlow::percentText(*progress_));
    const QFontMetricsF metrics(font);
    // Placed from the right edge by the text's own width, so it ends flush there however many
    // digits it has.
    painter.drawText(QPointF(width() - metrics.horizontalAdvance(percent),
                             barHeight + titleGap + metrics.ascent()),
                     percent);
  }
}

// ---- Marks.

OnboardingMarkIcon::OnboardingMarkIcon(MacRow::Mark mark, QWidget* parent)
    : QWidget(parent), mark_(mark) {
  setFixedSize(16, 18);
  setAccessibleName(QString::fromStdString(spokenLabel(mark)));
}

BrandColor OnboardingMarkIcon::color(MacRow::Mark mark) {
  switch (mark) {
    case MacRow::Mark::ok:
      return Brand::vineColor;
    case MacRow::Mark::warning:
      return Color::foil;
    case MacRow::Mark::blocked:
      return Color::danger;
  }
  // Reached only by a value outside the three cases above.
  return Brand::creamColor;
}

const char* OnboardingMarkIcon::symbol(MacRow::Mark mark) {
  switch (mark) {
    case MacRow::Mark::ok:
      return "checkmark";
    case MacRow::Mark::warning:
      return "exclamationmark.triangle";
    case MacRow::Mark::blocked:
      return "exclamationmark.circle";
  }
  return "checkmark";
}

// Colour and symbol say nothing to a screen reader, so the mark's meaning is also given as a word.
// A blocked mark is read as "Needed", and row() adds the word to the name of the whole row.
std::string OnboardingMarkIcon::spokenLabel(MacRow::Mark mark) {
  switch (mark) {
    case MacRow::Mark::ok:
      return localized("OK");
    case MacRow::Mark::warning:
      return localized("Warning");
    case MacRow::Mark::blocked:
      return localized("Needed");
  }
  return {};
}

void OnboardingMarkIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(qColor(color(mark_)));
  Symbols::draw(painter, symbol(mark_), QRectF(rect()), IconSize::bar);
}

// ---- Rows.

OnboardingRows::OnboardingRows(bool panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  column_ = new QVBoxLayout(this);
  if (panel)
    column_->setContentsMargins(int(Space::m + Space::xxs), int(Space::s),
                                int(Space::m + Space::xxs), int(Space::s));
  else
    column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(int(Space::xs));
}

// The layout gives the row this widget as its parent, so the row is deleted with it.
void OnboardingRows::add(QWidget* row) { column_->addWidget(row); }

void OnboardingRows::paintEvent(QPaintEvent*) {
  // Without the panel nothing is painted and the page's background shows between the rows.
  if (!panel_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool highContrast = Environment::of(this).highContrast();
  // The half pixel keeps the 1-wide border inside the widget and on whole pixels.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setBrush(qColor(Brand::raisedColor));
  painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
  painter.drawRoundedRect(area, Radius::l, Radius::l);
}

// ---- Texts, rows and the page.

namespace OnboardingKit {

QWidget* body(const std::string& text, QWidget* parent) {
  return block(text, TextStyle{.font = TextStep::body.font(), .level = TextLevel::primary},
               parent);
}

QWidget* heading(const std::string& text, QWidget* parent) {
  return block(text,
               TextStyle{.font = TextStep::title2.font(), .level = TextLevel::primary,
                         .tracking = -0.2},
               parent);
}

QWidget* note(const std::string& text, QWidget* parent) {
  return block(text,
               TextStyle{.font = TextStep::callout.font(FontWeight::regular),
                         .level = TextLevel::secondary,
                         .lineSpacing = 2},
               parent);
}

QWidget* nextLine(const std::string& markdown, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* sentence = new OnboardingSentence(
      markdown,
      {.font = TextStep::callout.font(FontWeight::regular),
       .color = TextLevel::secondaryColor,
       .strongWeight = TextStep::callout.weight(),
       .strongColor = Brand::creamColor,
       .lineSpacing = 2},
      line);
  // The arrow is painted by the line itself, so it stays out of the accessible tree.
  class ArrowMark final : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setPen(qColor(TextLevel::secondaryColor));
      Symbols::draw(painter, "arrow.turn.down.right", QRectF(rect()), IconSize::small);
    }
  };
  auto* mark = new ArrowMark(line);
  // The mark has a fixed height and is aligned to the top, so it stays beside the first line when
  // the sentence wraps.
  mark->setFixedSize(int(IconSize::small.size()) + 2, 17);
  layout->addWidget(mark, 0, Qt::AlignTop);
  // The stretch gives the sentence all the width the mark leaves, and with no alignment set the
  // layout can still ask it for its height at that width.
  layout->addWidget(sentence, 1);
  // The line as a whole is named by the sentence's plain text, without the emphasis marks.
  line->setAccessibleName(QString::fromStdString(sentence->plainText()));
  return line;
}

QWidget* stack(const std::vector<QWidget*>& parts, QWidget* parent, int spacing) {
  auto* made = new QWidget(parent);
  auto* column = new QVBoxLayout(made);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (QWidget* part : parts) {
    // Null parts are left out and add no gap, so a caller can pass a part that may not exist
    // without building a second list.
    if (!part) continue;
    part->setParent(made);
    column->addWidget(part);
  }
  return made;
}

QWidget* row(const std::string& label, std::optional<MacRow::Mark> mark, QWidget* value,
             bool reservesMark, QWidget* parent, const std::string& spokenValue,
             const FontToken& valueFont) {
  auto* made = new QWidget(parent);
  auto* line = new QHBoxLayout(made);
  line->setContentsMargins(0, 6, 0, 6);
  line->setSpacing(int(Space::m));
  auto* name = block(label,
                     TextStyle{.font = TextStep::bodyDense.font(FontWeight::medium),
                               .level = TextLevel::secondary},
                     made);
  // The same width for each label makes the values of different rows start at the same place.
  name->setFixedWidth(int(OnboardingLayout::labelWidth));
  // Rows line up on their first baselines: the label drops to the value's first line.
  const double valueBaseline = QFontMetricsF(qFont(valueFont)).ascent();
  const double labelBaseline = QFontMetricsF(qFont(TextStep::bodyDense.font(FontWeight::medium))).ascent();
  // An ascent of 19.6 for the value and 14.2 for the label differ by 5.4, so the label moves down
  // by 5. A label with the larger ascent isn't moved up, since the result is held at 0.
  name->setContentsMargins(0, std::max(0, int(std::lround(valueBaseline - labelBaseline))), 0, 0);
  line->addWidget(name, 0, Qt::AlignTop);
  value->setParent(made);
  // No alignment for the value: an aligned item loses its height for its width.
  line->addWidget(value, 1);
  if (mark) {
    auto* icon = new OnboardingMarkIcon(*mark, made);
    icon->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(made);
    holder->setFixedWidth(16);
    auto* box = new QVBoxLayout(holder);
    // Sets the icon against the value's first line in the same way: an ascent of 19 leaves 5 above
    // it, and one of 14 or less leaves nothing.
    box->setContentsMargins(0, std::max(0, int(std::lround(valueBaseline - 14))), 0, 0);
    box->addWidget(icon);
    // Takes up the spare height of the holder, so the icon stays at the top.
    box->addStretch(1);
    line->addWidget(holder, 0, Qt::AlignTop);
  } else if (reservesMark) {
    // A row without a mark can still keep free the 16 that the mark's holder takes in other rows,
    // so its value doesn't run on into that space.
    line->addSpacing(16);
  }
  // The row is read as one phrase: label "Disk", value "40 GB free" and an ok mark give "Disk, 40
  // GB free, OK". An empty value or a missing mark leaves out its comma too.
  std::string spoken = label;
  if (!spokenValue.empty()) spoken += ", " + spokenValue;
  if (mark) spoken += ", " + OnboardingMarkIcon::spokenLabel(*mark);
  made->setAccessibleName(QString::fromStdString(spoken));
  return made;
}

QWidget* page(const Page& spec, QWidget* content, const std::vector<QWidget*>& actions,
              QWidget* parent) {
  auto* made = new QWidget(parent);
  made->setMaximumWidth(int(OnboardingLayout::pageWidth));
  auto* column = new QVBoxLayout(made);
  column->setContentsMargins(0, 0, 0, 0);
  // No general spacing, because the gaps differ: each section below adds its own, and a section
  // that is left out leaves no gap behind.
  column->setSpacing(0);
  // An empty function means there is no way back, and then neither the link nor its shortcut is
  // made.
  if (spec.back) {
    auto* back = new OnboardingLink(QString::fromStdString(localized("Back")), false, made);
    back->setObjectName(QStringLiteral("back"));
    back->setLeadingSymbol("chevron.left");
    // The connection keeps a copy of the closure and ends with the page, so the spec need not
    // outlive this call.
    QObject::connect(back, &QAbstractButton::clicked, made, spec.back);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), made);
    // The shortcut answers only while the focus is inside this page, so a page that exists
    // elsewhere in the window doesn't react to it.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, made, spec.back);
    // Pulled 4 towards the leading edge, so its chevron lines up with the column.
    auto* holder = new QWidget(made);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(back);
    line->addStretch(1);
    // The 4 undoes the padding a link without a capsule puts before its symbol; a change of that
    // padding needs the same change here.
    holder->setContentsMargins(-4, 0, 0, 0);
    column->addWidget(holder);
    column->addSpacing(int(Space::s));
  }
  if (spec.step) {
    // With a percentage the rail gets no alignment and fills the page's width, which puts the
    // percentage at the page's right edge. Without one it keeps its own width at the left.
    column->addWidget(new OnboardingStepRail(*spec.step, spec.progress, spec.forward,
                                             spec.arrived, made),
                      0, spec.progress ? Qt::Alignment() : Qt::AlignLeft);
  } else {
    column->addWidget(block(OnboardingLayout::stepCaption(std::nullopt),
                            TextStyle{.font = TextStep::bodyDense.font(),
                                      .level = TextLevel::tertiary},
                            made));
  }
  column->addSpacing(int(spec.hero ? Space::l : Space::m + Space::xxs));
  auto* title = block(spec.title,
                      spec.hero ? TextStyle{.font = TextStep::displayCompact.font(),
                                            .level = TextLevel::primary,
                                            .tracking = -1,
                                            .heading = true}
                                : TextStyle{.font = TextStep::title1.font(),
                                            .level = TextLevel::primary,
                                            .tracking = -0.4,
                                            .heading = true},
                      made);
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setAccessibleName(QString::fromStdString(spec.title));
  column->addWidget(title);
  if (spec.message) {
    column->addSpacing(int(spec.hero ? Space::m : Space::s));
    column->addWidget(block(*spec.message,
                            TextStyle{.font = TextStep::body.font(),
                                      .level = TextLevel::secondary,
                                      .lineSpacing = 3.5},
                            made));
  }
  // Content may be null, and then the large gap before it goes as well. It is added without an
  // alignment, so it gets the column's full width.
  if (content) {
    column->addSpacing(int(Space::xl));
    content->setParent(made);
    column->addWidget(content);
  }
  if (!actions.empty()) {
    column->addSpacing(int(Space::xl));
    auto* row = new QHBoxLayout;
    row->setSpacing(int(Space::l));
    for (QWidget* action : actions) {
      // From here the page owns the button. The move step relies on this: its destructor deletes
      // only buttons that still have no parent. Unlike the parts of stack(), the actions must not
      // be null.
      action->setParent(made);
      row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // Takes the width left over, so the buttons stay together at the leading edge and don't spread
    // across the page.
    row->addStretch(1);
    column->addLayout(row);
  }
  return made;
}

}  // namespace OnboardingKit

}  // namespace ombrel
