// Why quitting needs the player's yes: work that would stop, or games that keep running
// without their play time being tracked. Plain values, built from one view snapshot.
#pragma once

#include <optional>
#include <string>

namespace ombrel {

struct ViewState;

struct QuitPrompt {
  enum class Kind { work, playing };
  Kind kind = Kind::work;
  std::string text;

  // Nothing would be cut short: quit without asking.
  static std::optional<QuitPrompt> make(const ViewState& view);
  // "Quit <name>?"
  static std::string title();

  bool stopsWork() const { return kind == Kind::work; }
  bool operator==(const QuitPrompt&) const = default;
};

}  // namespace ombrel
