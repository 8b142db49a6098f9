/*
 * Holds the wording of tuning sessions, looked up through localized() on each call with nothing
 * kept between calls. Where a sentence has %@, the list passed along supplies the name that goes
 * there.
 */
#include "ui/game/tuning_copy.h"

#include "base/brand.h"
#include "core/localizer.h"

namespace ombrel::TuningCopy {

std::string title() { return localized("Record a tuning session"); }

std::string footnote() {
  return localized("For your next session only, %@ records frame times and what the engine "
                   "compiled, then saves them in a folder to send with a support request.",
                   "", {Brand::name});
}

// Recording wins over armed, so a session under way never announces a restart. Armed without a
// store yields no text, which also keeps *state.store from being read while empty.
std::optional<std::string> status(const TuningSwitch& state) {
  if (state.recording) return localized("Recording this session.");
  if (state.armed && state.store)
    return localized("%@ restarts for it when you press Play.", "", {*state.store});
  return std::nullopt;
}

std::string saved() { return localized("Tuning session saved."); }
std::string failed() { return localized("The tuning session couldn’t be saved."); }
std::string sendHint() { return localized("Send this folder with a support request."); }
std::string showInFinder() { return localized("Show in the file manager"); }
std::string hide() { return localized("Hide this line"); }
std::string hideLabel() { return localized("Hide the tuning session line"); }

}  // namespace ombrel::TuningCopy
