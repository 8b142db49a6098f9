#include "bottles/compat_entry_lookup.h"

namespace ombrel {

Shared<CompatEntryLookup>& CompatEntryLookup::sharedHolder() {
  static Shared<CompatEntryLookup> lookup([] { return std::make_shared<NoCompatEntries>(); });
  return lookup;
}

std::shared_ptr<CompatEntryLookup> CompatEntryLookup::shared() { return sharedHolder().get(); }

}  // namespace ombrel
