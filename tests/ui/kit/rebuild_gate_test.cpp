#include "ui/kit/rebuild_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ombrel {
namespace {

// A rebuild that notes each run and how deep it ran, and asks the gate again from inside as
// many times as the run's entry in `asks` says.
struct Rig {
  std::vector<int> asks;
  int runs = 0;
  int depth = 0;
  int deepest = 0;
  std::vector<bool> runningInside;
  RebuildGate gate{[this] { rebuild(); }};

  void rebuild() {
    ++depth;
    deepest = std::max(deepest, depth);
    runningInside.push_back(gate.running());
    const int asked =
        runs < static_cast<int>(asks.size()) ? asks[static_cast<std::size_t>(runs)] : 0;
    ++runs;
    for (int i = 0; i < asked; ++i) gate.request();
    --depth;
  }
};

TEST(RebuildGate, ARequestDuringARebuildRunsOnceRightAfterItNeverInsideIt) {
  struct Case {
    const char* what;
    std::vector<int> asks;
    int runs;
  };
  for (const Case& c : std::vector<Case>{
           {"no request inside", {}, 1},
           {"one request inside", {1}, 2},
           {"several inside one rebuild collapse to one rerun", {3}, 2},
           {"a request from the rerun runs too", {1, 1}, 3},
           {"requests from every rerun", {2, 1, 4}, 4},
       }) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.asks = c.asks;
    EXPECT_FALSE(rig.gate.running());
    rig.gate.request();
    EXPECT_EQ(rig.runs, c.runs);
    EXPECT_EQ(rig.deepest, 1) << "a rebuild ran inside another";
    EXPECT_EQ(rig.runningInside, std::vector<bool>(static_cast<std::size_t>(c.runs), true));
    EXPECT_FALSE(rig.gate.running());

    // Nothing is left over for the next request.
    rig.asks.clear();
    rig.runs = 0;
    rig.gate.request();
    EXPECT_EQ(rig.runs, 1);
  }
}

TEST(RebuildGate, ARebuildThatThrowsLeavesTheGateOpen) {
  int runs = 0;
  bool fail = true;
  RebuildGate gate([&] {
    ++runs;
    if (std::exchange(fail, false)) throw std::runtime_error("rebuild failed");
  });
  EXPECT_THROW(gate.request(), std::runtime_error);
  EXPECT_FALSE(gate.running());
  gate.request();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace ombrel
