/*
 * Builds the one shared set of keyboard labels on the first call and returns that same object
 * afterwards, so its localized texts stay as they were at that first call.
 */
#include "controllers/couch_glyphs.h"

#include "core/localizer.h"

namespace ombrel {

const CouchGlyphs& CouchGlyphs::keyboard() {
  // Ctrl+I is this desktop's form of the settings shortcut.
  static const CouchGlyphs keys{
      {std::nullopt, localized("Return", "The Return key, named in couch mode's hints")},
      {std::nullopt, localized("Esc", "The Escape key, named in couch mode's hints")},
      {std::nullopt, localized("Ctrl+I", "The game settings shortcut, named in couch mode's hints")},
      {std::nullopt, localized("Esc", "The Escape key, named in couch mode's hints")},
  };
  return keys;
}

}  // namespace ombrel
