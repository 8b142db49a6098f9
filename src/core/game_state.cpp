/*
 * Builds the two states that carry a fraction, supplies the texts for a running game that shows no
 * window, and hashes a state. The hash visits the variant, lets overload resolution pick a
 * payloadHash for the held case, and mixes the result with the variant's index. The fraction goes
 * through RowValues::fraction only in the factories here, so a Downloading or Importing built
 * directly skips that step.
 */
#include "core/game_state.h"

#include "base/hashing.h"
#include "core/localizer.h"
#include "core/row_values.h"

namespace ombrel {

namespace {

using S = GameState;

std::size_t payloadHash(const S::StoreNotSetUp& c) { return hashing::of(c.store); }
std::size_t payloadHash(const S::Downloading& c) { return hashing::of(c.fraction); }
std::size_t payloadHash(const S::Importing& c) { return hashing::of(c.fraction); }
std::size_t payloadHash(const S::WaitingForStore& c) { return hashing::of(c.store); }
std::size_t payloadHash(const S::Starting& c) { return hashing::of(c.progress); }
std::size_t payloadHash(const S::Playing& c) { return hashing::of(c.since); }
std::size_t payloadHash(const S::NeedsAttention& c) { return hashing::of(c.issueID); }
// Takes the cases without an overload above, which hold no data. A new case with a field would
// also compile against this template and hash all its values alike, so give it an overload of its
// own.
template <class Empty>
std::size_t payloadHash(const Empty&) {
  return 0;
}

}  // namespace

GameState GameState::downloading(std::optional<double> fraction) {
  return {Downloading{RowValues::fraction(fraction)}};
}

GameState GameState::importing(std::optional<double> fraction) {
  return {Importing{RowValues::fraction(fraction)}};
}

bool GameState::isInstalled() const {
  return is<WaitingForStore>() || is<Starting>() || is<Playing>() || is<NeedsAttention>() ||
         is<Installed>();
}

std::string GameState::windowlessText() { return localized("Running without a window"); }

std::string GameState::noWindowText() { return localized("No window"); }

std::string GameState::windowlessDetail(const std::string& title) {
  return localized(
      "%@ hasn’t shown a window for a few minutes and may be stuck. Play time isn’t counted. "
      "If it doesn’t come back, stop it.",
      "", {title});
}

}  // namespace ombrel

std::size_t std::hash<ombrel::GameState>::operator()(
    const ombrel::GameState& state) const noexcept {
  const std::size_t payload =
      std::visit([](const auto& value) { return ombrel::payloadHash(value); }, state.value);
  // The index separates cases whose payloads hash alike: NotInstalled and Missing both give 0, and
  // Downloading and Importing at 0.5 give the same payload.
  return ombrel::hashing::all(state.value.index(), payload);
}
