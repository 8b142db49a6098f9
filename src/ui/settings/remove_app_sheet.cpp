/*
 * Shows what removing the app would move to the Trash under either of two choices, and starts the
 * removal. Plans, sizes and saves plans arrive later and are kept in members; build() then throws
 * the body away and makes it again from those members and the model, so state belongs in members
 * and not in the body's widgets. canConfirm() gates the removal on the same data. Work done in the
 * background comes back through queued calls that check the sheet still exists. Once the model
 * lists something in removalLeft, the sheet shows that list and offers to quit.
 */
#include "ui/settings/remove_app_sheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "base/brand.h"
#include "base/byte_count.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/notice.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

using Choice = OmbrelRemoval::Choice;

const FontToken smallFont{12, FontWeight::regular, FontDesign::standard};
const FontToken headingFont{13, FontWeight::medium, FontDesign::standard};
const FontToken bodyFont{13, FontWeight::regular, FontDesign::standard};

TextBlock* line(const std::string& text, FontToken font, BrandColor color, QWidget* parent,
                double spacing = 0) {
  TextStyle style;
  style.font = font;
  style.color = color;
  style.lineSpacing = spacing;
  auto* block = new TextBlock(text, style, parent);
  block->setObjectName(QStringLiteral("line"));
  return block;
}

std::string name() { return Brand::name; }

// One of the two choices: a radio mark, the title and what it does.
class ChoiceRow final : public KitButton {
 public:
  // The mark is fixed for the row's life: a change of choice gets new rows from build(), not an
  // update of this one.
  ChoiceRow(Choice choice, bool chosen, QWidget* parent) : KitButton(parent), chosen_(chosen) {
    setAccessibleName(QString::fromStdString(RemoveAppSheet::title(choice)));
    setAccessibleDescription(
        QString::fromStdString(chosen ? localized("Chosen") : localized("Not chosen")));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    // The left margin is 36: 8 to the mark, 16 for the mark and 12 between it and the text.
    // paintEvent() draws the mark in that strip, so the two change together.
    layout->setContentsMargins(8 + 16 + 12, 8, 8, 8);
    layout->setSpacing(3);
    layout->addWidget(line(RemoveAppSheet::title(choice), headingFont, Brand::creamColor, this));
    layout->addWidget(line(RemoveAppSheet::detail(choice), smallFont, Brand::stoneColor, this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // The detail wraps, so the row is as tall as its texts need at its width.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
  QSize sizeHint() const override {
    // The width a row gets in the sheet, which is the sheet's own less the body's margin on both
    // sides. The height is worked out for that width because the texts wrap.
    const int width = RemoveAppSheet::width - 2 * int(Space::l);
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {120, heightForWidth(RemoveAppSheet::width)}; }

 protected:
  KitShape focusShape() const override { return KitShape::rounded(QRectF(rect()), Radius::m - 3); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonState now = state();
    // Pressed wins over hover, and at rest the ground is 0 and nothing is filled.
    const double ground = now.pressed ? 0.07 : now.hover ? 0.04 : 0;
    if (ground > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::creamColor, ground));
      painter.drawRoundedRect(QRectF(rect()), Radius::m, Radius::m);
    }
    // The mark sits beside the title's first line.
    const QRectF mark(8.5, 8 + 1.5, 15, 15);
    // A chosen ring is 0.9 whatever the contrast. An empty one rises from 0.4 to 0.8 in high
    // contrast, as it has no dot to make it stand out.
    const double ring = chosen_ ? 0.9 : now.highContrast ? 0.8 : 0.4;
    painter.setPen(QPen(qColor(Brand::creamColor, ring), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark);
    if (chosen_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::creamColor));
      // Takes 3.5 off every side of the 15-point ring, which leaves a dot 8 across on the same
      // centre.
      painter.drawEllipse(mark.adjusted(3.5, 3.5, -3.5, -3.5));
    }
  }

 private:
  bool chosen_;
};

// The button that removes: the accent fill, 32 points high.
class RemoveButton final : public KitButton {
 public:
  explicit RemoveButton(QWidget* parent) : KitButton(parent) { setFocusPolicy(Qt::StrongFocus); }
  QSize sizeHint() const override {
    // The font has to match the one paintEvent() draws with, or the measured width would not fit
    // the label. The 32 added leaves 16 on either side of the centred text.
    QFontMetrics metrics(qFont(FontToken{13, FontWeight::semibold, FontDesign::standard}));
    return {metrics.horizontalAdvance(text()) + 32, 32};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override { return KitShape::rounded(QRectF(rect()), Radius::m); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonState now = state();
    // Disabled is asked first, so a disabled button is drawn at 0.4 even if it also counts as
    // pressed.
    const double fill = !now.enabled ? 0.4 : now.pressed ? 0.8 : 1;
    QRectF area(rect());
    // A press draws the button 2% smaller about its centre: 200 by 32 becomes 196 by 31.36. With
    // reduced motion the size stays and the dimmer fill alone shows the press.
    if (now.pressed && !environment().reduceMotion()) {
      const QPointF centre = area.center();
      area = QRectF(0, 0, area.width() * 0.98, area.height() * 0.98);
      area.moveCenter(centre);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::garnetColor, fill));
    painter.drawRoundedRect(area, Radius::m, Radius::m);
    painter.setFont(qFont(FontToken{13, FontWeight::semibold, FontDesign::standard}));
    painter.setPen(qColor(Brand::creamColor, now.enabled ? 1 : 0.6));
    painter.drawText(area, Qt::AlignCenter, text());
  }
};

// A part's title and its size, or "Measuring…" until it is known.
QWidget* sizeRow(const std::string& title, std::optional<std::int64_t> bytes, bool highContrast,
                 QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(int(Space::s));
  layout->addWidget(line(title, bodyFont, Brand::creamColor, row), 1);
  TextStyle size;
  size.font = bodyFont;
  size.monospacedDigits = true;
  // An unknown size is not the same as zero: no value gives "Measuring…" in the fainter colour,
  // while 0 is shown as a size.
  size.color = bytes ? Brand::stoneColor : TextLevel::tertiaryColor(highContrast);
  auto* shown =
      new TextBlock(bytes ? ByteCount::fileText(*bytes) : localized("Measuring…"), size, row);
  shown->setObjectName(QStringLiteral("line"));
  layout->addWidget(shown, 0, Qt::AlignRight | Qt::AlignTop);
  row->setAccessibleName(QString::fromStdString(title));
  // One line of body text, whole.
  row->setMinimumHeight(20);
  return row;
}

// The thin rule between the parts and the total.
class Divider final : public QWidget {
 public:
  Divider(bool highContrast, QWidget* parent) : QWidget(parent), highContrast_(highContrast) {
    // Of the 5 rows the rule fills the middle one, leaving two clear above and two below.
    setFixedHeight(5);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, 2, width(), 1), qColor(Color::hairline(false, highContrast_)));
  }

 private:
  bool highContrast_;
};

}  // namespace

std::string RemoveAppSheet::title(Choice choice) {
  return choice == Choice::keepGames ? localized("Keep my games")
                                     : localized("Remove everything, including games");
}

std::string RemoveAppSheet::detail(Choice choice) {
  if (choice == Choice::keepGames)
    return localized(
        "Removes the engine, caches, logs and settings. Your Windows environments "
        "stay, with the games and sign-ins in them, so a new download of %@ finds "
        "them.",
        "", {name()});
  return localized(
      "Also removes Steam, Battle.net and every game installed in %@. The save "
      "folders in each Windows environment are backed up first.",
      "", {name()});
}

std::vector<std::filesystem::path> RemoveAppSheet::measuringOrder(
    const OmbrelRemoval::Plan& everything, const OmbrelRemoval::Plan& keepGames) {
  // Both plans' places go into one list, so switching the choice needs no new measuring. Take
  // everything with games G and caches C, and the other plan with C and logs L, keeping G. Joined
  // they are G, C, C, L; with the games moved back C, C, L, G; without repeats C, L, G. The kept G
  // has been seen already and is not added again.
  std::vector<OmbrelRemoval::Part> parts = everything.parts;
  parts.insert(parts.end(), keepGames.parts.begin(), keepGames.parts.end());
  // The games are the slow ones: everything else is shown first.
  std::stable_partition(parts.begin(), parts.end(), [](const OmbrelRemoval::Part& part) {
    // The partition is stable, so within the games and within the rest the plans' own order holds.
    return part.group != OmbrelRemoval::Group::games;
  });
  std::vector<std::filesystem::path> order;
  std::set<std::filesystem::path> seen;
  for (const auto& part : parts)
    if (seen.insert(part.url).second) order.push_back(part.url);
  // Places that stay are measured too, because the list shows a size for them under "Stays".
  for (const auto& kept : keepGames.kept)
    if (seen.insert(kept).second) order.push_back(kept);
  return order;
}

std::optional<std::int64_t> RemoveAppSheet::total(
    const std::vector<std::filesystem::path>& places,
    const std::map<std::filesystem::path, std::int64_t>& sizes) {
  // One place without a size makes the whole result empty, so a partial sum is not passed off as
  // the total. With A at 5 and B at 7, {A, B} gives 12 and {A, C} gives nothing. An empty list of
  // places gives 0.
  std::int64_t sum = 0;
  for (const auto& place : places) {
    const auto found = sizes.find(place);
    if (found == sizes.end()) return std::nullopt;
    // Running past the range of std::int64_t with a plain + would be undefined behaviour, so the
    // addition goes through the helper.
    sum = ByteCount::saturatingAdd(sum, found->second);
  }
  return sum;
}

RemoveAppSheet::RemoveAppSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
  setObjectName(QStringLiteral("removeAppSheet"));
  // Takes the keys when it opens: Escape closes it.
  setFocusPolicy(Qt::StrongFocus);
  setFixedWidth(width);
  // Both functions may be left out, and then Qt's global thread pool does the work and
  // OmbrelRemoval::size measures. A measure passed in runs wherever background runs its work, so
  // by default off the main thread. The model has no such fallback and must be set.
  if (!in_.background)
    in_.background = [](std::function<void()> work) {
      QThreadPool::globalInstance()->start(std::move(work));
    };
  if (!in_.measure)
    in_.measure = [](const std::filesystem::path& path) { return OmbrelRemoval::size(path); };
  sheetBackground(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SheetHeader(localized("Remove %@?", "", {name()}), {}, this));
  body_ = new QWidget(this);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(int(Space::l), 0, int(Space::l), int(Space::l));
  bodyLayout_->setSpacing(int(Space::m));
  column->addWidget(body_);

  auto* trailing = new QWidget;
  auto* buttons = new QHBoxLayout(trailing);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(int(Space::s));
  QuietButtonStyle quiet;
  quiet.height = 32;
  cancel_ = new QuietButton(QString::fromStdString(localized("Cancel")), quiet, trailing);
  confirm_ = new RemoveButton(trailing);
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  connect(cancel_, &KitButton::clicked, this, [this] { cancel(); });
  connect(confirm_, &KitButton::clicked, this, [this] { confirm(); });
  column->addWidget(new SheetFooter(nullptr, trailing, this));

  // The model may call the handler after the sheet has closed, so the handler holds weak handles
  // that do not keep the sheet alive, and it returns when either is gone.
  std::weak_ptr<bool> alive = alive_;
  QPointer<RemoveAppSheet> self(this);
  // A refusal follows what runs, and the removal flag follows the model.
  in_.model->onChange([alive, self] {
    if (alive.expired() || !self || self->rebuildPending_) return;
    // Several changes in one turn of the event loop give one rebuild: the first sets the flag and
    // the others return at it. Waiting a turn also keeps widgets from being replaced while the
    // model is still announcing its change.
    self->rebuildPending_ = true;
    QTimer::singleShot(0, self, [self] {
      if (!self) return;
      self->rebuildPending_ = false;
      self->build();
    });
  });
  // This first build shows the body before any plan is in, and the two loads fill it later. The
  // footer's buttons and the body's layout must exist by now, as build() uses them unchecked.
  build();
  loadPlans();
  loadSavesPlans();
}

RemoveAppSheet::~RemoveAppSheet() { *alive_ = false; }

// The sheet keeps no flag for this. A removal that leaves nothing behind does not turn it true.
bool RemoveAppSheet::finished() const { return !in_.model->removalLeft.empty(); }

bool RemoveAppSheet::busy() const {
  // finished() comes first, so the closing and quitting buttons work even while either of the
  // other flags is still set.
  return !finished() && (working_ || in_.model->support->removing);
}

std::optional<OmbrelRemoval::Refusal> RemoveAppSheet::refusal() const {
  if (in_.model->isDemo) return std::nullopt;
  return in_.model->removalRefusal();
}

bool RemoveAppSheet::canConfirm() const {
  if (busy() || !plans_.contains(choice_) || refusal()) return false;
  if (in_.model->isDemo) return true;
  // The saves plan has to be in as well as the removal plan, so that any gap in the backup can be
  // listed before the removal starts.
  const auto saves = savesPlans_.find(choice_);
  if (saves == savesPlans_.end()) return false;
  // Without gaps this allows the removal. With gaps it waits for the tick, and acceptGaps_ goes
  // back to false when the choice or the list changes.
  return !saves->second.hasGaps() || acceptGaps_;
}

void RemoveAppSheet::loadPlans() {
  if (in_.model->isDemo) return;
  // removalPlanner() is called in the capture list below, so on the calling thread. The worker
  // then uses the planner it returned and does not reach through in_ for the model.
  std::weak_ptr<bool> alive = alive_;
  QPointer<RemoveAppSheet> self(this);
  // The plans read the disk: made away from the main thread, shown once both are made.
  in_.background([alive, self, planOf = in_.model->removalPlanner()] {
    std::map<Choice, OmbrelRemoval::PlanResult> made;
    for (Choice choice : {Choice::keepGames, Choice::everything}) {
      // On the worker only the weak pointer is asked, which is allowed from any thread. The
      // QPointer waits for the main thread, where the sheet is destroyed.
      if (alive.expired()) return;
      made[choice] = planOf(choice);
    }
    // Posted to the application object and not to the sheet, which may be gone by the time the
    // plans are made. The lambda checks for that once it runs on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, self, made = std::move(made)] {
          if (alive.expired() || !self) return;
          self->takePlans(made);
        },
        Qt::QueuedConnection);
  });
}

void RemoveAppSheet::takePlans(const std::map<Choice, OmbrelRemoval::PlanResult>& made) {
  std::map<Choice, OmbrelRemoval::Plan> plans;
  for (const auto& [choice, planned] : made) {
    // One failed plan ends it for both choices: the message is kept, plans_ is left as it was and
    // nothing is measured. With no plan in plans_, canConfirm() stays false.
    if (!planned.plan) {
      planProblem_ = OmbrelRemoval::message(
          planned.error.value_or(OmbrelRemoval::PlanError::dataFolderNotOmbrels));
      build();
      return;
    }
    plans[choice] = *planned.plan;
  }
  // The plans go in together. The at() calls below throw if a choice is missing, so the map passed
  // in must hold both, as loadPlans() sees to.
  plans_ = std::move(plans);
  toMeasure_ = measuringOrder(plans_.at(Choice::everything), plans_.at(Choice::keepGames));
  // Reversed so that measureNext() can take from the back, where removal is cheap: the order C, L,
  // G is stored as G, L, C and C is popped first.
  std::reverse(toMeasure_.begin(), toMeasure_.end());
  build();
  measureNext();
}

void RemoveAppSheet::measureNext() {
  // The end of the chain. Each arrival of a size starts the next measurement, so an empty list
  // simply stops it.
  if (toMeasure_.empty()) return;
  const std::filesystem::path next = toMeasure_.back();
  toMeasure_.pop_back();
  std::weak_ptr<bool> alive = alive_;
  QPointer<RemoveAppSheet> self(this);
  // Copied out of in_ so that the worker does not read a member of a sheet that may be closing.
  auto measure = in_.measure;
  // One place at a time; a closed sheet measures nothing more.
  in_.background([alive, self, next, measure] {
    if (alive.expired()) return;
    const std::int64_t bytes = measure(next);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, self, next, bytes] {
          if (alive.expired() || !self) return;
          // Stored before the rebuild, so that a group whose last size this was changes from
          // "Measuring…" to its sum at once.
          self->sizes_[next] = bytes;
          self->build();
          self->measureNext();
        },
        Qt::QueuedConnection);
  });
}

void RemoveAppSheet::loadSavesPlans(std::function<void()> then) {
  const std::shared_ptr<SavesCenter> saves = in_.model->ports().saves;
  // With nothing to load, the continuation still runs, and at once, because confirm() counts on it
  // to end its working state. It is dropped only when the sheet is gone.
  if (in_.model->isDemo || !saves) {
    if (then) then();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  QPointer<RemoveAppSheet> self(this);
  // The everything plan first, then the other: they share the scans' work.
  saves->removalSaves(false, [alive, self, saves, then](SavesCenter::RemovalSaves everything) {
    if (alive.expired() || !self) return;
    // The argument says whether the games stay: false fetched the plan for everything, true
    // fetches the one that keeps them. Both are stored together, so neither choice has saves from
    // an older load.
    saves->removalSaves(true, [alive, self, everything, then](SavesCenter::RemovalSaves keep) {
      if (alive.expired() || !self) return;
      self->savesPlans_ = {{Choice::everything, everything}, {Choice::keepGames, keep}};
      // The tick stood for the gaps listed before. The new list may hold others, so it has to be
      // accepted again.
      self->acceptGaps_ = false;
      self->build();
      if (then) then();
    });
  });
}

void RemoveAppSheet::choose(Choice choice) {
  if (busy() || choice == choice_) return;
  choice_ = choice;
  // The gaps are listed for each choice, so accepting those of one does not carry over to the
  // other.
  acceptGaps_ = false;
  build();
}

void RemoveAppSheet::setAcceptGaps(bool accept) {
  // The check for an equal value avoids a rebuild that would change nothing.
  if (busy() || acceptGaps_ == accept) return;
  acceptGaps_ = accept;
  build();
}

// Escape comes here as well as the button, so the test for a running removal is made here and not
// left to the button's disabled state.
void RemoveAppSheet::cancel() {
  // Once it ended, closing it leaves the app to its cards, read in Needs attention.
  if (busy()) return;
  if (in_.dismiss) in_.dismiss();
}

void RemoveAppSheet::confirm() {
  // One button serves both states. This is asked before the checks below, since those belong to
  // starting a removal and not to leaving after one.
  if (finished()) {
    in_.model->endRemovedApp();
    return;
  }
  if (in_.model->isDemo || busy() || !canConfirm()) return;
  // Set before build() and removeApp(): from here busy() is true, so the choices, the box and
  // Cancel are disabled and a second press returns at the check above.
  working_ = true;
  problem_.reset();
  // What is handed over is the very list that was accepted, not a bare yes. Without the tick it
  // stays empty.
  std::optional<SavesCenter::RemovalSaves> accepted;
  if (acceptGaps_) {
    if (const auto found = savesPlans_.find(choice_); found != savesPlans_.end())
      accepted = found->second;
  }
  build();
  std::weak_ptr<bool> alive = alive_;
  QPointer<RemoveAppSheet> self(this);
  // The plan on show goes along with the choice, so the model receives what the reader saw and not
  // only which row was chosen.
  std::optional<OmbrelRemoval::Plan> shown;
  if (const auto found = plans_.find(choice_); found != plans_.end()) shown = found->second;
  in_.model->removeApp(choice_, accepted, [alive, self](std::optional<std::string> problem) {
    if (alive.expired() || !self) return;
    // No text means no problem. Whether the body then shows the choices or the list of what was
    // left depends on finished(), which build() asks.
    if (!problem) {
      self->working_ = false;
      self->build();
      return;
    }
    // working_ stays true while the saves are looked at again, so the removal cannot be started
    // anew on the old list.
    self->problem_ = *problem;
    // What the saves backup found may have changed: the list is made again, unaccepted.
    self->loadSavesPlans([alive, self] {
      if (alive.expired() || !self) return;
      // loadSavesPlans() has already rebuilt after a new load, but with working_ still set. This
      // second build is the one that enables the controls again.
      self->working_ = false;
      self->build();
    });
  }, shown);
}

void RemoveAppSheet::listLines(QVBoxLayout& column, const OmbrelRemoval::Plan& plan) {
  const bool contrast = Environment::of(this).highContrast();
  auto* heading = line(localized("Goes to the Trash"), headingFont, Brand::creamColor, body_);
  heading->setStyle([&] {
    TextStyle style = heading->style();
    style.heading = true;
    return style;
  }());
  column.addWidget(heading);
  std::vector<std::filesystem::path> all;
  for (OmbrelRemoval::Group group : plan.groups()) {
    const auto urls = plan.urls(group);
    // Each group is summed by itself, so its row shows a size as soon as its own places are
    // measured, whatever the others still lack.
    column.addWidget(sizeRow(OmbrelRemoval::title(group), total(urls, sizes_), contrast, body_));
  }
  for (const auto& part : plan.parts) all.push_back(part.url);
  column.addWidget(new Divider(contrast, body_));
  // The sum over all parts needs every size in the plan. With caches and logs measured and the
  // games not, two rows show their sizes while this line still says it is measuring.
  const std::optional<std::int64_t> frees = total(all, sizes_);
  column.addWidget(line(frees ? localized("Frees about %@ once you empty the Trash.", "",
                                          {ByteCount::fileText(*frees)})
                              : localized("Measuring the space it frees…"),
                        headingFont, Brand::creamColor, body_));
  if (plan.choice == Choice::keepGames) {
    column.addSpacing(int(Space::xs));
    column.addWidget(line(localized("Stays"), headingFont, Brand::creamColor, body_));
    column.addWidget(sizeRow(localized("Your Windows environments, with the games and sign-ins "
                                       "in them"),
                             total(plan.kept, sizes_), contrast, body_));
    savesLines(column);
  } else {
    column.addWidget(line(localized("Games you added from their own folder stay where they are."),
                          smallFont, Brand::stoneColor, body_));
    savesLines(column);
  }
  if (!plan.leftInPlace.empty())
    column.addWidget(line(localized("Links, and folders that hold a game you added, stay where "
                                    "they are."),
                          smallFont, Brand::stoneColor, body_));
}

void RemoveAppSheet::savesLines(QVBoxLayout& column) {
  const auto found = savesPlans_.find(choice_);
  // No saves plan yet means it is still being made, and a line says so. The demo loads none, so
  // there the line is left out instead of staying for good.
  if (found == savesPlans_.end()) {
    if (!in_.model->isDemo)
      column.addWidget(
          line(localized("Measuring the saves to back up…"), smallFont, Brand::stoneColor, body_));
    return;
  }
  const SavesCenter::RemovalSaves& saves = found->second;
  for (const auto& each : saves.lines)
    column.addWidget(line(each, smallFont, Brand::stoneColor, body_));
  if (!saves.hasGaps()) return;
  for (const auto& gap : saves.gaps) column.addWidget(line(gap, smallFont, Color::danger, body_));
  // The box exists only while there are gaps to accept, and canConfirm() waits for it in just that
  // case. Elsewhere gapsBox_ may be null.
  gapsBox_ = new QCheckBox(
      QString::fromStdString(localized("Remove without a backup of these saves")), body_);
  gapsBox_->setObjectName(QStringLiteral("acceptGaps"));
  gapsBox_->setFont(qFont(smallFont));
  QPalette colours = gapsBox_->palette();
  colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
  colours.setColor(QPalette::Base, qColor(Brand::canvasColor));
  colours.setColor(QPalette::Window, qColor(Brand::stoneColor));
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  gapsBox_->setPalette(colours);
  // Set before the signal is connected, so bringing the tick back on a rebuild does not count as a
  // click and start another rebuild.
  gapsBox_->setChecked(acceptGaps_);
  gapsBox_->setEnabled(!busy());
  connect(gapsBox_, &QCheckBox::toggled, this, [this](bool on) {
    // Rebuilt on a later turn: the box is rebuilt with the rest.
    QTimer::singleShot(0, this, [this, on] { setAcceptGaps(on); });
  });
  column.addWidget(gapsBox_);
}

void RemoveAppSheet::build() {
  const bool isBusy = busy();
  // The old content goes; the layout is refilled in the same place.
  const auto drop = [](QWidget* widget) {
    // Hidden at once, so that old and new content do not show together, but deleted later, once
    // control is back in the event loop. Until then the widget is still a child of body_, and the
    // name "gone" tells shownLines() to pass over it.
    widget->hide();
    widget->setObjectName(QStringLiteral("gone"));
    widget->deleteLater();
  };
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) drop(widget);
    // Deleting a layout does not delete the widgets in it, as they belong to body_. The nested
    // layouts for the choices and the lists are therefore emptied one child at a time. One level
    // is enough: what they hold are widgets and gaps, and a row's own layout goes with the row.
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* child = inner->takeAt(0)) {
        if (child->widget()) drop(child->widget());
        delete child;
      }
    }
    delete item;
  }
  // The old box is among the dropped widgets, so the pointer is cleared; savesLines() sets it
  // again if there are gaps.
  gapsBox_ = nullptr;

  if (finished()) {
    working_ = false;
    auto* heading = line(localized("Left where it was", "Title of a card"), headingFont,
                         Brand::creamColor, body_);
    heading->setStyle([&] {
      TextStyle style = heading->style();
      style.heading = true;
      return style;
    }());
    bodyLayout_->addWidget(heading);
    for (const std::string& each : in_.model->removalLeft)
      bodyLayout_->addWidget(line(each, smallFont, Brand::stoneColor, body_));
    bodyLayout_->addWidget(line(localized("Everything else is in the Trash. %@ quits when you "
                                          "choose Quit %@, or once you’ve closed these cards in "
                                          "Needs attention.",
                                          "", {name(), name()}),
                                smallFont, Brand::stoneColor, body_, 2));
    // The footer is not rebuilt with the body, so both states have to set the texts and the
    // enabled state of its buttons themselves.
    cancel_->setText(QString::fromStdString(localized("Close")));
    cancel_->setEnabled(true);
    confirm_->setText(QString::fromStdString(localized("Quit %@", "", {name()})));
    confirm_->setAccessibleDescription({});
    confirm_->setEnabled(true);
    confirm_->updateGeometry();
    adjustSize();
    return;
  }

  auto* choices = new QVBoxLayout;
  choices->setSpacing(int(Space::xxs));
  for (Choice each : {Choice::keepGames, Choice::everything}) {
    auto* row = new ChoiceRow(each, each == choice_, body_);
    row->setObjectName(QString::fromUtf8(rawValue(each).data()));
    row->setEnabled(!isBusy);
    // choose() rebuilds the body and would drop this row during its own click, so it waits for a
    // later turn. With the sheet as the timer's context, nothing runs once the sheet is gone.
    connect(row, &KitButton::clicked, this,
            [this, each] { QTimer::singleShot(0, this, [this, each] { choose(each); }); });
    choices->addWidget(row);
  }
  bodyLayout_->addLayout(choices);

  // One of three things follows the choices: the reason a plan failed, the lists of the chosen
  // plan, or a line saying the plans are still being made.
  if (planProblem_) {
    std::weak_ptr<bool> alive = alive_;
    bodyLayout_->addWidget(new Notice({.message = *planProblem_,
                                       .tone = Notice::Tone::warning,
                                       .actionTitle = localized("Open Guide"),
                                       .action =
                                           [this, alive] {
                                             if (alive.expired() || in_.model->isDemo ||
                                                 !in_.openURL)
                                               return;
                                             in_.openURL(Brand::uninstallPage());
                                           }},
                                      body_));
  } else if (const auto plan = plans_.find(choice_); plan != plans_.end()) {
    auto* lists = new QVBoxLayout;
    lists->setSpacing(int(Space::xs));
    listLines(*lists, plan->second);
    bodyLayout_->addLayout(lists);
  } else {
    bodyLayout_->addWidget(line(localized("Looking at what %@ installed…", "", {name()}), smallFont,
                                Brand::stoneColor, body_));
  }
  bodyLayout_->addWidget(line(localized("Everything goes to the Trash, so you can put it back "
                                        "until you empty it. Then %@ quits.",
                                        "", {name()}),
                              smallFont, Brand::stoneColor, body_, 2));
  // A refusal is shown below the lists and does not replace them. canConfirm() asks the same
  // refusal(), so while the notice is there the button is disabled.
  if (const auto refused = refusal())
    bodyLayout_->addWidget(new Notice(
        {.message = OmbrelRemoval::message(*refused), .tone = Notice::Tone::warning}, body_));
  // The last failure stays through rebuilds until confirm() starts another try and clears it.
  if (problem_) bodyLayout_->addWidget(line(*problem_, smallFont, Color::danger, body_));

  cancel_->setEnabled(!isBusy);
  confirm_->setText(QString::fromStdString(isBusy ? localized("Moving to the Trash…")
                                                  : localized("Move to Trash and Quit")));
  confirm_->setAccessibleDescription(QString::fromStdString(
      (choice_ == Choice::keepGames ? localized("Your games stay. ")
                                    : localized("Your games go to the Trash too. ")) +
      localized("%@ quits when it’s done.", "", {name()})));
  // canConfirm() covers plans, refusals and accepted gaps. The demo is ruled out here as well as
  // in confirm(), so there the button cannot be pressed.
  confirm_->setEnabled(canConfirm() && !in_.model->isDemo);
  // The button's width follows its label, so the layout has to ask for its size again after the
  // text changes.
  confirm_->updateGeometry();
  // The width is fixed, so this fits the sheet's height to the new body through sizeHint().
  adjustSize();
}

std::vector<std::string> RemoveAppSheet::shownLines() const {
  std::vector<std::string> lines;
  // Text blocks have no meta-object of their own, so they are told apart by their type.
  for (QWidget* child : body_->findChildren<QWidget*>()) {
    auto* block = dynamic_cast<TextBlock*>(child);
    if (!block) continue;
    bool gone = false;
    // The parents are walked as well as the block itself, because dropping a size row renames the
    // row and not the texts inside it: they are still called "line" under a parent called "gone".
    for (QWidget* at = block; at && at != body_; at = at->parentWidget())
      if (at->objectName() == QStringLiteral("gone")) gone = true;
    if (!gone) lines.push_back(block->text());
  }
  return lines;
}

// The texts wrap, so the height is the one the layout needs at the fixed width.
QSize RemoveAppSheet::sizeHint() const { return {width, layout()->totalHeightForWidth(width)}; }

void RemoveAppSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

void RemoveAppSheet::keyPressEvent(QKeyEvent* event) {
  // Escape is the one key handled here. Return goes on to QWidget, so with the focus on the sheet
  // itself it does not start a removal.
  if (event->key() == Qt::Key_Escape) {
    cancel();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace ombrel
