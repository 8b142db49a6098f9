/*
 * Pins the numeric Steam category ids, the two sets built from them, and sharesAny(), which tells
 * whether two sets have an id in common. The parameterised cases run each list of ids against both
 * sets, which overlap in 36 and 49 only.
 */
#include "core/steam_category_sets.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace SteamCategorySets;
using Ids = std::set<std::int64_t>;

TEST(SteamCategorySets, Constants) {
  EXPECT_EQ((Ids{valveAntiCheat, mmo, crossPlatformMultiplayer, onlinePvP, onlineCoop, pvp}),
            (Ids{8, 20, 27, 36, 38, 49}));
  EXPECT_EQ(antiCheatOrPvP(), (Ids{8, 36, 49}));
  EXPECT_EQ(onlinePlay(), (Ids{20, 27, 36, 38, 49}));
  // Equal addresses mean that both calls hand out the same set object, not a fresh copy per call.
  EXPECT_EQ(&onlinePlay(), &onlinePlay());
}

struct SharesCase {
  Ids ids;
  bool antiCheatOrPvPShared;
  bool onlinePlayShared;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its ids instead
// of its raw bytes.
void PrintTo(const SharesCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.ids); }

class SteamCategorySetsShares : public ::testing::TestWithParam<SharesCase> {};

TEST_P(SteamCategorySetsShares, AgainstBothSets) {
  EXPECT_EQ(sharesAny(GetParam().ids, antiCheatOrPvP()), GetParam().antiCheatOrPvPShared);
  EXPECT_EQ(sharesAny(GetParam().ids, onlinePlay()), GetParam().onlinePlayShared);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, SteamCategorySetsShares,
    ::testing::Values(SharesCase{{}, false, false}, SharesCase{{2}, false, false},
                      SharesCase{{36}, true, true}, SharesCase{{49}, true, true},
                      SharesCase{{8}, true, false}, SharesCase{{20}, false, true},
                      SharesCase{{27}, false, true}, SharesCase{{38}, false, true},
                      SharesCase{{2, 8}, true, false}));

}  // namespace
}  // namespace ombrel
