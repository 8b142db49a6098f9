/*
 * Reads the launch step back out of a progress text by testing it against the steps in a fixed
 * order, the first match winning. English is mostly recognised by a prefix, an ending or a word,
 * the localised form by comparing with the localiser's own output. Without a store the restart and
 * opening tests are skipped.
 */
#include "model/launch_steps.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/localizer.h"

namespace ombrel::LaunchSteps {

namespace {

// Only the text is folded, so the word must be given in lower case: "Compiling Shaders" contains
// "shaders".
bool containsFolded(std::string_view text, std::string_view word) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded.find(word) != std::string::npos;
}

}  // namespace

std::optional<LaunchProgress::Step> stepOf(std::string_view text, const std::optional<Store>& store,
                                           std::string_view gameTitle) {
  using Step = LaunchProgress::Step;
  if (text.ends_with("the engine") || LaunchProgress::isStepTitle(text, true, std::nullopt))
    return Step::installingEngine();
  if (store && (text.starts_with("Restarting ") || LaunchProgress::isStepTitle(text, false, store)))
    return Step::restartingStore(*store);
  if (containsFolded(text, "shaders") || text.starts_with(localized("Preparing shaders")))
    return Step::preparingShaders();
  if (store && (text.starts_with("Opening ") ||
                text == localized("Opening %@", "", {store::title(*store)})))
    return Step::openingStore(*store);
  if (text.starts_with("Starting ") || text == localized("Starting %@", "", {std::string(gameTitle)}))
    return Step::startingGame();
  return std::nullopt;
}

}  // namespace ombrel::LaunchSteps
