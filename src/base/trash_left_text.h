// What the player is told of an item the Trash refused after it had moved it, when what was
// moved could not go back to its own name: where it is now, and why a trash holding it must
// not be emptied. Every caller that turns a refusal into a sentence says this instead of
// "stays".
#pragma once

#include <optional>
#include <string>

#include "platform/trash.h"

namespace ombrel {

// None when what was moved is back at its name.
std::optional<std::string> trashLeftText(const TrashRefusal& refusal);

}  // namespace ombrel
