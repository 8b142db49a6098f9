/*
 * Builds the sheet that offers an update, along with the seal, date line and release notes it is
 * made of. A badge comes in through the constructor or apply, and build turns it into header,
 * notes, quit note and footer, first throwing away the content made for the previous badge. The
 * notes body works out its height before it is laid out, and that estimate alone decides between a
 * plain column and a scroll area, so the spacings in the widgets and in the estimate have to
 * agree. The footer's buttons dismiss the sheet first and run their callback afterwards.
 */
#include "ui/library/update_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/brand.h"
#include "base/day_formatters.h"
#include "core/localizer.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

TextStyle styled(const FontSpec& font, BrandColor color, double lineSpacing = 0) {
  TextStyle style;
  style.font = FontToken::from(font);
  style.color = color;
  style.lineSpacing = lineSpacing;
  return style;
}

// High contrast changes just the colour, never the font or line spacing. textHeight relies on
// this: it measures with the ordinary style and the result holds for both.
TextStyle itemStyle(bool highContrast) {
  BrandColor itemColor = Brand::creamColor;
  if (!highContrast) itemColor = BrandColor::fromHex(0xEFE8DC, 0.88);
  return styled(Brand::bodyFont, itemColor, ReleaseNotesLayout::lineSpacing);
}

constexpr FontSpec headingFont{15, FontSpec::Weight::semibold, FontSpec::Design::serif};
constexpr double inset = 24;

// A rose diamond before each item, its square's bottom 1.5 points above the text's first
// baseline. It reaches no lower than the baseline, so a one-line item's row is the text's height.
class Bullet : public QWidget {
 public:
  // With a baseline at 14 the centre is 10, so the unturned square spans 7.5 to 12.5. Turned by 45
  // degrees it reaches about 3.5 either way, down to 13.5, which is still inside the 14-point
  // height set here.
  Bullet(double baseline, QWidget* parent) : QWidget(parent), centre_(baseline - 1.5 - 2.5) {
    setFixedSize(5, static_cast<int>(std::ceil(baseline)));
    setAccessibleName({});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(2.5, centre_);
    painter.rotate(45);
    painter.fillRect(QRectF(-2.5, -2.5, 5, 5), qColor(Brand::garnetLitColor));
  }

 private:
  double centre_;
};

// A heading followed by a hairline that takes the rest of the row.
class HeadingRule : public QWidget {
 public:
  explicit HeadingRule(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor hairline = qColor(Brand::creamColor);
    hairline.setAlphaF(0.12);
    painter.fillRect(QRectF(0, height() / 2.0, width(), 1), hairline);
  }
};

// The headings the notes' reader gives its known sections are the app's own words; any other
// heading is the notes' own text, shown as written.
std::string headingText(const std::string& heading) {
  // The list holds the headings as the notes spell them, and the match is exact, including case.
  // The heading itself is then the key for the translation, so a changed word here must change in
  // the translations too.
  static constexpr std::array<std::string_view, 5> known = {"New", "Better", "Changed", "Fixed",
                                                            "What to test"};
  if (std::find(known.begin(), known.end(), heading) == known.end()) return heading;
  return localized(heading, "A heading of an update's release notes");
}

QWidget* sectionView(const ReleaseNotes::Section& section, bool highContrast, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!section.heading.empty()) {
    auto* heading = new QWidget(view);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    TextStyle style = styled(headingFont, Brand::creamColor);
    style.heading = true;
    auto* title = new TextBlock(headingText(section.heading), style, heading);
    title->setObjectName("updateNotesHeading");
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(new HeadingRule(heading), 1);
    // The row is 20 points high, or as tall as the serif's line where that is taller, so the
    // title is never cut; the gap below takes up the rest of the heading's 30 points, as the
    // notes' height estimate counts them.
    const int rowHeight = std::max(20, title->heightForWidth(title->sizeHint().width()));
    heading->setFixedHeight(rowHeight);
    column->addWidget(heading);
    // A 23-point title row leaves a gap of 7, so heading and gap still come to 30. A row taller
    // than 30 gets no gap rather than a negative one.
    column->addSpacing(
        std::max(0, static_cast<int>(ReleaseNotesLayout::headingHeight) - rowHeight));
  }
  for (std::size_t i = 0; i < section.items.size(); ++i) {
    // Space goes between items and not before the first, the same way height counts itemSpacing.
    // The bullet's 5 points and the row's 12 make up the 17 of bulletIndent, so changing one of
    // them alone would make the estimate wrap text at another width than the sheet does.
    if (i > 0) column->addSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* text = new TextBlock(section.items[i], itemStyle(highContrast), view);
    text->setObjectName("updateNotesItem");
    row->addWidget(new Bullet(text->firstBaseline(), view), 0, Qt::AlignTop);
    row->addWidget(text, 1);
    column->addLayout(row);
  }
  return view;
}

}  // namespace

int ReleaseNotesLayout::textHeight(const std::string& text, double width) {
  // Measured as the item's own text lays itself out, so the estimate matches what shows.
  const TextBlock probe(text, itemStyle(false));
  // Rounding the width down can only make the text wrap sooner, so a fractional width never yields
  // an estimate for more room than there is.
  return probe.heightForWidth(static_cast<int>(std::floor(width)));
}

int ReleaseNotesLayout::height(const ReleaseNotes& notes, double width) {
  // At the sheet's width of 520 this leaves 520 - 48 - 17 = 455 points for an item's text.
  const double textWidth = width - 2 * inset - bulletIndent;
  double total = 0;
  for (std::size_t s = 0; s < notes.sections.size(); ++s) {
    const ReleaseNotes::Section& section = notes.sections[s];
    // Two sections, each with a heading and a single 18-point item, add up to 30 + 18 + 22 + 30 +
    // 18 = 118. Notes without sections give 0.
    if (s > 0) total += sectionSpacing;
    if (!section.heading.empty()) total += headingHeight;
    for (std::size_t i = 0; i < section.items.size(); ++i) {
      if (i > 0) total += itemSpacing;
      total += textHeight(section.items[i], textWidth);
    }
  }
  return static_cast<int>(std::ceil(total));
}

bool ReleaseNotesLayout::overflows(const ReleaseNotes& notes, double width) {
  return height(notes, width) > maxNotesHeight;
}

UpdateSeal::UpdateSeal(Size size, QWidget* parent) : QWidget(parent), size_(size) {
  const int side = static_cast<int>(height(size));
  // The fraction is cut off, so the regular seal is 27 by 38 and the small one 18 by 26.
  setFixedSize(static_cast<int>(side * 0.72), side);
  // Clicks and hovering go through to whatever lies beneath, as the seal is only decoration.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UpdateSeal::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double h = height(size_);
  const QPointF centre = QRectF(rect()).center();
  QRadialGradient glow(centre, h);
  QColor rose = qColor(Brand::garnetLitColor);
  rose.setAlphaF(0.32);
  // Both stops use the same rose and differ only in alpha, so the glow fades out without shifting
  // in hue.
  glow.setColorAt(0, rose);
  rose.setAlphaF(0);
  glow.setColorAt(1, rose);
  painter.fillRect(rect(), glow);
  paintDodMark(painter, QRectF(rect()), false, qColor(Brand::creamColor));
}

QWidget* releaseDateText(const std::optional<Date>& date, QWidget* parent) {
  // No date gives no widget at all, and build hands that null on to the header in the date's
  // place.
  if (!date) return nullptr;
  // The day as the player's clock reads it: a date written as a day is noon there.
  auto* text =
      new TextBlock(DayFormatters::longDate(*date, "en_US", DayFormatters::currentTimeZone()),
                    styled(Brand::smallFont, Brand::stoneColor), parent);
  text->setObjectName("releaseDate");
  return text;
}

ReleaseNotesBody::ReleaseNotesBody(const ReleaseNotes& notes, QWidget* parent) : QWidget(parent) {
  setObjectName("releaseNotesBody");
  // Contrast is taken from the parent where there is one, and is read once: the item colours are
  // fixed when the sections are built.
  const bool highContrast = Environment::of(parent ? parent : this).highContrast();
  auto* sections = new QWidget;
  auto* column = new QVBoxLayout(sections);
  column->setContentsMargins(static_cast<int>(inset), 0, static_cast<int>(inset), 0);
  column->setSpacing(22);
  for (const ReleaseNotes::Section& section : notes.sections)
    column->addWidget(sectionView(section, highContrast, sections));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The choice is made once, from the estimate at the sheet's fixed width. In the plain case
  // scroll_ and hint_ stay null, which is how scrolls and follow tell the two apart.
  if (!ReleaseNotesLayout::overflows(notes, ReleaseNotesLayout::sheetWidth)) {
    outer->addWidget(sections);
    return;
  }
  // The extra 4 points above and below belong to the scrolling form alone, so the estimate leaves
  // them out.
  column->setContentsMargins(static_cast<int>(inset), 4, static_cast<int>(inset), 4);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("releaseNotesScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFixedHeight(static_cast<int>(maxNotesHeight));
  scroll_->viewport()->setAutoFillBackground(false);
  sections->setAutoFillBackground(false);
  scroll_->setWidget(sections);
  outer->addWidget(scroll_);
  hint_ = sheetFade(scroll_);
  hint_->setObjectName("releaseNotesMoreBelow");
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { follow(); });
  // The range changes when the content or the area gets its real size, without any scrolling.
  // Listening to the value alone would leave the hint as it was before the layout settled.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { follow(); });
  follow();
}

void ReleaseNotesBody::follow() {
  if (!scroll_) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // A remainder of one point counts as the end: with a maximum of 120 the hint goes at 119.
  moreBelow_ = bar->maximum() - bar->value() > 1;
  if (hint_) hint_->setVisible(moreBelow_);
}

std::string UpdateSheet::title(const UpdateBadge& badge) {
  const std::optional<UpdateOffer> offer = badge.offer();
  // A badge can carry no offer and still keep the sheet open, and then the title tells of the
  // installation instead of a version.
  if (!offer) return localized("Installing the update", "The update sheet");
  return localized("%@ %@ is ready", "An update is ready: the app's name and the new version",
                   {std::string(Brand::name), offer->version});
}

std::string UpdateSheet::quitNote() {
  return localized("It also installs when you quit %@.", "The update sheet: the app's name",
                   {std::string(Brand::name)});
}

bool UpdateSheet::closesFor(const UpdateBadge& next) {
  return next.kind == UpdateBadge::Kind::skipped || next.kind == UpdateBadge::Kind::none;
}

UpdateSheet::UpdateSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName("updateSheet");
  setFixedWidth(sheetWidth);
  sheetArtBand(this, inputs_.art, artHeight);
  build();
}

void UpdateSheet::apply(const UpdateBadge& badge) {
  // An equal badge must not rebuild, since that would replace the notes and lose the reader's
  // scroll position and the keyboard focus.
  if (badge == inputs_.badge) return;
  if (closesFor(badge)) {
    // Dismissing may delete the sheet, so nothing of it is touched after this call.
    if (inputs_.dismiss) inputs_.dismiss();
    return;
  }
  inputs_.badge = badge;
  build();
}

void UpdateSheet::build() {
  // The art band is a child of its own; the rest is made again for a new badge.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->objectName() == "updateSheetContent") delete child;
  }
  // A widget takes only one layout, so the old one has to go before the new one can be installed.
  // Deleting it doesn't delete the widgets it arranged, which is why the content is removed by
  // itself above.
  delete layout();
  auto* content = new QWidget(this);
  content->setObjectName("updateSheetContent");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const std::optional<UpdateOffer> offer = inputs_.badge.offer();
  auto* header = new SheetHeader(
      title(inputs_.badge),
      {new UpdateSeal(UpdateSeal::Size::regular), offer ? releaseDateText(offer->date) : nullptr},
      content);
  header->setObjectName("updateSheetHeader");
  column->addWidget(header);

  auto* body = new QVBoxLayout;
  body->setSpacing(16);
  if (offer && !offer->notes.sections.empty())
    body->addWidget(new ReleaseNotesBody(offer->notes, content));
  if (offer && offer->downloaded) {
    const bool highContrast = Environment::of(this).highContrast();
    auto* note = new TextBlock(
        quitNote(), styled(Brand::smallFont, highContrast ? Brand::creamColor : Brand::stoneColor),
        content);
    note->setObjectName("updateQuitNote");
    note->setContentsMargins(static_cast<int>(inset), 0, static_cast<int>(inset), 0);
    body->addWidget(note);
  }
  column->addLayout(body);
  column->addSpacing(24);

  // Wraps a callback so that the sheet closes before it runs. An empty callback is allowed and
  // leaves a button that merely closes. After the dismissal only the local copy is used, never a
  // member.
  auto then = [this](const std::function<void()>& action) {
    return [this, action] {
      // Dismissing may delete this sheet: the action is held apart first.
      const std::function<void()> run = action;
      if (inputs_.dismiss) inputs_.dismiss();
      if (run) run();
    };
  };
  QWidget* leading = nullptr;
  if (offer && offer->canSkip()) {
    auto* skip =
        new QuietButton(QString::fromStdString(localized("Skip This Version", "The update sheet")));
    skip->setObjectName("updateSkip");
    connect(skip, &QAbstractButton::clicked, this, then(inputs_.skip));
    leading = skip;
  }
  auto* trailing = new QWidget;
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(Space::xs));
  auto* later = new QuietButton(
      QString::fromStdString(localized("Remind Me Later", "The update sheet")), {}, trailing);
  later->setObjectName("updateLater");
  connect(later, &QAbstractButton::clicked, this, then(inputs_.later));
  // Escape clicks the button, so both take the same path. The shortcut belongs to the footer's
  // widget and goes with it on a rebuild; a leftover one would make the key ambiguous, and Qt
  // would then activate neither.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), trailing);
  connect(escape, &QShortcut::activated, later, &QAbstractButton::click);
  auto* install = new PrimaryButton(
      QString::fromStdString(localized("Install Now", "The update sheet")), {}, trailing);
  install->setObjectName("updateInstall");
  // Without an offer there is nothing to install, so the button stays in place but can't be
  // pressed.
  install->setEnabled(offer.has_value());
  connect(install, &QAbstractButton::clicked, this, then(inputs_.install));
  row->addWidget(later);
  row->addWidget(install);
  auto* footer = new SheetFooter(leading, trailing, content);
  column->addWidget(footer);
  // A child created under a sheet already on screen starts hidden, as happens when apply rebuilds.
  // During construction the sheet isn't visible yet and the content appears along with it.
  content->show();
}

void UpdateSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The callback runs at most once for each sheet, however often it is hidden and shown. The flag
  // is set before the call, so a show caused by the callback doesn't report again.
  if (recorded_ || !inputs_.prompted) return;
  recorded_ = true;
  inputs_.prompted(inputs_.badge);
}

void UpdateSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

}  // namespace ombrel
