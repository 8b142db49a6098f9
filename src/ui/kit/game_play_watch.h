// The one place the interface learns that a game is playing: it follows the published view
// state and tells only when play starts or ends, so looping animations can stop for the game.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

#include "model/view/view_state.h"
#include "platform/shared.h"

namespace ombrel {

class ViewStore;

class GamePlayWatch : public QObject {
  Q_OBJECT

 public:
  // Without a store the watch never sees a game play.
  explicit GamePlayWatch(ViewStore* store = nullptr, QObject* parent = nullptr);

  // The app sets the watch on its view store; until then a watch of nothing.
  static Shared<GamePlayWatch>& shared();

  // At least one game of the current view state is playing.
  bool playing() const { return playing_; }

  // Whether any game of the view state is in the playing state.
  static bool isPlaying(const ViewState& state);

 signals:
  // Only on a change.
  void playingChanged(bool playing);

 private:
  void take(const ViewState& state);

  QPointer<ViewStore> store_;
  QMetaObject::Connection watching_;
  bool playing_ = false;
};

}  // namespace ombrel
