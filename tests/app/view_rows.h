// Small view snapshots for the app's tests: rows and activities made field by field.
#pragma once

#include <optional>
#include <string>

#include "model/view/view_state.h"

namespace ombrel::testing {

// The title is derived from the id, so "7" gives "Game 7"; fields not set here keep what
// GameItem's default construction gives them.
inline GameItem gameRow(const std::string& id, GameState state, bool inLibrary = true) {
  GameItem row;
  row.id = id;
  row.title = "Game " + id;
  row.state = std::move(state);
  row.inLibrary = inLibrary;
  return row;
}

inline GameState startingState(bool waitingForWindow) {
  LaunchProgress progress;
  progress.waitingForWindow = waitingForWindow;
  return GameState::starting(progress);
}

// Fraction and finished are stored independently: passing 1.0 leaves finished false unless the
// caller also sets it, and nullopt stays an empty fraction.
inline ActivityItem activity(const std::string& id, std::optional<double> fraction,
                             bool finished = false) {
  ActivityItem item;
  item.id = id;
  item.title = "Task " + id;
  item.scope = ActivityItem::Scope::app();
  item.fraction = fraction;
  item.finished = finished;
  return item;
}

}  // namespace ombrel::testing
