// What the A button does for the focused game in couch mode: run its action, say that the
// action needs a keyboard and mouse, run the recovery of the game's problem, or nothing.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/game_item.h"
#include "core/primary_action.h"
#include "model/view/issue.h"

namespace ombrel {

struct CouchPrimary {
  struct Run {
    PrimaryAction action;
    bool operator==(const Run&) const = default;
  };
  // The payload is the action's full label, for the notice.
  struct NeedsMac {
    std::string label;
    bool operator==(const NeedsMac&) const = default;
  };
  struct Recover {
    std::string issueID;
    std::string title;  // the recovery's button title
    bool operator==(const Recover&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Run, NeedsMac, Recover, None> value{None{}};

  static CouchPrimary none() { return {}; }
  // From a game's primary action and its full label as the game's context menu shows it.
  static CouchPrimary of(const PrimaryAction& action, const std::string& label);

  bool isNone() const { return std::holds_alternative<None>(value); }
  // Run and Recover can be carried out from the couch.
  bool worksHere() const;
  static std::string needsKeyboardText(const std::string& label);

  bool operator==(const CouchPrimary&) const = default;
};

namespace CouchPrimaries {
// The short label of the A action: "Play", "Install", "Set Up Steam", the disabled action's
// own title, or empty for none.
std::string couchTitle(const PrimaryAction& action);
}  // namespace CouchPrimaries

namespace CouchAttention {
const Issue* issue(const GameItem& game, const std::vector<Issue>& issues);
bool worksInCouch(const Recovery& recovery, bool somethingRunning);
std::optional<CouchPrimary> primary(const Issue& issue, bool somethingRunning);
std::string headline(const Issue& issue, bool somethingRunning);
// The message's first sentence, or the message unchanged when it has none.
std::string detail(const std::string& message);
}  // namespace CouchAttention

}  // namespace ombrel
