/*
 * Sorts the facts about clips into one status, words that status for the player, and builds the
 * toasts. Facts flow one way: make keeps just the fields its chosen kind needs, and text reads
 * those back to pick a sentence. Nothing here holds state between calls, so the same facts give
 * the same status.
 */
#include "clips/clips_status.h"

#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"

namespace ombrel {

// Unsupported comes before access because no grant would help such a session: with access denied
// and a reason given, the result is unsupported, not needsAccess. Without a target the result is
// ready, whatever the capture state says. The saving flag counts only while recording.
ClipsStatus ClipsStatus::make(bool enabled, ClipsAccess access,
                              const std::optional<ClipTarget>& target,
                              const ClipsCaptureState& state, bool saving,
                              const std::optional<std::string>& unsupported) {
  if (!enabled) return off();
  if (unsupported) return ClipsStatus::unsupported(*unsupported);
  if (access != ClipsAccess::granted) return needsAccess(access);
  if (!target) return ready();
  switch (state.kind) {
    // With a target known, an idle capture reads as starting, so the player sees that clips wait
    // for the window.
    case ClipsCaptureState::Kind::idle:
    case ClipsCaptureState::Kind::starting:
      return starting(target->title);
    case ClipsCaptureState::Kind::recording:
      return saving ? ClipsStatus::saving(target->title, state.step) : recording(target->title, state.step);
    case ClipsCaptureState::Kind::failed:
      return failed(target->title, state.message);
    case ClipsCaptureState::Kind::tooSmall:
      return tooSmall(target->title);
  }
  return ready();
}

std::optional<std::string> ClipsStatus::text() const {
  constexpr std::string_view note = "The clips status line";
  switch (kind) {
    case Kind::needsAccess:
      // Denied and not yet asked share the second sentence; only a lost grant is described as a
      // pause.
      if (access == ClipsAccess::revoked) {
        return localized("Clips are paused until it’s on again for %@.", note, {Brand::name});
      }
      return localized("Clips start once %@ may record the screen.", note, {Brand::name});
    case Kind::starting:
      return localized("Waiting for the %@ window.", note, {game});
    case Kind::recording:
    case Kind::saving:
      switch (step) {
        // Leaves just the inner switch and so reaches the plain sentence below it.
        case ClipStep::full:
          break;
        case ClipStep::halfRate:
          return localized("Keeping the last seconds of %@ at 30 frames a second, because frames were dropping.",
                           note, {game});
        case ClipStep::smaller:
          return localized(
              "Keeping the last seconds of %@ at 720p and 30 frames a second, because frames were dropping.",
              note, {game});
      }
      return localized("Keeping the last seconds of %@.", note, {game});
    case Kind::tooSmall:
      return localized("The %@ window is too small to record.", note, {game});
    case Kind::failed:
    case Kind::unsupported:
      // Shown as it was given. For a failure the status also carries the game, but the line
      // doesn't add it.
      return message;
    case Kind::off:
    case Kind::ready:
      return std::nullopt;
  }
  return std::nullopt;
}

// The length is rounded to whole seconds, halves upward: 1.5 gives "2 seconds", 1.4 gives "1
// second". Whatever rounds to 1 or less takes the singular sentence, so a clip of 0.2 seconds
// doesn't read as 0 seconds.
std::string ClipToast::savedDetail(const std::string& game, double seconds) {
  const double rounded = std::round(seconds);
  if (rounded > 1) {
    return localized("%@ seconds of %@", "A saved clip's toast: its length and game",
                     {std::to_string(static_cast<long long>(rounded)), game});
  }
  return localized("1 second of %@", "A saved clip's toast: its length and game", {game});
}

ClipToast ClipToast::saved(const std::filesystem::path& file, const std::string& game,
                           double seconds) {
  return {localized("Clip saved", "A clip toast"), savedDetail(game, seconds), Kind::saved, file};
}

ClipToast ClipToast::failed(const std::string& text) {
  return {localized("Couldn’t save the clip", "A clip toast"), text, Kind::failed, {}};
}

ClipToast ClipToast::needsAccess() {
  // X11 never refuses; a Wayland desktop's portal asks, and its privacy settings hold the
  // answer.
  return {localized("Clips can’t record the screen", "A clip toast"),
          localized("Turn on screen sharing for %@ in your desktop’s privacy settings.",
                    "A clip toast", {Brand::name}),
          Kind::notice,
          {}};
}

ClipToast ClipToast::windowTooSmall(const std::string& game) {
  return {localized("Nothing to save yet", "A clip toast"),
          localized("The %@ window is too small to record.", "A clip toast", {game}), Kind::notice,
          {}};
}

// Shares title and kind with windowTooSmall; the detail alone tells a window that isn't up from
// one that is too small.
ClipToast ClipToast::nothingYet(const std::string& game) {
  return {localized("Nothing to save yet", "A clip toast"),
          localized("Clips start once the %@ window is up.", "A clip toast", {game}), Kind::notice, {}};
}

}  // namespace ombrel
