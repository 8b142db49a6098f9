#include "ui/kit/game_play_watch.h"

#include "ui/view_store.h"

namespace ombrel {

GamePlayWatch::GamePlayWatch(ViewStore* store, QObject* parent) : QObject(parent), store_(store) {
  if (store == nullptr) return;
  playing_ = isPlaying(store->view());
  // The store lives on the main thread and so does the watch: the connection is direct.
  watching_ = connect(store, &ViewStore::changed, this,
                      [this](const std::shared_ptr<const ViewState>& state) { take(*state); });
}

Shared<GamePlayWatch>& GamePlayWatch::shared() {
  static Shared<GamePlayWatch> holder([] { return std::make_shared<GamePlayWatch>(); });
  return holder;
}

bool GamePlayWatch::isPlaying(const ViewState& state) {
  for (const GameItem& game : state.games) {
    if (game.state.is<GameState::Playing>()) return true;
  }
  return false;
}

void GamePlayWatch::take(const ViewState& state) {
  bool now = isPlaying(state);
  if (now == playing_) return;
  playing_ = now;
  emit playingChanged(now);
}

}  // namespace ombrel
