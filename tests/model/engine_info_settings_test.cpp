/*
 * Changes one preference at a time on a live model and counts how often the engine facts are read
 * again: one refresh for an engine choice, none for another setting.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "model_fixture.h"

namespace ombrel::testing {
namespace {

// The engine facts the views show follow a change of the engine chosen in the settings.
class EngineInfoSettingsTest : public ModelTest {
 protected:
  std::shared_ptr<AppModel> settled() {
    auto model = makeLive();
    model->engineRepair.info = [this] {
      EngineInfo info;
      info.previousVersion = previous.load() ? std::optional<std::string>("ombrel-8.0") : std::nullopt;
      return info;
    };
    drainUntil([&] { return !model->scanning; });
    return model;
  }
  // Atomic because the info callback may read it from another thread.
  std::atomic<bool> previous = false;
};

TEST_F(EngineInfoSettingsTest, AnEngineChoiceRefreshesTheFactsAndOtherChangesDoNot) {
  struct Case {
    const char* name;
    std::function<void(Preferences&)> change;
    bool refreshes;
  };
  // The cases share one model, so their order counts: "back to automatic" is a change only because
  // the first case left an engine chosen.
  const std::vector<Case> cases = {
      {"version chosen", [](Preferences& p) { p.engineID = "ombrel-9.1"; }, true},
      {"previous engine", [](Preferences& p) { p.usePreviousEngine = !p.usePreviousEngine; }, true},
      {"back to automatic", [](Preferences& p) { p.engineID.reset(); }, true},
      {"debug logging", [](Preferences& p) { p.debugLogging = !p.debugLogging; }, false},
  };
  auto model = settled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = model->engineInfoRefreshes;
    // Flipped so that a refresh has a new value to bring in, which the wait below can see.
    previous = !previous.load();
    Preferences changed = model->settings();
    c.change(changed);
    model->setSettings(changed);
    EXPECT_EQ(model->engineInfoRefreshes - before, c.refreshes ? 1 : 0);
    if (c.refreshes) {
      EXPECT_TRUE(drainUntil(
          [&] { return model->engineInfo->previousVersion.has_value() == previous.load(); }));
    }
  }
}

}  // namespace
}  // namespace ombrel::testing
