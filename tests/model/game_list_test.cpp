#include "model/view/game_list.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

GameItem rowNamed(const std::string& id) {
  GameItem row;
  row.id = id;
  row.title = id;
  return row;
}

TEST(GameList, ACopyHoldsTheSameRowsUntilEitherSideChangesThem) {
  GameList first{rowNamed("a"), rowNamed("b")};
  const GameList copy = first;
  EXPECT_TRUE(copy.shares(first));
  EXPECT_EQ(copy, first);

  first.edit()[0].title = "changed";
  EXPECT_FALSE(copy.shares(first));
  EXPECT_EQ(copy[0].title, "a") << "the copy keeps the rows it was given";
  EXPECT_EQ(first[0].title, "changed");
  EXPECT_NE(copy, first);

  // Rows of its own are changed in place: nothing else holds them.
  const std::vector<GameItem>* own = &first.rows();
  first.push_back(rowNamed("c"));
  first.erase(first.begin() + 2);
  EXPECT_EQ(first.size(), 2u);
  first.edit()[1].title = "again";
  EXPECT_EQ(&first.rows(), own);

  // Reading a list that is not const copies nothing.
  GameList reader = copy;
  for (const GameItem& row : reader) EXPECT_FALSE(row.id.empty());
  EXPECT_EQ(reader[1].id, "b");
  EXPECT_TRUE(reader.shares(copy));
}

TEST(GameList, ListsOfEqualRowsAreEqualWithoutSharingThem) {
  const GameList one{rowNamed("a")};
  const GameList other{rowNamed("a")};
  EXPECT_FALSE(one.shares(other));
  EXPECT_EQ(one, other);
  EXPECT_EQ(GameList{}, GameList(std::vector<GameItem>{})) << "no rows is no rows";
  EXPECT_TRUE(GameList{}.empty());
}

TEST(GameList, InsertingIntoSharedRowsLeavesTheOtherListWhole) {
  GameList list{rowNamed("a"), rowNamed("c")};
  const GameList kept = list;
  const GameList& reading = list;
  // The place is taken from the shared rows; the insertion goes into the list's own copy.
  list.insert(reading.begin() + 1, rowNamed("b"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].id, "b");
  EXPECT_EQ(kept.size(), 2u);
}

}  // namespace
}  // namespace ombrel
