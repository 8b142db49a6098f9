/*
 * Chooses one of four sentences from two facts of the refusal: where the moved item ended up, and
 * whether a mount below it was the reason. Both paths are made lexically normal, without touching
 * the disk, and fill the two %@ places in order: first the item's own name, then where it is now.
 * An item back in its place needs no sentence and gives nullopt.
 */
#include "base/trash_left_text.h"

#include "base/localizer.h"

namespace ombrel {

std::optional<std::string> trashLeftText(const TrashRefusal& refusal) {
  constexpr std::string_view note = "Where the Trash left an item it couldn't put back in place";
  const std::string item = refusal.path1().lexically_normal().string();
  const std::string now = refusal.leftAt().lexically_normal().string();
  // Every other reason shares the wording that says the item changed.
  const bool mount = refusal.reason() == TrashRefusal::Reason::mountBelow;
  switch (refusal.left()) {
    case TrashRefusal::Left::inPlace:
      return std::nullopt;
    case TrashRefusal::Left::beside:
      if (mount)
        return localized(
            "Something was mounted inside %@ as it went to the Trash, and another item took "
            "its name meanwhile, so it was put back beside it as %@.",
            note, {item, now});
      return localized(
          "%@ changed as it went to the Trash, and another item took its name meanwhile, so "
          "what was moved was put back beside it as %@.",
          note, {item, now});
    case TrashRefusal::Left::inTrash:
      if (mount)
        return localized(
            "Something was mounted inside %@ as it went to the Trash, and it couldn’t be put "
            "back, so it is in the Trash as %@. Don’t empty the Trash: that would delete "
            "the files of what is mounted inside. Unmount it, then move the folder out of the "
            "Trash.",
            note, {item, now});
      return localized(
          "%@ changed as it went to the Trash, and what was moved couldn’t be put back, so "
          "it is in the Trash as %@. It may be a folder of yours: don’t empty the Trash "
          "before you move it out.",
          note, {item, now});
  }
  // Only a value outside the enumerators gets here; it is treated like inPlace.
  return std::nullopt;
}

}  // namespace ombrel
