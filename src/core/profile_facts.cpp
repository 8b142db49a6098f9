/*
 * Turns a profile's online-play state into a tag and a line, preferring the profile's own wording
 * over a stock sentence.
 */
#include "core/profile_facts.h"

#include <utility>

#include "core/localizer.h"

namespace ombrel::ProfileFacts {

std::optional<Fact> online(const TuningProfile& profile) {
  switch (profile.online) {
    case OnlinePlay::singlePlayerOnly:
      // The name of the anti-cheat fills the placeholder; without one the sentence begins “Online
      // uses an anti-cheat”.
      return Fact{
          localized("Single-player only"),
          profile.onlineLine
              ? *profile.onlineLine
              : localized("Online uses %@, which doesn’t work under Wine here. Single-player works.", "",
                          {profile.antiCheat ? *profile.antiCheat : localized("an anti-cheat")})};
    case OnlinePlay::mayBreak: {
      if (profile.onlineLine)
        return Fact{localized("May break after a patch"), *profile.onlineLine};
      // The profile's own anti-cheat, never one named for every game.
      std::string line =
          profile.antiCheat
              ? localized("%@ runs on Linux today, but a game patch can stop it until the next one.",
                          "", {*profile.antiCheat})
              : localized(
                    "Its anti-cheat runs on Linux today, but a game patch can stop it until "
                    "the next one.");
      return Fact{localized("May break after a patch"), std::move(line)};
    }
    // Named instead of left to a default, so that a compiler's switch warnings can point here when
    // OnlinePlay gains a value.
    case OnlinePlay::works:
    case OnlinePlay::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace ombrel::ProfileFacts
