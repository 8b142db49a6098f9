// What the onboarding scenes of several topics share: the catalogue's games before any store is
// set up, the machine of the onboarding pages, a store set-up activity and the onboarding view
// as the library window shows it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "demo/demo_scene.h"
#include "model/view/onboarding_source.h"
#include "model/view/view_state.h"

namespace ombrel::DemoOnboarding {

GameList catalogueBeforeSetUp();
MacCheck machine();
// A store's set-up under way, started this many seconds before the demo clock.
ActivityItem storeSetUp(Store store, std::string id, std::string detail,
                        std::optional<double> fraction, bool cancellable, double startedAgo,
                        std::optional<ActivityAction> action);
DemoRootKind root(std::set<OnboardingSource> chosen, ViewState state);

}  // namespace ombrel::DemoOnboarding
