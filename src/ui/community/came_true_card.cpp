/*
 * Shows one note at a time as a card in the corner of its host, fades cards in and out, and speaks
 * notes to a screen reader. What is on show is decided in render, which reads the notes and the
 * palette afresh, compares them with the present card and swaps, drops or keeps it; the
 * constructor, the vote model's change callback and the card's buttons all lead there. One motion
 * value drives the arriving card's opacity and slide and the strength of its shadow. The slot is
 * larger than the card and masked to the card shapes, with the shadow on a sibling widget beneath.
 */
#include "ui/community/came_true_card.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "base/brand.h"
#include "model/vote_news.h"
#include "ui/community/community_views_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace Copy = CameTrueCopy;

namespace {

// Room around the card for its shadow; above it only as much as keeps the top bar clear.
constexpr int shadowSide = 64;
constexpr int shadowTop = 12;
constexpr double rise = 8;

TextStyle cardHeading() {
  TextStyle style;
  style.font = TextStep::headline.font();
  style.heading = true;
  style.maxLines = 2;
  return style;
}

TextStyle cardBody() {
  TextStyle style;
  style.font = TextStep::bodyDense.font();
  style.lineSpacing = 2;
  return style;
}

TextStyle cardFootnote() {
  TextStyle style;
  style.font = TextStep::caption.font();
  style.level = TextLevel::tertiary;
  return style;
}

// The card's shadow, drawn under the slot in the slot's rectangle. It takes no clicks, so
// the library under the shadow band stays usable; the slot itself takes them only in the
// cards' own shapes.
class CameTrueShadow final : public QWidget {
 public:
  CameTrueShadow(std::function<void(QPainter&)> draw, QWidget* parent)
      : QWidget(parent), draw_(std::move(draw)) {
    setObjectName("voteCameTrueShadow");
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_(painter);
  }

 private:
  std::function<void(QPainter&)> draw_;
};

}  // namespace

VoteCameTrueNote::VoteCameTrueNote(VoteCameTrue news, std::size_t more,
                                   std::function<void()> onShow, std::function<void()> onDismiss,
                                   QWidget* parent)
    : QWidget(parent), news_(std::move(news)), count_(more) {
  setObjectName("voteCameTrueNote");
  setFixedWidth(static_cast<int>(Copy::cardWidth));
  auto* row = new QHBoxLayout(this);
  const int inset = static_cast<int>(Space::m);
  row->setContentsMargins(inset, inset, inset, inset);
  row->setSpacing(static_cast<int>(Space::s));
  auto* seal = new SymbolMark("checkmark.seal.fill", IconSize::button.size(), Color::foil, this);
  seal->setContentsMargins(0, 2, 0, 0);
  row->addWidget(seal, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(static_cast<int>(Space::xs));
  heading_ = new TextBlock(Copy::heading(), cardHeading(), this);
  detail_ = new TextBlock(Copy::detail(news_), cardBody(), this);
  column->addWidget(heading_);
  column->addWidget(detail_);
  if (const std::optional<std::string> line = Copy::moreLine(more)) {
    more_ = new TextBlock(*line, cardFootnote(), this);
    column->addWidget(more_);
  }
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, static_cast<int>(Space::xxs), 0, 0);
  buttons->setSpacing(static_cast<int>(Space::xs));
  const QuietButtonStyle quiet{.square = false, .height = 32};
  show_ = new QuietButton(QString::fromStdString(Copy::showGame()), quiet, this);
  show_->setAccessibleName(QString::fromStdString(Copy::showGameName(news_)));
  ok_ = new QuietButton(QString::fromStdString(Copy::ok()), quiet, this);
  buttons->addWidget(show_);
  buttons->addWidget(ok_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  row->addLayout(column, 1);
  connect(show_, &QAbstractButton::clicked, this, [action = std::move(onShow)] {
    if (action) action();
  });
  connect(ok_, &QAbstractButton::clicked, this, [action = std::move(onDismiss)] {
    if (action) action();
  });
  setAccessibleName(QString::fromStdString(Copy::heading()));
}

void VoteCameTrueNote::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool contrast = Environment::of(this).highContrast();
  paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::xl),
             ShapeLook::of(qColor(Brand::raisedColor), qColor(Color::hairline(true, contrast))));
}

// ---- the slot

VoteCameTrueSlot::VoteCameTrueSlot(Calls calls, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), arrival_(new MotionValue(1, this)) {
  setObjectName("voteCameTrueSlot");
  if (parent) {
    // A child of the parent, not of the slot, whose mask would cut the shadow off at the card's
    // edge.
    shadow_ = new CameTrueShadow([this](QPainter& painter) { paintShadow(painter); }, parent);
    shadow_->hide();
  }
  connect(arrival_, &MotionValue::valueChanged, this, [this] { arrive(); });
  if (parent) parent->installEventFilter(this);
  if (calls_.vote) {
    QPointer<VoteCameTrueSlot> self(this);
    // The model is shared and can outlive the slot, so its callback holds a guarded pointer.
    // Render waits for the next turn of the event loop, when the code that changed the model has
    // finished.
    calls_.vote->onChange([self] {
      if (self) QTimer::singleShot(0, self, [self] { self->render(); });
    });
  }
  render();
}

double VoteCameTrueSlot::shownAmount() const { return arrival_->value(); }

void VoteCameTrueSlot::arrive() {
  if (!card_) return;
  const double shown = arrival_->value();
  if (auto* fade = dynamic_cast<QGraphicsOpacityEffect*>(card_->graphicsEffect()))
    fade->setOpacity(shown);
  const bool still = Environment::of(this).reduceMotion();
  // Sliding in, the card goes from y 4 at value 0 through 8 at 0.5 to its resting place at 12;
  // under reduced motion it stands at 12 throughout.
  card_->move(shadowSide,
              shadowTop - static_cast<int>(std::lround(still ? 0 : (1 - shown) * rise)));
  clickShapes();
  update();
}

void VoteCameTrueSlot::clickShapes() {
  // Every card the slot holds, the one going included, keeps its painted shape.
  QRegion shapes;
  for (const QWidget* card : findChildren<VoteCameTrueNote*>(Qt::FindDirectChildrenOnly)) {
    QPainterPath path;
    path.addRoundedRect(QRectF(card->geometry()), Radius::xl, Radius::xl);
    shapes += QRegion(path.toFillPolygon().toPolygon());
  }
  // Qt takes an empty region as no mask at all, which would let the whole slot catch clicks; one
  // pixel stands in for nothing.
  setMask(shapes.isEmpty() ? QRegion(0, 0, 1, 1) : shapes);
  if (shadow_) shadow_->update();
}

void VoteCameTrueSlot::dismiss(const VoteCameTrue& news) {
  if (calls_.vote) calls_.vote->dismissCameTrue(news);
  render();
}

void VoteCameTrueSlot::showGame(const VoteCameTrue& news) {
  // Dismissed before the lookup, so this happens even when the game isn't found among the rows.
  if (calls_.vote) calls_.vote->dismissCameTrue(news);
  const std::shared_ptr<const ViewState> state = calls_.state ? calls_.state() : nullptr;
  const std::optional<std::string> id =
      state ? VoteNews::gameID(news.appID, *state) : std::nullopt;
  // A game found in the snapshot is selected before the move to the home; with no snapshot or no
  // match, openVote is called instead.
  if (id) {
    if (calls_.select) calls_.select(*id);
    if (calls_.goHome) calls_.goHome();
  } else if (calls_.openVote) {
    calls_.openVote();
  }
  render();
}

void VoteCameTrueSlot::leave(VoteCameTrueNote* card) {
  // The card that goes fades out where it is, rising unless motion is reduced, and takes no
  // clicks on its way.
  card->setAttribute(Qt::WA_TransparentForMouseEvents);
  const Environment environment = Environment::of(this);
  // Starts from the card's present opacity, so one that is only half in doesn't flash to full
  // first. As the card's child, the value goes with it.
  auto* fade = new MotionValue(arrival_->value(), card);
  const QPoint from = card->pos();
  QPointer<VoteCameTrueNote> going(card);
  connect(fade, &MotionValue::valueChanged, card, [going, fade, from, still = environment.reduceMotion()] {
    if (!going) return;
    if (auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(going->graphicsEffect()))
      effect->setOpacity(fade->value());
    if (!still) going->move(from.x(), from.y() - static_cast<int>(std::lround((1 - fade->value()) * rise)));
    // The mask has to follow the card as it rises, else its top edge would be cut off.
    if (auto* slot = dynamic_cast<VoteCameTrueSlot*>(going->parentWidget())) slot->clickShapes();
    if (fade->value() <= 0) going->deleteLater();
  });
  fade->animateTo(0, environment.reduceMotion() ? Motion::standard : Motion::select,
                  environment.demoScene());
  // Gone in any case once the longest fade is over.
  QTimer::singleShot(std::chrono::milliseconds(400), card, [going] {
    if (going) going->deleteLater();
  });
}

void VoteCameTrueSlot::announce(const VoteCameTrue& news) {
  const std::string text = Copy::announcement(news);
  announcements_.push_back(text);
  // Set before the alert goes out, so a reader that answers the alert finds the new text.
  setAccessibleDescription(QString::fromStdString(text));
  QAccessibleEvent event(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

void VoteCameTrueSlot::render() {
  const std::vector<VoteCameTrue> notes =
      calls_.vote ? calls_.vote->cameTrueNotes() : std::vector<VoteCameTrue>{};
  const std::optional<std::int64_t> first =
      notes.empty() ? std::nullopt : std::optional(notes.front().appID);
  // A new first note is spoken, whether or not the palette hides it now.
  if (first != firstID_) {
    // With no notes left this becomes none, so a note for the same game is spoken again if it
    // comes back.
    firstID_ = first;
    // Before the first show this stays silent, since showEvent will speak the note; speaking here
    // as well would say it twice.
    if (first && everShown_) announce(notes.front());
  }
  const bool palette = calls_.paletteOpen && calls_.paletteOpen();
  const std::optional<Copy::Shown> shown = Copy::shown(notes, palette);
  if (!shown) {
    if (card_) {
      // Deleted later because render may be running from a click on this very card's button.
      card_->deleteLater();
      card_ = nullptr;
    }
    hide();
    if (shadow_) shadow_->hide();
    return;
  }
  if (!card_ || card_->news() != shown->news || card_->more() != shown->more) {
    // When only the count changes, say from 2 waiting to 3, the game is the same: the card is
    // swapped in place at the present value of arrival_, with no new fade.
    const bool newNote = !card_ || card_->news().appID != shown->news.appID;
    // The card that leaves takes its starting opacity from arrival_, so this must come before the
    // value is set back to 0 below.
    if (card_ && newNote)
      leave(card_);
    else if (card_)
      card_->deleteLater();
    const VoteCameTrue news = shown->news;
    QPointer<VoteCameTrueSlot> self(this);
    card_ = new VoteCameTrueNote(
        news, shown->more,
        [self, news] {
          if (self) self->showGame(news);
        },
        [self, news] {
          if (self) self->dismiss(news);
        },
        this);
    card_->setGraphicsEffect(new QGraphicsOpacityEffect(card_));
    card_->adjustSize();
    card_->show();
    if (newNote) {
      // A different first note is a new card: it fades in, sliding down unless motion is
      // reduced.
      const Environment environment = Environment::of(this);
      // By now card_ is the new card, so the jump to 0 moves and clears that one and not the card
      // on its way out.
      arrival_->jumpTo(0);
      arrival_->animateTo(1, environment.reduceMotion() ? Motion::standard : Motion::select,
                          environment.demoScene());
    }
    arrive();
  }
  place();
  // The slot showing its own card has spoken for it already above.
  showingCard_ = true;
  // Raised first, so that the slot, raised at the end, lies above its shadow and both above their
  // siblings.
  if (shadow_) {
    shadow_->show();
    shadow_->raise();
  }
  show();
  showingCard_ = false;
  raise();
}

void VoteCameTrueSlot::place() {
  QWidget* host = parentWidget();
  if (!host || !card_) return;
  const QSize card = card_->sizeHint().expandedTo(card_->minimumSizeHint());
  // The text wraps, so the height follows from the width; where heightForWidth gives nothing above
  // 0, the size hint serves.
  const int cardHeight = card_->heightForWidth(card_->width()) > 0
                             ? card_->heightForWidth(card_->width())
                             : card.height();
  card_->resize(static_cast<int>(Copy::cardWidth), cardHeight);
  const int width = card_->width() + 2 * shadowSide;
  const int height = cardHeight + shadowTop + shadowSide;
  // The slot reaches 64 pixels past the card on the right, so adding shadowSide puts the card's
  // own edge Space::l from the host's. In the same way the slot starts 12 pixels above topInset,
  // where the card comes to rest.
  const int right = host->width() - static_cast<int>(Space::l) + shadowSide;
  setGeometry(right - width, static_cast<int>(Copy::topInset) - shadowTop, width, height);
  // Same rectangle as the slot, so the card's geometry can be used as it is when the shadow is
  // painted.
  if (shadow_) shadow_->setGeometry(geometry());
  clickShapes();
}

bool VoteCameTrueSlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void VoteCameTrueSlot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A note that waits is spoken again each time the slot comes on screen: at the first
  // show, and whenever its window or the library comes back.
  const bool first = !everShown_;
  everShown_ = true;
  // On the very first show the note is spoken even from within render, which kept silent for it.
  // After that a show made by render is skipped, as a new note was already spoken there.
  if (showingCard_ && !first) return;
  const std::vector<VoteCameTrue> notes =
      calls_.vote ? calls_.vote->cameTrueNotes() : std::vector<VoteCameTrue>{};
  if (!notes.empty()) announce(notes.front());
}

void VoteCameTrueSlot::paintShadow(QPainter& painter) {
  if (!card_) return;
  // The shadow grows in with the current card's opacity; a card on its way out casts none.
  painter.setOpacity(arrival_->value());
  paintElevation(painter, Elevation::panel,
                 KitShape::rounded(QRectF(card_->geometry()), Radius::xl));
}

}  // namespace ombrel
