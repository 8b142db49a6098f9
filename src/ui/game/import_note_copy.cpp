/*
 * Picks the note's sentences from the facts of the install, the first case that applies winning:
 * store setup, then a shared volume, then a plain copy.
 */
#include "ui/game/import_note_copy.h"

#include "base/byte_count.h"
#include "core/localizer.h"

namespace ombrel::ImportNoteCopy {

std::string title(const CrossOverInfo& info) {
  return localized("Already installed in %@", "", {info.app});
}

std::string message(const CrossOverInfo& info, const std::optional<Store>& store,
                    bool storeReady) {
  // Both tests are needed: without a store there is no name to put in, so the note goes on to the
  // copy texts.
  if (!storeReady && store) {
    return localized("After %@ is set up, bring it over instead of downloading it again.", "",
                     {store::title(*store)});
  }
  if (info.sameVolume) {
    return localized(
        "Bring it over instead of downloading it again. The copy shares the game’s data and "
        "takes no extra space.");
  }
  // With an unknown size the sentence reads "This copies the game."
  const std::string size = info.size ? ByteCount::fileText(*info.size) : localized("the game");
  // The copy doesn't share its data, which says nothing of where the game lies: only a
  // removable drive's name tells it.
  if (!info.volume)
    return localized("Bring it over instead of downloading it again. This copies %@.", "", {size});
  return localized("Bring it over instead of downloading it again. This copies %@ from %@.", "",
                   {size, localized("“%@”", "volume name", {*info.volume})});
}

bool storeReady(const std::optional<Store>& store, const std::vector<StoreItem>& stores) {
  if (!store) return true;
  for (const StoreItem& item : stores) {
    // The search runs on past an entry of the store that isn't ready, so a later one can still
    // count; a store not listed isn't ready.
    if (item.store != *store) continue;
    if (item.state.is<StoreItem::State::Ready>() || item.state.is<StoreItem::State::Open>())
      return true;
  }
  return false;
}

}  // namespace ombrel::ImportNoteCopy
