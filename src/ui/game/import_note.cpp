/*
 * Builds a notice whose title and message are fixed at construction from the install's facts.
 */
#include "ui/game/import_note.h"

#include "ui/game/import_note_copy.h"

namespace ombrel {
namespace {

// The base class needs its options before any member exists, so a free function makes them from
// the constructor's arguments.
Notice::Options options(const CrossOverInfo& info, const std::optional<Store>& store,
                        bool storeReady) {
  Notice::Options made;
  made.title = ImportNoteCopy::title(info);
  made.message = ImportNoteCopy::message(info, store, storeReady);
  return made;
}

}  // namespace

ImportNote::ImportNote(const CrossOverInfo& info, const std::optional<Store>& store,
                       bool storeReady, QWidget* parent)
    : Notice(options(info, store, storeReady), parent), info_(info) {
  setObjectName("importNote");
}

}  // namespace ombrel
