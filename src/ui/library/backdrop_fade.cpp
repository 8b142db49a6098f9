#include "ui/library/backdrop_fade.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ombrel {

namespace BackdropGeometry {

double fadeEnd(double shelfHeight, double height) {
  const double tall = height > 1 ? height : 1;
  return std::max(1 - (shelfHeight + fadeGap) / tall, minimumFadeEnd);
}

double solidEnd(double fadeEnd) { return std::max(fadeEnd - maskFade, 0.0); }

}  // namespace BackdropGeometry

BackdropShown BackdropShown::of(const std::optional<GameItem>& game) {
  if (!game) return {};
  return {game->id, game->art};
}

BackdropFade::BackdropFade(std::optional<GameItem> game, Inputs inputs)
    : waitTimer_(std::move(inputs.waitTimer)),
      fadeTimer_(std::move(inputs.fadeTimer)),
      art_(inputs.art ? std::move(inputs.art) : std::make_shared<HeroArtStandIn>()),
      demo_(inputs.demo),
      game_(game),
      shown_(std::move(game)),
      self_(std::make_shared<BackdropFade*>(this)) {
  if (!waitTimer_ || !fadeTimer_) throw std::invalid_argument("A backdrop needs two timers.");
}

BackdropFade::~BackdropFade() {
  *self_ = nullptr;
  waitTimer_->cancel();
  fadeTimer_->cancel();
}

void BackdropFade::setGame(std::optional<GameItem> game) {
  const bool sameKey = BackdropShown::of(game) == BackdropShown::of(game_);
  game_ = std::move(game);
  if (sameKey) {
    // Other fields changed: the top layer draws them without a fade.
    if (BackdropShown::of(shown_) == BackdropShown::of(game_)) shown_ = game_;
    if (changed_) changed_();
    return;
  }
  run();
}

void BackdropFade::setDemo(bool demo) {
  if (demo == demo_) return;
  demo_ = demo;
  if (demo_) {
    ++run_;
    waiting_ = false;
    waitTimer_->cancel();
  }
  if (changed_) changed_();
}

void BackdropFade::reset(std::optional<GameItem> game) {
  ++run_;
  waiting_ = false;
  waitTimer_->cancel();
  fadeTimer_->cancel();
  under_.reset();
  game_ = game;
  shown_ = std::move(game);
  if (changed_) changed_();
}

void BackdropFade::run() {
  // A newer key takes over from a run still waiting; its own run fades.
  const std::uint64_t run = ++run_;
  waitTimer_->cancel();
  waiting_ = false;
  if (demo_ || BackdropShown::of(shown_) == BackdropShown::of(game_)) {
    if (changed_) changed_();
    return;
  }
  const bool label = !game_ || std::holds_alternative<GameItem::Art::Label>(game_->art.value);
  if (label || art_->heroInMemory(game_->art)) {
    fadeNow(run);
    return;
  }
  waiting_ = true;
  waitTimer_->start(artWait, [this, run] { fadeNow(run); });
  // The load goes on after the wait gives up, to have the picture for later.
  art_->loadHero(game_->art, [self = self_, run] {
    if (*self != nullptr) (*self)->fadeNow(run);
  });
}

void BackdropFade::fadeNow(std::uint64_t run) {
  if (run != run_) return;
  // The run is over; a late end of its wait or load finds it stale.
  ++run_;
  waiting_ = false;
  waitTimer_->cancel();
  const std::uint64_t ticket = ++fades_;
  under_ = BackdropLayer{shown_};
  shown_ = game_;
  fadeTimer_->start(fadeLength, [this, ticket] { completed(ticket); });
  if (started_) started_(ticket);
}

void BackdropFade::completed(std::uint64_t ticket) {
  // A later fade owns the layer beneath.
  if (ticket != fades_) return;
  under_.reset();
  if (changed_) changed_();
}

const GameItem* previewedGame(const GameItem* selected, const std::vector<GameItem>& games,
                              const std::optional<std::string>& previewID, bool counts) {
  if (!counts || !previewID) return selected;
  const auto found = std::find_if(games.begin(), games.end(),
                                  [&](const GameItem& game) { return game.id == *previewID; });
  return found != games.end() ? &*found : selected;
}

}  // namespace ombrel
