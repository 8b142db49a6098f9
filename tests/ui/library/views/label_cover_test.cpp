#include <gtest/gtest.h>

#include "core/game_item.h"
#include "support/string_table.h"
#include "ui/library/cover_tile.h"

namespace ombrel {
namespace {

// The bottom line names the store by its own name; the line of a game without one is a
// sentence of the app's, shown in the player's language.
TEST(LabelCoverLine, NamesTheStoreOrSaysTheGameWasAddedInThePlayersLanguage) {
  const auto bracketed = testing::bracketed();
  GameItem item;
  item.id = "user:moon";
  item.title = "Moon";
  EXPECT_EQ(LabelCover::storeLine(item), "[Added by you]");
  item.store = Store::steam;
  EXPECT_EQ(LabelCover::storeLine(item), "Steam");
}

}  // namespace
}  // namespace ombrel
