// The quit's wait for the feed state: a change being written when a quit is cut short is let
// finish, and one that doesn't within the time is reported, never taken as written.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/json_store.h"
#include "feed/feed_state_store.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

TEST(FeedStateSettleTest, SettledOnlyOnceTheChangeBeingWrittenIsOnDisk) {
  testing::TempDataRoot root;
  auto bookkeeping = std::make_shared<JSONStoreState>();
  Shared<JSONStoreState>::Override bookkeepingOverride{JSONStoreState::sharedHolder(), bookkeeping};
  const std::filesystem::path feeds = root.path() / "feeds";
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock.
  bool held = false;
  bool released = false;
  FeedStateStore store(feeds, {.now = {}, .failStep = {}, .held = [&] {
                                 std::unique_lock hold(lock);
                                 held = true;
                                 changed.notify_all();
                                 changed.wait_for(hold, 60s, [&] { return released; });
                               }});
  EXPECT_TRUE(store.settled(0ms)) << "nothing is being written";
  std::thread writer([&] { store.change(false, [](FeedState::State& state) { state.seq = 9; }); });
  bool writing = false;
  {
    std::unique_lock hold(lock);
    writing = changed.wait_for(hold, 60s, [&] { return held; });
  }
  EXPECT_TRUE(writing) << "the change never began";
  EXPECT_FALSE(store.settled(10ms)) << "a change halfway through counted as written";
  {
    const std::scoped_lock hold(lock);
    released = true;
    changed.notify_all();
  }
  writer.join();
  EXPECT_TRUE(store.settled(0ms));
  std::ifstream file(FeedStateStore::stateURL(feeds));
  const auto written = nlohmann::json::parse(
      std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
  ASSERT_TRUE(written.is_object());
  EXPECT_EQ(written["seq"], 9);
}

}  // namespace
}  // namespace ombrel
