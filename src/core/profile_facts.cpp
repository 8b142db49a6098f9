#include "core/profile_facts.h"

#include "core/localizer.h"

namespace ombrel::ProfileFacts {

std::optional<Fact> online(const TuningProfile& profile) {
  switch (profile.online) {
    case OnlinePlay::singlePlayerOnly:
      return Fact{
          localized("Single-player only"),
          profile.onlineLine
              ? *profile.onlineLine
              : localized("Online uses %@, which needs Linux or Windows. Single-player works.", "",
                          {profile.antiCheat ? *profile.antiCheat : localized("an anti-cheat")})};
    case OnlinePlay::mayBreak:
      return Fact{
          localized("May break after a patch"),
          profile.onlineLine
              ? *profile.onlineLine
              : localized("nProtect GameGuard runs on Macs today, but a game patch can stop "
                          "it until the next one.")};
    case OnlinePlay::works:
    case OnlinePlay::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace ombrel::ProfileFacts
