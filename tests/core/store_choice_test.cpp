/*
 * Checks how a region code, the stores already set up, the China offer and a saved choice combine
 * into the regions and stores to show, and that the choice survives a trip through its JSON file.
 * The first two tests use plain values, while the last one writes to a temporary data root.
 */
#include "core/store_choice.h"

#include <gtest/gtest.h>

#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using R = BattlenetRegion;

TEST(StoreChoice, ListedRegionsFollowTheSavedChoiceTheBottlesAndTheRegion) {
  struct Case {
    const char* what;
    std::optional<std::string> region;
    std::set<Store> setUp;
    bool chinaOffered;
    std::optional<std::set<R>> saved;
    std::set<R> shown;
  };
  // A saved China counts only while China is offered or its bottle is set up; otherwise global
  // takes its place. The region code matters regardless of case, but suggests China only if China
  // is offered.
  const std::vector<Case> cases{
      {"CN, China not offered", "CN", {}, false, std::nullopt, {R::global}},
      {"cn, China offered", "cn", {}, true, std::nullopt, {R::china}},
      {"no region never suggests China", std::nullopt, {}, true, std::nullopt, {R::global}},
      {"saved wins", "US", {}, true, std::set<R>{R::global, R::china}, {R::global, R::china}},
      {"China bottle keeps China", "US", {Store::battlenetCN}, false, std::set<R>{R::china},
       {R::china}},
      {"saved China dropped when not offered", "US", {}, false, std::set<R>{R::china},
       {R::global}},
      {"empty saved falls back to bottles", "US", {Store::battlenetCN}, false, std::set<R>{},
       {R::china}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoreChoice::shownRegions(c.region, c.setUp, c.chinaOffered, c.saved), c.shown)
        << c.what;
}

TEST(StoreChoice, OfferedStoresKeepTheOrderOfAllStores) {
  EXPECT_EQ(StoreChoice::shownStores("US", false, {}, {}, std::nullopt),
            (std::vector<Store>{Store::battlenet, Store::steam}));
  EXPECT_EQ(StoreChoice::shownStores("US", false, {}, {Store::gog}, std::nullopt),
            (std::vector<Store>{Store::battlenet, Store::steam, Store::gog}));
  // Stores that are set up stay listed without being offered, and even when the saved regions
  // leave theirs out: battlenetCN appears although only global is saved.
  EXPECT_EQ(StoreChoice::shownStores("US", false, {Store::battlenetCN, Store::epic}, {},
                                     std::set<R>{R::global}),
            (std::vector<Store>{Store::battlenet, Store::steam, Store::battlenetCN, Store::epic}));
}

TEST(StoreChoice, TheChoiceIsSavedAndReadBack) {
  // Created before fileURL() is asked for, so the root is in place when the path is worked out.
  testing::TempDataRoot root;
  const std::filesystem::path file = StoreChoice::fileURL();
  EXPECT_EQ(file.filename(), "store-choice.json");
  EXPECT_EQ(StoreChoice::load(file), std::nullopt);
  StoreChoice::save(std::set<R>{R::china, R::global}, file);
  EXPECT_EQ(StoreChoice::load(file), (std::set<R>{R::global, R::china}));
  // A saved empty set must not read back as nullopt: the first is a choice of nothing, the second
  // no choice.
  StoreChoice::save(std::set<R>{}, file);
  EXPECT_EQ(StoreChoice::load(file), std::set<R>{});
  StoreChoice::save(std::nullopt, file);
  EXPECT_EQ(StoreChoice::load(file), std::nullopt);
  // An unknown key beside the known one must not make the file unreadable.
  testing::writeFile(file, R"({"battlenet":["global"],"later":1})");
  EXPECT_EQ(StoreChoice::load(file), std::set<R>{R::global});
}

}  // namespace
}  // namespace ombrel
