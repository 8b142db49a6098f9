/*
 * Shows the update state as a bell and turns the choices in its panel into calls on the model.
 * UpdateBadgeView::apply() takes a view state, lights the bell and reopens an open panel, since a
 * panel's content is fixed when it is built. A click on the bell runs toggle(), which gathers
 * panelInputs() and shows the popup; a click in the panel goes through choose(), which closes the
 * popup, and then perform(). A running game comes before any other state: it darkens the bell and
 * replaces the offer with a waiting message.
 */
#include "ui/library/update_bell.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/updates.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/update_sheet.h"
#include "ui/library/window_sheets.h"

namespace ombrel {

// Opens at the panel's own fixed width, so window and content agree.
class UpdateBellPopup : public ArrowPopupWindow {
 public:
  UpdateBellPopup(UpdateBellPanel* panel, std::function<void()> closed, QWidget* transient)
      : ArrowPopupWindow(UpdateBellPanel::width, std::move(closed), transient) {
    setPanel(panel);
  }
};

namespace {

TextStyle styled(const FontSpec& font, BrandColor color, int maxLines = 0) {
  TextStyle style;
  style.font = FontToken::from(font);
  style.color = color;
  style.maxLines = maxLines;
  return style;
}

constexpr FontSpec titleFont{15, FontSpec::Weight::semibold, FontSpec::Design::serif};
constexpr FontSpec captionFont{12.5, FontSpec::Weight::regular, FontSpec::Design::standard};

// The name fills the first %@ and the version the second. The bell's label and the panel's title
// share this text.
std::string readyTitle(const UpdateOffer& offer) {
  return localized("%@ %@ is ready", "An update is ready: the app's name and the new version",
                   {std::string(Brand::name), offer.version});
}

std::string waitsForTheGame() {
  return localized("Updates wait until the game closes.", "The update bell while a game runs");
}

}  // namespace

// Demo is tested first, so it reads as automatic even with no updater running. After that, a
// stopped updater means off whatever `automatic` says: running with automatic false gives byHand,
// not running with automatic true gives off.
UpdateChecks updateChecks(bool running, bool automatic, bool demo) {
  if (demo) return UpdateChecks::automatic;
  if (!running) return UpdateChecks::off;
  return automatic ? UpdateChecks::automatic : UpdateChecks::byHand;
}

// The order of the tests sets the priority: a running game, then an offer, then an install in
// progress. How the app checks matters only when none of these applies.
std::string updateBellLabel(const UpdateBadge& update, bool playing, UpdateChecks checks) {
  if (playing) return waitsForTheGame();
  if (const std::optional<UpdateOffer> offer = update.offer()) return readyTitle(*offer);
  if (update.kind == UpdateBadge::Kind::installing)
    return localized("Installing the update…", "The update bell");
  const std::vector<std::string> name{std::string(Brand::name)};
  switch (checks) {
    case UpdateChecks::off:
      return localized("This copy of %@ doesn’t check for updates.", "The app's name", name);
    case UpdateChecks::byHand:
      return localized("%@ checks for updates only when you ask.", "The app's name", name);
    // Leaves the switch for the "Nothing new" text below.
    case UpdateChecks::automatic:
      break;
  }
  return localized("Nothing new right now.", "The update bell");
}

// --- the button

UpdateBellButton::UpdateBellButton(QWidget* parent)
    : KitButton(parent), wiggle_(new MotionValue(1, this)) {
  setObjectName("updateBell");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Repaints at each step of the wiggle. The value starts at 1, the end of a run, where the angle
  // is 0, so a new bell hangs straight.
  connect(wiggle_, &MotionValue::valueChanged, this, [this] { update(); });
}

// Setting the state it already has returns early, so repeated view states don't ring again. Going
// dark never rings, and with reduced motion the bell lights without a wiggle and rings_ stays as
// it was.
void UpdateBellButton::setLit(bool lit, bool ring) {
  if (lit == lit_) return;
  lit_ = lit;
  if (lit_ && ring && !environment().reduceMotion()) {
    ++rings_;
    // One wiggle per ring, never repeated.
    wiggle_->jumpTo(0);
    wiggle_->animateTo(1, Motion::Animation{wiggleSeconds, false}, environment().reduceMotion());
  }
  update();
}

double UpdateBellButton::wiggleAngle() const {
  const double t = std::clamp(wiggle_->value(), 0.0, 1.0);
  // Three swings each way, dying out as the wiggle ends.
  return wiggleDegrees * std::sin(t * 6 * M_PI) * (1 - t);
}

// Active means the panel is open; it keeps the hover disc drawn after the pointer has left the
// bell.
void UpdateBellButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

KitShape UpdateBellButton::focusShape() const { return KitShape::circle(QRectF(rect())); }

void UpdateBellButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool highlighted = state().hover || active_ || forceHover();
  // Drawn before the painter is turned, so the disc stays still while the bell swings over it.
  if (highlighted) {
    QColor disc = qColor(Brand::creamColor);
    disc.setAlphaF(0.10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
  }
  const bool cream = lit_ || environment().highContrast();
  painter.setPen(qColor(cream ? Brand::creamColor : Brand::stoneColor));
  const QRectF box(rect());
  // The wiggle swings the bell from the top of its glyph, as a bell hangs.
  if (const double angle = wiggleAngle(); angle != 0) {
    // In a 30 by 30 box the centre is (15, 15) and the hinge (15, 8.5). Moving the origin there,
    // turning and moving back makes the rotation pivot on that point and not on the widget's
    // corner.
    const QPointF hinge(box.center().x(), box.center().y() - 6.5);
    painter.translate(hinge);
    painter.rotate(angle);
    painter.translate(-hinge);
  }
  Symbols::draw(painter, lit_ ? "bell.fill" : "bell", box, IconSize::bar);
  if (!lit_) return;
  // The rose dot on the glyph's top trailing corner, with a canvas ring to stand clear of it.
  const QPointF centre = box.center() + QPointF(6.5 + 3, -6.5 - 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::canvasColor));
  painter.drawEllipse(centre, 3.5 + 1.5, 3.5 + 1.5);
  painter.setBrush(qColor(Brand::garnetLitColor));
  painter.drawEllipse(centre, 3.5, 3.5);
}

// --- the panel

std::optional<std::string> UpdateBellPanel::statusLine(const UpdateBadge& update, bool playing,
                                                       UpdateChecks checks) {
  // The game comes first, as in updateBellLabel(), so the calls further down run with playing
  // false.
  if (playing) return waitsForTheGame();
  // Without a recent feed index, "up to date" can't be told: the notice says why.
  if (update.feedNotice) return update.feedNotice;
  if (update.kind == UpdateBadge::Kind::skipped)
    return localized("You skipped %@ %@.", "The app's name and the version skipped",
                     {std::string(Brand::name), update.skippedVersion.value_or("")});
  // No line is needed here: the panel's check button appears in this state and says enough by
  // itself.
  if (update.kind == UpdateBadge::Kind::none && checks == UpdateChecks::byHand)
    return std::nullopt;
  return updateBellLabel(update, playing, checks);
}

// While a game runs the offer is withheld along with its buttons, so an install can't be started
// from the panel.
bool UpdateBellPanel::showsOffer(const Inputs& inputs) {
  return !inputs.playing && inputs.update.offer().has_value();
}

// Builds one of two contents, the offer with its buttons or a status with an optional check
// button. There is no way to update it later; UpdateBadgeView makes a new panel instead.
UpdateBellPanel::UpdateBellPanel(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName("updateBellPanel");
  setFixedWidth(width);
  // toggle() builds the panel without a parent, in which case the environment is looked up from
  // the panel itself.
  const bool highContrast = Environment::of(parent ? parent : this).highContrast();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(0);
  // Wires a button to its choice. inputs_.choose is looked up at the click and may be empty, which
  // leaves the button without effect. forceHover draws one button as if the pointer were on it.
  auto choice = [this](QAbstractButton* button, Choice which) {
    if (inputs_.forceHover == which) {
      if (auto* kit = dynamic_cast<KitButton*>(button)) kit->setForceHover(true);
    }
    connect(button, &QAbstractButton::clicked, this, [this, which] {
      if (inputs_.choose) inputs_.choose(which);
    });
  };

  if (showsOffer(inputs_)) {
    // Dereferencing is valid because showsOffer() has just checked that the offer exists.
    const UpdateOffer offer = *inputs_.update.offer();
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new UpdateSeal(UpdateSeal::Size::small, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    TextStyle titleStyle = styled(titleFont, Brand::creamColor);
    titleStyle.heading = true;
    auto* title = new TextBlock(readyTitle(offer), titleStyle, this);
    title->setObjectName("updateBellTitle");
    titles->addWidget(title);
    // The date may be null, and then the title stands alone.
    if (QWidget* date = releaseDateText(offer.date, this)) titles->addWidget(date);
    header->addLayout(titles, 1);
    column->addLayout(header);
    // Both a missing headline callback and one that returns nothing drop this whole block,
    // including the button to the full notes.
    if (const std::optional<std::string> headline =
            inputs_.headline ? inputs_.headline(offer.notes) : std::nullopt) {
      column->addSpacing(12);
      auto* text = new TextBlock(
          *headline,
          styled(Brand::bodyFont,
                 highContrast ? Brand::creamColor : BrandColor::fromHex(0xEFE8DC, 0.88), 2),
          this);
      text->setObjectName("updateBellHeadline");
      column->addWidget(text);
      column->addSpacing(4);
      auto* notes = new TextActionButton(
          QString::fromStdString(localized("See What’s New", "The update bell's button")));
      notes->setObjectName("updateBellNotes");
      choice(notes, Choice::notes);
      column->addWidget(notes, 0, Qt::AlignLeft);
    }
    column->addSpacing(16);
    // This row has no parent yet, and neither have its buttons; column->addLayout() below gives
    // them the panel as parent, which then owns them.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* install = new PrimaryButton(
        QString::fromStdString(localized("Install Now", "The update bell's button")));
    install->setObjectName("updateBellInstall");
    choice(install, Choice::install);
    buttons->addWidget(install);
    // An offer can be present in other kinds than ready, and those get no button to put it off.
    if (inputs_.update.kind == UpdateBadge::Kind::ready) {
      auto* later = new QuietButton(
          QString::fromStdString(localized("Remind Me Later", "The update bell's button")));
      later->setObjectName("updateBellLater");
      choice(later, Choice::later);
      buttons->addWidget(later);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Three cases: a downloaded update shows the note about quitting and can't be skipped here,
    // one not downloaded and not critical can be skipped, and a critical one not downloaded shows
    // neither.
    if (offer.downloaded) {
      column->addSpacing(12);
      auto* note = new TextBlock(
          UpdateSheet::quitNote(),
          styled(Brand::smallFont, highContrast ? Brand::creamColor : Brand::stoneColor), this);
      note->setObjectName("updateBellQuitNote");
      column->addWidget(note);
    } else if (!offer.critical) {
      column->addSpacing(8);
      auto* skip = new TextActionButton(
          QString::fromStdString(localized("Skip This Version", "The update bell's button")));
      skip->setObjectName("updateBellSkip");
      choice(skip, Choice::skip);
      column->addWidget(skip, 0, Qt::AlignLeft);
    }
    // The offer is complete; what follows is for the status form alone.
    return;
  }

  column->setSpacing(8);
  if (const std::optional<std::string> status =
          statusLine(inputs_.update, inputs_.playing, inputs_.checks)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* text = new TextBlock(*status, styled(Brand::bodyFont, Brand::creamColor), this);
    text->setObjectName("updateBellStatus");
    row->addWidget(text, 1);
    column->addLayout(row);
  }
  // canCheck counts only in automatic mode: if it is false the button is missing there, but byHand
  // still shows it. A running game, an install in progress or checks being off hide it in either
  // case.
  const bool mayCheck = !inputs_.playing && inputs_.update.kind != UpdateBadge::Kind::installing &&
                        inputs_.checks != UpdateChecks::off &&
                        (inputs_.checks == UpdateChecks::byHand || inputs_.canCheck);
  if (mayCheck) {
    auto* check = new TextActionButton(
        QString::fromStdString(localized("Check for Updates…", "The update bell's button")));
    check->setObjectName("updateBellCheck");
    choice(check, Choice::check);
    column->addWidget(check, 0, Qt::AlignLeft);
  }
}

// --- the bell with its caption and panel

UpdateBadgeView::Calls UpdateBadgeView::callsOver(const LibraryContext& context) {
  Calls calls;
  // Without a model the bell behaves as in a demo: panelInputs() reports automatic checks and a
  // possible check, while the calls for it stay empty.
  calls.demo = !context.model || context.model->isDemo;
  // Opening the sheet needs the window's UI state and no model, so it is set before the early
  // return. The lambda copies `ui` and not the context, whose reference may not last as long as
  // the calls.
  if (context.ui != nullptr)
    calls.openSheet = [ui = context.ui] {
      ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Update{}});
    };
  if (!context.model) return calls;
  std::weak_ptr<AppModel> weak = context.model;
  // Turns a member function of the model into a call that holds the model weakly and does nothing
  // once it is gone.
  const auto through = [weak](void (AppModel::*operation)()) {
    return [weak, operation] {
      if (auto model = weak.lock()) (model.get()->*operation)();
    };
  };
  calls.install = through(&AppModel::installUpdate);
  calls.later = through(&AppModel::remindLaterAboutUpdate);
  calls.skip = through(&AppModel::skipUpdate);
  calls.check = through(&AppModel::checkForUpdates);
  // Reads the controller anew at each call, so the answer is current when the panel opens. A
  // missing model or controller reads as false.
  const auto flag = [weak](bool (UpdateController::*read)() const) {
    return [weak, read] {
      auto model = weak.lock();
      return model && model->updates && (model->updates.get()->*read)();
    };
  };
  calls.running = flag(&UpdateController::isRunning);
  calls.checksAutomatically = flag(&UpdateController::checksAutomatically);
  calls.canCheck = flag(&UpdateController::canCheck);
  return calls;
}

UpdateBadgeView::UpdateBadgeView(Calls calls, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)) {
  setObjectName("updateBadgeView");
  bell_ = new UpdateBellButton(this);
  TextStyle captionStyle = styled(captionFont, Brand::stoneColor, 1);
  caption_ =
      new TextBlock(localized("Installing update…", "Under the update bell"), captionStyle, this);
  caption_->setObjectName("updateInstallingCaption");
  caption_->hide();
  connect(bell_, &QAbstractButton::clicked, this, [this] { toggle(); });
  place();
}

// Collects what a panel needs at this moment. Each callback is tested before use, because calling
// an empty std::function throws; an absent flag counts as false, except that a demo can always
// check. `choose` is left for toggle() to fill in.
UpdateBellPanel::Inputs UpdateBadgeView::panelInputs() const {
  UpdateBellPanel::Inputs in;
  in.update = update_;
  in.playing = playing_;
  const bool running = calls_.running && calls_.running();
  const bool automatic = calls_.checksAutomatically && calls_.checksAutomatically();
  in.checks = updateChecks(running, automatic, calls_.demo);
  in.canCheck = calls_.demo || (calls_.canCheck && calls_.canCheck());
  in.headline = calls_.headline;
  return in;
}

void UpdateBadgeView::apply(const ViewState& view) {
  const bool playing = anyGameRunning(view.games);
  // Other parts of the view state change too; skipping those keeps an open panel from being
  // rebuilt for nothing.
  if (view.update == update_ && playing == playing_) return;
  update_ = view.update;
  playing_ = playing;
  // The state the bell is first shown in lights it without a ring.
  bell_->setLit(update_.kind == UpdateBadge::Kind::ready && !playing_, applied_);
  applied_ = true;
  const std::string label = updateBellLabel(update_, playing_, panelInputs().checks);
  bell_->setToolTip(QString::fromStdString(label));
  bell_->setAccessibleName(QString::fromStdString(label));
  caption_->setVisible(captionAllowed_ && update_.kind == UpdateBadge::Kind::installing);
  place();
  // An open panel follows the new state.
  if (showing()) {
    // showing_ must be false before toggle() runs, or toggle() would take the call as a request to
    // close. With it cleared, toggle() builds a new panel from the new state.
    showing_ = false;
    popup_->hide();
    toggle();
  }
}

// The top bar calls this for each density it tries and then reads sizeHint(), so visibility must
// change at once. The caption needs both permission and an install in progress.
void UpdateBadgeView::setCaptionAllowed(bool allowed) {
  captionAllowed_ = allowed;
  caption_->setVisible(captionAllowed_ && update_.kind == UpdateBadge::Kind::installing);
  place();
}

void UpdateBadgeView::toggle() {
  if (showing()) {
    showing_ = false;
    popup_->hide();
    bell_->setActive(false);
    return;
  }
  UpdateBellPanel::Inputs in = panelInputs();
  // The QPointer turns null when the view is destroyed, so a late call from the panel finds
  // nothing to act on.
  in.choose = [self = QPointer<UpdateBadgeView>(this)](UpdateBellPanel::Choice which) {
    if (self) self->choose(which);
  };
  // An earlier popup is already closed here but may still have events in progress, so its deletion
  // waits for the event loop.
  if (popup_) popup_->deleteLater();
  auto* panel = new UpdateBellPanel(std::move(in));
  auto* popup = new UpdateBellPopup(
      panel,
      [self = QPointer<UpdateBadgeView>(this)] {
        if (!self) return;
        // Closing that starts in the popup itself ends here, which keeps the bell's look and the
        // next click's meaning in step with it.
        self->showing_ = false;
        self->bell_->setActive(false);
      },
      this);
  showing_ = true;
  bell_->setActive(true);
  // The popup is a window of its own, so it needs the bell's position in screen coordinates.
  popup->placeUnder(QRect(bell_->mapToGlobal(QPoint(0, 0)), bell_->size()));
  popup_ = popup;
  popup->show();
}

void UpdateBadgeView::choose(UpdateBellPanel::Choice which) {
  if (showing()) {
    showing_ = false;
    popup_->hide();
    bell_->setActive(false);
  }
  // The clicked button's signal is still running at this point, so the choice waits until it has
  // returned. With `this` as context the timer is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this, which] { perform(which); });
}

void UpdateBadgeView::perform(UpdateBellPanel::Choice which) {
  using Choice = UpdateBellPanel::Choice;
  // Points at the stored call to avoid copying it; empty calls, as in a demo without a model, are
  // passed over below.
  const std::function<void()>* call = nullptr;
  switch (which) {
    case Choice::install:
      call = &calls_.install;
      break;
    case Choice::later:
      call = &calls_.later;
      break;
    case Choice::skip:
      call = &calls_.skip;
      break;
    case Choice::notes:
      call = &calls_.openSheet;
      break;
    case Choice::check:
      call = &calls_.check;
      break;
  }
  if (call && *call) (*call)();
}

// The 18 is 9 of padding on either side of the caption and the 8 is the gap before the bell: a
// caption 100 wide gives 100 + 18 + 8 + 30 = 156. place() uses the same sum for the bell's x, so
// the two must change together.
QSize UpdateBadgeView::sizeHint() const {
  const QSize bell = bell_->sizeHint();
  if (!caption_->isVisibleTo(this)) return bell;
  const QSize caption = caption_->sizeHint();
  return {caption.width() + 18 + 8 + bell.width(), bell.height()};
}

void UpdateBadgeView::place() {
  const QSize bell = bell_->sizeHint();
  int x = 0;
  if (caption_->isVisibleTo(this)) {
    const QSize caption = caption_->sizeHint();
    // Centres the caption on the bell's height: 16 high beside a bell of 30 starts at y = 7.
    caption_->setGeometry(9, (bell.height() - caption.height()) / 2, caption.width(),
                          caption.height());
    x = caption.width() + 18 + 8;
  }
  bell_->setGeometry(x, 0, bell.width(), bell.height());
  // Tells the parent that the size hint may have changed; the top bar answers the resulting layout
  // request by comparing sizes and placing its row again if they differ.
  updateGeometry();
}

}  // namespace ombrel
