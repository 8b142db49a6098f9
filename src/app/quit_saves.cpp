/*
 * Builds the setup from which the process's quit watch starts: the saves it runs, each on a thread
 * of its own, and the names it logs as lost.
 */
#include "app/quit_saves.h"

#include <memory>
#include <stdexcept>

#include "feed/feed_state_store.h"
#include "launch/timeline.h"
#include "library/library_store.h"
#include "model/app_location.h"

namespace ombrel {

QuitWatch::Setup QuitSaves::live() {
  QuitWatch::Setup setup;
  setup.saves = {
      {.what = "the library", .run = [] { LibraryStore::shared()->flush(); }},
      {.what = "the launch timelines", .run = [] { Timeline::waitForWrites(); }},
      // Each change is written as it is made; one underway is let finish.
      {.what = "the feed state",
       .run =
           [] {
             // A throw is how a save reports failure: the watch catches it and logs the feed state
             // as unsaved. With another kind of store the cast gives null and the save counts as
             // done.
             const auto store = std::dynamic_pointer_cast<FeedStateStore>(FeedState::shared());
             if (store && !store->settled(QuitWatch::savesBound))
               throw std::runtime_error("A change of the feed state is still being written.");
           }},
  };
  setup.heldByTheQuit = {"the end of any play still running (its play time, captures and tuning)"};
  return setup;
}

QuitWatch::Setup QuitSaves::forRun(bool liveRun) {
  QuitWatch::Setup setup = liveRun ? live() : QuitWatch::Setup{};
  setup.restart = &AppLocation::relaunchNow;
  return setup;
}

}  // namespace ombrel
