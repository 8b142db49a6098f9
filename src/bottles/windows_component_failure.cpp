/*
 * Words the message of a WindowsComponentFailure from its reason and component when it is
 * constructed. Bare knows no component, so it carries just the reason and its raw text until
 * install turns it into the full failure.
 */
#include "bottles/windows_component_failure.h"

namespace ombrel {

namespace {

std::string sentence(WindowsComponentFailure::Reason reason, WindowsComponent::ID component) {
  using Reason = WindowsComponentFailure::Reason;
  // A component missing from the catalogue is named by its raw id.
  std::optional<WindowsComponent> entry =
      WindowsComponents::component(component, WindowsComponents::all());
  const std::string name = entry ? entry->shortName : std::string(rawValue(component));
  switch (reason) {
    case Reason::download:
      return name +
             " couldn’t be downloaded from Microsoft. Check your internet connection and "
             "try again.";
    case Reason::notInstaller:
      return "The download of " + name + " wasn’t Microsoft’s installer, so it was deleted.";
    case Reason::unverified:
      return "The download of " + name +
             " isn’t signed by Microsoft, so it was deleted and not run.";
    case Reason::notInstalled:
      return name + " didn’t install in this game’s bottle.";
    case Reason::notOffered:
      return name + " can’t be installed for this game.";
  }
  // Reached only by a value outside the enum. Leaving out a default case lets compilers warn when
  // a new reason has no sentence.
  return name + " couldn’t be installed.";
}

}  // namespace

WindowsComponentFailure::Bare::Bare(Reason reason)
    : std::runtime_error(std::string(rawValue(reason))), reason_(reason) {}

WindowsComponentFailure::WindowsComponentFailure(Reason reason, WindowsComponent::ID component)
    : OmbrelError(sentence(reason, component), IssueCode::windowsComponentFailed),
      reason_(reason),
      component_(component) {}

}  // namespace ombrel
