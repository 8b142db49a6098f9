/*
 * Builds the time-limit error, translating the step's label before placing it in the translated
 * sentence; an empty label skips its lookup.
 */
#include "base/error.h"

#include "base/localizer.h"

namespace ombrel {

OmbrelError OmbrelError::tookTooLong(const std::string& label) {
  const std::string step =
      label.empty() ? label : localized(label, "A step that can take too long");
  return OmbrelError(localized("%@ took too long.", "A step stopped at its time limit", {step}),
                     IssueCode::stepTimedOut);
}

}  // namespace ombrel
