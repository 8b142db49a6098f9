// The mainland-China Battle.net's sign-in browser, looked up again each time the app comes
// back to the front while that edition is offered: a browser installed meanwhile counts.
#include <gtest/gtest.h>

#include <atomic>

#include "app/live_library.h"
#include "bottles/battlenet_china.h"
#include "model/live_app_events.h"
#include "platform/login_sleep.h"

namespace ombrel {
namespace {

// Firefox, once the player has installed it.
class InstalledLater final : public HostBrowsers {
 public:
  std::optional<std::vector<std::string>> command(ChinaSignInBrowser browser) const override {
    if (!installed || browser != ChinaSignInBrowser::firefox) return std::nullopt;
    return std::vector<std::string>{"/usr/bin/firefox"};
  }
  std::atomic<bool> installed = false;
};

class ChinaSignInActivationTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    events = LiveAppEvents::make(main, std::make_shared<FakeSleepSource>());
    events->setActive(true);
    start({.filePicker = false,
           .adjust = [this](ModelSetup& setup) { setup.ports.events = events; }});
    model->chinaOffered = true;
  }

  // The look-up runs on a worker of the model's and posts what it found: the model is at rest
  // once no task runs, no worker is alive (read before the queue, as a worker posts before it
  // ends) and nothing is left to deliver.
  bool settled() {
    return serveUntil([&] {
      return model->runner().runningCount() == 0 && model->busyWorkers() == 0 &&
             main->pending() == 0;
    });
  }

  std::shared_ptr<InstalledLater> browsers = std::make_shared<InstalledLater>();
  Shared<const HostBrowsers>::Override browsersScope =
      HostBrowsers::sharedHolder().override(browsers);
  std::shared_ptr<LiveAppEvents> events;
};

TEST_F(ChinaSignInActivationTest, ComingBackToTheFrontLooksTheBrowserUpWhileChinaIsOffered) {
  struct Case {
    const char* name;
    bool chinaOffered;
    std::optional<ChinaSignInBrowser> afterReturn;
  };
  for (const Case& item : {Case{"China offered", true, ChinaSignInBrowser::firefox},
                           Case{"China not offered", false, std::nullopt}}) {
    SCOPED_TRACE(item.name);
    browsers->installed = false;
    model->setBattlenetRegion(BattlenetRegion::china, item.chinaOffered);
    ASSERT_TRUE(settled());
    model->chinaSignInBrowser.set(std::nullopt);

    // The player installs Firefox with the app in the background, then comes back.
    events->setActive(false);
    browsers->installed = true;
    events->setActive(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(model->chinaSignInBrowser.get(), item.afterReturn);
  }
}

}  // namespace
}  // namespace ombrel
