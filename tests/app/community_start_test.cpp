// The community as the app wires it at start-up, over a loopback web service: a forget
// request the last run left open (sharing switched off, the service's confirmation not yet
// in) goes out once at start, without a play or a sheet, and only once the service client
// the feed makes at start-up is there.
#include "app/community_wiring.h"
#include "base/paths.h"
#include "community/community_link.h"
#include "community/frame_rate_shares.h"
#include "core/preference_store.h"
#include "live_library.h"
#include "support/community_service.h"

namespace ombrel {
namespace {

constexpr const char* forgetPath = "/v1/frame-rates/forget";

class CommunityStartTest : public testing::LiveLibrary {
 protected:
  // What the last run left: sharing switched off while the service could not be reached.
  static void leaveOpenForget() {
    LiveFrameRateShares last(LiveFrameRateShares::Service::none(),
                             JSONStore(Paths::dataRoot() / "community" / "frame-rates.json"));
    last.setSharing(false, Date{800000000});
    ASSERT_TRUE(last.pendingForget());
  }

  // The app's wiring at start, over `link` instead of the feed's client and the keychain.
  void attach(std::shared_ptr<CommunityLink> link) {
    services = CommunityServices::make(main, std::make_shared<MemoryPreferenceStore>());
    services.link = std::move(link);
    services.attach(model);
  }

  testing::LoopbackCommunityService service;
  CommunityServices services;
};

struct StartCase {
  const char* name;
  int status;
  // The confirmed forget starts a new ledger; a refused one stays open for a later try.
  bool stillOpen;
};

class OpenForgetAtStart : public CommunityStartTest,
                          public ::testing::WithParamInterface<StartCase> {};

TEST_P(OpenForgetAtStart, GoesOutOnceWithoutAPlay) {
  service.always(forgetPath, {.status = GetParam().status});
  leaveOpenForget();
  writeGames(1);
  start();
  attach(service.link());
  EXPECT_TRUE(serveUntil([&] { return service.count(forgetPath) == 1; }))
      << "the open forget is sent at start";
  // The reply is in once the exchange is over.
  auto shares = std::dynamic_pointer_cast<LiveFrameRateShares>(model->frameRates);
  ASSERT_TRUE(shares);
  EXPECT_TRUE(serveUntil([&] { return !shares->sending(); }));
  EXPECT_EQ(model->frameRates->pendingForget().has_value(), GetParam().stillOpen);
  EXPECT_EQ(service.count(forgetPath), 1) << "once";
  EXPECT_EQ(service.count("/v1/frame-rates"), 0) << "nothing shared while sharing is off";
}

INSTANTIATE_TEST_SUITE_P(Replies, OpenForgetAtStart,
                         ::testing::Values(StartCase{"confirmed", 200, false},
                                           StartCase{"refused", 503, true}),
                         [](const auto& each) { return std::string(each.param.name); });

TEST_F(CommunityStartTest, TheForgetWaitsForTheServiceClientInsteadOfSpendingItsTry) {
  service.always(forgetPath, {.status = 200});
  leaveOpenForget();
  writeGames(1);
  start();
  auto ready = std::make_shared<std::atomic<bool>>(false);
  attach(std::make_shared<CommunityLink>(
      [ready, client = service.client()]() -> std::shared_ptr<const ServiceClient> {
        return ready->load() ? client : nullptr;
      },
      [key = service.key()]() -> std::optional<DeviceKey> { return key; }));
  // Seconds go by on the queue's clock while the feed is still making its client.
  for (int second = 0; second < 5; ++second) {
    serve();
    main->advance(std::chrono::seconds(1));
  }
  serveUntil([&] { return model->runner().runningCount() == 0; });
  EXPECT_EQ(service.count(forgetPath), 0);
  ASSERT_TRUE(model->frameRates->pendingForget());
  ready->store(true);
  EXPECT_TRUE(serveUntil([&] {
    main->advance(std::chrono::seconds(1));
    return service.count(forgetPath) == 1;
  }));
  EXPECT_TRUE(serveUntil([&] { return !model->frameRates->pendingForget(); }));
}

}  // namespace
}  // namespace ombrel
