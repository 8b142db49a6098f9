// What a live run's quit watch saves beside the interface thread once a quit is cut short, and
// what only the interface thread's quit records. A scene or a snapshot run saves nothing.
#pragma once

#include "app/quit_watch.h"

namespace ombrel::QuitSaves {

// The watch's setup for a live run, at the watch's own bounds.
QuitWatch::Setup live();

// The process's watch: a live run's saves, none for a scene or a snapshot run; for every run,
// the relaunch asked for (after an installed update or a move) started however the quit ends.
QuitWatch::Setup forRun(bool liveRun);

}  // namespace ombrel::QuitSaves
