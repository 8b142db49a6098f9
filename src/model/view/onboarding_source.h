// The sources of games onboarding offers: the stores, a game already on this computer, and
// the games of other Wine applications. Onboarding's rows are named after the raw values,
// so those never change.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/enum_text.h"
#include "core/store.h"

namespace ombrel {

enum class OnboardingSource {
  steam,
  battlenet,
  existingGame,
  crossOver,
  quarlo,
  battlenetCN,
  epic,
  gog,
  ea,
  amazon
};

template <>
struct EnumText<OnboardingSource> {
  static constexpr std::array cases{std::pair{OnboardingSource::steam, "steam"},
                                    std::pair{OnboardingSource::battlenet, "battlenet"},
                                    std::pair{OnboardingSource::existingGame, "existingGame"},
                                    std::pair{OnboardingSource::crossOver, "crossOver"},
                                    std::pair{OnboardingSource::quarlo, "quarlo"},
                                    std::pair{OnboardingSource::battlenetCN, "battlenetCN"},
                                    std::pair{OnboardingSource::epic, "epic"},
                                    std::pair{OnboardingSource::gog, "gog"},
                                    std::pair{OnboardingSource::ea, "ea"},
                                    std::pair{OnboardingSource::amazon, "amazon"}};
};

namespace onboardingSource {

constexpr const auto& allCases() { return ombrel::allCases<OnboardingSource>(); }

// Exact match: letter case counts.
constexpr std::optional<OnboardingSource> fromRaw(std::string_view text) {
  return enumFromRaw<OnboardingSource>(text);
}

// None for a game already here and for the other Wine applications.
std::optional<Store> store(OnboardingSource source);
// The source of the same name as the store.
OnboardingSource of(Store store);

// The store sources onboarding offers: Steam, the suggested Battle.net edition first (both
// when China is suggested), then each described store that has a row, in the stores' order.
std::vector<OnboardingSource> offered(BattlenetRegion suggested, const std::set<Store>& stores);

// The Battle.net regions the sources ask for.
std::set<BattlenetRegion> battlenetRegions(const std::set<OnboardingSource>& sources);

}  // namespace onboardingSource

}  // namespace ombrel
