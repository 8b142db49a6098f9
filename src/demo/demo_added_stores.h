// The scene builders of the stores the app knows through a store description: onboarding at the
// choice of game sources with the store blocked by an unknown installer signer, and the library
// with the store ready and one of its games installed and selected.
#pragma once

#include <set>
#include <string>

#include "demo/demo_scene.h"
#include "model/view/onboarding_source.h"

namespace ombrel::AddedStoreScenes {

// The sources page over the catalogue before any set-up, with the store's row last and, when
// `blocked`, its set-up stopped by the unknown signer.
ViewState onboardingState(Store store, bool blocked);
DemoScene onboarding(std::string id, Store store, bool blocked,
                     std::set<OnboardingSource> chosen);
DemoScene onboardingUnverified(std::string id, Store store);

// The base state with the store ready and its game, played for so many seconds and last played
// so many seconds before the demo clock, selected.
ViewState homeGameState(Store store, std::string gameID, std::string title, double playtime,
                        double lastPlayedAgo);
DemoScene homeGame(std::string id, Store store, std::string gameID, std::string title);

}  // namespace ombrel::AddedStoreScenes
