/*
 * Reduces what is known about screen recording to one access state, and turns the player's answers
 * about it into ordered lists of effects for the caller to carry out. The flow's one piece of
 * state is the open explainer: turning clips on sets it, or clears it when access is granted, and
 * the two answers, proceed and cancel, return nothing unless it is set.
 */
#include "clips/clips_access.h"

#include "core/localizer.h"

namespace ombrel {

std::string SystemScreenRecordingAccess::needsX11() {
  return localized(
      "Clips need an X11 session: on Wayland the game’s window can’t be recorded. To use "
      "clips, choose an X11 (Xorg) session at the login screen.",
      "Clips on a Wayland desktop");
}

std::optional<std::string> SystemScreenRecordingAccess::unsupported() const {
  const auto kind = own_ ? DesktopSession::kind(own_) : DesktopSession::kind();
  if (kind == DesktopSession::Kind::wayland) return needsX11();
  return std::nullopt;
}

// The order decides. A live grant beats both remembered facts, and having had access beats having
// asked: not granted, asked and had gives revoked, not denied.
ClipsAccess clipsAccess(bool granted, bool asked, bool had) {
  if (granted) return ClipsAccess::granted;
  if (had) return ClipsAccess::revoked;
  if (asked) return ClipsAccess::denied;
  return ClipsAccess::notAsked;
}

std::string ClipsPermissionFlow::Explainer::id() const {
  if (kind == Kind::firstTime) return "first";
  return revoked ? "revoked" : "denied";
}

namespace {
using Effect = ClipsPermissionFlow::Effect;
using Kind = ClipsPermissionFlow::Effect::Kind;
Effect effect(Kind kind) { return Effect{kind, std::nullopt}; }
}  // namespace

std::vector<Effect> ClipsPermissionFlow::turnOn(ClipsAccess access) {
  switch (access) {
    case ClipsAccess::granted:
      explainer.reset();
      return {effect(Kind::enable)};
    case ClipsAccess::notAsked:
      explainer = Explainer::firstTime();
      break;
    case ClipsAccess::denied:
      explainer = Explainer::systemSettings(false);
      break;
    case ClipsAccess::revoked:
      explainer = Explainer::systemSettings(true);
      break;
  }
  return {Effect{Kind::showExplainer, explainer}};
}

std::vector<Effect> ClipsPermissionFlow::proceed(ClipsAccess access) {
  if (!explainer) return {};
  // Cleared before the switch, so a second answer to the same sheet yields no effects. The access
  // passed in is judged afresh: a grant made while the sheet was open skips the settings.
  explainer.reset();
  switch (access) {
    case ClipsAccess::notAsked:
      return {effect(Kind::closeExplainer), effect(Kind::askMacOS), effect(Kind::enable)};
    case ClipsAccess::granted:
      return {effect(Kind::closeExplainer), effect(Kind::enable)};
    case ClipsAccess::denied:
    case ClipsAccess::revoked:
      // Clips are switched on although access is still missing; the status then shows needsAccess
      // until it is granted.
      return {effect(Kind::closeExplainer), effect(Kind::openSystemSettings), effect(Kind::enable)};
  }
  return {};
}

std::vector<Effect> ClipsPermissionFlow::cancel() {
  if (!explainer) return {};
  explainer.reset();
  return {effect(Kind::closeExplainer), effect(Kind::disable)};
}

std::vector<Effect> ClipsPermissionFlow::fix(ClipsAccess access) const {
  switch (access) {
    case ClipsAccess::notAsked: return {effect(Kind::askMacOS)};
    case ClipsAccess::granted: return {};
    case ClipsAccess::denied:
    case ClipsAccess::revoked: return {effect(Kind::openSystemSettings)};
  }
  return {};
}

}  // namespace ombrel
