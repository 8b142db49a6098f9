// One problem the player is told about, with the way out the issue catalogue gives it.
#pragma once

#include <optional>
#include <string>

#include "base/issue_code.h"
#include "model/view/activity_item.h"

namespace ombrel {

// What fixing an issue does, by the catalogue's name for it; the actions that carry them
// out name their cases.
struct Recovery {
  std::string action;
  bool operator==(const Recovery&) const = default;
};

struct Issue {
  std::string id;
  IssueCode code;
  ActivityItem::Scope scope;
  std::string title;
  std::string message;
  Recovery recovery;
  std::optional<std::string> log;

  bool operator==(const Issue&) const = default;
};

}  // namespace ombrel
