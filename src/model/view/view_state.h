// What the interface renders, as the model last published it. For now the rows of the
// library, the onboarding step, the selection and the navigation request; the view-state
// builder adds the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "model/navigation.h"

namespace ombrel {

enum class OnboardingState { moveApp, welcome, mac, sources, setup, done };

struct ViewState {
  std::vector<GameItem> games;
  OnboardingState onboarding = OnboardingState::done;
  std::optional<std::string> selectedID;
  std::optional<NavigationRequest> navigation;
  bool operator==(const ViewState&) const = default;
};

}  // namespace ombrel
