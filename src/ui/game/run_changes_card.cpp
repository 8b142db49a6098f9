/*
 * Shows what changed in a game since its last good session, as a list of rows, a card with one
 * row, a popover with the whole list and a one-line summary. RunChangesCopy supplies the words,
 * and the widgets lay them out and set them again from the clock. A click on a fix runs the
 * owner's call, then puts the change's id in a shared set, and the rows are rebuilt from that set.
 * The card gives its popover the same set, and each of the two lists rebuilds the other after a
 * fix.
 */
#include "ui/game/run_changes_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/game/run_changes_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/page_card.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The sentences, their notes and the dot all take this font. Dot works out its height from the
// font's ascent, so a row set in another font would no longer line up with its dot.
FontToken bodyFont() { return FontToken::from(Brand::smallFont); }

// Shared by the list's toggle and the card's See All button, so the two look alike.
PlainButton::Look quietWord() {
  PlainButton::Look look;
  look.font = bodyFont();
  look.color = TextLevel::tertiary.color(false);
  return look;
}

// The dot before each change, its foot 4 points above the sentence's first baseline.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) {
    const QFontMetricsF metrics(qFont(bodyFont()));
    // The row aligns the dot to its top, so this height alone places it. With an ascent of 11.3
    // the widget is 12 - 4 = 8 points high, and the circle fills its last 4, from 4 to 8, above a
    // baseline at 12.
    setFixedSize(4, static_cast<int>(std::ceil(metrics.ascent())) - 4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::stoneColor, 0.7));
    painter.drawEllipse(QRectF(0, height() - 4, 4, 4));
  }
};

}  // namespace

// RunChangesList.

RunChangesList::RunChangesList(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName("runChangesList");
  // makeRow reads and writes the set without a null check, so there has to be one from here on.
  if (!inputs_.applied) inputs_.applied = std::make_shared<std::set<std::string>>();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);
  heading_ = new TextBlock({}, cardBody(), this);
  heading_->setObjectName("runChangesHeading");
  column->addWidget(heading_);
  rows_ = new QWidget(this);
  rowColumn_ = new QVBoxLayout(rows_);
  rowColumn_->setContentsMargins(0, 0, 0, 0);
  rowColumn_->setSpacing(7);
  column->addWidget(rows_);
  // Does the first build, so the heading, the rows widget and its layout must exist by now.
  setNow(inputs_.now);
}

// Compares the finished heading instead of dates: the text holds the day word, so equal text means
// the day reads the same. That makes it cheap to call every minute. built_ lets the first call
// through whatever the heading says, since the rows don't exist yet.
void RunChangesList::setNow(Date now) {
  inputs_.now = now;
  std::string heading = RunChangesCopy::heading(inputs_.report, now, inputs_.saysTrouble);
  // The rows are made again only when the day turned, not on every minute.
  if (built_ && heading == heading_->text()) return;
  heading_->setText(std::move(heading));
  setAccessibleName(qs(heading_->text()));
  built_ = true;
  rebuild();
}

void RunChangesList::setShowingAll(bool all) {
  if (all == showingAll_) return;
  showingAll_ = all;
  rebuild();
}

// Throws every row away and makes them again from inputs_ and showingAll_. What must outlast a
// rebuild, such as which fixes were applied, has to be kept there and not in the row widgets. It
// doesn't run onApplied_, so two lists that rebuild each other can't go round in a loop.
void RunChangesList::rebuild() {
  while (QLayoutItem* item = rowColumn_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // A rebuild can start from a click on the toggle or a fix button inside these rows, and
      // deleting that button while its signal is still running would crash. deleteLater waits for
      // the event loop, and hiding keeps the old row from showing until then.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // These point at widgets now due for deletion, so they are emptied before anything can read
  // them.
  sentences_.clear();
  controls_.clear();
  toggle_ = nullptr;
  const std::vector<RunChange>& changes = inputs_.report.changes;
  if (changes.empty()) {
    auto* nothing = new TextBlock(RunChangesCopy::nothingRecorded(), cardDetail(), rows_);
    nothing->setObjectName("runChangesNothing");
    rowColumn_->addWidget(nothing);
    updateGeometry();
    return;
  }
  std::vector<RunChange> shown;
  // A limit wins over showingAll_. Without one, 5 changes all show and get no toggle, while 6 show
  // the first five in report order and a toggle that brings in the sixth.
  if (inputs_.limit) {
    shown = RunChangesCopy::pick(changes, *inputs_.limit);
  } else if (showingAll_ || changes.size() <= shortLength) {
    shown = changes;
  } else {
    shown.assign(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(shortLength));
  }
  for (const RunChange& change : shown) rowColumn_->addWidget(makeRow(change, rows_));
  if (!inputs_.limit && changes.size() > shortLength) {
    toggle_ = new PlainButton(qs(showingAll_ ? localized(RunChangesCopy::showFewer)
                                             : RunChangesCopy::showAll(changes.size())),
                              quietWord(), rows_);
    toggle_->setObjectName("runChangesToggle");
    connect(toggle_, &QAbstractButton::clicked, this, [this] { setShowingAll(!showingAll_); });
    rowColumn_->addWidget(toggle_, 0, Qt::AlignLeft);
  }
  updateGeometry();
}

// Builds the dot, the sentence and at most one trailing control, and adds to sentences_ and
// controls_ as it goes, so rows have to be made in the order they are shown.
QWidget* RunChangesList::makeRow(const RunChange& change, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("runChangesRow");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(static_cast<int>(Space::xs));
  line->addWidget(new Dot(row), 0, Qt::AlignTop);
  TextStyle style;
  style.font = bodyFont();
  style.color = BrandColor::fromHex(Brand::creamColor.hex, 0.88);
  const std::string text = RunChangesCopy::sentence(change, Date::now());
  auto* sentence = new TextBlock(text, style, row);
  // Qt draws a tooltip that looks like HTML as rich text, so the text is escaped first.
  if (const auto detail = RunChangesCopy::detail(change)) sentence->setToolTip(qs(*detail).toHtmlEscaped());
  line->addWidget(sentence, 1);
  line->addSpacing(static_cast<int>(Space::xs));
  sentences_.push_back(sentence);

  QWidget* control = nullptr;
  // A settled change gets its note even when it carries a fix, so no button is offered for
  // something already back as it was.
  if (change.settled) {
    TextStyle note;
    note.font = bodyFont();
    note.level = TextLevel::tertiary;
    control = new TextBlock(localized(RunChangesCopy::backAsBefore), note, row);
  } else if (change.fix && inputs_.onFix) {
    if (inputs_.applied->contains(change.id())) {
      TextStyle done;
      done.font = bodyFont();
      done.color = Brand::vineColor;
      control = new TextBlock(RunChangesCopy::fixDone(*change.fix), done, row);
    } else {
      QuietButtonStyle quiet;
      quiet.height = 24;
      auto* button = new QuietButton(qs(RunChangesCopy::fixTitle(*change.fix)), quiet, row);
      const QString help = qs(RunChangesCopy::fixHelp(*change.fix));
      button->setToolTip(help.toHtmlEscaped());
      button->setAccessibleDescription(help);
      // Copies for the click handler: the change may live in rebuild's local vector, which is gone
      // long before the click.
      const RunFix fix = *change.fix;
      const std::string id = change.id();
      connect(button, &QAbstractButton::clicked, this, [this, fix, id] {
        // The id goes in before the rebuild, which is what turns the button into its done note.
        // The other list is told last, when the shared set already holds the id.
        inputs_.onFix(fix);
        inputs_.applied->insert(id);
        rebuild();
        if (onApplied_) onApplied_();
      });
      control = button;
    }
  }
  if (control) {
    control->setObjectName("runChangesControl");
    line->addWidget(control, 0, Qt::AlignTop);
  }
  // Null is pushed too, so that controls_[i] belongs to the same row as sentences_[i].
  controls_.push_back(control);
  row->setAccessibleName(qs(text));
  return row;
}

std::vector<std::string> RunChangesList::sentences() const {
  std::vector<std::string> texts;
  for (const TextBlock* sentence : sentences_) texts.push_back(sentence->text());
  return texts;
}

std::vector<QWidget*> RunChangesList::controls() const { return controls_; }

// RunChangesAll.

RunChangesAll::RunChangesAll(RunChangesReport report, Date now,
                             std::function<void(const RunFix&)> onFix, AppliedFixes applied,
                             QWidget* parent)
    : PopoverPanel(width, parent) {
  setObjectName("runChangesAll");
  // Read before the report is moved into the list below, after which its changes can't be counted
  // on.
  const bool any = !report.changes.empty();
  auto* column = new QVBoxLayout(this);
  const int m = static_cast<int>(Space::m);
  column->setContentsMargins(m, m, m, m);
  column->setSpacing(6);
  column->addWidget(new TextBlock(localized(RunChangesCopy::title), cardHeading(), this));
  list_ = new RunChangesList({std::move(report), now, true, std::nullopt, std::move(onFix),
                              std::move(applied)},
                             this);
  column->addWidget(list_);
  if (any) {
    footnote_ = new TextBlock(localized(RunChangesCopy::footnote), cardFootnote(), this);
    column->addWidget(footnote_);
  }
}

// RunChangesCard.

RunChangesCard::RunChangesCard(RunChangesReport report, bool compact, Calls calls,
                               QWidget* parent)
    : QWidget(parent), report_(std::move(report)), calls_(std::move(calls)) {
  setObjectName("runChangesCard");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const std::size_t count = report_.changes.size();

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::s));
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, static_cast<int>(PageCardSize::padding), 0);
  header->setSpacing(static_cast<int>(Space::s));
  auto* title = new TextBlock(localized(RunChangesCopy::title), cardHeading(), content);
  title->setObjectName("runChangesTitle");
  header->addWidget(title, 1);
  // One change is already on the card in full, so the button to see them all starts at two.
  if (count >= 2) {
    seeAll_ = new PlainButton(qs(RunChangesCopy::seeAll(count)), quietWord(), content);
    seeAll_->setObjectName("runChangesSeeAll");
    connect(seeAll_, &QAbstractButton::clicked, this, [this] { toggleAll(); });
    header->addWidget(seeAll_, 0, Qt::AlignTop);
  }
  column->addLayout(header);
  const Date at = now();
  // The limit of 1 makes the list pick a change with an open fix when there is one, else the
  // first. The list gets a pointer to the card's own set, not a copy of its ids.
  list_ = new RunChangesList(
      {report_, at, true, 1, [this](const RunFix& fix) { apply(fix); }, applied_}, content);
  column->addWidget(list_);

  PageCard::Options options;
  // With more changes the footnote is left to the popover, which shows it under the full list.
  // With none there is no footnote at all.
  if (count == 1) options.footnote = localized(RunChangesCopy::footnote);
  options.close = PageCardClose(localized(RunChangesCopy::closeHelp), RunChangesCopy::closeLabel(),
                                [this] { hideReport(); });
  options.maxWidth = compact ? PageCardSize::wide : PageCardSize::regular;
  card_ = new PageCard(std::move(options), content, nullptr, {}, this);
  card_->surface(PageCardSurface::glass);
  card_->setAccessibleName(qs(localized(RunChangesCopy::title)));
  outer->addWidget(card_);

  // With this as the context object, Qt drops the connection when the card is destroyed.
  connect(MinuteClock::shared().get().get(), &MinuteClock::ticked, this, [this] { refresh(); });
}

Date RunChangesCard::now() const { return Environment::of(this).now(); }

void RunChangesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Made before it had a place, the card reads the scene's clock once it shows.
  refresh();
}

// The popover's list has no clock connection of its own, so the card passes the time on while it
// is open.
void RunChangesCard::refresh() {
  const Date at = now();
  list_->setNow(at);
  if (RunChangesWindow* open = popup_.window()) open->content()->list()->setNow(at);
}

// Opens the popover, or puts it away if showingAll_ says it is open. The report is copied into
// each new popover, so the card keeps its own for the next one.
void RunChangesCard::toggleAll() {
  if (!seeAll_) return;
  if (showingAll_) {
    showingAll_ = false;
    popup_.hide();
    return;
  }
  auto* all = new RunChangesAll(report_, now(), [this](const RunFix& fix) { apply(fix); },
                                applied_);
  // A fix applied in either list shows in both.
  all->list()->setOnApplied([this] { list_->rebuild(); });
  // The window is looked up at the time of the click, since the popover may be closed by then.
  list_->setOnApplied([this] {
    if (RunChangesWindow* open = popup_.window()) open->content()->list()->rebuild();
  });
  // The callback clears the flag, so that after the window has run it the next click opens a new
  // popover.
  auto* window = new RunChangesWindow(all, [this] { showingAll_ = false; }, this->window());
  popup_.open(window, seeAll_);
  showingAll_ = true;
}

// Both lists send their fixes through here, which adds the game's id that a row doesn't know.
void RunChangesCard::apply(const RunFix& fix) {
  if (calls_.applyFix) calls_.applyFix(fix, report_.gameID);
}

void RunChangesCard::hideReport() {
  if (calls_.hide) calls_.hide(report_);
}

// RunChangesSummaryLine.

RunChangesSummaryLine::RunChangesSummaryLine(RunChangesReport report,
                                             std::function<void(const RunFix&)> onFix,
                                             QWidget* parent)
    : QWidget(parent), report_(std::move(report)), onFix_(std::move(onFix)) {
  setObjectName("runChangesSummaryLine");
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(static_cast<int>(Space::xs));
  TextStyle style;
  style.font = bodyFont();
  style.color = TextLevel::secondaryColor;
  summary_ = new TextBlock({}, style, this);
  summary_->setObjectName("runChangesSummary");
  line->addWidget(summary_, 1);
  if (!report_.changes.empty()) {
    PlainButton::Look look;
    look.font = FontToken{bodyFont().size, FontWeight::medium, FontDesign::standard};
    look.color = Brand::creamColor;
    see_ = new PlainButton(qs(localized(RunChangesCopy::seeWhatChanged)), look, this);
    see_->setObjectName("runChangesSee");
    connect(see_, &QAbstractButton::clicked, this, [this] { toggleAll(); });
    line->addWidget(see_, 0, Qt::AlignTop);
  }
  refresh();
  connect(MinuteClock::shared().get().get(), &MinuteClock::ticked, this, [this] { refresh(); });
}

// The text gets what the margins, the button and the gap leave over. At width 400 without margins,
// with a button 120 wide and a gap of 6, it wraps within 274. The taller of text and button sets
// the height, and the text width is kept at 1 or more when the button takes all the room.
int RunChangesSummaryLine::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  int text = width - margins.left() - margins.right();
  int button = 0;
  if (see_) {
    text -= see_->sizeHint().width() + static_cast<int>(Space::xs);
    button = see_->sizeHint().height();
  }
  return std::max(summary_->heightForWidth(std::max(text, 1)), button) + margins.top() +
         margins.bottom();
}

// The height is worked out for the hinted width, so the two belong together even when the summary
// wraps.
QSize RunChangesSummaryLine::sizeHint() const {
  const int width = QWidget::sizeHint().width();
  return {width, heightForWidth(width)};
}

// The constructor's refresh may run before the line has its place in a window, so the day is read
// again here.
void RunChangesSummaryLine::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void RunChangesSummaryLine::refresh() {
  summary_->setText(RunChangesCopy::summary(report_, Environment::of(this).now()));
  setAccessibleName(qs(summary_->text()));
}

void RunChangesSummaryLine::toggleAll() {
  if (!see_) return;
  if (showing_) {
    showing_ = false;
    popup_.close();
    return;
  }
  // The null set makes the new list create its own, so each opening offers the unsettled fixes
  // again.
  auto* all = new RunChangesAll(report_, Environment::of(this).now(), onFix_, nullptr);
  auto* window = new RunChangesWindow(all, [this] { showing_ = false; }, this->window());
  popup_.open(window, see_);
  showing_ = true;
}

}  // namespace ombrel
