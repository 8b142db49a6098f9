/*
 * Checks the note that offers to bring over a game already installed in another app.
 * ImportNoteCopy::message picks its wording from the store's readiness, whether both places share
 * a volume, and the size and volume name if known. storeReady supplies that readiness from the
 * list of stores and is tested separately.
 */
#include "ui/game/import_note_copy.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// The app's name holds markup and a placeholder on purpose, so the title check also proves that
// names are shown as plain text.
CrossOverInfo info(bool sameVolume, std::optional<std::int64_t> size = {},
                   std::optional<std::string> volume = {}) {
  CrossOverInfo made;
  made.bottle = "Games";
  made.app = "Bottler <b>%1</b>";
  made.sameVolume = sameVolume;
  made.size = size;
  made.volume = volume;
  return made;
}

// A store that isn't ready decides the message before the volume is looked at. Without a store the
// flag is ignored, as the second row shows by passing false. On another volume, size and volume
// name are each added when known. Sizes count in powers of ten: 12,300,000,000 bytes is 12.3 GB,
// where units of 1024 would give about 11.5.
TEST(ImportNoteCopy, MessageRows) {
  struct Case {
    const char* name;
    CrossOverInfo info;
    std::optional<Store> store;
    bool storeReady;
    std::string message;
  };
  const Case cases[] = {
      {"store not set up wins over the same volume", info(true), Store::steam, false,
       "After Steam is set up, bring it over instead of downloading it again."},
      {"no store, same volume", info(true), std::nullopt, false,
       "Bring it over instead of downloading it again. The copy shares the game’s data and "
       "takes no extra space."},
      {"ready store, same volume", info(true), Store::steam, true,
       "Bring it over instead of downloading it again. The copy shares the game’s data and "
       "takes no extra space."},
      {"another volume with size and name", info(false, 12'300'000'000, "Games Drive"),
       Store::steam, true,
       "Bring it over instead of downloading it again. This copies 12.3 GB from “Games Drive”."},
      {"a copy that can't share, nothing known", info(false), std::nullopt, true,
       "Bring it over instead of downloading it again. This copies the game."},
      {"a copy that can't share, with its size", info(false, 12'300'000'000), std::nullopt, true,
       "Bring it over instead of downloading it again. This copies 12.3 GB."},
      {"a volume name holding a placeholder stays as it is", info(false, {}, "%@ {}"), std::nullopt,
       true, "Bring it over instead of downloading it again. This copies the game from “%@ {}”."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportNoteCopy::message(c.info, c.store, c.storeReady), c.message) << c.name;
    EXPECT_EQ(ImportNoteCopy::title(c.info), "Already installed in Bottler <b>%1</b>") << c.name;
  }
}

// Ready and open both count, and so does having no store, since nothing has to be set up. The
// entry must be for the game's own store: a ready Epic doesn't help a Steam game.
TEST(ImportNoteCopy, StoreReady) {
  using State = StoreItem::State;
  auto item = [](Store store, State state) {
    StoreItem made;
    made.store = store;
    made.state = std::move(state);
    return made;
  };
  struct Case {
    const char* name;
    std::optional<Store> store;
    std::vector<StoreItem> stores;
    bool ready;
  };
  const Case cases[] = {
      {"no store counts as ready", std::nullopt, {}, true},
      {"no entry for the store", Store::steam, {item(Store::epic, State::ready())}, false},
      {"ready", Store::steam, {item(Store::steam, State::ready())}, true},
      {"open", Store::steam, {item(Store::steam, State::open())}, true},
      {"setting up", Store::steam, {item(Store::steam, State::settingUp("a1"))}, false},
      {"needs attention", Store::steam, {item(Store::steam, State::needsAttention("i1"))}, false},
      {"not set up", Store::steam, {item(Store::steam, State::notSetUp())}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImportNoteCopy::storeReady(c.store, c.stores), c.ready) << c.name;
}

}  // namespace
}  // namespace ombrel
