/*
 * Decides what couch mode's main button does for a game and how a problem is worded.
 * CouchPrimary::of sorts an ordinary action into one that runs here, one that needs a keyboard and
 * mouse, or none. For a game that needs attention, issue finds the problem, primary offers its
 * recovery, and headline and detail shape the texts. primary and headline share the test
 * worksInCouch, so the button and the wording agree.
 */
#include "controllers/couch_primary.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "core/localizer.h"
#include "core/store.h"
#include "model/issue_texts.h"

namespace ombrel {

CouchPrimary CouchPrimary::of(const PrimaryAction& action, const std::string& label) {
  using Kind = PrimaryAction::Kind;
  switch (action.kind) {
    case Kind::setUpStore:
    case Kind::install:
    case Kind::bringOver:
    case Kind::locate: return {NeedsMac{label}};
    case Kind::play: return {Run{PrimaryAction::play()}};
    case Kind::showGame: return {Run{PrimaryAction::showGame()}};
    case Kind::disabled:
    case Kind::none: return none();
  }
  return none();
}

bool CouchPrimary::worksHere() const {
  return std::holds_alternative<Run>(value) || std::holds_alternative<Recover>(value);
}

std::string CouchPrimary::needsKeyboardText(const std::string& label) {
  return localized("%@ needs a keyboard and mouse. Exit Couch Mode to continue.",
                   "An action's label", {label});
}

namespace CouchPrimaries {
std::string couchTitle(const PrimaryAction& action) {
  using Kind = PrimaryAction::Kind;
  switch (action.kind) {
    case Kind::setUpStore:
      return localized("Set Up %@", "A store's name",
                       {action.store ? store::title(*action.store) : std::string()});
    case Kind::disabled: return action.title.value_or(std::string());
    case Kind::install: return localized("Install");
    case Kind::bringOver: return localized("Bring It Over");
    case Kind::play: return localized("Play");
    case Kind::showGame: return localized("Show Game");
    case Kind::locate: return localized("Locate…");
    case Kind::none: return {};
  }
  return {};
}
}  // namespace CouchPrimaries

namespace CouchAttention {

// The pointer leads into issues and is valid only while that vector stays unchanged. Null means
// that the game needs no attention or that its issue is not in the list.
const Issue* issue(const GameItem& game, const std::vector<Issue>& issues) {
  const auto* attention = game.state.as<GameState::NeedsAttention>();
  if (!attention) return nullptr;
  for (const Issue& candidate : issues) {
    if (candidate.id == attention->issueID) return &candidate;
  }
  return nullptr;
}

bool worksInCouch(const Recovery& recovery, bool somethingRunning) {
  switch (recovery.kind) {
    case Recovery::Kind::installComponent:
    case Recovery::Kind::tryAgain: return true;
    case Recovery::Kind::repairEngine: return !somethingRunning;
    default: return false;
  }
}

std::optional<CouchPrimary> primary(const Issue& issue, bool somethingRunning) {
  if (!worksInCouch(issue.recovery, somethingRunning)) return std::nullopt;
  auto title = IssueTexts::recoveryTitle(issue.recovery);
  if (!title) return std::nullopt;
  return CouchPrimary{CouchPrimary::Recover{issue.id, *title}};
}

// The prefix needs a recovery that has a title but cannot be done here now. A recovery without a
// title leaves the plain title, although primary offers no button for it.
std::string headline(const Issue& issue, bool somethingRunning) {
  if (IssueTexts::recoveryTitle(issue.recovery) &&
      !worksInCouch(issue.recovery, somethingRunning)) {
    return localized("Needs your computer: %@", "A problem's title", {issue.title});
  }
  return issue.title;
}

// Gives the first sentence that is not blank: "It stopped. Try again." becomes "It stopped." The
// whole message comes back when ICU cannot make the iterator or finds only blanks.
std::string detail(const std::string& message) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(message);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> sentences(
      icu::BreakIterator::createSentenceInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status)) return message;
  sentences->setText(text);
  int32_t start = sentences->first();
  for (int32_t end = sentences->next(); end != icu::BreakIterator::DONE;
       start = end, end = sentences->next()) {
    icu::UnicodeString sentence = text.tempSubStringBetween(start, end);
    // ICU counts the spaces after a sentence as part of it.
    sentence.trim();
    if (!sentence.isEmpty()) {
      std::string out;
      sentence.toUTF8String(out);
      return out;
    }
  }
  return message;
}

}  // namespace CouchAttention

}  // namespace ombrel
