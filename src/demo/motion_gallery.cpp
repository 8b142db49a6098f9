/*
 * Lays out shared controls in chosen states on one page, so that their looks can be compared
 * without a pointer or a running game. The constructor builds three columns and a step rail from
 * the section helpers. The header and the caption of the unmeasured progress line depend on the
 * play watch and the environment, and follow() rewrites both when either changes or the page
 * shows. In a snapshot run, the first show also advances the motion clock to a fixed moment.
 */
#include "demo/motion_gallery.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/start_up_guards.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_clock.h"
#include "ui/kit/page_card.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/kit/wordmark.h"
#include "ui/library/cover_tile.h"
#include "ui/onboarding/onboarding_kit.h"

namespace ombrel {

namespace {

// Drops the fraction, since Qt's layouts take whole numbers.
constexpr int sp(double points) { return static_cast<int>(points); }

TextStyle sectionStyle() {
  return TextStyle{.font = {13, FontWeight::semibold, FontDesign::standard},
                   .level = TextLevel::primary,
                   .color = Brand::creamColor};
}

TextStyle captionStyle() {
  return TextStyle{.font = {12, FontWeight::regular, FontDesign::standard},
                   .level = TextLevel::tertiary,
                   .color = Color::ash};
}

TextBlock* caption(const std::string& text, QWidget* parent) {
  return new TextBlock(text, captionStyle(), parent);
}

QVBoxLayout* column(QWidget* parent, double spacing) {
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(sp(spacing));
  return layout;
}

// A titled section: its header, then what the caller adds.
QWidget* section(const std::string& title, QVBoxLayout*& content, QWidget* parent) {
  auto* box = new QWidget(parent);
  // Handed back through the reference, so the caller adds its widgets below the title in the box's
  // own layout. The pointer passed in is overwritten.
  content = column(box, Space::s);
  content->addWidget(new TextBlock(title, sectionStyle(), box));
  return box;
}

QHBoxLayout* row(double spacing) {
  // Made without a parent: the caller must add it to another layout, which then takes it over.
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(sp(spacing));
  return layout;
}

// Three covers whose art stands `Space::m` apart. A cover keeps room around its art for the
// rise and the ring, more than the gap, so the tiles overlap and are placed by hand.
class CoverRow : public QWidget {
 public:
  static constexpr double artWidth = 84;

  explicit CoverRow(QWidget* parent) : QWidget(parent) {
    const std::optional<GameItem> game = MotionGallery::galleryGame();
    struct Tile {
      const char* caption;
      bool selected;
      bool forceHover;
    };
    for (const Tile& tile : {Tile{"rest", false, false}, Tile{"hover, 3 pt up", false, true},
                             Tile{"selected, 6 pt", true, false}}) {
      // Without a game no cover is made but the captions still are, so covers_ holds either one
      // cover per caption or nothing.
      if (game) {
        CoverOptions options;
        options.selected = tile.selected;
        options.width = artWidth;
        options.pick = false;
        options.forceHover = tile.forceHover;
        options.drawsOutline = true;
        covers_.push_back(new Cover(*game, options, this));
      }
      captions_.push_back(caption(tile.caption, this));
    }
    // Must run in the constructor, because CoverSlot asks for contentHeight() as soon as the row
    // is made.
    place();
  }

  // The row's height below the top of the art's room.
  int contentHeight() const { return height_ - static_cast<int>(Cover::margin); }

  void place() {
    const double art = artWidth * 1.5;
    for (std::size_t index = 0; index < captions_.size(); ++index) {
      // One step is the art's width plus the gap, less than a tile's full width. The art itself
      // begins Cover::margin further right, which is why the caption below is shifted by that
      // much.
      const int x = static_cast<int>(index * (artWidth + Space::m));
      if (index < covers_.size())
        covers_[index]->setGeometry(QRect(QPoint(x, 0), covers_[index]->sizeHint()));
      const int width = static_cast<int>(artWidth + Space::m);
      // The art is 84 * 1.5 = 126 high, and the caption goes below it. Without covers that height
      // is left out, so the captions move up instead of standing under an empty space.
      const int top = static_cast<int>(Cover::margin + (covers_.empty() ? 0 : art) + Space::xs);
      captions_[index]->setGeometry(x + static_cast<int>(Cover::margin), top, width,
                                    captions_[index]->heightForWidth(width));
      // The tallest caption sets the height, as a wrapped one may need more lines. QRect::bottom()
      // is the last row inside the rectangle, hence the 1 added.
      height_ = std::max(height_, captions_[index]->geometry().bottom() + 1);
    }
  }

 private:
  std::vector<Cover*> covers_;
  std::vector<TextBlock*> captions_;
  int height_ = 0;
};

// Holds the covers' place in the column and keeps the row over it, spilling into the margins.
class CoverSlot : public QWidget {
 public:
  // The row is a child of the page, not of this slot, because a widget clips its children and the
  // covers reach beyond the slot. The page must be an ancestor of the slot for the mapping in
  // follow().
  CoverSlot(QWidget* page, QWidget* parent) : QWidget(parent), row_(new CoverRow(page)) {
    setFixedHeight(row_->contentHeight() + static_cast<int>(Space::xs));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void moveEvent(QMoveEvent*) override { follow(); }
  void resizeEvent(QResizeEvent*) override { follow(); }
  void showEvent(QShowEvent*) override {
    row_->show();
    // The row is made before the column that ends up holding this slot, and later siblings lie on
    // top, so it has to be raised above that column.
    row_->raise();
    follow();
  }

 private:
  void follow() {
    const int margin = static_cast<int>(Cover::margin);
    const QPoint at = mapTo(row_->parentWidget(), QPoint(0, static_cast<int>(Space::xs)));
    // Moved left and up by the margin, so that the art rather than the room around it lines up
    // with the slot. The width gains a margin on both sides; the height adds back the one that
    // contentHeight() took off.
    row_->setGeometry(at.x() - margin, at.y() - margin, width() + 2 * margin,
                      row_->contentHeight() + margin);
  }

  CoverRow* row_;
};

QWidget* coversSection(QWidget* page, QWidget* parent) {
  QVBoxLayout* content = nullptr;
  QWidget* box = section("Covers", content, parent);
  content->addWidget(new CoverSlot(page, box));
  return box;
}

QWidget* pressesSection(QWidget* parent) {
  QVBoxLayout* content = nullptr;
  QWidget* box = section("Presses", content, parent);
  auto* buttons = row(Space::s);
  buttons->addWidget(new PrimaryButton("Play", PrimaryButtonStyle{.compact = true}, box));
  buttons->addWidget(
      new QuietButton("Cancel", QuietButtonStyle{.square = false, .height = 32}, box));
  auto* plus = new QuietButton(QString(), QuietButtonStyle{.square = true, .height = 32}, box);
  plus->setSymbol("plus", 13);
  plus->setAccessibleName({});
  buttons->addWidget(plus);
  // Keeps the buttons at their own widths at the left instead of spreading them over the column.
  buttons->addStretch(1);
  content->addLayout(buttons);
  content->addWidget(caption("Every button squeezes 2% and dims a little when pressed.", box));
  return box;
}

QWidget* iconsSection(QWidget* parent) {
  QVBoxLayout* content = nullptr;
  QWidget* box = section("Top bar icons", content, parent);
  auto* tiles = row(Space::m);
  for (MotionGallery::IconState state : MotionGallery::iconStates) {
    using S = MotionGallery::IconState;
    auto* cell = new QWidget(box);
    QVBoxLayout* stack = column(cell, Space::xs);
    BarIconButtonStyle style;
    // At most one of the three flags is set for a state, and rest sets none. They are forced
    // through the style, so the picture needs neither pointer nor keyboard focus.
    style.active = state == S::active;
    style.forceHover = state == S::hover;
    style.forceFocused = state == S::focused;
    auto* button =
        new BarIconButton(state == S::active ? "ellipsis" : "gearshape", style, 14, cell);
    // data() is read up to its terminating zero, which holds because rawValue() returns views of
    // whole string literals. A view of part of a longer text would give a wrong name here.
    button->setObjectName(QString::fromUtf8(MotionGallery::rawValue(state).data()));
    stack->addWidget(button, 0, Qt::AlignHCenter);
    stack->addWidget(caption(std::string(MotionGallery::rawValue(state)), cell), 0,
                     Qt::AlignHCenter);
    tiles->addWidget(cell);
  }
  tiles->addStretch(1);
  content->addLayout(tiles);
  return box;
}

QWidget* cardSection(bool highContrast, QWidget* parent) {
  QVBoxLayout* content = nullptr;
  QWidget* box = section("Card", content, parent);
  PageCard::Options options;
  options.title = "Before you play";
  // The handler is empty: in the gallery the card's close control has nothing to carry out.
  options.close = PageCardClose("Hide", "Hide", [] {});
  options.maxWidth = 300;
  auto* card = new PageCard(
      options,
      new TextBlock("Steam is still updating. The game starts once it\u2019s done.", cardBody()),
      nullptr, {}, box);
  content->addWidget(card);
  auto* line = row(Space::s);
  BarIconButtonStyle style;
  style.rest = TextLevel::tertiaryColor(highContrast);
  style.forceHover = true;
  // A second close icon, outside the card, with hover forced on it. Its object name tells it from
  // the card's own.
  auto* close = new BarIconButton("xmark", style, 10, box);
  close->setObjectName("cardClose");
  line->addWidget(close);
  line->addWidget(caption("The card\u2019s \u00d7 under the pointer.", box), 1, Qt::AlignVCenter);
  content->addLayout(line);
  return box;
}

}  // namespace

std::string_view MotionGallery::rawValue(IconState state) {
  switch (state) {
    case IconState::rest:
      return "rest";
    case IconState::hover:
      return "hover";
    case IconState::active:
      // The text differs from the enumerator's name. It is also the icon's caption and object
      // name, and what iconState() accepts.
      return "open";
    case IconState::focused:
      return "focused";
  }
  // Reached only by a value outside the enumeration, as a cast could make.
  return "rest";
}

std::optional<MotionGallery::IconState> MotionGallery::iconState(std::string_view raw) {
  // Searches through rawValue(), so the two directions cannot disagree. The match is exact: "open"
  // gives active, while "active" gives none.
  for (IconState state : iconStates)
    if (rawValue(state) == raw) return state;
  return std::nullopt;
}

std::optional<GameItem> MotionGallery::galleryGame(const std::vector<GameItem>& rows) {
  for (const GameItem& game : rows)
    if (game.id == galleryGameID) return game;
  // Must come before front(), which is undefined on an empty vector.
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::optional<GameItem> MotionGallery::galleryGame() {
  return galleryGame(DemoFixtures::catalogGames());
}

std::string MotionGallery::header(bool playing, bool highContrast, bool reduceMotion) {
  // With a game playing and Reduce Motion on, but normal contrast, the result is "Motion, a game
  // playing, Reduce Motion".
  std::string text = "Motion";
  if (playing) text += ", a game playing";
  if (highContrast) text += ", Increase Contrast";
  if (reduceMotion) text += ", Reduce Motion";
  return text;
}

std::string MotionGallery::sweepCaption(bool reduceMotion, bool playing) {
  // Motion::runs decides, so the caption follows the rule for motion instead of restating it. The
  // flags come in the opposite order to header(), with reduceMotion first; as both are bool, a
  // swapped call would still compile.
  return Motion::runs(reduceMotion, playing) ? "Not measured: it sweeps."
                                             : "Not measured: it stands still, half filled.";
}

MotionGallery::MotionGallery(std::shared_ptr<GamePlayWatch> watch, QWidget* parent)
    : QWidget(parent), watch_(watch ? std::move(watch) : GamePlayWatch::shared().get()) {
  setObjectName("motionGallery");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The gallery holds the keyboard focus itself: only the icon that forces it shows a ring,
  // never the first button the window would give it to.
  setFocusPolicy(Qt::StrongFocus);
  // The environment the page is made in: the scene's overrides above it.
  const bool highContrast = Environment::of(parent).highContrast();

  QVBoxLayout* page = column(this, Space::l);
  page->setContentsMargins(sp(Space::xxxl), 18, sp(Space::xxxl), sp(Space::l));

  auto* top = row(0);
  // In Qt a spacing of -1 means none is set, so the row takes it from its parent layout or the
  // style instead of the 0 given above.
  top->setSpacing(-1);
  top->setContentsMargins(36, 0, 0, 0);
  top->addWidget(new Wordmark(this), 0, Qt::AlignBottom);
  top->addStretch(1);
  header_ = new TextBlock("Motion",
                          TextStyle{.font = {13, FontWeight::regular, FontDesign::standard},
                                    .level = TextLevel::tertiary,
                                    .color = Color::ash},
                          this);
  header_->setObjectName("motionHeader");
  top->addWidget(header_, 0, Qt::AlignBottom);
  page->addLayout(top);

  auto* columns = row(40);
  auto columnOf = [&](std::vector<QWidget*> sections) {
    auto* holder = new QWidget(this);
    holder->setFixedWidth(300);
    QVBoxLayout* stack = column(holder, Space::l);
    for (QWidget* made : sections) {
      // The sections are made as children of the page, since their holder does not exist yet, and
      // move into it here.
      made->setParent(holder);
      stack->addWidget(made);
    }
    stack->addStretch(1);
    columns->addWidget(holder, 0, Qt::AlignTop);
  };
  columnOf({coversSection(this, this), pressesSection(this)});
  columnOf({iconsSection(this), cardSection(highContrast, this)});

  QVBoxLayout* progress = nullptr;
  QWidget* progressBox = section("Progress", progress, this);
  measured_ = new ProgressLine(0.42, progressBox);
  measured_->setFixedWidth(260);
  // Both lines get the watch that the header reads, so the lines and the words about them go by
  // the same playing state.
  measured_->setPlayWatch(watch_);
  progress->addWidget(measured_, 0, Qt::AlignHCenter);
  progress->addWidget(caption("Measured, 42%", progressBox));
  // No value makes this the unmeasured line, the one sweepCaption() speaks of.
  sweeping_ = new ProgressLine(std::nullopt, progressBox);
  sweeping_->setFixedWidth(260);
  sweeping_->setPlayWatch(watch_);
  progress->addWidget(sweeping_, 0, Qt::AlignHCenter);
  // Left empty here; follow() fills it at the end of the constructor.
  sweepCaption_ = caption({}, progressBox);
  sweepCaption_->setObjectName("sweepCaption");
  progress->addWidget(sweepCaption_);
  columnOf({progressBox});
  columns->addStretch(1);
  page->addLayout(columns);

  QVBoxLayout* rails = nullptr;
  QWidget* railBox = section("Step rail", rails, this);
  railBox->setFixedWidth(600);
  rails->addWidget(new OnboardingStepRail(2, std::nullopt, true, false, railBox));
  rails->addWidget(new OnboardingStepRail(4, 0.42, true, false, railBox));
  rails->addWidget(caption("A new step\u2019s rail fills from the last one.", railBox));
  page->addWidget(railBox, 0, Qt::AlignLeft);
  page->addStretch(1);

  // With this as the context object, Qt drops the connection when the gallery is destroyed, so a
  // shared watch that lives longer does not call into it.
  if (watch_) connect(watch_.get(), &GamePlayWatch::playingChanged, this, [this] { follow(); });
  // Needs header_ and sweepCaption_, so it comes after both are built.
  follow();
}

MotionGallery::~MotionGallery() = default;

void MotionGallery::follow() {
  const Environment environment = Environment::of(this);
  // Having no watch counts as no game playing.
  const bool playing = watch_ && watch_->playing();
  header_->setText(header(playing, environment.highContrast(), environment.reduceMotion()));
  sweepCaption_->setText(sweepCaption(environment.reduceMotion(), playing));
}

bool MotionGallery::event(QEvent* event) {
  // Only reacts to the change; the event still goes on to QWidget.
  if (event->type() == Environment::changedEvent()) follow();
  return QWidget::event(event);
}

void MotionGallery::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
  // The environment may differ from the one at construction, so the texts are brought up to date
  // before the page is seen.
  follow();
  // A picture stands still at its moment on the motion clock, whatever the wall clock says.
  if (pictureHeld_ || !ProcessArguments::has("--snapshot")) return;
  // Set before the timer starts, so hiding and showing the page again does not advance the clock a
  // second time.
  pictureHeld_ = true;
  MotionClock& clock = MotionClock::installed();
  // A delay of 0 waits for the event loop, so the clock advances after the current show handling
  // is done. The timer is bound to the gallery and does not fire if that is destroyed first.
  QTimer::singleShot(0, this, [&clock] { clock.advance(pictured); });
}

DemoRootKind MotionGallery::root() {
  // The null watch makes the constructor take the shared one.
  return DemoRootKind::content(
      [](QWidget* parent) -> QWidget* { return new MotionGallery(nullptr, parent); });
}

}  // namespace ombrel
