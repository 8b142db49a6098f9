#include "bottles/compat_entry_lookup.h"

namespace ombrel {

Shared<CompatEntryLookup>& CompatEntryLookup::shared() {
  static Shared<CompatEntryLookup> lookup([] { return std::make_shared<NoCompatEntries>(); });
  return lookup;
}

}  // namespace ombrel
