/*
 * Checks the player's favourites and named collections: how names are cleaned and compared, how
 * changes reach collections.json and how an odd file is read. The fixture puts the store on a
 * temporary data root and watches its rename step, so a test can count the saves or make them fail
 * with a chosen errno. A change shows in memory even when its save fails, and a second object made
 * from the same fixture shows what reached the disk.
 */
#include "library/library_collections.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/data_root.h"

namespace ombrel {
namespace {

// Each make() gives a new object on the same file and the same store state, which is how a test
// reads back what an earlier object saved. The hook inside the store points at the fixture, so no
// collections object may outlive the test.
class CollectionsTest : public ::testing::Test {
 protected:
  std::filesystem::path url() const { return root / "collections.json"; }
  JSONStore store() const {
    return JSONStore(url(), state,
                     {.now = {}, .failStep = [this](JSONStore::FileStep step, const auto& path) {
                        // Of all the steps of a save, just the rename onto collections.json is
                        // watched; returning 0 lets a step go on. A failing rename returns before
                        // the count is raised, so writes counts saves let through and not
                        // attempts.
                        if (step != JSONStore::FileStep::rename || path != url()) return 0;
                        if (failWith != 0) return failWith;
                        ++writes;
                        return 0;
                      }});
  }
  LibraryCollections make() const { return LibraryCollections(store()); }
  nlohmann::json onDisk() const { return nlohmann::json::parse(testing::readFile(url())); }

  testing::TempDataRoot root;
  std::shared_ptr<JSONStoreState> state = std::make_shared<JSONStoreState>();
  // Mutable because store() is const, so the hook made there raises the count through a const
  // this.
  mutable int writes = 0;
  // The errno each write of collections.json fails with; 0 lets it through.
  int failWith = 0;
};

// Runs of white space become one space, the ends are trimmed, and a name with nothing left is no
// name. The limit is 40 characters as a reader sees them, not bytes: an accented letter counts
// once, so it keeps 39 plain letters after it.
TEST(CollectionNames, Cleaning) {
  struct Case {
    std::string input;
    std::optional<std::string> name;
  };
  for (const Case& c : std::vector<Case>{
           {"  Co-op  \tgames\n", "Co-op games"},
           {" \t\n ", std::nullopt},
           {"", std::nullopt},
           {std::string(45, 'x'), std::string(40, 'x')},
           // The 40th character is a space: the cut leaves 39.
           {std::string(39, 'y') + " zzzzz", std::string(39, 'y')},
           // A family of seven scalars counts as one character.
           {std::string(39, 'e') + "👨‍👩‍👧‍👦tail",
            std::string(39, 'e') + "👨‍👩‍👧‍👦"},
           {"é" + std::string(40, 'e'), "é" + std::string(39, 'e')},
       }) {
    EXPECT_EQ(LibraryCollections::cleanName(c.input), c.name) << c.input;
  }
}

// Folding drops case, full-width forms and accents, but keeps punctuation, so Co-op and Coop stay
// two names.
TEST(CollectionNames, Sameness) {
  EXPECT_EQ(LibraryCollections::foldedName("Co-op"), LibraryCollections::foldedName("CO-OP"));
  EXPECT_EQ(LibraryCollections::foldedName("Co-op"), LibraryCollections::foldedName("Ｃｏ-ｏｐ"));
  EXPECT_EQ(LibraryCollections::foldedName("Café"), LibraryCollections::foldedName("cafe"));
  EXPECT_NE(LibraryCollections::foldedName("Co-op"), LibraryCollections::foldedName("Coop"));
}

// create returns the existing collection when the folded name is already there, and adds the given
// game to it. The two writes are the making of Co-op and the adding of steam:1; the blank name and
// the repeated game write nothing.
TEST_F(CollectionsTest, CreateFindsTheSameNameAndAddsOnce) {
  auto collections = make();
  EXPECT_FALSE(collections.create("   ").has_value());
  EXPECT_EQ(writes, 0);
  const auto made = collections.create("Co-op");
  ASSERT_TRUE(made);
  // An id has the 36 characters of a UUID in text form, without lower-case letters.
  EXPECT_EQ(made->id.size(), 36u);
  EXPECT_EQ(std::count_if(made->id.begin(), made->id.end(), [](char c) { return std::islower(c); }),
            0);
  const auto again = collections.create("co-op", "steam:1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, made->id);
  EXPECT_EQ(again->games, std::vector<std::string>{"steam:1"});
  collections.create("CO-OP", "steam:1");
  EXPECT_EQ(collections.collections().size(), 1u);
  EXPECT_EQ(collections.collection(made->id)->games, std::vector<std::string>{"steam:1"});
  EXPECT_EQ(writes, 2);
}

// The rows run in order on the same two collections. A collection does not clash with its own
// name, so changing just its case works, while solo folds to the other collection's name and is
// taken. The refused renames leave both names as they were.
TEST_F(CollectionsTest, RenameResults) {
  auto collections = make();
  const auto coop = *collections.create("Co-op");
  const auto solo = *collections.create("Solo");
  struct Case {
    std::string id;
    std::string name;
    LibraryCollections::RenameResult result;
  };
  using R = LibraryCollections::RenameResult;
  for (const Case& c : std::vector<Case>{{coop.id, "CO-OP", R::renamed},
                                         {coop.id, "solo", R::taken},
                                         {coop.id, "  ", R::empty},
                                         {"NO-SUCH-ID", "Other", R::notFound}}) {
    EXPECT_EQ(collections.rename(c.id, c.name), c.result) << c.name;
  }
  EXPECT_EQ(collections.collection(coop.id)->name, "CO-OP");
  EXPECT_EQ(collections.collection(solo.id)->name, "Solo");
}

// Setting a value that already holds writes nothing, so two equal calls make one write, and two
// toggles bring the count to 3. The last line checks that listeners heard of each write and of
// nothing else.
TEST_F(CollectionsTest, FavouritesAndGamesWriteOnlyOnChange) {
  auto collections = make();
  int published = 0;
  collections.onChange([&](const CollectionsFile&) { ++published; });
  collections.setFavorite("a", true);
  collections.setFavorite("a", true);
  EXPECT_EQ(writes, 1);
  collections.toggleFavorite("a");
  collections.toggleFavorite("a");
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(collections.favorites(), std::vector<std::string>{"a"});
  const auto coop = *collections.create("Co-op", "g");
  const int before = writes;
  collections.setGame("g", coop.id, true);
  collections.setGame("g", "unknown", true);
  EXPECT_EQ(writes, before);
  EXPECT_TRUE(collections.contains("g", coop.id));
  EXPECT_FALSE(collections.contains("g", "unknown"));
  // An unknown collection gives nullopt and not an empty set, so it cannot be mistaken for a
  // collection without games.
  EXPECT_EQ(collections.gameIDs({CollectionChoice::Collection{"unknown"}}), std::nullopt);
  EXPECT_EQ(collections.gameIDs({CollectionChoice::Favorites{}}), (std::set<std::string>{"a"}));
  EXPECT_EQ(published, writes);
}

TEST_F(CollectionsTest, AFailedWriteKeepsTheChangeToWriteAgain) {
  auto collections = make();
  // The error comes at the rename, so the file never gets its final name: the favourite is in
  // memory while collections.json does not exist.
  failWith = ENOSPC;
  collections.setFavorite("a", true);
  EXPECT_TRUE(collections.saveFailure());
  EXPECT_EQ(collections.favorites(), std::vector<std::string>{"a"});
  EXPECT_FALSE(std::filesystem::exists(url()));
  // Still failing: the retry says so again.
  collections.saveAgain();
  EXPECT_TRUE(collections.saveFailure());

  failWith = 0;
  collections.saveAgain();
  EXPECT_FALSE(collections.saveFailure());
  EXPECT_EQ(onDisk()["favorites"], nlohmann::json::array({"a"}));
  // Nothing left to write: a retry writes nothing.
  const int before = writes;
  collections.saveAgain();
  EXPECT_EQ(writes, before);

  // A later change that goes through carries the one that failed.
  failWith = EIO;
  // The failed b stays in memory. The save for c writes the whole state, so a new object reads all
  // three.
  collections.setFavorite("b", true);
  failWith = 0;
  collections.setFavorite("c", true);
  EXPECT_FALSE(collections.saveFailure());
  EXPECT_EQ(make().favorites(), (std::vector<std::string>{"a", "b", "c"}));
}

// Each id goes through the table once and not along a chain: a and b become b and c, not c twice.
// When a later remap turns c into b as well, the two equal favourites become one.
TEST_F(CollectionsTest, RemapFollowsRenamedIdsOnce) {
  auto collections = make();
  collections.setFavorite("a", true);
  collections.setFavorite("b", true);
  const auto coop = *collections.create("Co-op", "a");
  collections.remap({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(collections.favorites(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(collections.collection(coop.id)->games, std::vector<std::string>{"b"});
  collections.remap({{"c", "b"}});
  EXPECT_EQ(collections.favorites(), std::vector<std::string>{"b"});
}

// Of the favourites, the empty string, the number and the repeated x are dropped. Of the
// collections, the second one with id 1, the one with a blank name, the one with no name and the
// number 7 are dropped, which leaves One with its repeated game listed once.
TEST_F(CollectionsTest, LenientReadingKeepsUnknownKeys) {
  testing::writeFile(url(), R"({"favorites":["x","",3,"x","y"],"future":{"k":[1,2]},
    "collections":[{"id":"1","name":" One ","games":["g","g"],"colour":"red"},{"id":"1","name":"Dup"},
    {"id":"2","name":"   "},{"id":"3"},7]})");
  auto collections = make();
  // A file without a schema key reads as 0 and is written back as 0, unlike a new file, which
  // starts at 1.
  EXPECT_EQ(collections.file().schema, 0);
  EXPECT_EQ(collections.favorites(), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(collections.collections().size(), 1u);
  EXPECT_EQ(collections.collections()[0].name, "One");
  EXPECT_EQ(collections.collections()[0].games, std::vector<std::string>{"g"});
  collections.setFavorite("z", true);
  // A change writes the whole file again, so this is where unknown keys could get lost, at the top
  // level or inside a collection.
  const auto written = onDisk();
  EXPECT_EQ(written["schema"], 0);
  EXPECT_EQ(written["future"], nlohmann::json::parse(R"({"k":[1,2]})"));
  EXPECT_EQ(written["collections"][0]["colour"], "red");
}

// The text is valid JSON but an array instead of an object, so the defaults are used.
TEST_F(CollectionsTest, UndecodableFileStartsEmpty) {
  testing::writeFile(url(), "[1,2]");
  auto collections = make();
  EXPECT_EQ(collections.file(), CollectionsFile{});
  EXPECT_EQ(collections.file().schema, 1);
}

// Without a store the changes stay in memory, and listeners are still told of them.
TEST(CollectionsMemory, WithoutAStoreNothingIsWritten) {
  testing::TempDataRoot root;
  LibraryCollections collections(std::nullopt);
  int published = 0;
  collections.onChange([&](const CollectionsFile&) { ++published; });
  collections.create("Co-op", "a");
  EXPECT_EQ(published, 1);
  EXPECT_FALSE(std::filesystem::exists(root / "collections.json"));
}

}  // namespace
}  // namespace ombrel
