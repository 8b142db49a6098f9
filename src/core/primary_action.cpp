/*
 * Gives a main button its words and hashes an action over the same three fields that its equality
 * compares.
 */
#include "core/primary_action.h"

#include "base/hashing.h"
#include "core/localizer.h"

namespace ombrel {

std::string PrimaryAction::buttonTitle(Kind kind) {
  switch (kind) {
    case Kind::install:
      return localized("Install");
    case Kind::bringOver:
      return localized("Bring It Over");
    case Kind::showGame:
      return localized("Show");
    case Kind::locate:
      return localized("Locate…");
    // Also takes setUpStore, disabled and none; a disabled action's own words are in its title.
    default:
      return localized("Play");
  }
}

}  // namespace ombrel

std::size_t std::hash<ombrel::PrimaryAction>::operator()(
    const ombrel::PrimaryAction& action) const noexcept {
  return ombrel::hashing::all(action.kind, action.store, action.title);
}
