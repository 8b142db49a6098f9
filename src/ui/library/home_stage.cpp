/*
 * Shows the home for one game or for none, with the overlay of a starting game laid over it. The
 * setters hand views to the stage hidden; apply() then picks the visible ones from the game and
 * the launch, passes them the state, calls place() and last drives the overlay's fade. No Qt
 * layout is involved: place() computes the rectangles by hand and runs again on a resize or a
 * layout request. The art tint takes its own path and may arrive later, from a picture load.
 */
#include "ui/library/home_stage.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <variant>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/presence_fade.h"
#include "ui/library/all_games_state.h"
#include "ui/library/backdrop.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/empty_home.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {
namespace {

constexpr std::string_view stepNote = "The step of a game's start";

// A finished launch reads "Playing" whatever step its progress stopped at, so the step is looked
// at only while the launch is live. The last branch takes every step not named above it, so a
// newly added step would read "Starting the game" until it gets a branch.
std::string stepText(const LaunchProgress& progress, bool finished) {
  if (finished) return localized("Playing", stepNote);
  return std::visit(
      [](const auto& step) -> std::string {
        using T = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<T, LaunchProgress::Step::RestartingStore>) {
          return localized("Restarting the store", stepNote);
        } else if constexpr (std::is_same_v<T, LaunchProgress::Step::OpeningStore>) {
          return localized("Opening the store", stepNote);
        } else if constexpr (std::is_same_v<T, LaunchProgress::Step::InstallingEngine>) {
          return localized("Installing the engine", stepNote);
        } else if constexpr (std::is_same_v<T, LaunchProgress::Step::PreparingShaders>) {
          return localized("Preparing shaders", stepNote);
        } else {
          return localized("Starting the game", stepNote);
        }
      },
      progress.current.value);
}

// Paints the overlay's picture while it fades.
class OverlayLayer : public QWidget {
 public:
  using QWidget::QWidget;
  PresenceFade* fade = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    // The fade is built with the layer as an argument, so the layer exists first and this pointer
    // stays null until the constructor links the two.
    if (fade == nullptr) return;
    QPainter painter(this);
    fade->paint(painter);
  }
};

std::string firstRunHome() { return localized("First-run home", "The home without games"); }
std::string launchOverlay() { return localized("Launch overlay", "Over a game that starts"); }

}  // namespace

// The row needs the layer as its parent and the overlay needs the row, so the members' declaration
// order in the class matters here. Among the stage's own children, later ones stack above earlier
// ones.
HomeStage::HomeStage(QWidget* parent)
    : QWidget(parent),
      anchor_(new QWidget(this)),
      hero_(new PlaceholderView(firstRunHome(), this)),
      overlayLayer_(new OverlayLayer(this)),
      overlayRow_(new QWidget(overlayLayer_)),
      overlay_(new PlaceholderView(launchOverlay(), overlayRow_)) {
  setObjectName("homeStage");
  // The anchor spans the whole stage, so it must not take the mouse.
  anchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
  anchor_->hide();
  overlay_->hide();
  overlayFade_ = new PresenceFade(overlayLayer_, overlayRow_, 0,
                                  {Motion::appear, Motion::standard}, false);
  // The cast holds because the constructor made this widget as an OverlayLayer; the class itself
  // keeps it only as a QWidget.
  static_cast<OverlayLayer*>(overlayLayer_)->fade = overlayFade_;
  overlayLayer_->hide();
}

// The view stays hidden until the next apply() knows whether there is a game.
void HomeStage::setEmptyHome(EmptyHome* home) {
  emptyHome_ = home;
  if (emptyHome_ == nullptr) return;
  emptyHome_->setParent(this);
  emptyHome_->hide();
}

void HomeStage::setHeroContent(HeroContent* content) {
  heroContent_ = content;
  if (heroContent_ == nullptr) return;
  heroContent_->setParent(this);
  heroContent_->hide();
}

void HomeStage::setOverlayContent(LaunchOverlayContent* content) {
  overlayContent_ = content;
  if (overlayContent_ == nullptr) return;
  // The parent is the row and not the stage, so the content fades together with the row.
  overlayContent_->setParent(overlayRow_);
  overlayContent_->hide();
}

LaunchOverlayContent* HomeStage::overlayContent() const {
  // The content isn't hidden when a launch ends, because it has to fade out, so showing_ decides
  // too. isHidden() reads the widget's own flag and so also answers while the window isn't on
  // screen.
  return showing_ && overlayContent_ != nullptr && !overlayContent_->isHidden() ? overlayContent_
                                                                               : nullptr;
}

HeroContent* HomeStage::heroContent() const {
  return heroContent_ != nullptr && !heroContent_->isHidden() ? heroContent_ : nullptr;
}

EmptyHome* HomeStage::emptyHome() const {
  return emptyHome_ != nullptr && !emptyHome_->isHidden() ? emptyHome_ : nullptr;
}

void HomeStage::setTint(BrandColor tint) {
  // The tint is empty at first, so the first one is always passed on.
  if (tint_ == tint) return;
  tint_ = tint;
  Environment::Layer layer;
  layer.artTint = tint;
  Environment::adjust(this, layer);
}

void HomeStage::followTint(const GameItem& game) {
  const bool changed = game.id != tintGame_;
  // Stored ahead of the early returns, so that a load still running for the former game finds a
  // different id and drops its result.
  tintGame_ = game.id;
  if (std::holds_alternative<GameItem::Art::Label>(game.art.value)) return setTint(fallbackArtTint);
  const auto pictures = CoverPictures::shared().get();
  if (const auto known = pictures->tint(game.art)) return setTint(*known);
  // A load starts only on the first apply() for a game. If three come in before the tint is known,
  // the second and third return here.
  if (!changed) return;
  // The load can outlast the stage; the guarded pointer turns null once the stage is destroyed.
  QPointer<HomeStage> self(this);
  pictures->loadTint(game.art, [self, id = game.id, art = game.art] {
    if (!self || self->tintGame_ != id) return;
    self->setTint(CoverPictures::shared().get()->tint(art).value_or(fallbackArtTint));
  });
}

void HomeStage::apply(const GameItem* game, const ViewState& state, bool compact,
                      const std::optional<LaunchProgress>& launch,
                      const std::optional<LaunchProgress>& landed) {
  compact_ = compact;
  anchor_->setVisible(game != nullptr);
  if (game) {
    followTint(*game);
    anchor_->setObjectName(QString::fromStdString(AllGamesState::coverID(game->id)));
    hero_->setName(localized("Hero panel", "The chosen game's panel"));
    hero_->setDetail(game->title);
  } else {
    anchor_->setObjectName(QString());
    hero_->setName(firstRunHome());
    hero_->setDetail({});
  }
  if (emptyHome_ != nullptr) {
    emptyHome_->setVisible(game == nullptr);
    hero_->setVisible(game != nullptr);
    if (game == nullptr) emptyHome_->apply(state);
  }
  // Must follow the block above, which shows the placeholder hero again for a game; in the other
  // order it would show along with the page.
  if (heroContent_ != nullptr) {
    heroContent_->setVisible(game != nullptr);
    if (game) {
      hero_->hide();
      heroContent_->apply(*game, state, compact);
    }
  }
  const std::optional<LaunchProgress>& shown = launch ? launch : landed;
  const bool show = game && shown;
  // What goes keeps its last look while it fades out.
  if (show) {
    // With no live launch, what is shown can only be the landed one.
    finished_ = !launch;
    overlay_->setVisible(overlayContent_ == nullptr);
    overlay_->setName(launchOverlay());
    overlay_->setDetail(localized("%@ · %@", "A game that starts, then its step",
                                  {game->title, stepText(*shown, finished_)}));
    if (overlayContent_ != nullptr) {
      overlayContent_->show();
      overlayContent_->apply(*game, state, compact, *shown, finished_);
    }
    // Content set in after construction stacks above the layer, so the layer is brought to the
    // front again.
    overlayLayer_->raise();
  } else {
    finished_ = false;
  }
  const bool was = std::exchange(showing_, show);
  // Runs even when the overlay stays as it was, since the compact flag or the page's rows may have
  // changed the sizes.
  place();
  // Going from a live launch to its landing keeps show true, so the overlay changes its text
  // without fading again.
  if (show == was) return;
  // A scene shows its moment, not the way there.
  if (Environment::of(this).demoScene()) {
    overlayFade_->settle(show);
  } else if (show) {
    overlayFade_->enter();
  } else {
    overlayFade_->leave();
  }
}

void HomeStage::resizeEvent(QResizeEvent*) { place(); }

// The stage places its children itself, so a child whose size changed (the empty home once its
// texts and fonts are in) asks the stage for room again here.
bool HomeStage::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void HomeStage::place() {
  anchor_->setGeometry(rect());
  // The hero sits in the bottom leading corner at the width of the clear column.
  const int heroWidth = std::min(width(), clearColumnWidth());
  // In a compact stage of 900 by 600 the hero is 400 wide and 180 high, with its top at 420.
  const int heroHeight = std::min(height(), compact_ ? 180 : 220);
  hero_->setGeometry(0, height() - heroHeight, heroWidth, heroHeight);
  if (heroContent_ != nullptr) {
    // The page takes the height its rows need, bottom leading. Squeezed lower than that its
    // rows would run into each other: a page that can't give way enough keeps its rows
    // whole and lets its top pass under the stage's edge.
    heroContent_->fitTo(QSize(heroWidth, height()));
    const int pageHeight = heroContent_->hasHeightForWidth()
                               ? heroContent_->heightForWidth(heroWidth)
                               : heroHeight;
    // The height isn't capped: a page of 500 in a stage of 420 gets its top at -80.
    heroContent_->setGeometry(0, height() - pageHeight, heroWidth, pageHeight);
  }
  if (emptyHome_ != nullptr) {
    // In the hero's place, bottom leading; a home taller than the stage keeps its top.
    const int homeWidth = std::min(width(), EmptyHome::maximumWidth);
    const int homeHeight = std::min(height(), emptyHome_->heightForWidth(homeWidth));
    emptyHome_->setGeometry(0, height() - homeHeight, homeWidth, homeHeight);
  }
  const int column = std::min(width(), clearColumnWidth());
  // The overlay gets what the column leaves: 680 of a width of 1200 when not compact. In a stage
  // narrower than the column this is 0, never negative. The row and its content read this size
  // next, so the layer goes first.
  overlayLayer_->setGeometry(column, 0, width() - column, height());
  overlayRow_->setGeometry(overlayLayer_->rect());
  overlay_->setGeometry(overlayRow_->rect());
  if (overlayContent_ != nullptr) overlayContent_->setGeometry(overlayRow_->rect());
}

}  // namespace ombrel
