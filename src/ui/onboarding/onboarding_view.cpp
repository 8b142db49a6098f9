/*
 * Runs a step-by-step setup flow, one page at a time over a stage that fills the view, and hands
 * the user's choices to the model through a set of callbacks. New model state enters through
 * apply, a local change of step through go, and both end in rebuild. That method settles the step,
 * compares the data the page depends on with what the shown page was built from, and swaps the
 * page only if they differ. The page builders return a widget without a parent, and showPage
 * places it in the column and may slide it in. Because pages are thrown away and made again,
 * anything that must outlast one, such as the chosen sources or a local step, lives in the view.
 */
#include "ui/onboarding/onboarding_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/notification_ask.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/kit/wordmark.h"
#include "ui/library/notification_ask_services.h"
#include "ui/library/store_notes.h"
#include "ui/onboarding/onboarding_kit.h"
#include "ui/onboarding/onboarding_stage.h"

namespace ombrel {

namespace {

std::string name() { return std::string(Brand::name); }

// The glow is set only for the welcome page's Continue; the other pages pass false.
PrimaryButton* primary(const std::string& title, bool glow, QWidget* parent) {
  PrimaryButtonStyle style;
  style.glow = glow;
  return new PrimaryButton(QString::fromStdString(title), style, parent);
}

QuietButton* quiet(const std::string& title, QWidget* parent) {
  QuietButtonStyle style;
  style.height = 32;
  return new QuietButton(QString::fromStdString(title), style, parent);
}

// Return presses the page's primary button.
void answerReturn(QWidget* page, QAbstractButton* button) {
  // Qt reports the main Return key and the keypad's Enter as two different keys, so each gets its
  // own shortcut. Both are children of the page and go when it is deleted.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), page);
    // Limits the shortcut to times when the focus is on the page or something inside it, so Return
    // on the Skip link in the top bar doesn't press the page's button.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled()) button->click();
    });
  }
}

// A source of the sources page: a rounded row with its tick, title and detail, and why it
// can't be chosen when it can't.
class ChoiceRow final : public KitButton {
 public:
  // The tick is fixed for the row's life. A click doesn't change selected_; it runs
  // OnboardingView::toggle, which changes the chosen set and rebuilds the page with new rows.
  ChoiceRow(const std::string& title, const std::string& detail, bool selected,
            const std::optional<Issue>& blockedBy, QWidget* parent)
      : KitButton(parent), selected_(selected), blocked_(blockedBy.has_value()) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt's own checked state stays out of it, since a click would flip that even if the view
    // refused the change. The accessible description below carries the state instead.
    setCheckable(false);
    setEnabled(!blocked_);
    setAccessibleName(QString::fromStdString(title));
    setAccessibleDescription(
        QString::fromStdString(selected ? localized("Chosen") : localized("Not chosen")));
    auto* line = new QHBoxLayout(this);
    // The left margin leaves room for the tick that paintEvent draws by hand: the row's padding,
    // 16 for the box and 14 between box and text. Change it together with the mark rectangle
    // there.
    line->setContentsMargins(int(Space::m) + 16 + 14, int(Space::s), int(Space::m), int(Space::s));
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* head = new TextBlock(title,
                               TextStyle{.font = TextStep::body.font(FontWeight::medium),
                                         .level = TextLevel::primary},
                               this);
    auto* more = new TextBlock(detail,
                               TextStyle{.font = TextStep::callout.font(FontWeight::regular),
                                         .level = TextLevel::secondary},
                               this);
    for (QWidget* part : {static_cast<QWidget*>(head), static_cast<QWidget*>(more)}) {
      // The text would otherwise take the mouse events itself, and a click on the title would not
      // reach the button.
      part->setAttribute(Qt::WA_TransparentForMouseEvents);
      column->addWidget(part);
    }
    if (blockedBy) {
      auto* note = new SetUpBlockedNote(*blockedBy, this);
      note->setAttribute(Qt::WA_TransparentForMouseEvents);
      column->addSpacing(2);
      column->addWidget(note);
    }
    line->addLayout(column, 1);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The row's height depends on its width, since text that wraps in a narrow window needs more
    // lines. The four overrides below therefore ask the layout for every size.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }
  bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonState now = state();
    // Half a pixel in on each side puts the middle of the 1-wide outline on pixel centres, so it
    // is drawn sharp and isn't cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::raisedColor));
    painter.drawRoundedRect(area, Radius::m, Radius::m);
    // Pressed wins over hover, so a row held down gets 0.04 and one merely under the pointer
    // 0.025. At 0 the second fill is skipped.
    const double wash = now.pressed ? 0.04 : (now.hover ? 0.025 : 0);
    if (wash > 0) {
      painter.setBrush(qColor(Brand::creamColor, wash));
      painter.drawRoundedRect(area, Radius::m, Radius::m);
    }
    painter.setBrush(Qt::NoBrush);
    const QColor edge = selected_ ? qColor(Brand::creamColor, now.highContrast ? 0.7 : 0.32)
                                  : qColor(Color::hairline(true, now.highContrast));
    painter.setPen(QPen(edge, 1));
    painter.drawRoundedRect(area, Radius::m, Radius::m);
    // The tick sits on the title's first line.
    const double titleAscent = QFontMetricsF(qFont(TextStep::body.font(FontWeight::medium))).ascent();
    // Centres the tick 4.5 above the title's baseline. With an ascent of 14 the top is Space::s +
    // 2, and half the height of 15 brings the centre to Space::s + 9.5, which is 14 - 4.5 below
    // the top margin. The extra 0.5 keeps the outline on pixel centres.
    const QRectF mark(Space::m + 0.5, Space::s + titleAscent - 4.5 - 8 + 0.5, 15, 15);
    if (selected_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::creamColor));
      painter.drawRoundedRect(mark, 4, 4);
      painter.setPen(qColor(Brand::canvasColor));
      Symbols::draw(painter, "checkmark", mark, IconSize::small);
    } else {
      // Blocked is tested first, so a source that can't be chosen keeps its faint box even in high
      // contrast.
      const double opacity = blocked_ ? 0.18 : (now.highContrast ? 0.8 : 0.4);
      painter.setPen(QPen(qColor(Brand::creamColor, opacity), 1));
      painter.drawRoundedRect(mark, 4, 4);
    }
  }
  KitShape focusShape() const override { return KitShape::rounded(QRectF(rect()), Radius::m); }

 private:
  bool selected_;
  // Taken from whether an issue was given; it also disables the button, so a blocked row can't be
  // clicked.
  bool blocked_;
};

// A support line of the welcome page: its mark, a third larger, on the text's first line.
class SupportMark final : public QWidget {
 public:
  SupportMark(StatusMark::Mark mark, BrandColor tint, QWidget* parent)
      : QWidget(parent), mark_(mark), tint_(tint) {
    // The width of 8 matches the centre at x = 4 used for painting.
    setFixedSize(8, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double baseline = QFontMetricsF(qFont(TextStep::body.font())).ascent();
    const QPointF centre(4, baseline - 4.5);
    // The origin moves before the scale is applied, so the centre itself isn't scaled. The mark is
    // then drawn around (0, 0) and grows evenly on all sides: a frame 6 wide would come out 8
    // wide.
    painter.translate(centre);
    painter.scale(4.0 / 3, 4.0 / 3);
    const QSizeF frame = StatusMark::frameSize(mark_);
    StatusMark::paint(painter, QRectF(-frame.width() / 2, -frame.height() / 2, frame.width(),
                                      frame.height()),
                      mark_, tint_);
  }

 private:
  StatusMark::Mark mark_;
  BrandColor tint_;
};

// The pictures of the page left and the page arriving, moved and faded over the backdrop.
class PageTransition final : public QWidget {
 public:
  PageTransition(QPixmap backdrop, QPixmap before, QPoint beforeAt, QPixmap after,
                 QPoint afterAt, bool forward, bool reduceMotion, QWidget* parent)
      : QWidget(parent), backdrop_(std::move(backdrop)), before_(std::move(before)),
        beforeAt_(beforeAt), after_(std::move(after)), afterAt_(afterAt), forward_(forward),
        plain_(reduceMotion), progress_(new MotionValue(0, this)) {
    // The new page is already live beneath this overlay, so clicks made during the animation go
    // through to it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(progress_, &MotionValue::valueChanged, this, [this](double value) {
      update();
      // The overlay removes itself at the end and uncovers the real page. Deletion is deferred
      // because this runs inside a signal of progress_, which is a child of the overlay.
      if (value >= 1) deleteLater();
    });
    // Started only after the connection is made, so no change of value goes by unseen, including
    // the last one that ends the overlay.
    progress_->animateTo(1, plain_ ? Motion::standard : Motion::appear, false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Drawn first and at full opacity, to hide the live page underneath; otherwise it would show
    // through while its picture is still fading in.
    painter.drawPixmap(0, 0, backdrop_);
    const double t = progress_->value();
    // The old page fades on its own quick animation; the new one slides in from 24 aside.
    const double away = plain_ ? 1 - t : std::max(0.0, 1 - t * 4);
    painter.setOpacity(away);
    painter.drawPixmap(beforeAt_, before_);
    painter.setOpacity(t);
    // Going forward the new page starts 24 to the right, going back 24 to the left, and the
    // distance shrinks to 0: at t = 0.5 it is 12. With reduced motion it doesn't move.
    const double slide = plain_ ? 0 : (forward_ ? 24 : -24) * (1 - t);
    painter.drawPixmap(QPointF(afterAt_) + QPointF(slide, 0), after_);
  }

 private:
  QPixmap backdrop_;
  QPixmap before_;
  QPoint beforeAt_;
  QPixmap after_;
  QPoint afterAt_;
  bool forward_;
  // True when motion is to be reduced: the pages then cross-fade in place.
  bool plain_;
  MotionValue* progress_;
};

// The page area: clear, so the stage shows through.
class ClearArea final : public QWidget {
 public:
  using QWidget::QWidget;
};

}  // namespace

// What the shown page was built from.
struct OnboardingView::Inputs {
  OnboardingState shown = OnboardingState::done;
  MacCheck mac;
  std::vector<ActivityItem> activities;
  std::vector<Issue> issues;
  std::vector<StoreItem> stores;
  // One entry for each game, empty or not, so a game added or removed shows up as a difference as
  // well. The rest of a game's data is left out on purpose of the comparison.
  std::vector<std::optional<CrossOverInfo>> crossOver;
  EngineInfo engine;
  std::int64_t crossOverCount = 0;
  BattlenetRegion suggested = BattlenetRegion::global;
  std::set<OnboardingSource> chosen;
  bool askedForRosetta = false;
  // Only whether there is a way back, since a std::function can't be compared.
  bool back = false;
  bool operator==(const Inputs&) const = default;
};

OnboardingView::Calls OnboardingView::Calls::of(const std::shared_ptr<AppModel>& model,
                                                std::function<void()> quit) {
  // The callbacks hold the model weakly, so the view never keeps it alive, and a callback that
  // runs after the model is gone does nothing.
  std::weak_ptr<AppModel> weak = model;
  Calls calls;
  // Gives the model only while it exists and isn't a demo. Callbacks built on it do nothing in a
  // demo; finish and showHelp lock the weak pointer themselves and so work there too.
  auto live = [weak]() -> std::shared_ptr<AppModel> {
    auto held = weak.lock();
    return held && !held->isDemo ? held : nullptr;
  };
  calls.step = [live](OnboardingState state) {
    if (auto held = live()) held->onboarding.set(state);
  };
  calls.checkComputer = [live] {
    if (auto held = live()) held->checkMac();
  };
  calls.installRosetta = [live] {
    if (auto held = live()) held->installRosetta();
  };
  calls.finish = [weak](const std::set<OnboardingSource>& chosen) {
    if (auto held = weak.lock()) held->finishOnboarding(chosen);
  };
  // Needs no model, so it is set even when model is null.
  calls.appFolder = [] { return QCoreApplication::applicationDirPath().toStdString(); };
  // Only an installed copy can move; a build tree or a copy the system manages stays.
  if (const auto prefix = AppLocation::installPrefix();
      prefix && !AppLocation::managedBySystem(*prefix))
    calls.move = MoveToApplicationsStep::Calls::live(model && model->isDemo, std::move(quit));
  // The opener is made once, here, and kept in the callback. It may be empty, so it is tested
  // before use.
  calls.openURL = [live, open = IssueView::desktopURLOpener()](const std::string& url) {
    if (live() && open) open(url);
  };
  calls.openStore = [live](Store store) {
    if (auto held = live()) held->openStore(store);
  };
  calls.bringStoreToFront = [live](Store store) {
    if (auto held = live()) held->bringStoreToFront(store);
  };
  calls.resolveIssue = [live](const std::string& id) {
    if (auto held = live()) held->resolveIssue(id);
  };
  calls.showLogs = [live] {
    if (auto held = live()) held->showLogs();
  };
  calls.showHelp = [weak](const std::string& topic) {
    if (auto held = weak.lock()) held->showHelp(topic, std::nullopt);
  };
  calls.exportDiagnostics = [live](const Issue&) {
    if (auto held = live()) held->exportDiagnostics();
  };
  // Without a model the blocking check and the notification services stay unset, and the code that
  // uses them has to cope with that.
  if (model) {
    std::shared_ptr<IssueCatalog> issues = model->setup().ports.issues;
    // Holds the catalogue itself instead of the model, so the lookup still works once the model is
    // gone. Without a catalogue nothing counts as blocked.
    calls.blockingIssue = [issues](const StoreItem& item) -> std::optional<Issue> {
      if (!issues) return std::nullopt;
      // The leading :: is needed: inside Calls the plain name would find the callback member and
      // not the free function.
      return ::ombrel::blockingIssue(item, *issues);
    };
    calls.notifications = notificationAskServices(*model);
    calls.isDemo = model->isDemo;
  }
  return calls;
}

OnboardingView::OnboardingView(Calls calls, std::set<OnboardingSource> chosen, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), chosen_(std::move(chosen)) {
  setObjectName(QStringLiteral("onboarding"));
  // The stage isn't part of the layout made below; resizeEvent gives it its size, and the lower()
  // call further down puts it behind its siblings.
  stage_ = new OnboardingStage(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setFixedHeight(52);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(int(OnboardingLayout::leadingInset), 0, int(Space::l), 0);
  line->setSpacing(int(Space::m));
  line->addWidget(new Wordmark(bar));
  line->addStretch(1);
  skip_ = new OnboardingLink(QString::fromStdString(localized("Skip")), true, bar);
  skip_->setObjectName(QStringLiteral("skip"));
  skip_->setToolTip(QString::fromStdString(
      localized("Go to the library. You can set up stores and add games there.")));
  QObject::connect(skip_, &QAbstractButton::clicked, this, [this] { skip(); });
  line->addWidget(skip_);
  column->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  holder_ = new ClearArea;
  holder_->setAutoFillBackground(false);
  holderLayout_ = new QVBoxLayout(holder_);
  holderLayout_->setContentsMargins(int(OnboardingLayout::leadingInset), int(Space::xl),
                                    int(Space::xxxl), int(Space::xl));
  // Two equal stretches centre the page vertically. showPage inserts each page's row at index 1,
  // between them, so both must be there and nothing else may be added in front.
  holderLayout_->addStretch(1);
  holderLayout_->addStretch(1);
  // setWidget switches background filling on for the widget it takes, so the call that turns it
  // off has to come after it.
  scroll_->setWidget(holder_);
  // The scroll area fills its page's ground; the stage behind must show through.
  holder_->setAutoFillBackground(false);
  for (QWidget* clear : {static_cast<QWidget*>(scroll_), scroll_->viewport(), holder_}) {
    QPalette colours = clear->palette();
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Base, Qt::transparent);
    clear->setPalette(colours);
  }
  column->addWidget(scroll_, 1);
  stage_->lower();

  // Coming back from the system's prompt reads the computer again.
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                   [this](Qt::ApplicationState state) {
                     // Applies only on the computer check step, and never in a demo.
                     if (state == Qt::ApplicationActive && shown_ == OnboardingState::mac &&
                         !calls_.isDemo && calls_.checkComputer)
                       calls_.checkComputer();
                   });
}

// Defined here because Inputs is only declared in the class; destroying the pointer to it needs
// the full type.
OnboardingView::~OnboardingView() = default;

// Asks isHidden and not isVisible, so the answer follows what rebuild last set even while the
// window itself isn't on screen yet.
OnboardingLink* OnboardingView::skipButton() const { return skip_->isHidden() ? nullptr : skip_; }

QWidget* OnboardingView::backButton() const {
  // Searches below the current page only, so a page that has been replaced can't supply its
  // button. Null when no page is shown or the page has no way back.
  return page_ ? page_->findChild<QWidget*>(QStringLiteral("back")) : nullptr;
}

void OnboardingView::apply(const ViewState& state) {
  // Stored first, since prune and rebuild both read state_.
  state_ = state;
  // While the model's step stays the same, updates leave the local step alone, so new activity or
  // store data doesn't throw the user back. Example: the model is at welcome and go has moved the
  // view to mac; when the model then reports setup, the direction is worked out from mac to setup,
  // and the override is dropped.
  if (modelStep_ && *modelStep_ != state.onboarding) {
    // The model's step always wins over the flow's own.
    const OnboardingState from = override_.value_or(*modelStep_);
    forward_ = OnboardingMotion::isForward(from, state.onboarding);
    override_.reset();
  }
  modelStep_ = state.onboarding;
  stage_->setGames(state.games);
  // Must run before rebuild, so the page is built from a choice that no longer holds sources which
  // have gone or become blocked.
  prune();
  rebuild();
}

// Changes the step in the view only; the model isn't told. The override lasts until the model
// reports a different step. The direction has to be worked out before rebuild replaces shown_.
void OnboardingView::go(OnboardingState target) {
  forward_ = OnboardingMotion::isForward(shown_, target);
  override_ = target;
  rebuild();
}

void OnboardingView::skip() {
  // On the first step Skip passes over that step alone. Everywhere else it finishes the flow with
  // an empty set, meaning no sources.
  if (shown_ == OnboardingState::moveApp) {
    go(OnboardingState::welcome);
    return;
  }
  if (calls_.finish) calls_.finish({});
}

void OnboardingView::toggle(OnboardingSource source) {
  // Checked again against the current state, not just through the row being disabled when it was
  // built.
  const auto blocked = SourcesStep::blocked(state_, calls_.blockingIssue);
  if (blocked.contains(source)) return;
  // erase returns 0 when the source wasn't chosen, and only then is it inserted. Since chosen_ is
  // part of Inputs, the rebuild that follows always finds a difference.
  if (!chosen_.erase(source)) chosen_.insert(source);
  rebuild();
}

// Takes out of chosen_ what can't be chosen any more. What it removes isn't put back if the source
// returns; the user has to tick it again.
void OnboardingView::prune() {
  const auto found = SourcesStep::found(state_);
  std::set<OnboardingSource> foundNow;
  for (const auto& [source, entry] : found) foundNow.insert(source);
  // On the first call there is nothing to compare with, so a choice given to the constructor isn't
  // cut down. Later, if crossOver was found and then isn't, {crossOver, existingGame} becomes
  // {existingGame}. Store sources aren't touched here.
  if (foundKeys_ && *foundKeys_ != foundNow)
    for (OnboardingSource source : {OnboardingSource::crossOver, OnboardingSource::quarlo})
      if (!foundNow.contains(source)) chosen_.erase(source);
  foundKeys_ = foundNow;
  std::set<OnboardingSource> blockedNow;
  for (const auto& [source, issue] : SourcesStep::blocked(state_, calls_.blockingIssue))
    blockedNow.insert(source);
  // Unlike the check above, this one also runs on the first call, so a blocked source given to the
  // constructor is dropped. Acting only on changes is enough afterwards, because toggle refuses
  // blocked sources.
  if (!blockedKeys_ || *blockedKeys_ != blockedNow)
    for (OnboardingSource source : blockedNow) chosen_.erase(source);
  blockedKeys_ = blockedNow;
}

std::function<void()> OnboardingView::backAction() const {
  const std::optional<OnboardingState> target =
      OnboardingLayout::backTarget(shown_, OnboardingFlow::appBusy(state_));
  // An empty function means there is no way back, either because of the step or because the app is
  // busy.
  if (!target) return {};
  // The function is handed to a page and might be called after the view has gone; the guarded
  // pointer then turns it into no action. The cast is needed because this method is const while go
  // isn't.
  QPointer<OnboardingView> self(const_cast<OnboardingView*>(this));
  return [self, to = *target] {
    if (self) self->go(to);
  };
}

void OnboardingView::rebuild() {
  const OnboardingState before = shown_;
  // The local step wins while there is one; apply has already cleared it if the model moved.
  shown_ = override_.value_or(state_.onboarding);
  Inputs now;
  now.shown = shown_;
  now.chosen = chosen_;
  now.askedForRosetta = askedForRosetta_;
  now.back = static_cast<bool>(backAction());
  // Copies just the data that the step's page reads. The two states without a case of their own
  // depend on nothing more than the fields set above.
  switch (shown_) {
    case OnboardingState::mac:
      now.mac = state_.mac;
      now.activities = state_.activities;
      now.issues = state_.issues;
      break;
    case OnboardingState::welcome:
      now.engine = state_.engine;
      break;
    case OnboardingState::sources:
    case OnboardingState::setup:
      now.activities = state_.activities;
      now.issues = state_.issues;
      now.stores = state_.stores;
      now.engine = state_.engine;
      now.crossOverCount = state_.crossOverCount;
      now.suggested = state_.storeChoice.suggested;
      for (const GameItem& game : state_.games) now.crossOver.push_back(game.crossOver);
      break;
    default:
      break;
  }
  // These two calls come before the early return, so the stage and the Skip link are brought up to
  // date even when the page itself stays.
  stage_->setStepAllowsDrift(shown_ == OnboardingState::moveApp ||
                             shown_ == OnboardingState::welcome);
  skip_->setVisible(OnboardingFlow::showsSkip(shown_, state_.mac.rosetta));
  // Keeping the page when nothing it shows has changed saves its focus and scroll position from
  // being lost on each model update. In the done state page_ is null, so this never returns early.
  if (built_ && *built_ == now && page_) return;
  const bool changedStep = !built_ || built_->shown != now.shown;
  if (changedStep) {
    // A page the flow comes back to starts afresh.
    askedForRosetta_ = false;
    // now was filled before the flag was cleared, so it is corrected here; otherwise the next
    // rebuild would see a difference that isn't there and build the page twice.
    now.askedForRosetta = false;
  }
  built_ = std::make_unique<Inputs>(now);
  // True when the same step is built again with new data, false when the flow has just come to it.
  // It is passed to the page along with the direction.
  arrived_ = !changedStep;
  QWidget* made = buildPage();
  // Only a change of step may animate; a refresh of the same page swaps in place, and so does a
  // page that follows the done state.
  showPage(made, changedStep && before != OnboardingState::done);
  // Coming to the step starts the check unless it is already complete. This stands last so that an
  // update it sets off meets a finished page and an up-to-date built_.
  if (changedStep && shown_ == OnboardingState::mac && !state_.mac.isComplete() &&
      !calls_.isDemo && calls_.checkComputer)
    calls_.checkComputer();
}

// Takes over the new page and gets rid of the old one. A null page, as for the done state, just
// leaves the column empty.
void OnboardingView::showPage(QWidget* made, bool animate) {
  const Environment environment = Environment::of(this);
  QPixmap before;
  QPoint beforeAt;
  // Sliding needs an old page, a new page and a visible view; a demo scene always switches at
  // once.
  animate = animate && page_ && isVisible() && !environment.demoScene() && made;
  if (animate) {
    // The picture and its position have to be taken while the old page is still in the tree and
    // laid out.
    before = page_->grab();
    beforeAt = page_->mapTo(this, QPoint(0, 0));
  }
  // A transition still running from an earlier step would lie over the new one.
  if (transition_) transition_->deleteLater();
  if (page_) {
    if (QWidget* row = page_->parentWidget(); row && row != holder_) {
      holderLayout_->removeWidget(row);
      row->hide();
    }
    page_->hide();
    // Out of the tree at once, so nothing finds the old page's buttons any more.
    page_->setParent(nullptr);
    // Deferred, because a rebuild often starts in a click on one of this page's own buttons, and
    // that button is still handling the signal. The row around the page goes too, through the
    // destroyed connection made below.
    page_->deleteLater();
  }
  page_ = made;
  if (!made) return;
  // The page takes the column's width up to its own limit and stands at its leading edge.
  auto* row = new QWidget(holder_);
  auto* across = new QHBoxLayout(row);
  across->setContentsMargins(0, 0, 0, 0);
  across->setSpacing(0);
  QSizePolicy wide(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Setting a new policy replaces the whole old one, so the page's height-for-width flag is
  // carried over by hand.
  wide.setHeightForWidth(made->sizePolicy().hasHeightForWidth());
  made->setSizePolicy(wide);
  across->addWidget(made, 1);
  across->addStretch(0);
  QObject::connect(made, &QObject::destroyed, row, &QObject::deleteLater);
  holderLayout_->insertWidget(1, row);
  row->show();
  if (!animate) return;
  made->show();
  // The new page has no final geometry until the pending layouts have run. Without this line and
  // the next, the picture would be taken at the wrong size or place.
  holder_->layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap after = made->grab();
  const QPoint afterAt = made->mapTo(this, QPoint(0, 0));
  // Covers both pages, plus 30 on each side to leave room for the slide of 24, cut to the scroll
  // area so that nothing is drawn over the top bar.
  const QRect area = QRect(beforeAt, before.size()).united(QRect(afterAt, after.size()))
                         .adjusted(-30, 0, 30, 0)
                         .intersected(scroll_->geometry());
  if (area.isEmpty()) return;
  // The stage starts at the view's origin, so area is valid in its coordinates as well. The page
  // positions are turned into the overlay's own: with area starting at (60, 52), a page at (90,
  // 120) is drawn at (30, 68).
  auto* overlay = new PageTransition(stage_->grab(area), before, beforeAt - area.topLeft(), after,
                                     afterAt - area.topLeft(), forward_, environment.reduceMotion(),
                                     this);
  overlay->setGeometry(area);
  overlay->raise();
  overlay->show();
  transition_ = overlay;
}

QWidget* OnboardingView::buildPage() {
  // main_ points into the page about to be replaced and setupRows_ describes it, so both are
  // cleared before a new page is built.
  main_ = nullptr;
  setupRows_.clear();
  switch (shown_) {
    case OnboardingState::moveApp:
      return movePage();
    case OnboardingState::welcome:
      return welcomePage();
    case OnboardingState::mac:
      return macPage();
    case OnboardingState::sources:
      return sourcesPage();
    case OnboardingState::setup:
      return setupPage();
    case OnboardingState::done:
      title_.clear();
      return nullptr;
  }
  return nullptr;
}

// ---- The pages.

QWidget* OnboardingView::movePage() {
  if (calls_.move) {
    // The step is the page's content and gives its two actions.
    auto* step = new MoveToApplicationsStep(*calls_.move, calls_.movePlan);
    title_ = MoveToApplicationsStep::title();
    main_ = step->mainButton();
    QWidget* page = OnboardingKit::page(
        {.step = std::nullopt, .title = title_, .message = MoveToApplicationsStep::message(),
         .back = backAction(), .forward = forward_},
        step, step->actions(), nullptr);
    answerReturn(page, step->mainButton());
    return page;
  }
  // Nothing needs moving on Linux: the step says where the app runs from and goes on.
  title_ = localized("Where %@ runs from", "", {name()});
  const std::string folder = calls_.appFolder ? calls_.appFolder() : std::string();
  const std::string message =
      folder.empty() ? localized("%@ can run from where it is. Nothing needs moving.", "", {name()})
                     : localized("%@ runs from %@. It can stay there: nothing needs moving.", "",
                                 {name(), folder});
  auto* go = primary(localized("Continue"), false, nullptr);
  QObject::connect(go, &QAbstractButton::clicked, this, [this] {
    // Asks the model to change step, and the page follows once the new state arrives through
    // apply. The Continue buttons of the later pages move the view itself with go.
    if (calls_.step) calls_.step(OnboardingState::welcome);
  });
  main_ = go;
  QWidget* page = OnboardingKit::page(
      {.step = std::nullopt, .title = title_, .message = message, .back = backAction(),
       .forward = forward_,
       .arrived = arrived_},
      nullptr, {go}, nullptr);
  answerReturn(page, go);
  return page;
}

QWidget* OnboardingView::welcomePage() {
  title_ = localized("Play your Windows games on this computer.");
  const std::string message = localized(
      "%@ runs Windows games from Steam, Battle.net or your own installers on Linux. Every game "
      "shows how well we’ve tested it.",
      "", {name()});
  auto* lines = new QWidget;
  auto* column = new QVBoxLayout(lines);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::s));
  // The lines depend on whether DirectX 12 is to be tried, which rebuild covers by comparing the
  // engine on this step.
  for (const WelcomeLine& line : welcomeLines(OnboardingFlow::tryDirectX12(state_))) {
    // A full mark is the default; partly and never replace both mark and colour. The same colour
    // is then used for the strong words of the sentence, so the two always match.
    StatusMark::Mark mark = StatusMark::Mark::filled;
    BrandColor tint = Brand::vineColor;
    if (line.kind == WelcomeLine::Kind::partly) mark = StatusMark::Mark::half, tint = Color::foil;
    if (line.kind == WelcomeLine::Kind::never)
      mark = StatusMark::Mark::outline, tint = Color::danger;
    auto* row = new QWidget(lines);
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(int(Space::s));
    across->addWidget(new SupportMark(mark, tint, row), 0, Qt::AlignTop);
    auto* sentence = new OnboardingSentence(line.sentence,
                                            {.font = TextStep::body.font(),
                                             .color = Brand::creamColor,
                                             .strongWeight = FontWeight::medium,
                                             .strongColor = tint},
                                            row);
    across->addWidget(sentence, 1);
    column->addWidget(row);
  }
  auto* go = primary(localized("Continue"), true, nullptr);
  go->setObjectName(QStringLiteral("continue"));
  // this-> is needed because the local button named go hides the method.
  QObject::connect(go, &QAbstractButton::clicked, this, [this] { this->go(OnboardingState::mac); });
  main_ = go;
  auto* runs = new OnboardingLink(QString::fromStdString(localized("See What Runs")), false, nullptr);
  runs->setObjectName(QStringLiteral("seeWhatRuns"));
  runs->setToolTip(QString::fromStdString(Brand::gamesPage()));
  QObject::connect(runs, &QAbstractButton::clicked, this, [this] {
    if (calls_.openURL) calls_.openURL(Brand::gamesPage());
  });
  QWidget* page = OnboardingKit::page({.step = 1,
                                       .title = title_,
                                       .message = message,
                                       .hero = true,
                                       .back = backAction(),
                                       .forward = forward_,
                                       .arrived = arrived_},
                                      lines, {go, runs}, nullptr);
  answerReturn(page, go);
  return page;
}

QWidget* OnboardingView::macPage() {
  title_ = OnboardingLayout::stepTitle(2);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::m));
  auto* panel = new OnboardingRows(true, content);
  // The rows depend on the Rosetta request as well as on the state, so the page can answer the
  // click before the model reports anything.
  for (const MacRow& row : MacCheckStep::rows(state_, askedForRosetta_)) {
    std::vector<QWidget*> parts;
    parts.push_back(row.style == MacRow::Style::heading ? OnboardingKit::heading(row.value, nullptr)
                                                        : OnboardingKit::body(row.value, nullptr));
    for (const std::string& note : row.notes) parts.push_back(OnboardingKit::note(note, nullptr));
    if (row.nextLine) parts.push_back(OnboardingKit::nextLine(*row.nextLine, nullptr));
    if (row.checkAgain) {
      auto* again = quiet(localized("Check Again"), nullptr);
      again->setObjectName(QStringLiteral("checkAgain"));
      QObject::connect(again, &QAbstractButton::clicked, this, [this] {
        if (!calls_.isDemo && calls_.checkComputer) calls_.checkComputer();
      });
      auto* holder = new QWidget;
      auto* line = new QHBoxLayout(holder);
      line->setContentsMargins(0, int(Space::xxs), 0, 0);
      line->addWidget(again);
      line->addStretch(1);
      parts.push_back(holder);
    }
    panel->add(OnboardingKit::row(
        row.label, row.mark, OnboardingKit::stack(parts, nullptr), false, panel, row.value,
        row.style == MacRow::Style::heading ? TextStep::title2.font() : TextStep::body.font()));
  }
  column->addWidget(panel);
  column->addWidget(new TextBlock(
      localized("This check stays on this computer."),
      TextStyle{.font = TextStep::callout.font(FontWeight::regular), .level = TextLevel::tertiary},
      content));
  const MacCheckStep::Action action = MacCheckStep::action(state_.mac);
  auto* button = primary(action.installRosetta ? localized("Install Rosetta") : localized("Continue"),
                         false, nullptr);
  button->setEnabled(action.enabled);
  // What the button does is settled when the page is built. That holds because mac is compared on
  // this step, so a new result builds a new button.
  QObject::connect(button, &QAbstractButton::clicked, this, [this, install = action.installRosetta] {
    if (install) {
      // Set before the call and followed by a rebuild of our own, because the flag isn't part of
      // the model's state. In a demo nothing is installed, but the page still changes. The flow
      // stays on this step.
      askedForRosetta_ = true;
      if (!calls_.isDemo && calls_.installRosetta) calls_.installRosetta();
      rebuild();
      return;
    }
    go(OnboardingState::sources);
  });
  main_ = button;
  QWidget* page = OnboardingKit::page(
      {.step = 2, .title = title_, .back = backAction(), .forward = forward_, .arrived = arrived_},
      content, {button},
      nullptr);
  answerReturn(page, button);
  return page;
}

QWidget* OnboardingView::sourcesPage() {
  title_ = localized("Where are your games?");
  const std::vector<OnboardingSource> offered = SourcesStep::offered(state_);
  const auto found = SourcesStep::found(state_);
  const auto blocked = SourcesStep::blocked(state_, calls_.blockingIssue);
  // Handed to storeDetail, so that a row's text can depend on whether the China region is on offer
  // as well.
  const bool globalAndChina =
      std::ranges::find(offered, OnboardingSource::battlenetCN) != offered.end();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::m));
  auto* list = new OnboardingRows(false, content);
  // A blocked source never appears ticked, whatever chosen_ says, and its row gets the issue to
  // explain why.
  auto add = [&](OnboardingSource source, const std::string& title, const std::string& detail) {
    const auto blocker = blocked.find(source);
    const std::optional<Issue> issue =
        blocker == blocked.end() ? std::nullopt : std::optional<Issue>(blocker->second);
    auto* row = new ChoiceRow(title, detail, !issue && chosen_.contains(source), issue, list);
    row->setObjectName(QString::fromUtf8(rawValue(source).data()));
    QObject::connect(row, &QAbstractButton::clicked, this, [this, source] { toggle(source); });
    list->add(row);
  };
  // Sources that aren't a store are passed over here and added by hand below.
  for (OnboardingSource source : offered)
    if (const std::optional<Store> store = onboardingSource::store(source))
      add(source, store::title(*store), SourcesStep::storeDetail(source, globalAndChina));
  add(OnboardingSource::existingGame, localized("A game I already have"),
      localized("An installer (.exe or .msi) or a folder with the game."));
  // The import rows appear only if something was found to import. Their text also depends on what
  // is chosen, which is one more reason why toggle rebuilds the whole page.
  if (const auto entry = found.find(OnboardingSource::crossOver); entry != found.end())
    add(OnboardingSource::crossOver, localized("Bring games from CrossOver"),
        SourcesStep::importDetail(entry->second, "CrossOver", chosen_, state_));
  if (const auto entry = found.find(OnboardingSource::quarlo); entry != found.end())
    add(OnboardingSource::quarlo, localized("Bring games from Quarlo"),
        SourcesStep::importDetail(entry->second, "Quarlo", chosen_, state_));
  column->addWidget(list);
  column->addWidget(new TextBlock(SourcesStep::footer(offered),
                                  TextStyle{.font = TextStep::callout.font(FontWeight::regular),
                                            .level = TextLevel::tertiary},
                                  content));
  bool usable = false;
  // One usable choice is enough. With two sources chosen and one of them blocked the button is on;
  // with an empty set it stays off.
  for (OnboardingSource source : chosen_) usable = usable || !blocked.contains(source);
  auto* setUp = primary(localized("Set Up"), false, nullptr);
  setUp->setObjectName(QStringLiteral("setUp"));
  setUp->setEnabled(usable);
  // this-> is needed here too, as the local button has the method's name.
  QObject::connect(setUp, &QAbstractButton::clicked, this, [this] { this->setUp(); });
  main_ = setUp;
  auto* later = new OnboardingLink(QString::fromStdString(localized("Skip for Now")), false, nullptr);
  later->setObjectName(QStringLiteral("skipForNow"));
  QObject::connect(later, &QAbstractButton::clicked, this, [this] {
    if (calls_.finish) calls_.finish({});
  });
  QWidget* page = OnboardingKit::page({.step = 3,
                                       .title = title_,
                                       .message = localized("Pick any. You can add more later."),
                                       .back = backAction(),
                                       .forward = forward_,
                                       .arrived = arrived_},
                                      content, {setUp, later}, nullptr);
  answerReturn(page, setUp);
  return page;
}

void OnboardingView::setUp() {
  // An empty set is what the skip actions pass to finish, so this method doesn't send one.
  if (chosen_.empty()) return;
  if (calls_.finish) calls_.finish(chosen_);
  // Moves the view on at once, without waiting for the model to report the step.
  go(OnboardingState::setup);
}

QWidget* OnboardingView::setupPage() {
  title_ = localized("Getting things ready");
  setupRows_ = SetupStep::rows(state_, chosen_, calls_.blockingIssue);
  // At most one store gets the page's primary button. The rows below leave that store out, so it
  // isn't offered twice.
  const std::optional<Store> toOpen = SetupStep::storeToOpen(setupRows_);
  const Environment environment = Environment::of(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::l));
  auto* panel = new OnboardingRows(true, content);
  std::vector<std::pair<QWidget*, Date>> clocks;
  using Kind = SetupStep::Row::Status::Kind;
  for (const SetupStep::Row& row : setupRows_) {
    // A failure that comes with an issue gets the full issue view and skips the rest of the loop.
    // A failure without one goes on as an ordinary row, with its text and no mark.
    if (row.status.kind == Kind::failed && row.status.issue) {
      IssueView::Inputs inputs;
      inputs.issue = *row.status.issue;
      inputs.compact = true;
      const Issue issue = *row.status.issue;
      // The callbacks copy the id, topic or issue they need, because setupRows_ is replaced with
      // every new page.
      inputs.onRecover = [this, id = issue.id] {
        if (calls_.resolveIssue) calls_.resolveIssue(id);
      };
      if (issue.log)
        inputs.onShowLog = [this] {
          if (calls_.showLogs) calls_.showLogs();
        };
      inputs.onHelp = [this, topic = std::string(rawValue(issue.code))] {
        if (calls_.showHelp) calls_.showHelp(topic);
      };
      inputs.onSendDiagnostics = [this, issue] {
        if (calls_.exportDiagnostics) calls_.exportDiagnostics(issue);
      };
      panel->add(OnboardingKit::row(row.label, MacRow::Mark::blocked,
                                    OnboardingKit::stack({new IssueView(std::move(inputs))}, nullptr),
                                    true, panel, issue.title));
      continue;
    }
    // Stays empty while a row is working or in another state not named here. A store that is ready
    // still gets a warning if its sign-in is blocked.
    std::optional<MacRow::Mark> mark;
    if (row.status.kind == Kind::ready)
      mark = row.signInBlocked ? MacRow::Mark::warning : MacRow::Mark::ok;
    if (row.status.kind == Kind::needsYou) mark = MacRow::Mark::warning;
    auto* status = new QWidget;
    auto* across = new QHBoxLayout(status);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(int(Space::s));
    across->addWidget(OnboardingKit::body(row.text, status), 1);
    // Time is shown only where there is no fraction to show and the start is known; otherwise the
    // progress line says enough.
    if (row.status.kind == Kind::working && !row.status.fraction && row.startedAt) {
      auto* elapsed = new ElapsedTime(*row.startedAt, environment.demoNow, status);
      elapsed->setStyle(TextStyle{.font = TextStep::callout.font(FontWeight::regular),
                                  .level = TextLevel::tertiary,
                                  .monospacedDigits = true});
      elapsed->setAccessibleName(QString::fromStdString(localized(
          "Running for %@", "", {ElapsedTime::format(environment.now().secondsSince(*row.startedAt))})));
      across->addWidget(elapsed, 0, Qt::AlignTop);
      clocks.emplace_back(elapsed, *row.startedAt);
    }
    if (row.installer) {
      auto* show = quiet(localized("Show Installer"), status);
      QObject::connect(show, &QAbstractButton::clicked, this, [this, store = *row.installer] {
        if (calls_.bringStoreToFront) calls_.bringStoreToFront(store);
      });
      across->addWidget(show, 0, Qt::AlignTop);
    }
    // If toOpen is one of two stores that can be opened, its row has no button and the other
    // store's row does.
    if (row.opener && row.opener != toOpen) {
      auto* open = quiet(localized("Open %@", "", {store::title(*row.opener)}), status);
      QObject::connect(open, &QAbstractButton::clicked, this, [this, store = *row.opener] {
        if (calls_.openStore) calls_.openStore(store);
      });
      across->addWidget(open, 0, Qt::AlignTop);
    }
    std::vector<QWidget*> parts{status};
    if (row.detail) parts.push_back(OnboardingKit::note(*row.detail, nullptr));
    if (row.signInNote) parts.push_back(new SignInBrowserNote(*row.signInNote, row.signInBlocked));
    if (row.status.kind == Kind::working) {
      auto* holder = new QWidget;
      auto* line = new QVBoxLayout(holder);
      line->setContentsMargins(0, 4, 0, 0);
      line->addWidget(new ProgressLine(row.status.fraction, holder));
      parts.push_back(holder);
    }
    QWidget* made = OnboardingKit::row(row.label, mark, OnboardingKit::stack(parts, nullptr),
                                       true, panel, row.text);
    // The row's id becomes the object name, so a row can be found by it after a rebuild.
    made->setObjectName(QString::fromStdString(row.id));
    panel->add(made);
  }
  if (setupRows_.empty()) panel->hide();
  column->addWidget(panel);

  // The elapsed time shows from 20 seconds on; the clock ticks only while one is waited for.
  if (!clocks.empty()) {
    // The timer and the clocks are children of content, and content is also the connection's
    // context, so the ticking ends with the page and show can't reach a deleted clock.
    auto* tick = new QTimer(content);
    auto show = [clocks, environment] {
      for (const auto& [clock, since] : clocks)
        clock->setVisible(!SetupStep::elapsedText(environment.now().secondsSince(since)).empty());
    };
    // Run once right away, so that a page rebuilt in the middle of a wait starts with the right
    // clocks visible and not a second late.
    show();
    // A demo has a fixed time, so the first pass is final and no timer is needed.
    if (!environment.demoNow) {
      QObject::connect(tick, &QTimer::timeout, content, show);
      tick->start(1000);
    }
  }

  const bool anyReady = std::ranges::any_of(setupRows_, &SetupStep::Row::storeReady);
  // The offer waits until at least one store is ready, and needs both the services and the
  // agreement of isShown, which is asked afresh for each new page.
  if (anyReady && calls_.notifications &&
      NotificationAsk::isShown(*calls_.notifications, calls_.isDemo)) {
    auto* offer = new QWidget(content);
    auto* stacked = new QVBoxLayout(offer);
    stacked->setContentsMargins(0, 0, 0, 0);
    stacked->setSpacing(int(Space::xs));
    auto* ask = new NotificationAsk(NotificationAsk::Layout::row, *calls_.notifications,
                                    calls_.isDemo, offer);
    // Hides the whole offer and not just the question inside it, so the column leaves no gap for
    // it.
    QObject::connect(ask, &NotificationAsk::dismissed, offer, [offer] { offer->hide(); });
    // The desktop shows them without asking, so no line foretells a question.
    stacked->addWidget(ask);
    column->addWidget(offer);
  }

  std::vector<QWidget*> actions;
  auto library = [this] {
    // An empty set is enough: when the flow came here through setUp, the choice has already been
    // handed over.
    if (calls_.finish) calls_.finish({});
  };
  // With a store to open, that is the primary action and the library becomes a link; otherwise the
  // library is the primary action. Both versions carry the same object name, so it can be found
  // either way.
  if (toOpen) {
    auto* open = primary(localized("Open %@", "", {store::title(*toOpen)}), false, nullptr);
    QObject::connect(open, &QAbstractButton::clicked, this, [this, store = *toOpen] {
      if (calls_.openStore) calls_.openStore(store);
    });
    auto* later = new OnboardingLink(QString::fromStdString(localized("Go to Library")), false, nullptr);
    later->setObjectName(QStringLiteral("goToLibrary"));
    QObject::connect(later, &QAbstractButton::clicked, this, library);
    actions = {open, later};
    main_ = open;
  } else {
    auto* go = primary(localized("Go to Library"), false, nullptr);
    go->setObjectName(QStringLiteral("goToLibrary"));
    QObject::connect(go, &QAbstractButton::clicked, this, library);
    actions = {go};
    main_ = go;
  }
  QWidget* page = OnboardingKit::page(
      {.step = 4,
       .title = title_,
       .message = localized("You can start browsing. %@ keeps working in the background.", "",
                            {name()}),
       .progress = SetupStep::progress(setupRows_),
       .back = backAction(),
       .forward = forward_,
       .arrived = arrived_},
      content, actions, nullptr);
  // Uses main_ because the primary button differs between the two branches above.
  answerReturn(page, main_);
  return page;
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the stage at the full size of the view; showPage relies on the two sharing the same
  // coordinates.
  stage_->setGeometry(rect());
}

// Draws nothing itself, as the stage behind the content covers the whole area.
void OnboardingView::paintEvent(QPaintEvent*) {}

}  // namespace ombrel
